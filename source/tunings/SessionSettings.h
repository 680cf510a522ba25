#pragma once

#include "tunings/Tuning.h"

/** The four settings remembered from one use to the next, with their file "session.xml". */
struct SessionSettings
{
    InstrumentType instrument = InstrumentType::Guitar;
    int numStrings = 6;
    int tuningIndex = 0;
    float a4 = 440.0f;

    static juce::File getStorageFile();
    void save() const;
    void load();
};
