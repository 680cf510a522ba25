/*
 * Checks how FileProblem turns a file and an errno value into a sentence for the user, showing the
 * home folder as a tilde. Each case sets HOME through a ScopedHome built inside the loop body, so
 * its destructor puts HOME back before the next case sets its own.
 */
#include "tunings/FileProblem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

namespace
{
/** HOME as the case has it for its lifetime, or unset; then as it was. */
class ScopedHome
{
public:
    explicit ScopedHome (const char* home)
    {
        // The string from getenv may be overwritten by the setenv or unsetenv below, so it is
        // copied into a std::string first.
        if (const auto* current = std::getenv ("HOME"))
            previous = current;

        // A null argument unsets HOME rather than setting it empty, so the cases can tell an unset
        // HOME from an empty one.
        if (home != nullptr)
            ::setenv ("HOME", home, 1);
        else
            ::unsetenv ("HOME");
    }

    ~ScopedHome()
    {
        if (previous.has_value())
            ::setenv ("HOME", previous->c_str(), 1);
        else
            ::unsetenv ("HOME");
    }

private:
    // Empty when HOME was unset at construction, and the destructor then unsets it again.
    std::optional<std::string> previous;
};
} // namespace

TEST (FileProblem, ShowsTheHomeFolderAsATildeAndNothingElse)
{
    // The cases expect a tilde only where the path goes on below HOME. A trailing slash on HOME
    // makes no difference. A longer name sharing HOME's letters keeps its full path, and so does
    // the home folder itself. A HOME of "/", empty or unset gives no tilde.
    const struct
    {
        const char* home;
        const char* path;
        const char* shown;
    } cases[] = {
        { "/home/ann", "/home/ann/.config/Korvelund", "~/.config/Korvelund" },
        { "/home/ann/", "/home/ann/.config/Korvelund", "~/.config/Korvelund" },
        { "/home/ann", "/home/anna/.config/Korvelund", "/home/anna/.config/Korvelund" },
        { "/home/ann", "/home/ann", "/home/ann" },
        { "/", "/home/ann/.config/Korvelund", "/home/ann/.config/Korvelund" },
        { "", "/home/ann/.config/Korvelund", "/home/ann/.config/Korvelund" },
        { nullptr, "/home/ann/.config/Korvelund", "/home/ann/.config/Korvelund" },
        { "/home/\xc3\xa5sa", "/home/\xc3\xa5sa/.config/Korvelund", "~/.config/Korvelund" },
        { "/home/\xc0\xaf", "/home/ann/.config/Korvelund", "/home/ann/.config/Korvelund" },
    };

    for (const auto& c : cases)
    {
        // SCOPED_TRACE needs text, so an unset HOME gets a label instead of a null pointer.
        SCOPED_TRACE (c.home != nullptr ? c.home : "no HOME");
        const ScopedHome home (c.home);

        EXPECT_EQ (FileProblem::shownPath (juce::File (juce::String::fromUTF8 (c.path))), juce::String::fromUTF8 (c.shown));
    }
}

TEST (FileProblem, SaysWhatAnErrorMeansForTheFileOrFolder)
{
    const ScopedHome home ("/home/ann");
    const juce::File folder ("/home/ann/.config/Korvelund");

    // Several errno values share one phrase. An error with no phrase of its own, such as EIO,
    // gives the shown path, a colon and the system's text for that error.
    const struct
    {
        int error;
        const char* text;
    } cases[] = {
        { EACCES, "~/.config/Korvelund is read-only" },
        { EPERM, "~/.config/Korvelund is read-only" },
        { EROFS, "~/.config/Korvelund is read-only" },
        { ENOSPC, "the disk holding ~/.config/Korvelund is full" },
        { EDQUOT, "the disk holding ~/.config/Korvelund is full" },
        { EFBIG, "the disk holding ~/.config/Korvelund is full" },
        { ENOENT, "~/.config/Korvelund does not exist" },
        { ENOTDIR, "~/.config/Korvelund is not a folder" },
        { EISDIR, "~/.config/Korvelund is not a plain file" },
        { ELOOP, "~/.config/Korvelund is not a plain file" },
        { EIO, "~/.config/Korvelund: Input/output error" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (FileProblem::of (folder, c.error), c.text) << c.error;

    EXPECT_EQ (FileProblem::cannotBeRead (folder.getChildFile ("custom_tunings.xml")), "~/.config/Korvelund/custom_tunings.xml cannot be read");
    EXPECT_EQ (FileProblem::heldByAnother (folder.getChildFile ("custom_tunings.xml.lock")), "another program holds ~/.config/Korvelund/custom_tunings.xml.lock");
}
