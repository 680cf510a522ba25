/*
 * Gives every fuzz target one shared temporary home, with JUCE assertions routed to an abort, plus
 * helpers that write input bytes into files and end the run on a broken rule.
 */
#include "FuzzEnvironment.h"

#include <cstdio>
#include <cstdlib>

FuzzEnvironment& FuzzEnvironment::get()
{
    // Built on the first call and kept for the process, so every input reuses the same home.
    static FuzzEnvironment environment;
    return environment;
}

FuzzEnvironment::FuzzEnvironment()
    : assertionsAbort ([] (const juce::String& message)
                       { require (false, message.toRawUTF8()); })
{
}

juce::File FuzzEnvironment::getSettingsFolder() const
{
    const auto folder = home.getSettingsFolder();
    folder.createDirectory();
    return folder;
}

void FuzzEnvironment::layFile (const juce::File& file, const void* data, size_t size)
{
    file.deleteFile();

    // JUCE's replaceWithData deletes the file when given no bytes, so empty input is created
    // instead.
    if (size == 0)
        file.create();
    else
        file.replaceWithData (data, size);
}

void FuzzEnvironment::require (bool rule, const char* what)
{
    if (rule)
        return;

    std::fprintf (stderr, "Broken: %s\n", what);
    std::abort();
}
