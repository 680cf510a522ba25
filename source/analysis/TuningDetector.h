#pragma once

#include "tunings/Tuning.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

/** Captures the open strings plucked one after another (fed once per analysis on the audio thread)
    and matches a complete capture against a list of tunings (on the message thread). */
class TuningDetector
{
public:
    enum State
    {
        Idle = 0,
        Listening = 1,
        WaitingForRelease = 2,
        Complete = 3
    };

    struct Snapshot
    {
        bool active = false;
        bool complete = false;
        int targetStrings = 0;
        int capturedCount = 0;
        std::vector<float> captured;
    };

    struct MatchResult
    {
        bool found = false;
        int tuningIndex = -1;
        juce::String name;
        float confidence = 0.0f;
        float rmsCents = 0.0f;
        std::vector<int> detectedNotes;
    };

    /** The most strings any instrument has; the capture never holds more. */
    static constexpr int maxCapturedStrings = kMostStrings;

    TuningDetector();

    void start (int targetStrings);
    void reset();
    void processFrame (float frequency, bool stable);
    Snapshot getSnapshot() const;
    MatchResult findBestMatch (const std::vector<Tuning>& tunings, float a4) const;

private:
    /** What the message thread needs of the shared state, copied under the lock into fixed storage
        so that nothing is allocated while the audio thread may be spinning on it. */
    struct CaptureCopy
    {
        int state = Idle;
        int targetStrings = 0;
        int count = 0;
        std::array<float, maxCapturedStrings> frequencies {};
    };

    CaptureCopy copyUnderLock() const;
    void confirmCandidate (float frequency);
    void takeCandidate();
    bool candidateRepeatsACapturedString() const;

    mutable juce::SpinLock lock;
    int state = Idle;
    int targetStrings = 6;
    std::vector<float> captured;
    float candidateHz = 0.0f;
    int candidateFrames = 0;
};
