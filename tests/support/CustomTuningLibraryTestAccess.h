#pragma once

#include "tunings/CustomTuningLibrary.h"

/** The tests' way to give a library entries as if it had read them from its file at start-up: no file is
    written and no listener is told, so a test can set up the tunings an instance starts with. */
struct CustomTuningLibraryTestAccess
{
    static void setEntries (CustomTuningLibrary& library, std::vector<CustomTuningLibrary::Entry> entries)
    {
        const std::lock_guard<std::mutex> writing (library.entriesLock);
        library.entries = std::move (entries);
    }
};
