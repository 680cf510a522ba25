#include "tunings/ApplicationDataDirectory.h"

#include "tunings/SettingsFile.h"
#include "tunings/TextEncoding.h"

#include <cstdlib>
#include <limits>
#include <string_view>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace
{
using Bytes = std::string_view;

/** The path as JUCE's File reads it before anything else: with its "." and ".." parts taken out in its own
    way, which leaves a ".." above the root behind as the start of a relative path. */
juce::String withoutDotsAsFileTakesThem (const juce::String& path)
{
    if (! path.contains ("./"))
        return path;

    juce::StringArray parts;
    parts.addTokens (path, "/", {});

    for (int i = 1; i < parts.size(); ++i)
    {
        if (parts[i] == ".." && parts[i - 1] != "..")
        {
            parts.removeRange (i - 1, 2);
            i = juce::jmax (0, i - 2);
        }
        else if (parts[i] == ".")
        {
            parts.remove (i--);
        }
    }

    return parts.joinIntoString ("/");
}

/** Whether JUCE's File takes the path without asserting, or reading HOME again, and without taking it from
    the working directory: it begins with "/" once its dots are taken out, and has no backslash before its
    first slash (File takes such a path for one written on Windows). */
bool isAbsoluteForFile (const juce::String& path)
{
    const auto firstSlash = path.indexOfChar ('/');
    const auto firstBackslash = path.indexOfChar ('\\');
    return withoutDotsAsFileTakesThem (path).startsWithChar ('/') && (firstBackslash < 0 || (firstSlash >= 0 && firstSlash < firstBackslash));
}

/** The folder at the path when neither it nor a child that File makes of it can go wrong: File takes the path
    as an absolute one, and keeps no "." or ".." part in it (File reads a child's path again, and a ".." left
    at the top of the root would make it relative). */
std::optional<juce::File> folderAt (const juce::String& path)
{
    if (! isAbsoluteForFile (path))
        return std::nullopt;

    const juce::File folder (path);

    for (const auto& part : juce::StringArray::fromTokens (folder.getFullPathName(), "/", {}))
        if (part == "." || part == "..")
            return std::nullopt;

    return folder;
}

/** The folder at the path in these bytes, when they are well-formed UTF-8 and make a folderAt(). */
std::optional<juce::File> folderAt (Bytes bytes)
{
    if (bytes.size() > static_cast<size_t> (std::numeric_limits<int>::max()) || ! TextEncoding::isWellFormedUtf8 (bytes))
        return std::nullopt;

    return folderAt (juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size())));
}

/** The home directory the password database gives the account that the lookup finds, if any. */
std::optional<std::string> homeInPasswordDatabase (const std::function<int (passwd*, char*, size_t, passwd**)>& lookUp)
{
    const auto suggested = ::sysconf (_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer (suggested > 0 ? static_cast<size_t> (suggested) : 16384);
    passwd entry {};
    passwd* found = nullptr;

    if (lookUp (&entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr || found->pw_dir == nullptr)
        return std::nullopt;

    return std::string (found->pw_dir);
}

std::optional<std::string> accountHome()
{
    return homeInPasswordDatabase ([] (passwd* entry, char* buffer, size_t size, passwd** found)
                                   { return ::getpwuid_r (::getuid(), entry, buffer, size, found); });
}

/** "~name/..." with the home of the account "name" in its place, as JUCE's File expands it; the path as it
    was when there is no such account or its home is no absolute path in well-formed UTF-8. */
juce::String withAccountHome (const juce::String& path)
{
    const auto name = path.substring (1).upToFirstOccurrenceOf ("/", false, false).toStdString();
    const auto home = homeInPasswordDatabase ([&] (passwd* entry, char* buffer, size_t size, passwd** found)
                                              { return ::getpwnam_r (name.c_str(), entry, buffer, size, found); });
    const auto homeFolder = home.has_value() ? folderAt (Bytes (*home)) : std::nullopt;

    if (! homeFolder.has_value())
        return path;

    return juce::File::addTrailingSeparator (homeFolder->getFullPathName()) + path.fromFirstOccurrenceOf ("/", false, false);
}

/** What JUCE's "~" stands for: HOME, else the account's home; no folder when neither is usable, as JUCE has
    it without either. */
juce::File homeFor (const char* homeVariable, const std::function<std::optional<std::string>()>& accountHome)
{
    if (homeVariable != nullptr)
        if (const auto home = folderAt (Bytes (homeVariable)))
            return *home;

    if (const auto account = accountHome())
        if (const auto home = folderAt (Bytes (*account)))
            return *home;

    return {};
}

/** The lines of the text as JUCE cuts them: at CR LF, LF or CR. */
std::vector<Bytes> linesOf (Bytes text)
{
    std::vector<Bytes> lines;
    size_t start = 0;

    for (size_t position = 0; position < text.size(); ++position)
    {
        if (text[position] != '\n' && text[position] != '\r')
            continue;

        lines.push_back (text.substr (start, position - start));

        if (text[position] == '\r' && position + 1 < text.size() && text[position + 1] == '\n')
            ++position;

        start = position + 1;
    }

    lines.push_back (text.substr (start));
    return lines;
}

/** The folder a line of user-dirs.dirs names for the key, read as JUCE reads it, when it exists. */
std::optional<juce::File> folderNamedBy (Bytes line, const juce::String& home)
{
    if (line.find ('\0') != Bytes::npos || ! TextEncoding::isWellFormedUtf8 (line))
        return std::nullopt;

    const auto text = juce::String::fromUTF8 (line.data(), static_cast<int> (line.size())).trimStart();

    // JUCE takes any line that begins with the key, XDG_CONFIG_HOME_OLD too.
    if (! text.startsWith ("XDG_CONFIG_HOME"))
        return std::nullopt;

    auto value = text.replace ("$HOME", home).fromFirstOccurrenceOf ("=", false, false).trim().unquoted();

    // JUCE's File reads HOME again for "~" and "~/..." (here the home is the one taken already), and looks
    // "~name/..." up in the password database.
    if (value == "~" || value.startsWith ("~/"))
        value = home + value.substring (1);
    else if (value.startsWithChar ('~'))
        value = withAccountHome (value);

    // JUCE would take any other path from the working directory, asserting that it must not be given one.
    const auto folder = folderAt (value);
    return folder.has_value() && folder->isDirectory() ? folder : std::nullopt;
}

} // namespace

juce::File ApplicationDataDirectory::locate()
{
#if JUCE_LINUX || JUCE_BSD
    return resolve (std::getenv ("HOME"), accountHome);
#else
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
#endif
}

juce::File ApplicationDataDirectory::resolve (const char* homeVariable, const std::function<std::optional<std::string>()>& accountHome)
{
    // Children of the home are named as JUCE's "~/..." names them: added after the home, whatever it holds.
    const auto home = homeFor (homeVariable, accountHome);
    const auto config = home.getChildFile (".config");
    const auto userDirs = SettingsFile::readBytes (config.getChildFile ("user-dirs.dirs"), maxUserDirsBytes);

    if (userDirs.has_value())
    {
        auto text = Bytes (static_cast<const char*> (userDirs->getData()), userDirs->getSize());

        // As in JUCE's reading of a text file.
        if (text.substr (0, 3) == "\xef\xbb\xbf")
            text.remove_prefix (3);

        for (const auto line : linesOf (text))
            if (const auto folder = folderNamedBy (line, home.getFullPathName()))
                return *folder;
    }

    return config;
}
