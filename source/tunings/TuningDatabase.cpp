#include "tunings/TuningDatabase.h"

TuningDatabase::TuningDatabase() {}

const std::vector<Tuning>& TuningDatabase::getTunings (InstrumentType, int) const
{
    return emptyList;
}

juce::String TuningDatabase::midiToNoteName (int)
{
    return {};
}
