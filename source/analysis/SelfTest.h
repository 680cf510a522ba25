#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

/** Measures the pitch detector offline on synthetic sine tones from 17.32 Hz to 1760 Hz. */
struct SelfTest
{
    /** One tone of a run: its frequency and the note it is labelled with. */
    struct TestPoint
    {
        float frequencyHz;
        const char* noteName;
    };

    struct Result
    {
        float targetHz = 0.0f;
        juce::String noteName;
        float detectedHz = 0.0f;
        float errorCents = 0.0f;
        float clarity = 0.0f;
        bool passed = false;
    };

    struct Summary
    {
        std::vector<Result> results;
        float maxAbsErrorCents = 0.0f;
        float meanAbsErrorCents = 0.0f;
        bool allPassed = true;
    };

    /** Runs every tone with a detector of its own; a rate that is not above 0, or beyond any rate the
        processor runs at, runs at 48 kHz. */
    static Summary run (double sampleRate);

    /** The tones every run measures, lowest first, in the order of its results. */
    static const std::array<TestPoint, 18>& getTestPoints() noexcept;

private:
    static double usableRate (double sampleRate) noexcept;
    static int windowSizeFor (double rate) noexcept;
    static void fillTone (std::vector<float>& buffer, float frequencyHz, double rate);
    static Summary summarise (std::vector<Result> results);

    friend struct SelfTestTestAccess;
};
