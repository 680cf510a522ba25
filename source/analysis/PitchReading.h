#pragma once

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
