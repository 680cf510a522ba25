#pragma once

/** A reading at most this many cents from its target string's note is in tune: the display's colours,
    arrows and lamp and the string row's mark all hold to it. */
inline constexpr float kInTuneLimitCents = 5.0f;

/** One view of the latest analysis against the current tuning and A4, for the display. */
struct PitchReading
{
    float frequency = 0.0f;
    float clarity = 0.0f;
    bool signalPresent = false;
    bool stable = false;
    int midiNote = 0;
    float cents = 0.0f;
    int stringIndex = -1;
    int targetMidi = 0;
    float centsFromTarget = 0.0f;
    int semitoneOffset = 0;
};
