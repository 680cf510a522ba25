#pragma once

#include "analysis/PluginProcessor.h"

#include <cmath>

/** Readings as the processor publishes them, for driving the views without audio. */
namespace tunerReadings
{
/** A stable, clear pitch the given cents and semitones from the target note of string stringIndex. */
inline PitchReading pitch (float cents, int semitones, int stringIndex, int targetMidi)
{
    PitchReading r;
    r.frequency = 440.0f * std::exp2 ((float) (targetMidi - 69) / 12.0f + cents / 1200.0f);
    r.clarity = 0.95f;
    r.signalPresent = true;
    r.stable = true;
    r.midiNote = targetMidi + semitones;
    r.stringIndex = stringIndex;
    r.targetMidi = targetMidi;
    r.centsFromTarget = cents;
    r.semitoneOffset = semitones;
    return r;
}
} // namespace tunerReadings
