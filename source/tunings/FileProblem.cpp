/*
 * Builds the short texts that say why a settings file could not be saved. Each text names its file
 * through shownPath, which shows a path inside the home folder as "~".
 */
#include "tunings/FileProblem.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

juce::String FileProblem::shownPath (const juce::File& file)
{
    // Compared as bytes: the environment's text is never made into a string of its own.
    const auto path = file.getFullPathName();
    const auto* home = std::getenv ("HOME");
    std::string homeBytes (home != nullptr ? home : "");

    // Trailing slashes are dropped so that a HOME of "/home/u/" still matches: the path
    // "/home/u/x" is then shown as "~/x".
    while (! homeBytes.empty() && homeBytes.back() == '/')
        homeBytes.pop_back();

    const auto pathBytes = path.toStdString();

    // The byte after the prefix must be '/', so "/home/u2" is not shortened under HOME "/home/u".
    // An empty HOME, or the home folder itself, leaves the path in full.
    if (homeBytes.empty() || pathBytes.size() <= homeBytes.size() || pathBytes.compare (0, homeBytes.size(), homeBytes) != 0
        || pathBytes[homeBytes.size()] != '/')
        return path;

    return "~" + juce::String::fromUTF8 (pathBytes.data() + homeBytes.size(), (int) (pathBytes.size() - homeBytes.size()));
}

juce::String FileProblem::of (const juce::File& subject, int errorNumber)
{
    const auto where = shownPath (subject);

    // Several errors share one text: permission and read-only errors read as "is read-only", and
    // space, quota and size errors read as "disk is full".
    switch (errorNumber)
    {
        case EACCES:
        case EPERM:
        case EROFS:
            return where + " is read-only";
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return "the disk holding " + where + " is full";
        case ENOENT:
            return where + " does not exist";
        case ENOTDIR:
            return where + " is not a folder";
        case EISDIR:
        case ELOOP:
        case ENXIO:
            return notAPlainFile (subject);
        default:
        {
            const auto* text = std::strerror (errorNumber);
            return where + ": " + juce::String::fromUTF8 (text, (int) std::strlen (text));
        }
    }
}

juce::String FileProblem::notAPlainFile (const juce::File& file)
{
    return shownPath (file) + " is not a plain file";
}

juce::String FileProblem::cannotBeRead (const juce::File& file)
{
    return shownPath (file) + " cannot be read";
}

juce::String FileProblem::heldByAnother (const juce::File& lockFile)
{
    return "another program holds " + shownPath (lockFile);
}

juce::String FileProblem::tooLarge (const juce::File& file, juce::int64 maxBytes)
{
    constexpr juce::int64 megabyte = 1024 * 1024;
    // Whole megabytes, rounded down, so a bound of 4 * 1024 * 1024 bytes shows as "4 MB".
    return shownPath (file) + " would grow past " + juce::String (maxBytes / megabyte) + " MB";
}
