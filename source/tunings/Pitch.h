#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>

/** The range of the reference pitch A4 in Hz that every setting is held to, and its default. */
inline constexpr double kLowestA4 = 415.0;
inline constexpr double kHighestA4 = 466.0;
inline constexpr double kDefaultA4 = 440.0;

/** Note names by pitch class, C = 0; sharps only. */
inline constexpr const char* kNoteNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

/** The pitch class 0..11 of any MIDI note number, negative ones included. */
constexpr int pitchClassOf (int midiNote) noexcept
{
    return ((midiNote % 12) + 12) % 12;
}

/** The name of a MIDI note's pitch class: "C#" for 61. */
constexpr const char* noteNameOf (int midiNote) noexcept
{
    return kNoteNames[pitchClassOf (midiNote)];
}

/** The octave a MIDI note is named in: 4 for 60, -1 for -1; defined for every int. */
constexpr int octaveOf (int midiNote) noexcept
{
    // Both operations truncate toward zero and neither can overflow, whatever the int.
    return midiNote / 12 - 1;
}

/** "C4" for 60, "B-1" for -1; defined for every int. */
inline juce::String noteNameWithOctave (int midiNote)
{
    return juce::String (noteNameOf (midiNote)) + juce::String (octaveOf (midiNote));
}

/** The MIDI note number of A4. */
inline constexpr int kMidiNoteOfA4 = 69;

/** The equal-tempered frequency in Hz of a MIDI note with A4 at a4Hz. A note can be any int, so its
    distance from A4 is taken beyond the range of int. */
inline float midiNoteToHz (int midiNote, float a4Hz) noexcept
{
    const auto semitonesAboveA4 = static_cast<float> (static_cast<std::int64_t> (midiNote) - kMidiNoteOfA4);
    return a4Hz * std::exp2 (semitonesAboveA4 / 12.0f);
}

/** The fractional MIDI note of a frequency with A4 at a4Hz: 69.5 lies a quarter tone above A4. */
inline float hzToFractionalMidiNote (float hz, float a4Hz) noexcept
{
    return 12.0f * std::log2 (hz / a4Hz) + static_cast<float> (kMidiNoteOfA4);
}

/** The signed distance in cents from referenceHz up to hz. */
inline float centsFrom (float referenceHz, float hz) noexcept
{
    return 1200.0f * std::log2 (hz / referenceHz);
}

/** The signed distance in cents of a fractional note from a whole one. */
inline float centsFromNote (float fractionalNote, int midiNote) noexcept
{
    return (fractionalNote - static_cast<float> (midiNote)) * 100.0f;
}
