/*
 * Checks SelfTest through its public run and through SelfTestTestAccess, which calls four of its
 * static steps directly: the rate fallback, the window size, the tone generator and the pass
 * summary. The run tests compare every one of the 18 results against toneNotes and toneHzOf. The
 * fallback test requires unusable rates to give results identical to a 48 kHz run. The summary
 * test feeds hand-made errors so that the pass rules are checked without any detector.
 */
#include "TestTones.h"
#include "analysis/SelfTest.h"
#include "tunings/Pitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

/** The engine's steps, so that the window, the tone and the pass rules can be checked without a detector. */
struct SelfTestTestAccess
{
    // The tests require 0, negative, NaN, infinite and 1e12 rates to become 48000, while 22050 and
    // 768000 pass through unchanged.
    static double usableRate (double rate) { return SelfTest::usableRate (rate); }
    static int windowSizeFor (double rate) { return SelfTest::windowSizeFor (rate); }
    static void fillTone (std::vector<float>& buffer, float hz, double rate) { SelfTest::fillTone (buffer, hz, rate); }
    static SelfTest::Summary summarise (std::vector<SelfTest::Result> results) { return SelfTest::summarise (std::move (results)); }
};

namespace
{
// A NaN error stands for a tone that was not detected in the summary cases.
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();

/** The notes of the run's tones, in the order they run. */
const auto toneNotes = juce::StringArray::fromTokens ("C#0 F#0 B0 C#1 E1 F#1 B1 E2 A2 D3 G3 B3 E4 A4 E5 A5 E6 A6", false);

/** Each tone sounds at its note's equal-tempered pitch at A4 440, to a hundredth of a hertz. */
float toneHzOf (const juce::String& noteName)
{
    // Scans all MIDI notes for the one whose name matches, then rounds its pitch to a hundredth of
    // a hertz. A4 gives 440.00. An unknown name returns 0, which no run result would match.
    for (int midiNote = 0; midiNote < 128; ++midiNote)
        if (noteNameWithOctave (midiNote) == noteName)
            return static_cast<float> (std::round (TestTones::hzOf (midiNote) * 100.0) / 100.0);

    return 0.0f;
}

// Only errorCents is set. passed starts true, so a false in the summary can only come from
// summarise applying its own rule.
SelfTest::Result resultWithError (float errorCents)
{
    SelfTest::Result result;
    result.errorCents = errorCents;
    result.passed = true; // the summary decides
    return result;
}

// Detected pitch and clarity are compared exactly, because a fallback run must repeat the 48 kHz
// run bit for bit, not just come close.
void expectSameSummary (const SelfTest::Summary& actual, const SelfTest::Summary& expected)
{
    ASSERT_EQ (actual.results.size(), expected.results.size());

    for (size_t i = 0; i < expected.results.size(); ++i)
    {
        EXPECT_EQ (actual.results[i].detectedHz, expected.results[i].detectedHz) << i;
        EXPECT_EQ (actual.results[i].clarity, expected.results[i].clarity) << i;
    }

    EXPECT_EQ (actual.maxAbsErrorCents, expected.maxAbsErrorCents);
    EXPECT_EQ (actual.allPassed, expected.allPassed);
}
} // namespace

TEST (SelfTest, EveryToneIsWithinACentAtCommonRates)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto summary = SelfTest::run (rate);
        SCOPED_TRACE (rate);

        // 18 is the number of notes in toneNotes.
        ASSERT_EQ (summary.results.size(), 18u);
        auto largest = 0.0f;
        auto sum = 0.0f;

        for (size_t i = 0; i < 18; ++i)
        {
            const auto& result = summary.results[i];
            EXPECT_EQ (result.noteName, toneNotes[(int) i]);
            EXPECT_EQ (result.targetHz, toneHzOf (toneNotes[(int) i])) << result.noteName;
            EXPECT_TRUE (result.passed) << result.noteName << ": " << result.errorCents << " cents";
            // The error must be the cents between detected and target. A ratio of 2^(1/1200) gives
            // exactly one cent.
            EXPECT_FLOAT_EQ (result.errorCents, 1200.0f * std::log2 (result.detectedHz / result.targetHz));
            EXPECT_GT (result.clarity, 0.85f);
            largest = std::max (largest, std::abs (result.errorCents));
            sum += std::abs (result.errorCents);
        }

        EXPECT_TRUE (summary.allPassed);
        // The summary's maximum must equal the largest absolute error found here, with no
        // rounding.
        EXPECT_EQ (summary.maxAbsErrorCents, largest);
        EXPECT_FLOAT_EQ (summary.meanAbsErrorCents, sum / 18.0f);
        // Stores each rate's worst error as a property in the test report.
        RecordProperty ("maxAbsErrorCentsAt" + std::to_string (static_cast<int> (rate)), std::to_string (summary.maxAbsErrorCents));
    }
}

TEST (SelfTest, RunsAt48KilohertzWhenTheRateIsUnusable)
{
    const auto reference = SelfTest::run (48000.0);

    // The NaN is converted from the float constant; it remains NaN as a double.
    for (const auto rate : { 0.0, -44100.0, static_cast<double> (notANumber), std::numeric_limits<double>::infinity(), 1.0e12 })
    {
        SCOPED_TRACE (rate);
        EXPECT_EQ (SelfTestTestAccess::usableRate (rate), 48000.0);
        expectSameSummary (SelfTest::run (rate), reference);
    }

    EXPECT_EQ (SelfTestTestAccess::usableRate (22050.0), 22050.0);
    EXPECT_EQ (SelfTestTestAccess::usableRate (768000.0), 768000.0);
}

TEST (SelfTest, AnyPositiveRateRunsAllEighteenTones)
{
    // Even a rate of 1e-300 is positive, so no fallback applies. Each tone is still produced and
    // reported in order, ending with A6.
    for (const auto rate : { 1.0e-300, 1.0, 100.0, 3000.0 })
    {
        const auto summary = SelfTest::run (rate);
        ASSERT_EQ (summary.results.size(), 18u) << rate;
        EXPECT_FALSE (summary.allPassed) << "most tones lie above half the rate of " << rate;
        EXPECT_EQ (summary.results.back().noteName, "A6");
    }
}

TEST (SelfTest, WindowIsThePowerOfTwoHolding170Milliseconds)
{
    struct Case
    {
        double rate;
        int window;
    };

    // 170 ms is 3748.5 samples at 22050 Hz, giving 4096, and 7497 at 44100 Hz, giving 8192. At
    // 1e-300 the smallest power of two, 1, already holds it.
    for (const auto c : { Case { 22050.0, 4096 }, Case { 44100.0, 8192 }, Case { 48000.0, 8192 }, Case { 88200.0, 16384 }, Case { 96000.0, 16384 }, Case { 192000.0, 32768 }, Case { 768000.0, 131072 }, Case { 1.0e-300, 1 } })
        EXPECT_EQ (SelfTestTestAccess::windowSizeFor (c.rate), c.window) << c.rate;
}

TEST (SelfTest, TonesStartAtPhaseZeroWithHalfAmplitude)
{
    std::vector<float> buffer (48000);
    SelfTestTestAccess::fillTone (buffer, 440.0f, 48000.0);

    EXPECT_EQ (buffer[0], 0.0f);
    // The phase step is 2π·440/48000 ≈ 0.0575958 rad per sample at amplitude 0.5, so sample 2 sits
    // at twice that.
    EXPECT_NEAR (buffer[1], 0.5f * std::sin (0.0575958f), 1.0e-7f);
    EXPECT_NEAR (buffer[2], 0.5f * std::sin (0.1151917f), 1.0e-7f);

    // The phase wraps at 2 pi, so it stays accurate over the whole window.
    for (size_t i = 0; i < buffer.size(); i += 997)
        EXPECT_NEAR (buffer[i], 0.5 * std::sin (2.0 * M_PI * 440.0 * static_cast<double> (i) / 48000.0), 1.0e-3) << i;
}

TEST (SelfTest, PassesUpToOneCentAndLeavesUndetectedTonesOutOfTheFigures)
{
    struct Case
    {
        const char* what;
        std::vector<float> errors;
        std::vector<bool> passed;
        float maxAbs, meanAbs;
        bool allPassed;
    };

    // Only finite errors enter the figures. For {0.5, NaN, -0.1} the mean is (0.5 + 0.1) / 2 =
    // 0.3. An infinite error fails, and the mean of that case uses 0.2 alone. A case with nothing
    // detected reports zeros.
    const Case cases[] = {
        { "exactly one cent either way", { 1.0f, -1.0f, 0.25f }, { true, true, true }, 1.0f, 0.75f, true },
        { "just over one cent", { 0.5f, 1.0001f }, { true, false }, 1.0001f, 0.75005f, false },
        { "an undetected tone", { 0.5f, notANumber, -0.1f }, { true, false, true }, 0.5f, 0.3f, false },
        { "an infinite error", { std::numeric_limits<float>::infinity(), 0.2f }, { false, true }, 0.2f, 0.2f, false },
        { "nothing detected", { notANumber, notANumber }, { false, false }, 0.0f, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        std::vector<SelfTest::Result> results;

        for (const auto error : c.errors)
            results.push_back (resultWithError (error));

        const auto summary = SelfTestTestAccess::summarise (results);
        SCOPED_TRACE (c.what);

        ASSERT_EQ (summary.results.size(), c.errors.size());

        // passed is checked per tone, because a single failing tone must not change the verdict on
        // the others.
        for (size_t i = 0; i < c.passed.size(); ++i)
            EXPECT_EQ (summary.results[i].passed, c.passed[i]) << i;

        EXPECT_FLOAT_EQ (summary.maxAbsErrorCents, c.maxAbs);
        EXPECT_FLOAT_EQ (summary.meanAbsErrorCents, c.meanAbs);
        EXPECT_EQ (summary.allPassed, c.allPassed);
    }
}
