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

    static juce::File getStorageFile();
    void save() const;
    void load();
};
