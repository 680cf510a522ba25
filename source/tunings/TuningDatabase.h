#pragma once

#include "tunings/Tuning.h"

/** The compiled-in catalogue of built-in tunings, one list per instrument and string count.
    A tuning's position in its list is the tuning index stored in settings, so the order is fixed. */
class TuningDatabase
{
public:
    struct InstrumentVariant
    {
        InstrumentType instrument = InstrumentType::Guitar;
        int numStrings = 6;
    };

    TuningDatabase();

    /** The list for this instrument and string count; 0 is guitar and every other value bass.
        Pairs without a list get an empty one. The reference stays valid for the catalogue's lifetime. */
    const std::vector<Tuning>& getTunings (InstrumentType instrument, int numStrings) const;

    /** The string counts that have a list for this instrument, fewest first; 0 is guitar and every other
        value bass. */
    std::vector<int> getStringCounts (InstrumentType instrument) const;

private:
    std::vector<InstrumentVariant> variants;
    std::vector<Tuning> guitar6, guitar7, guitar8, guitar9;
    std::vector<Tuning> bass4, bass5, bass6;
    std::vector<Tuning> emptyList;
};
