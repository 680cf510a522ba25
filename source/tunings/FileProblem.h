#pragma once

#include <juce_core/juce_core.h>

/** What kept a settings file from being written, and where, in a few words for the user: the texts that
    follow "Could not save: ", with the home folder shown as "~" ("~/.config/Korvelund is read-only"). */
class FileProblem
{
public:
    /** The path as the user knows it: inside the home folder, "~" stands for that folder. */
    static juce::String shownPath (const juce::File& file);

    /** What a failed system call's error means for the file or folder it was about. */
    static juce::String of (const juce::File& subject, int errorNumber);

    static juce::String notAPlainFile (const juce::File& file);
    static juce::String cannotBeRead (const juce::File& file);
    static juce::String heldByAnother (const juce::File& lockFile);
    static juce::String tooLarge (const juce::File& file, juce::int64 maxBytes);
};
