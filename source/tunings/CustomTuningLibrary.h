#pragma once

#include "tunings/Tuning.h"

/** The user's own tunings for every instrument and string count, kept in "custom_tunings.xml"
    in the settings folder. Read once on construction; rewritten whole by save(). */
class CustomTuningLibrary
{
public:
    struct Entry
    {
        InstrumentType instrument = InstrumentType::Guitar;
        int numStrings = 6;
        Tuning tuning;
    };

    CustomTuningLibrary();

    juce::File getStorageFile() const;
    void load();
    void save();

    /** Counts the saves, each of which follows a change of the entries: the instances of a process share
        one library, so a view showing the entries can tell that another instance changed them. */
    int getRevision() const noexcept { return revision; }

    std::vector<Entry> entries;

private:
    /** Set when loading found a file it could not use or dropped part of it: before the first save
        replaces that file, a copy of it is kept beside it. */
    bool keepCopyBeforeSaving = false;
    int revision = 0;
};
