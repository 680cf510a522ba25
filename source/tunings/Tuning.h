#pragma once

#include "tunings/Pitch.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** The instrument a tuning belongs to; stored as its plain integer in every file and in the host state,
    so values other than these two can arrive and must be carried unchanged. */
enum class InstrumentType : std::int32_t
{
    Guitar = 0,
    Bass = 1
};

/** The fewest and the most strings of any instrument tuned here: a four-string bass, a nine-string guitar. */
inline constexpr int kFewestStrings = 4;
inline constexpr int kMostStrings = 9;

/** One named set of open-string pitches, lowest string first. */
struct Tuning
{
    juce::String name;
    juce::String shortName;
    int numStrings = 6;
    std::vector<int> notes;
};
