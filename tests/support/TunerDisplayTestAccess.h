#pragma once

#include "ui/TunerDisplay.h"

/** The tests' way into the display's state and its tick, so readings can be made up and the state
    set exactly for painting, without waiting on the display's timer. */
struct TunerDisplayTestAccess
{
    explicit TunerDisplayTestAccess (TunerDisplay& d) : display (d) {}

    void update (const PitchReading& reading, const TuningDetector::Snapshot& snapshot = {})
    {
        display.update (reading, snapshot);
    }

    /** The timer's own step: reads the processor. */
    void tick() { display.timerCallback(); }

    juce::String& noteName() { return display.noteName; }
    int& octave() { return display.octave; }
    float& centsOff() { return display.centsOff; }
    int& semitoneOff() { return display.semitoneOff; }
    int& stringIndex() { return display.stringIndex; }
    int& targetMidi() { return display.targetMidi; }
    float& frequencyHz() { return display.frequencyHz; }
    bool& hasPitch() { return display.hasPitch; }
    bool& stable() { return display.stable; }
    float& smoothedCents() { return display.smoothedCents; }
    float& presence() { return display.presence; }
    float& pulsePhase() { return display.pulsePhase; }
    float& inTuneGlow() { return display.inTuneGlow; }
    bool& detecting() { return display.detecting; }
    int& detectedCount() { return display.detectedCount; }
    int& detectTotal() { return display.detectTotal; }
    CachedBackdrop& backdrop() { return display.backdrop; }

    TunerDisplay& display;
};
