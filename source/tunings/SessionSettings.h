#pragma once

#include "tunings/Pitch.h"
#include "tunings/Tuning.h"

/** The four settings remembered from one use to the next, with their file "session.xml". */
struct SessionSettings
{
    InstrumentType instrument = InstrumentType::Guitar;
    int numStrings = 6;
    int tuningIndex = 0;
    float a4 = static_cast<float> (kDefaultA4);

    /** The file is about a hundred bytes; a larger one is damaged, and so is one whose element carries more
        attributes than the four it has. */
    static constexpr juce::int64 maxFileBytes = 1024 * 1024;
    static constexpr size_t maxAttributes = 4;

    static juce::File getStorageFile();
    void save() const;
    void load();
};
