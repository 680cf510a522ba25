// Where the settings folder is found: in the application-data directory that JUCE finds from HOME and
// ~/.config/user-dirs.dirs wherever both are well-formed, and in the default ~/.config wherever they are
// not, without ever handing JUCE's text handling bytes it cannot hold.

#include "HostileTexts.h"
#include "SettingsFilesOnDisk.h"
#include "tunings/ApplicationDataDirectory.h"
#include "tunings/SettingsFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace
{
using hostileTexts::repeated;

/** "/" spelt as the overlong 0xc0 0xaf, which JUCE decodes into one byte and copies as two. */
const std::string overlongSlashes = repeated ("\xc0\xaf", 4000);

/** The text with every "@HOME@" replaced by the home's full path. */
std::string withHome (std::string text, const TemporaryHome& home)
{
    // The marker is written in the case table so that cases needing an absolute path can name the
    // temporary home, whose path is only known once that home exists.
    const std::string marker = "@HOME@";
    const auto path = home.getFolder().getFullPathName().toStdString();

    // Each search resumes just past the inserted path, so a home path that itself held the marker
    // is never replaced again and the loop ends. For example, "@HOME@/cfg" with a home of "/tmp/h"
    // becomes "/tmp/h/cfg", and the next search starts at index 6.
    for (auto at = text.find (marker); at != std::string::npos; at = text.find (marker, at + path.size()))
        text.replace (at, marker.size(), path);

    return text;
}

// The user-dirs file is read from the home's .config folder; callers create that folder first,
// either in the case loop or through getParentDirectory.
juce::File userDirsFileIn (const TemporaryHome& home)
{
    return home.getFolder().getChildFile (".config").getChildFile ("user-dirs.dirs");
}
} // namespace

// Each case gets a fresh temporary home, writes the case's user-dirs text into it, and checks
// where SettingsFile::locate puts session.xml: inside a Korvelund folder under the expected
// directory, which locate must also have created.
TEST (ApplicationDataDirectory, FollowsAWellFormedUserDirsFileAsJuceDoesAndSkipsWhatItCannotRead)
{
    const struct
    {
        const char* what;
        // A std::string rather than a juce::String, so invalid UTF-8 and the zero byte reach the
        // file unchanged; the zero-byte case passes an explicit length of 29 to keep both the NUL
        // and the "x" after it.
        std::string userDirs;
        const char* folder; // the application-data directory, relative to the home
    } cases[] = {
        { "the value in double quotes", "XDG_CONFIG_HOME=\"$HOME/cfg\"\n", "cfg" },
        { "the value in single quotes", "XDG_CONFIG_HOME='$HOME/cfg'\n", "cfg" },
        { "the value unquoted after white space, CR LF", " \t XDG_CONFIG_HOME=$HOME/cfg\r\n", "cfg" },
        { "a value beginning with ~/", "XDG_CONFIG_HOME=\"~/cfg\"", "cfg" },
        { "an absolute value", "XDG_CONFIG_HOME=\"@HOME@/cfg\"", "cfg" },
        { "a name that only begins with the key, as JUCE reads it", "XDG_CONFIG_HOME_OLD=\"$HOME/cfg\"", "cfg" },
        { "other keys only", "XDG_MUSIC_DIR=\"$HOME/cfg\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", ".config" },
        { "a commented-out line", "# XDG_CONFIG_HOME=\"$HOME/cfg\"", ".config" },
        { "a folder that does not exist", "XDG_CONFIG_HOME=\"$HOME/missing\"", ".config" },
        { "a file in place of the folder", "XDG_CONFIG_HOME=\"$HOME/file\"", ".config" },
        { "the first line naming a folder", "XDG_CONFIG_HOME=\"$HOME/missing\"\nXDG_CONFIG_HOME=\"$HOME/cfg\"\nXDG_CONFIG_HOME=\"$HOME/other\"", "cfg" },
        { "a UTF-8 byte-order mark before the line", "\xef\xbb\xbfXDG_CONFIG_HOME=\"$HOME/cfg\"", "cfg" },
        { "a non-ASCII folder name", "XDG_CONFIG_HOME=\"$HOME/r\xc3\xa9glages\"", "r\xc3\xa9glages" },
        { "overlong bytes in the value", "XDG_CONFIG_HOME=\"" + overlongSlashes + "\"\n", ".config" },
        { "overlong bytes after leading white space", " XDG_CONFIG_HOME=\"" + repeated ("\xc0\xaf", 40) + "\"\n", ".config" },
        { "overlong bytes in another key's line", "XDG_MUSIC_DIR=\"" + overlongSlashes + "\"\nXDG_CONFIG_HOME=\"$HOME/cfg\"\n", "cfg" },
        { "an encoded surrogate in the value", "XDG_CONFIG_HOME=\"$HOME/cfg\xed\xa0\x80\"", ".config" },
        { "a byte that starts no character in the value", "XDG_CONFIG_HOME=\"$HOME/cfg\xff\"", ".config" },
        { "a character cut short by the end", "XDG_CONFIG_HOME=\"$HOME/cfg\xe2\x82", ".config" },
        { "a zero byte in the line", std::string ("XDG_CONFIG_HOME=\"$HOME/cfg\"\0x", 29), ".config" },
        { "a relative value", "XDG_CONFIG_HOME=\"cfg\"", ".config" },
        { "a backslash before any slash", "XDG_CONFIG_HOME=\"~\\cfg\"", ".config" },
        { "the home of an account that does not exist", "XDG_CONFIG_HOME=\"~nobody-here-at-all/cfg\"", ".config" },
    };

    // In each home, "cfg", "other", the non-ASCII folder and ".config" exist, "file" is a plain
    // file, and "missing" is never made. The fallback cases therefore land in ".config" only
    // because the named folder is unusable.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const TemporaryHome home;

        for (const auto* folder : { "cfg", "other", "r\xc3\xa9glages", ".config" })
            ASSERT_TRUE (home.getFolder().getChildFile (juce::String::fromUTF8 (folder)).createDirectory().wasOk());

        ASSERT_TRUE (home.getFolder().getChildFile ("file").create().wasOk());
        // Only "@HOME@" is filled in here; "$HOME" and "~" are left for the code under test to
        // expand.
        const auto userDirs = withHome (c.userDirs, home);
        ASSERT_TRUE (userDirsFileIn (home).replaceWithData (userDirs.data(), userDirs.size()));

        // The expectation is built from the same UTF-8 folder name that was created, so the
        // non-ASCII case compares equal paths.
        const auto expected = home.getFolder().getChildFile (juce::String::fromUTF8 (c.folder)).getChildFile ("Korvelund");
        EXPECT_EQ (SettingsFile::locate ("session.xml"), expected.getChildFile ("session.xml"));
        EXPECT_TRUE (expected.isDirectory());
    }
}

// No watchdog is used here, so a reader that opened the FIFO would hang the test; the expected
// result is the default settings folder, just as when no user-dirs file exists.
TEST (ApplicationDataDirectory, AUserDirsFileThatIsNoRegularFileIsNotRead)
{
    const TemporaryHome home;
    ASSERT_TRUE (userDirsFileIn (home).getParentDirectory().createDirectory().wasOk());

    // Opened for reading, a FIFO waits for a writer that never comes.
    ASSERT_EQ (::mkfifo (userDirsFileIn (home).getFullPathName().toRawUTF8(), 0600), 0);

    EXPECT_EQ (SettingsFile::locate ("session.xml"), home.getSettingsFolder().getChildFile ("session.xml"));
}

TEST (ApplicationDataDirectory, TakesTheHomeFromAWellFormedHomeElseFromTheAccount)
{
    const TemporaryHome variableHome, accountHome;
    const auto variable = variableHome.getFolder().getFullPathName().toStdString();
    const auto account = accountHome.getFolder().getFullPathName().toStdString();
    // A HOME value of 8002 bytes, none of them valid UTF-8, starting with an overlong slash.
    const std::string notAPath = "\xc0\xaf" + repeated ("\xc0\xae\xc0\xaf", 2000);

    const struct
    {
        const char* what;
        // nullopt stands for an unset HOME or for an account that has no home.
        std::optional<std::string> homeVariable, accountHome;
        std::string folder;
    } cases[] = {
        { "HOME", variable, account, variable + "/.config" },
        { "HOME with a slash at its end", variable + "/", account, variable + "/.config" },
        { "HOME with dots that JUCE takes out", variable + "/x/../", account, variable + "/.config" },
        { "HOME above the root", "/..", account, account + "/.config" },
        { "HOME that JUCE would make relative", "/.." + variable, account, account + "/.config" },
        { "no HOME", std::nullopt, account, account + "/.config" },
        { "an empty HOME", "", account, account + "/.config" },
        { "a relative HOME", "home/user", account, account + "/.config" },
        { "a HOME of overlong bytes", notAPath, account, account + "/.config" },
        { "a HOME of overlong bytes after a slash", variable + notAPath, account, account + "/.config" },
        { "a HOME holding an encoded surrogate", variable + "\xed\xa0\x80", account, account + "/.config" },
        { "neither HOME nor an account home, as JUCE has it", std::nullopt, std::nullopt, "/.config" },
        { "an unusable HOME and an unusable account home", notAPath, notAPath, "/.config" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto accountAsked = false;
        // resolve receives a null pointer when the case has no HOME, and the lambda records
        // whether the account's home was asked for at all.
        const auto folder = ApplicationDataDirectory::resolve (c.homeVariable.has_value() ? c.homeVariable->c_str() : nullptr, [&]
                                                               {
                                                                   accountAsked = true;
                                                                   return c.accountHome; });

        EXPECT_EQ (folder.getFullPathName().toStdString(), c.folder);
        // rfind with position 0 is a prefix test, so the account must be consulted exactly in the
        // cases whose expected folder does not begin with the HOME path.
        EXPECT_EQ (accountAsked, c.folder.rfind (variable, 0) != 0) << "the account is asked only without a usable HOME";
    }
}

// Both homes point XDG_CONFIG_HOME at their own "cfg", so the folder that comes back shows whose
// user-dirs file was read.
TEST (ApplicationDataDirectory, ReadsTheUserDirsFileOfTheHomeItTakes)
{
    const TemporaryHome variableHome, accountHome;

    for (const auto* home : { &variableHome, &accountHome })
    {
        ASSERT_TRUE (home->getFolder().getChildFile ("cfg").createDirectory().wasOk());
        const std::string userDirs = "XDG_CONFIG_HOME=\"$HOME/cfg\"\n";
        ASSERT_TRUE (userDirsFileIn (*home).getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (userDirsFileIn (*home).replaceWithData (userDirs.data(), userDirs.size()));
    }

    const auto account = [&]
    { return std::optional<std::string> (accountHome.getFolder().getFullPathName().toStdString()); };

    EXPECT_EQ (ApplicationDataDirectory::resolve (variableHome.getFolder().getFullPathName().toRawUTF8(), account),
               variableHome.getFolder().getChildFile ("cfg"));
    // Two overlong slashes are an unusable HOME, so resolve falls to the account home and reads
    // that home's user-dirs file.
    EXPECT_EQ (ApplicationDataDirectory::resolve ("\xc0\xaf\xc0\xaf", account), accountHome.getFolder().getChildFile ("cfg"));
}

TEST (ApplicationDataDirectory, ATestsTemporaryHomeSetsBackAnyHomeByteForByte)
{
    const auto* before = std::getenv ("HOME");
    // A copy is kept because setenv may invalidate the pointer that getenv returned.
    const std::string kept = before != nullptr ? before : "";

    // Each HOME is one the temporary home must restore exactly: bytes that are not valid UTF-8, a
    // long run of overlong bytes, and a relative path.
    for (const auto& home : { std::string ("/home/r\xe9glages"), "/home/" + overlongSlashes, std::string ("relative") })
    {
        ::setenv ("HOME", home.c_str(), 1);

        {
            const TemporaryHome temporary;
            // While it lives, a TemporaryHome points HOME at its own folder.
            EXPECT_EQ (std::string (std::getenv ("HOME")), temporary.getFolder().getFullPathName().toStdString());
        }

        // After it is destroyed, HOME holds the bytes it held before, compared as a std::string
        // rather than as decoded text.
        EXPECT_EQ (std::string (std::getenv ("HOME")), home);
    }

    ::setenv ("HOME", kept.c_str(), 1);
}
