#pragma once

#include "tunings/TuningDatabase.h"

/** Where the built-in tunings stand in their lists, read from the catalogue itself. */
namespace cataloguePositions
{
/** How many built-in tunings the list of this instrument and string count holds. */
inline int builtInCount (int instrument, int numStrings)
{
    return static_cast<int> (TuningDatabase().getTunings (static_cast<InstrumentType> (instrument), numStrings).size());
}

/** The position of the named built-in tuning in the list of this instrument and string count; -1 when the
    list holds no tuning of that name. */
inline int indexOf (int instrument, int numStrings, const juce::String& name)
{
    const TuningDatabase catalogue;
    const auto& tunings = catalogue.getTunings (static_cast<InstrumentType> (instrument), numStrings);

    for (size_t i = 0; i < tunings.size(); ++i)
        if (tunings[i].name == name)
            return static_cast<int> (i);

    return -1;
}
} // namespace cataloguePositions
