#include "AllocationCounter.h"
#include "MPMPitchDetectorTestAccess.h"
#include "TestTones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <random>

namespace
{
using Result = MPMPitchDetector::Result;

MPMPitchDetector preparedDetector (double rate, int window, float lowestHz = 15.0f, float highestHz = 5000.0f)
{
    MPMPitchDetector detector;
    detector.prepare (rate, window);
    detector.minFrequency = lowestHz;
    detector.maxFrequency = highestHz;
    return detector;
}

/** An NSDF whose zero-lag lobe ends at lag 4, negative elsewhere, with symmetric three-point peaks. */
void writeNsdf (MPMPitchDetectorTestAccess& access, std::initializer_list<std::pair<int, float>> peaks)
{
    auto& nsdf = access.nsdf();
    std::fill (nsdf.begin(), nsdf.end(), -0.1f);

    const float lobe[] = { 1.0f, 0.8f, 0.5f, 0.2f, 0.05f };
    std::copy (std::begin (lobe), std::end (lobe), nsdf.begin());

    for (const auto& [lag, height] : peaks)
    {
        nsdf[static_cast<size_t> (lag - 1)] = height - 0.1f;
        nsdf[static_cast<size_t> (lag)] = height;
        nsdf[static_cast<size_t> (lag + 1)] = height - 0.1f;
    }
}

/** Like writeNsdf, with tops as broad as a low tone's: 0.001 × i² below the top at i lags from it. */
void writeBroadNsdf (MPMPitchDetectorTestAccess& access, std::initializer_list<std::pair<int, float>> peaks)
{
    writeNsdf (access, {});

    for (const auto& [lag, height] : peaks)
        for (auto i = -5; i <= 5; ++i)
            access.nsdf()[static_cast<size_t> (lag + i)] = height - 0.001f * static_cast<float> (i * i);
}

/** The peak the detector chose before it checked the octave below: the first key maximum within
    0.93 of the highest, refined. Reads the key maxima and the NSDF of the last process() call. */
Result shortestLagChoice (MPMPitchDetectorTestAccess& access)
{
    const auto& maxima = access.keyMaxima();
    auto highest = 0.0f;

    for (const auto lag : maxima)
        highest = std::max (highest, access.nsdf()[static_cast<size_t> (lag)]);

    if (maxima.empty() || highest < access.detector.clarityThreshold)
        return {};

    const auto chosen = std::find_if (maxima.begin(), maxima.end(), [&access, highest] (int lag)
                                      { return access.nsdf()[static_cast<size_t> (lag)] >= 0.93f * highest; });
    return access.refineAt (*chosen);
}

/** The lobe skip as first written: the search for the first negative value began at the shortest lag. */
int searchStartFromShortestLag (const std::vector<float>& nsdf, int shortest, int longest)
{
    if (shortest >= longest)
        return shortest;

    auto negative = shortest;

    while (negative < longest && ! (nsdf[static_cast<size_t> (negative)] < 0.0f))
        ++negative;

    auto positive = negative;

    while (positive < longest && ! (nsdf[static_cast<size_t> (positive)] > 0.0f))
        ++positive;

    return positive < longest ? positive : shortest;
}

/** The NSDF written straight from its definition, in double precision: n(tau) = 2 r(tau) / m(tau),
    with r and m summed lag by lag; 0 where m is not above 1e-12. Only the lags below `longest`. */
std::vector<float> referenceNsdf (const std::vector<float>& x, int longest)
{
    std::vector<float> nsdf (x.size(), 0.0f);

    for (size_t lag = 0; lag < static_cast<size_t> (longest); ++lag)
    {
        auto product = 0.0;
        auto energy = 0.0;

        for (size_t j = 0; j + lag < x.size(); ++j)
        {
            product += static_cast<double> (x[j]) * x[j + lag];
            energy += static_cast<double> (x[j]) * x[j] + static_cast<double> (x[j + lag]) * x[j + lag];
        }

        nsdf[lag] = energy > 1.0e-12 ? static_cast<float> (2.0 * product / energy) : 0.0f;
    }

    return nsdf;
}

void expectSameResult (const Result& actual, const Result& expected)
{
    EXPECT_EQ (actual.frequency, expected.frequency);
    EXPECT_EQ (actual.clarity, expected.clarity);
    EXPECT_EQ (actual.valid, expected.valid);
}

void expectNoResult (const Result& result)
{
    expectSameResult (result, Result {});
}

/** The rates and windows the processor analyses with, at the common rates and one high one. */
struct Setting
{
    double rate;
    int window;
};

constexpr Setting processorSettings[] = { { 44100.0, 4096 }, { 48000.0, 4096 }, { 96000.0, 8192 } };

/** A detector at the setting that has analysed the window half a second into the signal. */
MPMPitchDetector analysedHalfASecondIn (const std::vector<float>& signal, const Setting& setting)
{
    auto detector = preparedDetector (setting.rate, setting.window);
    detector.process (signal.data() + static_cast<int> (0.5 * setting.rate), setting.window);
    return detector;
}

/** A note to detect, its frequency, and how to make a given number of its samples at a given rate. */
struct NoteCase
{
    const char* what;
    double frequency;
    std::function<std::vector<float> (double rate, int numSamples)> make;
};

/** Runs a detector at each of the processor's settings over the guitar and bass range, 30 Hz to
    1.4 kHz in semitones, as sines, sawtooths and decaying harmonic tones, each window starting at
    another point of its waveform, and hands what it reads from each window's whole waveform to
    check (access, result, frequency). */
template <typename Check>
void forEachGuitarAndBassTone (Check check)
{
    using TestTones::Shape;

    for (const auto& setting : processorSettings)
    {
        auto detector = preparedDetector (setting.rate, setting.window);
        MPMPitchDetectorTestAccess access (detector);

        for (const auto shape : { Shape::sine, Shape::sawtooth, Shape::decayingHarmonic })
        {
            for (auto step = 0; step <= 67; ++step)
            {
                const auto frequency = std::min (1400.0, 30.0 * std::pow (2.0, step / 12.0));
                const auto offset = (step * 37) % 401;
                const auto tone = TestTones::make (shape, frequency, setting.rate, setting.window + offset, 4000.0);
                SCOPED_TRACE (testing::Message() << TestTones::nameOf (shape) << " " << frequency << " Hz at " << setting.rate);

                check (access, access.readWholeWaveform (tone.data() + offset), frequency);
            }
        }
    }
}
} // namespace

TEST (MPMPitchDetector, StartsWithPlaceholderSizesAndReportsNothingUntilPrepared)
{
    MPMPitchDetector detector;
    EXPECT_EQ (detector.sampleRate, 48000.0);
    EXPECT_EQ (detector.windowSize, 8192);
    EXPECT_EQ (detector.fftOrder, 14);
    EXPECT_EQ (detector.fftSize, 16384);
    EXPECT_EQ (detector.clarityThreshold, 0.85f);
    EXPECT_EQ (detector.minFrequency, 15.0f);
    EXPECT_EQ (detector.maxFrequency, 5000.0f);
    EXPECT_FALSE (MPMPitchDetectorTestAccess (detector).hasTransform());

    const auto tone = TestTones::sine (440.0, 48000.0, 8192);
    expectNoResult (detector.process (tone.data(), 8192));
}

TEST (MPMPitchDetector, PrepareSizesATransformOfAtLeastTwiceTheWindow)
{
    struct Case
    {
        int window, order, size;
    };

    for (const auto& c : { Case { 4096, 13, 8192 }, Case { 8192, 14, 16384 }, Case { 3000, 13, 8192 }, Case { 2048, 12, 4096 } })
    {
        MPMPitchDetector detector;
        detector.clarityThreshold = 0.5f;
        detector.minFrequency = 12.0f;
        detector.maxFrequency = 3000.0f;
        detector.prepare (44100.0, c.window);
        MPMPitchDetectorTestAccess access (detector);

        EXPECT_EQ (detector.sampleRate, 44100.0);
        EXPECT_EQ (detector.windowSize, c.window);
        EXPECT_EQ (detector.fftOrder, c.order);
        EXPECT_EQ (detector.fftSize, c.size);
        EXPECT_TRUE (access.hasTransform());
        EXPECT_EQ (access.nsdf().size(), static_cast<size_t> (c.window));
        EXPECT_GE (access.keyMaximaCapacity(), static_cast<size_t> (c.window / 2 + 1));
        EXPECT_EQ (detector.clarityThreshold, 0.5f) << "configuration is left alone";
        EXPECT_EQ (detector.minFrequency, 12.0f);
        EXPECT_EQ (detector.maxFrequency, 3000.0f);
    }
}

TEST (MPMPitchDetector, NsdfEqualsTheDirectSumsAtEveryLagSearched)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);

    // A lowest frequency of 1 Hz searches up to lag N - 2, the longest any configuration reaches.
    for (const auto window : { 64, 4096 })
    {
        auto detector = preparedDetector (48000.0, window, 1.0f);
        MPMPitchDetectorTestAccess access (detector);
        ASSERT_EQ (access.lagRange().longest, window - 2);

        std::vector<float> samples (static_cast<size_t> (window));
        for (auto& s : samples)
            s = uniform (random);

        detector.process (samples.data(), window);

        for (auto lag = 0; lag < window - 2; ++lag)
        {
            auto direct = 0.0;
            auto pairEnergy = 0.0;

            for (auto j = 0; j + lag < window; ++j)
            {
                direct += static_cast<double> (samples[(size_t) j]) * samples[(size_t) (j + lag)];
                pairEnergy += static_cast<double> (samples[(size_t) j]) * samples[(size_t) j]
                              + static_cast<double> (samples[(size_t) (j + lag)]) * samples[(size_t) (j + lag)];
            }

            ASSERT_NEAR (access.nsdf()[(size_t) lag], 2.0 * direct / pairEnergy, 1.0e-3) << "window " << window << ", lag " << lag;
        }
    }
}

// The transforms, the lags computed and the vectorised division must give the NSDF of its definition
// up to float rounding, and so the same pitch: any difference stays far below what a tuner shows.
// The rounding matters most for low tones, whose peaks are broad.
TEST (MPMPitchDetector, MatchesAStraightforwardReferenceOnManyTones)
{
    using TestTones::Shape;

    auto worstNsdf = 0.0;
    auto worstCents = 0.0;

    for (const auto& setting : processorSettings)
    {
        auto detector = preparedDetector (setting.rate, setting.window);
        MPMPitchDetectorTestAccess access (detector);
        const auto longest = access.lagRange().longest;

        for (const auto shape : { Shape::sine, Shape::sawtooth, Shape::decayingHarmonic })
            for (auto step = 0; step < 64; step += 9)
            {
                const auto frequency = 27.5 * std::pow (2.0, (step + 3 * static_cast<int> (shape)) / 12.0);
                const auto tone = TestTones::make (shape, frequency, setting.rate, setting.window, 4000.0);
                SCOPED_TRACE (testing::Message() << TestTones::nameOf (shape) << " " << frequency << " Hz at " << setting.rate);

                const auto result = detector.process (tone.data(), setting.window);
                const auto computed = access.nsdf();
                access.nsdf() = referenceNsdf (tone, longest);
                const auto reference = access.pickPeak();

                auto nsdfDifference = 0.0;

                for (size_t lag = 0; lag < static_cast<size_t> (longest); ++lag)
                    nsdfDifference = std::max (nsdfDifference, static_cast<double> (std::abs (computed[lag] - access.nsdf()[lag])));

                const auto cents = TestTones::centsBetween (result.frequency, reference.frequency);
                EXPECT_LE (nsdfDifference, 3.0e-5);
                EXPECT_TRUE (reference.valid);
                EXPECT_EQ (result.valid, reference.valid);
                EXPECT_NEAR (cents, 0.0, 0.1);
                EXPECT_NEAR (result.clarity, reference.clarity, 3.0e-5);

                worstNsdf = std::max (worstNsdf, nsdfDifference);
                worstCents = std::max (worstCents, std::abs (cents));
            }
    }

    std::cout << "against the reference: NSDF within " << worstNsdf << ", pitch within " << worstCents << " cents\n";
}

TEST (MPMPitchDetector, ReportsNothingForShortSilentOrBrokenWindows)
{
    auto detector = preparedDetector (48000.0, 4096);
    auto tone = TestTones::sine (440.0, 48000.0, 4096);

    expectNoResult (detector.process (tone.data(), 4095));

    const std::vector<float> silence (4096, 0.0f);
    expectNoResult (detector.process (silence.data(), 4096));

    tone[1000] = std::numeric_limits<float>::quiet_NaN();
    expectNoResult (detector.process (tone.data(), 4096));

    tone[1000] = std::numeric_limits<float>::infinity();
    expectNoResult (detector.process (tone.data(), 4096));
}

TEST (MPMPitchDetector, LooksOnlyAtTheFirstWindowOfSamples)
{
    auto detector = preparedDetector (48000.0, 4096);
    auto tone = TestTones::sine (440.0, 48000.0, 4096);
    const auto exact = detector.process (tone.data(), 4096);

    tone.resize (6000, 0.9f);
    expectSameResult (detector.process (tone.data(), 6000), exact);
    EXPECT_TRUE (exact.valid);
}

TEST (MPMPitchDetector, LagRangeFollowsTheRateAndTheFrequencyLimits)
{
    struct Case
    {
        double rate;
        int window;
        float lowestHz, highestHz;
        int shortest, longest;
    };

    const Case cases[] = {
        { 48000.0, 4096, 15.0f, 5000.0f, 9, 3200 },
        { 44100.0, 4096, 15.0f, 5000.0f, 8, 2940 },
        { 96000.0, 8192, 15.0f, 5000.0f, 19, 6400 },
        { 8000.0, 4096, 15.0f, 5000.0f, 2, 534 }, // 1.6 truncates to 1, raised to 2
        { 50000.0, 4096, 15.0f, 5000.0f, 10, 3334 }, // an exact quotient stays
        { 48000.0, 4096, 10.0f, 5000.0f, 9, 4094 }, // capped at N - 2
        { 48000.0, 8192, 12.0f, 5000.0f, 9, 4000 },
        { 48000.0, 4096, 0.0f, 5000.0f, 9, 4094 }, // a zero limit must not overflow the conversion
        { 48000.0, 4096, 15.0f, std::numeric_limits<float>::quiet_NaN(), 4096, 3200 },
    };

    for (const auto& c : cases)
    {
        auto detector = preparedDetector (c.rate, c.window, c.lowestHz, c.highestHz);
        const auto range = MPMPitchDetectorTestAccess (detector).lagRange();
        EXPECT_EQ (range.shortest, c.shortest) << c.rate << " Hz, " << c.lowestHz << " .. " << c.highestHz;
        EXPECT_EQ (range.longest, c.longest) << c.rate << " Hz, " << c.lowestHz << " .. " << c.highestHz;
    }
}

TEST (MPMPitchDetector, SkipsTheZeroLagLobeCountedFromLagZero)
{
    auto detector = preparedDetector (48000.0, 4096); // lags 9 .. 3200
    MPMPitchDetectorTestAccess access (detector);
    auto& nsdf = access.nsdf();

    std::fill (nsdf.begin(), nsdf.end(), 0.5f);
    EXPECT_EQ (access.searchStart(), 9) << "never negative";

    std::fill (nsdf.begin() + 20, nsdf.end(), -0.5f);
    EXPECT_EQ (access.searchStart(), 9) << "negative, never positive again";

    std::fill (nsdf.begin() + 40, nsdf.end(), 0.3f);
    EXPECT_EQ (access.searchStart(), 40) << "lobe ends past the shortest lag";

    // The lobe ends at lag 6, before the shortest lag 9, which already lies on the rise to the period at 10.
    std::fill (nsdf.begin(), nsdf.end(), 0.1f);
    const float shortPeriod[] = { 1.0f, 0.6f, -0.1f, -0.6f, -0.9f, -0.3f, 0.2f, 0.6f, 0.85f, 0.93f, 0.97f, 0.9f, 0.5f, -0.2f };
    std::copy (std::begin (shortPeriod), std::end (shortPeriod), nsdf.begin());
    std::fill (nsdf.begin() + 14, nsdf.begin() + 16, -0.5f);

    EXPECT_EQ (access.searchStart(), 9);
    EXPECT_EQ (searchStartFromShortestLag (nsdf, 9, 3200), 16) << "the first rule skipped the true period";
    EXPECT_EQ (access.pickPeak().frequency, access.refineAt (10).frequency);
}

TEST (MPMPitchDetector, KeyMaximaArePositiveRisesWithTheFirstSampleOfAFlatTop)
{
    auto detector = preparedDetector (48000.0, 4096);
    MPMPitchDetectorTestAccess access (detector);
    writeNsdf (access, { { 100, 0.9f } });
    auto& nsdf = access.nsdf();

    nsdf[198] = 0.5f; // rise to a flat top: 199 counts, 200 does not
    nsdf[199] = 0.9f;
    nsdf[200] = 0.9f;
    nsdf[201] = 0.5f;
    nsdf[300] = -0.05f; // a local maximum below zero
    nsdf[3198] = 0.5f; // the last lag examined is 3198 (longest lag 3200)
    nsdf[3199] = 0.95f;

    access.pickPeak();
    EXPECT_EQ (access.keyMaxima(), (std::vector<int> { 100, 199 }));

    nsdf[3198] = 0.95f;
    access.pickPeak();
    EXPECT_EQ (access.keyMaxima(), (std::vector<int> { 100, 199, 3198 }));
}

TEST (MPMPitchDetector, NeedsAKeyMaximumOfAtLeastTheClarityThreshold)
{
    auto detector = preparedDetector (48000.0, 4096);
    MPMPitchDetectorTestAccess access (detector);

    writeNsdf (access, { { 100, 0.85f } });
    const auto atThreshold = access.pickPeak();
    EXPECT_TRUE (atThreshold.valid);
    EXPECT_FLOAT_EQ (atThreshold.frequency, 480.0f);
    EXPECT_FLOAT_EQ (atThreshold.clarity, 0.85f);

    writeNsdf (access, { { 100, 0.8499f } });
    expectNoResult (access.pickPeak());

    writeNsdf (access, {});
    expectNoResult (access.pickPeak());
}

TEST (MPMPitchDetector, ChoosesTheShortestLagWithin93PercentOfTheBestPeak)
{
    auto detector = preparedDetector (48000.0, 4096);
    MPMPitchDetectorTestAccess access (detector);

    // Sharp tops, which the octave check below leaves alone.
    writeNsdf (access, { { 100, 0.90f }, { 200, 0.95f } }); // 0.90 >= 0.8835
    EXPECT_FLOAT_EQ (access.pickPeak().frequency, 480.0f);

    writeNsdf (access, { { 100, 0.88f }, { 200, 0.95f } });
    EXPECT_FLOAT_EQ (access.pickPeak().frequency, 240.0f);
}

TEST (MPMPitchDetector, TakesTheDoublePeriodOnlyWhenItIsClearlyMorePeriodic)
{
    auto detector = preparedDetector (48000.0, 4096); // half the window: lag 2048
    MPMPitchDetectorTestAccess access (detector);

    struct Case
    {
        std::initializer_list<std::pair<int, float>> peaks;
        int chosenLag;
        const char* what;
    };

    const Case cases[] = {
        { { { 100, 0.95f }, { 200, 0.99f } }, 200, "a fifth of the aperiodicity at the double" },
        { { { 100, 0.95f }, { 200, 0.9655f } }, 200, "0.69 of it" },
        { { { 100, 0.95f }, { 200, 0.9575f } }, 100, "0.85 of it: not clearly more periodic" },
        { { { 100, 0.95f }, { 200, 0.9625f } }, 0, "0.75 of it: the octave is not told" },
        { { { 100, 0.95f }, { 200, 0.95f } }, 100, "equally periodic" },
        { { { 100, 0.998f }, { 200, 0.9995f } }, 200, "a quarter, 0.0015 less" },
        { { { 100, 0.9995f }, { 200, 0.9999f } }, 100, "a fifth, but only 0.0004 less" },
        { { { 100, 0.95f }, { 215, 0.99f } }, 215, "near the double" },
        { { { 100, 0.95f }, { 190, 0.97f }, { 205, 0.99f } }, 205, "the highest peak near the double" },
        { { { 100, 0.95f }, { 260, 0.99f } }, 100, "no peak within a quarter of the lag from the double" },
        { { { 1000, 0.95f }, { 2000, 0.99f } }, 2000, "double within half the window" },
        { { { 1100, 0.95f }, { 2200, 0.99f } }, 1100, "double past half the window" },
    };

    for (const auto& c : cases)
    {
        writeBroadNsdf (access, c.peaks);
        const auto result = access.pickPeak();

        if (c.chosenLag == 0)
        {
            expectNoResult (result);
            continue;
        }

        EXPECT_TRUE (result.valid) << c.what;
        EXPECT_FLOAT_EQ (result.frequency, 48000.0f / static_cast<float> (c.chosenLag)) << c.what;
        EXPECT_FLOAT_EQ (result.clarity, access.nsdf()[static_cast<size_t> (c.chosenLag)]) << c.what;
    }

    // A sharp top, as a high tone gives, where the parabola's heights are too rough to compare.
    writeBroadNsdf (access, { { 200, 0.99f } });
    access.nsdf()[99] = 0.85f;
    access.nsdf()[100] = 0.95f;
    access.nsdf()[101] = 0.85f;
    EXPECT_FLOAT_EQ (access.pickPeak().frequency, 480.0f);
}

TEST (MPMPitchDetector, ReturnsNothingWhenTheRangeLeavesNoLagToExamine)
{
    auto narrow = preparedDetector (48000.0, 16, 15.0f, 4000.0f); // lags 12 .. 14: examined from 13 while < 13
    MPMPitchDetectorTestAccess narrowAccess (narrow);
    writeNsdf (narrowAccess, { { 12, 0.95f } });
    narrowAccess.nsdf()[13] = 0.99f;
    expectNoResult (narrowAccess.pickPeak());

    auto wider = preparedDetector (48000.0, 16, 15.0f, 4800.0f); // lags 10 .. 14
    MPMPitchDetectorTestAccess widerAccess (wider);
    writeNsdf (widerAccess, { { 12, 0.95f } });
    EXPECT_FLOAT_EQ (widerAccess.pickPeak().frequency, 4000.0f);
}

TEST (MPMPitchDetector, RefinesThePeakThroughAParabola)
{
    auto detector = preparedDetector (48000.0, 4096);
    MPMPitchDetectorTestAccess access (detector);
    auto& nsdf = access.nsdf();

    struct Case
    {
        float a, b, c;
        float refinedLag, clarity;
    };

    const Case cases[] = {
        { 0.8f, 0.95f, 0.9f, 100.25f, 0.95625f },
        { 0.9f, 0.95f, 0.8f, 99.75f, 0.95625f },
        { 0.5f, 1.0f, 0.99f, 100.0f + 0.49f / 1.02f, 1.0f }, // the vertex lies above 1: clamped
        { 0.9f, 0.9f, 0.9f, 100.0f, 0.9f }, // d = 0: no shift
        { 0.0f, 0.0f, 1.0e-9f, 100.0f, 0.0f }, // |d| = 1e-9 is not above the limit
        { 0.0f, 0.0f, 2.0e-9f, 99.5f, 0.0f },
    };

    for (const auto& c : cases)
    {
        nsdf[99] = c.a;
        nsdf[100] = c.b;
        nsdf[101] = c.c;
        const auto result = access.refineAt (100);
        EXPECT_NEAR (result.frequency, 48000.0 / c.refinedLag, 1.0e-3) << c.a << " " << c.b << " " << c.c;
        EXPECT_NEAR (result.clarity, c.clarity, 1.0e-6) << c.a << " " << c.b << " " << c.c;
    }
}

TEST (MPMPitchDetector, FlagsAPeriodOutsideTheRangeButKeepsItsValues)
{
    auto detector = preparedDetector (48000.0, 4096);
    MPMPitchDetectorTestAccess access (detector);
    auto& nsdf = access.nsdf();

    // Lobe ends at lag 7, before the shortest lag 9; the period's top is at lag 10, leaning towards 9.
    std::fill (nsdf.begin(), nsdf.end(), -0.1f);
    const float shape[] = { 1.0f, 0.5f, -0.2f, -0.2f, -0.2f, -0.2f, -0.2f, 0.3f, 0.6f, 0.94f, 0.95f, 0.5f };
    std::copy (std::begin (shape), std::end (shape), nsdf.begin());

    const auto high = access.pickPeak();
    EXPECT_FALSE (high.valid);
    EXPECT_NEAR (high.frequency, 48000.0 / (10.0 - 0.22 / 0.46), 0.01); // about 5041 Hz
    EXPECT_EQ (high.clarity, 1.0f);

    // The longest lag examined is 3198; refined half a lag further it still lies at or above 15 Hz.
    writeNsdf (access, {});
    nsdf[3197] = 0.9f;
    nsdf[3198] = 0.95f;
    nsdf[3199] = 0.95f;
    const auto low = access.pickPeak();
    EXPECT_TRUE (low.valid);
    EXPECT_NEAR (low.frequency, 48000.0 / 3198.5, 1.0e-3);
}

TEST (MPMPitchDetector, FindsThePeriodOfSineAndHarmonicTones)
{
    using TestTones::Shape;

    for (const auto rate : { 44100.0, 48000.0 })
        for (const auto shape : { Shape::sine, Shape::sawtooth, Shape::decayingHarmonic })
            for (const auto frequency : { 41.2, 82.41, 110.0, 329.63, 659.26, 1318.51 })
            {
                auto detector = preparedDetector (rate, 4096);
                const auto tone = TestTones::make (shape, frequency, rate, 4096, 4000.0);
                const auto result = detector.process (tone.data(), 4096);

                EXPECT_TRUE (result.valid) << TestTones::nameOf (shape) << " " << frequency << " Hz at " << rate;
                EXPECT_NEAR (TestTones::centsBetween (result.frequency, frequency), 0.0, 1.0)
                    << TestTones::nameOf (shape) << " " << frequency << " Hz at " << rate;
                EXPECT_GT (result.clarity, 0.9f);
            }
}

TEST (MPMPitchDetector, FindsSinesBetween4And5KilohertzAtTheirOwnPeriod)
{
    // Their period lies just past the shortest lag; the first lobe skip took the next period for it.
    for (const auto rate : { 44100.0, 48000.0 })
    {
        auto detector = preparedDetector (rate, 4096);
        MPMPitchDetectorTestAccess access (detector);
        auto shownBefore = 0;

        for (auto frequency = 4000.0; frequency <= 5000.0; frequency += 100.0)
        {
            const auto tone = TestTones::sine (frequency, rate, 4096);
            const auto result = detector.process (tone.data(), 4096);

            EXPECT_TRUE (result.valid) << frequency << " Hz at " << rate;
            EXPECT_NEAR (TestTones::centsBetween (result.frequency, frequency), 0.0, 5.0) << frequency << " Hz at " << rate;

            const auto range = access.lagRange();
            const auto firstRule = access.pickPeakFrom (searchStartFromShortestLag (access.nsdf(), range.shortest, range.longest));

            if (std::abs (TestTones::centsBetween (firstRule.frequency, frequency) + 1200.0) < 50.0 && firstRule.valid)
                ++shownBefore;
        }

        EXPECT_GE (shownBefore, 8) << "the first rule reported most of these an octave low at " << rate;
    }
}

TEST (MPMPitchDetector, LobeSkipFromLagZeroLeavesGuitarAndBassPitchesUnchanged)
{
    auto compared = 0;
    auto startsDiffering = 0;

    forEachGuitarAndBassTone ([&] (MPMPitchDetectorTestAccess& access, const Result& result, double frequency)
                              {
                                  const auto range = access.lagRange();
                                  const auto firstStart = searchStartFromShortestLag (access.nsdf(), range.shortest, range.longest);

                                  startsDiffering += firstStart != access.searchStart() ? 1 : 0;
                                  expectSameResult (result, access.pickPeakFrom (firstStart));
                                  // At the tone's pitch, not at another period; a tone decaying within its few periods in
                                  // the window (30 Hz) is pulled by about a cent, which is why this bound is looser than 1.
                                  EXPECT_TRUE (result.valid);
                                  EXPECT_NEAR (TestTones::centsBetween (result.frequency, frequency), 0.0, 3.0);
                                  ++compared; });

    EXPECT_EQ (startsDiffering, 0);
    std::cout << "lobe skip: " << compared << " tones compared, " << startsDiffering << " with a different start\n";
}

// Tones whose period is the chosen lag are never clearly more periodic at its double: the octave
// check must leave every one of them exactly as the shortest-lag rule read it.
TEST (MPMPitchDetector, OctaveCheckLeavesGuitarAndBassPitchesUnchanged)
{
    auto compared = 0;
    auto changed = 0;

    forEachGuitarAndBassTone ([&] (MPMPitchDetectorTestAccess& access, const Result& result, double)
                              {
                                  const auto before = shortestLagChoice (access);
                                  changed += result.frequency != before.frequency ? 1 : 0;
                                  expectSameResult (result, before);
                                  ++compared; });

    EXPECT_EQ (changed, 0);
    std::cout << "octave check: " << compared << " tones compared, " << changed << " read differently\n";
}

// What lies below the shorter period's fundamental makes the double look more periodic without
// being the note's: a pluck's sub-octave, mains hum near half the note. An acoustic low string's odd
// harmonics, above it, still make the double its period, with hum or without.
TEST (MPMPitchDetector, LeavesWhatLiesBelowTheFundamentalOutOfTheOctaveChoice)
{
    using TestTones::hzOf;

    const TestTones::LevelCurve steadySubOctave { { 0.0, 10.0 }, { -30.0, -30.0 } };
    const TestTones::LevelCurve none { { 0.0, 10.0 }, { -120.0, -120.0 } };

    const NoteCase cases[] = {
        { "a decaying tone with its sub-octave 30 dB under its fundamental", hzOf (64), [&] (double rate, int n)
          { return TestTones::pluckWithSubOctave (hzOf (64), rate, n, steadySubOctave, none); } },
        { "G2 with 50 Hz hum 28 dB under it", hzOf (43), [] (double rate, int n)
          { return TestTones::mixed (TestTones::decayingHarmonic (hzOf (43), rate, n, 4000.0), TestTones::mainsHum (50.0, rate, n, 0.01, 0.0, 3)); } },
        { "A2 with 60 Hz hum 28 dB under it", hzOf (45), [] (double rate, int n)
          { return TestTones::mixed (TestTones::decayingHarmonic (hzOf (45), rate, n, 4000.0), TestTones::mainsHum (60.0, rate, n, 0.01, 0.0, 3)); } },
        { "an acoustic E2", hzOf (40), [] (double rate, int n)
          { return TestTones::acousticLowString (hzOf (40), rate, n); } },
        { "an acoustic E2 with 50 Hz hum", hzOf (40), [] (double rate, int n)
          { return TestTones::mixed (TestTones::acousticLowString (hzOf (40), rate, n), TestTones::mainsHum (50.0, rate, n, 0.005, 0.0, 3)); } },
    };

    for (const auto& setting : processorSettings)
        for (const auto& c : cases)
        {
            auto detector = preparedDetector (setting.rate, setting.window);
            const auto offset = static_cast<int> (0.2 * setting.rate);
            const auto signal = c.make (setting.rate, offset + setting.window);
            const auto result = detector.process (signal.data() + offset, setting.window);

            EXPECT_TRUE (result.valid) << c.what << " at " << setting.rate;
            EXPECT_NEAR (TestTones::centsBetween (result.frequency, c.frequency), 0.0, 10.0) << c.what << " at " << setting.rate;
        }
}

// An acoustic low string that stands only about 20 dB above mains hum: its odd harmonics, the only
// sign of its own period, are then little stronger than the hum, and the hum below its fundamental
// made the double's advantage look borrowed, so it read an octave high on a third of its analyses.
// With the hum cancelled its double is clearly its period; on a C1 under 50 Hz hum, where the hum lies
// nearly in antiphase at the double, its odd partials fitted beside the hum's lines tell it. Notes whose
// double only the hum makes look periodic keep their own period.
TEST (MPMPitchDetector, TellsTheOctaveOfAcousticLowStringsLittleAboveMainsHum)
{
    using TestTones::hzOf;

    const TestTones::NoteOverHum cases[] = {
        { "an acoustic A1 about 20 dB over 50 Hz hum", hzOf (33), 50.0, true, 0.25f },
        { "an acoustic C2 about 20 dB over 60 Hz hum", hzOf (36), 60.0, true, 0.25f },
        { "an acoustic D2 about 20 dB over 60 Hz hum", hzOf (38), 60.0, true, 0.25f },
        { "an acoustic C1 about 20 dB over 50 Hz hum", hzOf (24), 50.0, true, 0.25f },
        { "an acoustic C#1 about 20 dB over 50 Hz hum", hzOf (25), 50.0, true, 0.25f },
        { "an acoustic E1 about 20 dB over 60 Hz hum", hzOf (28), 60.0, true, 0.25f },
        { "an acoustic E2 about 20 dB over 50 Hz hum", hzOf (40), 50.0, true, 0.25f },
        { "a plucked G2 28 dB over 50 Hz hum", hzOf (43), 50.0, false, 1.0f },
        { "a plucked A2 28 dB over 60 Hz hum", hzOf (45), 60.0, false, 1.0f },
    };

    for (const auto& setting : processorSettings)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.what << " at " << setting.rate);
            auto detector = preparedDetector (setting.rate, setting.window);
            const auto signal = c.make (setting.rate, static_cast<int> (0.2 * setting.rate) + 4 * setting.window);
            auto onTheNote = 0;

            for (auto hop = 0; hop < 12; ++hop)
            {
                const auto result = detector.process (signal.data() + static_cast<int> (0.2 * setting.rate) + hop * setting.window / 4, setting.window);

                if (! result.valid)
                    continue;

                EXPECT_NEAR (TestTones::centsBetween (result.frequency, c.frequency), 0.0, 50.0) << "analysis " << hop;
                onTheNote += 1;
            }

            EXPECT_GE (onTheNote, 10);
        }
}

// Where a line of hum lies within a bin and a half of one of the longer period's partials, that partial
// cannot be told from the line and counts for nothing, but the line is still fitted beside it: left
// out, its power stayed unexplained and hid the odd partials under the bound over noise. Only lines
// clear of the partials tell which mains frequency the window holds, so a line fitted beside a partial
// cannot take the partial's power for hum at the wrong frequency.
TEST (MPMPitchDetector, FitsALineOfHumBesideAPartialItLiesOn)
{
    using TestTones::hzOf;

    const TestTones::NoteOverHum cases[] = {
        { "an acoustic C1 over 60 Hz hum, a line a bin from its second partial", hzOf (24), 60.0, true, 0.25f },
        { "an acoustic C1 over 50 Hz hum, where 60 Hz would lie a bin from its second partial", hzOf (24), 50.0, true, 0.25f },
        { "a plucked F1 over 60 Hz hum, lines a bin from its double's third and eighth", hzOf (29), 60.0, false, 1.0f },
        { "a plucked C2 over 60 Hz hum, a line a bin from its double's third", hzOf (36), 60.0, false, 1.0f },
    };

    for (const auto& setting : processorSettings)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.what << " at " << setting.rate);
            const auto signal = c.make (setting.rate, static_cast<int> (0.5 * setting.rate) + setting.window);
            auto detector = analysedHalfASecondIn (signal, setting);
            MPMPitchDetectorTestAccess access (detector);

            const auto noteLag = static_cast<int> (std::lround (setting.rate / c.frequency));
            const auto pair = c.acoustic ? std::pair (noteLag / 2, noteLag) : std::pair (noteLag, 2 * noteLag);
            EXPECT_EQ (access.holdsOddHarmonicsUnderHum (pair.first, pair.second), c.acoustic);
        }
}

// Strong hum moves the NSDF's lag of a low note's period by up to 1 % from analysis to analysis; the
// partials are looked for near where that lag puts them, so the odd ones are still found.
TEST (MPMPitchDetector, FindsTheOddPartialsOfALongerPeriodWhoseLagHumMoved)
{
    using TestTones::hzOf;

    const TestTones::NoteOverHum cases[] = {
        { "an acoustic C1 over 60 Hz hum", hzOf (24), 60.0, true, 0.25f },
        { "an acoustic E1 over 60 Hz hum", hzOf (28), 60.0, true, 0.25f },
        { "an acoustic C#1 over 50 Hz hum", hzOf (25), 50.0, true, 0.25f },
    };

    for (const auto& setting : processorSettings)
        for (const auto& c : cases)
            for (const auto movedPercent : { -0.8, -0.4, 0.4, 0.8 })
            {
                SCOPED_TRACE (testing::Message() << c.what << " at " << setting.rate << ", its lag moved by " << movedPercent << " %");
                const auto signal = c.make (setting.rate, static_cast<int> (0.5 * setting.rate) + setting.window);
                auto detector = analysedHalfASecondIn (signal, setting);
                MPMPitchDetectorTestAccess access (detector);

                const auto noteLag = static_cast<int> (std::lround (setting.rate / c.frequency * (1.0 + movedPercent / 100.0)));
                EXPECT_TRUE (access.holdsOddHarmonicsUnderHum (noteLag / 2, noteLag));
            }
}

// A partial lost to a line of hum is made up for by the others of its kind: the odd partials' power
// against the even ones' stays what the string holds, whichever partial the line takes.
TEST (MPMPitchDetector, MeasuresTheOddPartialsAgainstTheEvenOnesWhenALineTakesOne)
{
    using TestTones::hzOf;

    struct Case
    {
        const char* what;
        int note;
        double humHz;
    };

    const Case cases[] = {
        { "an E2 over 50 Hz hum, its 3rd partial on the line at 250 Hz", 40, 50.0 },
        { "a D#2 over 50 Hz hum, its 2nd partial on the line at 150 Hz", 39, 50.0 },
        { "an F#1 over 60 Hz hum, its 4th partial on the line at 180 Hz", 30, 60.0 },
        { "a B0 over 50 Hz hum, its 5th and 8th partials on the lines at 150 and 250 Hz", 23, 50.0 },
        { "an A1 over 60 Hz hum, only its fundamental on the line at 60 Hz", 33, 60.0 },
    };

    // Each odd partial 14 dB under each even one: the three odd ones hold -15.2 dB of the four even ones.
    static constexpr double levelsDb[] = { -24.0, -6.0, -20.0, -6.0, -20.0, -6.0, -20.0, -6.0 };
    const auto oddOverEvenDb = 10.0 * std::log10 (3.0 * 0.01 / (4.0 * std::pow (10.0, -0.6)));

    for (const auto& setting : processorSettings)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.what << " at " << setting.rate);
            const auto frequency = hzOf (c.note);
            const auto numSamples = static_cast<int> (0.5 * setting.rate) + setting.window;
            const auto note = TestTones::harmonicTone (frequency, setting.rate, numSamples, 8.5 * frequency, [] (int k, double)
                                                       { return 0.1 * std::pow (10.0, levelsDb[k - 1] / 20.0); });
            const auto signal = TestTones::mixed (note, TestTones::mainsHum (c.humHz, setting.rate, numSamples, 0.01, 0.00316, 5));

            auto detector = analysedHalfASecondIn (signal, setting);
            MPMPitchDetectorTestAccess access (detector);
            const auto measured = access.oddHarmonicsOf (static_cast<int> (std::lround (setting.rate / frequency)), c.humHz);

            EXPECT_NEAR (10.0 * std::log10 (measured.odd / measured.even), oddOverEvenDb, 0.5);
        }
}

// Both mains frequencies' lines are fitted together to tell which the window holds: under a C1 the
// 50 Hz line lies 1.7 bins from the 60 Hz one, and fitted alone it took enough of it to make 50 Hz
// look the louder. A line too close to a partial to be told from it does not count.
TEST (MPMPitchDetector, HearsTheMainsFrequencyOfTheHumBesideALowNotesPartials)
{
    using TestTones::hzOf;

    const TestTones::NoteOverHum cases[] = {
        { "an acoustic C1 over 60 Hz hum", hzOf (24), 60.0, true, 0.25f },
        { "an acoustic C1 over 50 Hz hum", hzOf (24), 50.0, true, 0.25f },
        { "an acoustic E1 over 50 Hz hum", hzOf (28), 50.0, true, 0.25f },
        { "an acoustic A1 over 60 Hz hum", hzOf (33), 60.0, true, 0.25f },
    };

    for (const auto& setting : processorSettings)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.what << " at " << setting.rate);
            auto detector = preparedDetector (setting.rate, setting.window);
            MPMPitchDetectorTestAccess access (detector);
            const auto signal = c.make (setting.rate, static_cast<int> (0.2 * setting.rate) + 4 * setting.window);
            const auto noteLag = static_cast<int> (std::lround (setting.rate / c.frequency));

            for (auto hop = 0; hop < 12; ++hop)
            {
                detector.process (signal.data() + static_cast<int> (0.2 * setting.rate) + hop * setting.window / 4, setting.window);
                EXPECT_EQ (access.heardMainsBeside (noteLag), c.humHz) << "analysis " << hop;
            }
        }
}

// A period past half the window is not compared with its half on the NSDF, which rests on too few
// samples there; its half is taken where the period's own odd partials are missing, as they are at a
// note's double.
TEST (MPMPitchDetector, TakesTheHalfOfAPeriodPastHalfTheWindowOnlyWhereItsOddPartialsAreMissing)
{
    using TestTones::hzOf;

    struct Case
    {
        const char* what;
        double longerHz;
        double humHz;
        std::function<std::vector<float> (double, int)> make;
        bool lacks;
    };

    const Case cases[] = {
        { "the double of an acoustic D#1 under 60 Hz hum", hzOf (27) / 2.0, 60.0, [] (double rate, int n)
          { return TestTones::acousticLowString (hzOf (27), rate, n); },
          true },
        { "the double of a plucked E1 under 50 Hz hum", hzOf (28) / 2.0, 50.0, [] (double rate, int n)
          { return TestTones::decayingHarmonic (hzOf (28), rate, n, 4000.0); },
          true },
        { "a plucked C#0's own period", hzOf (13), 0.0, [] (double rate, int n)
          { return TestTones::decayingHarmonic (hzOf (13), rate, n, 4000.0); },
          false },
        { "an acoustic C#0's own period under 60 Hz hum", hzOf (13), 60.0, [] (double rate, int n)
          { return TestTones::acousticLowString (hzOf (13), rate, n); },
          false },
    };

    for (const auto& setting : processorSettings)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.what << " at " << setting.rate);
            const auto numSamples = static_cast<int> (0.5 * setting.rate) + setting.window;
            auto signal = c.make (setting.rate, numSamples);

            if (c.humHz > 0.0)
                signal = TestTones::mixed (signal, TestTones::mainsHum (c.humHz, setting.rate, numSamples, 0.01, 0.00316, 5));

            auto detector = analysedHalfASecondIn (signal, setting);
            MPMPitchDetectorTestAccess access (detector);
            const auto longerLag = static_cast<int> (std::lround (setting.rate / c.longerHz));

            EXPECT_EQ (access.lacksOddHarmonics (longerLag / 2, longerLag), c.lacks);
        }
}

// A window that still holds the silence before a note judges the octave on the note's own samples:
// the silence holds none of the products a longer lag needs. Until the note fills enough of the
// window to tell, nothing is reported, never another octave.
TEST (MPMPitchDetector, TellsTheOctaveOfANoteAfterSilenceFromItsOwnSamples)
{
    using TestTones::hzOf;

    const NoteCase cases[] = {
        { "an acoustic E2", hzOf (40), [] (double rate, int n)
          { return TestTones::acousticLowString (hzOf (40), rate, n); } },
        { "an acoustic A1", hzOf (33), [] (double rate, int n)
          { return TestTones::acousticLowString (hzOf (33), rate, n); } },
        { "a C5 plucked with its sub-octave", hzOf (72), [] (double rate, int n)
          { return TestTones::pluckWithSubOctave (hzOf (72), rate, n, TestTones::pluckSubOctave, TestTones::pluckThreeHalves); } },
        { "an E2 plucked with its sub-octave", hzOf (40), [] (double rate, int n)
          { return TestTones::pluckWithSubOctave (hzOf (40), rate, n, TestTones::pluckSubOctave, TestTones::pluckThreeHalves); } },
    };

    for (const auto& setting : processorSettings)
        for (const auto& c : cases)
        {
            auto detector = preparedDetector (setting.rate, setting.window);
            MPMPitchDetectorTestAccess access (detector);
            const auto note = c.make (setting.rate, setting.window);
            auto read = 0;

            // The note's start at each eighth of the window, from a window holding its first eighth to one holding all of it.
            for (auto eighths = 1; eighths <= 8; ++eighths)
            {
                const auto noteSamples = setting.window * eighths / 8;
                std::vector<float> window (static_cast<size_t> (setting.window - noteSamples), 0.0f);
                window.insert (window.end(), note.begin(), note.begin() + noteSamples);
                SCOPED_TRACE (testing::Message() << c.what << " filling " << eighths << "/8 of the window at " << setting.rate);

                // The octave as the whole waveform's period tells it, and what is reported after the
                // fundamental has been looked at, which a low note's start may leave unreported.
                const auto wholeWaveform = access.readWholeWaveform (window.data());
                const auto result = detector.process (window.data(), setting.window);

                if (wholeWaveform.valid)
                {
                    EXPECT_NEAR (TestTones::centsBetween (wholeWaveform.frequency, c.frequency), 0.0, 25.0);
                    ++read;
                }

                if (result.valid)
                    EXPECT_NEAR (TestTones::centsBetween (result.frequency, c.frequency), 0.0, 25.0);

                if (eighths == 8)
                    EXPECT_TRUE (result.valid) << "a window full of the note is reported";
            }

            EXPECT_GE (read, 2) << c.what << " at " << setting.rate;
        }
}

// The periods are judged again with mains hum cancelled only where the window shows the hum's line:
// cancelling at a mains frequency the window holds no hum of only filters it, and on an acoustic low
// string's first analyses that alone made the double of its period look clearly more periodic. Where
// the note's own partial lies on the line it cannot be told from hum, and counts as hum.
TEST (MPMPitchDetector, JudgesWithMainsHumCancelledOnlyWhereTheWindowShowsTheHum)
{
    using TestTones::hzOf;

    struct Case
    {
        const char* what;
        std::function<std::vector<float> (double rate, int numSamples)> make;
        bool shows50, shows60;
    };

    // A note little above -40 dBFS hum, where the periods are judged again.
    const auto overHum = [] (double noteHz, double humHz)
    {
        return [noteHz, humHz] (double rate, int n)
        {
            auto note = TestTones::decayingHarmonic (noteHz, rate, n, 4000.0);

            for (auto& sample : note)
                sample *= 0.1f;

            return TestTones::mixed (note, TestTones::mainsHum (humHz, rate, n, 0.01, 0.00316, 5));
        };
    };

    const Case cases[] = {
        { "a G2 over 50 Hz hum", overHum (hzOf (43), 50.0), true, false },
        { "a G2 over 60 Hz hum", overHum (hzOf (43), 60.0), false, true },
        { "an A1 over 50 Hz hum", overHum (hzOf (33), 50.0), true, false },
        { "an acoustic G2 without hum", [] (double rate, int n)
          { return TestTones::acousticLowString (hzOf (43), rate, n); },
          false,
          false },
        { "a plucked E2 without hum", [] (double rate, int n)
          { return TestTones::decayingHarmonic (hzOf (40), rate, n, 4000.0); },
          false,
          false },
        { "a G1 without hum, its fundamental on the 50 Hz line", [] (double rate, int n)
          { return TestTones::decayingHarmonic (hzOf (31), rate, n, 4000.0); },
          true,
          false },
    };

    for (const auto& setting : processorSettings)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.what << " at " << setting.rate);
            auto detector = preparedDetector (setting.rate, setting.window);
            MPMPitchDetectorTestAccess access (detector);
            // With the noise floor a pickup or microphone leaves, about -66 dBFS.
            const auto window = TestTones::mixed (c.make (setting.rate, setting.window), TestTones::noise (setting.window, 9, 0.00087f));
            detector.process (window.data(), setting.window);

            EXPECT_EQ (access.showsMainsLine (50.0), c.shows50);
            EXPECT_EQ (access.showsMainsLine (60.0), c.shows60);
        }
}

// After silence the whole waveform's period is read once the note holds twice the double of it; a
// low note is reported only once its fundamental can be read alone, or once the note fills all but the
// window's first sixteenth, so that no reading its stretched partials pull sharp is shown first.
TEST (MPMPitchDetector, ReportsNothingUntilTheNoteHoldsTwiceTheDoubleOfItsPeriod)
{
    auto detector = preparedDetector (48000.0, 4096);
    MPMPitchDetectorTestAccess access (detector);
    const auto period = 48000.0 / 110.0; // 436.4 samples
    const auto tone = TestTones::sawtooth (110.0, 48000.0, 4096, 4000.0);

    struct Case
    {
        int noteSamples;
        bool readFromTheWholeWaveform;
        bool reported;
    };

    for (const auto c : { Case { 1600, false, false }, Case { 1740, false, false }, Case { 1760, true, false }, Case { 2400, true, false }, Case { 3840, true, true }, Case { 4096, true, true } })
    {
        std::vector<float> window (static_cast<size_t> (4096 - c.noteSamples), 0.0f);
        window.insert (window.end(), tone.begin(), tone.begin() + c.noteSamples);
        SCOPED_TRACE (testing::Message() << c.noteSamples << " samples of the note, " << c.noteSamples / period << " periods");

        const auto wholeWaveform = access.readWholeWaveform (window.data());
        const auto result = detector.process (window.data(), 4096);
        EXPECT_EQ (wholeWaveform.valid, c.readFromTheWholeWaveform);
        EXPECT_EQ (result.valid, c.reported);

        if (wholeWaveform.valid)
            EXPECT_NEAR (TestTones::centsBetween (wholeWaveform.frequency, 110.0), 0.0, 1.0);

        if (result.valid)
            EXPECT_NEAR (TestTones::centsBetween (result.frequency, 110.0), 0.0, 1.0);
    }
}

// A stiff string's upper partials lie above the harmonics of its fundamental and pull the period of
// the whole waveform short, most of all early in the note, while they are strong. Its fundamental
// alone gives its pitch, early and late alike.
TEST (MPMPitchDetector, ReadsALowStiffStringByItsFundamentalAlone)
{
    using TestTones::hzOf;

    struct Case
    {
        int note;
        double inharmonicity;
        double wholeWaveformSharpAtFirst;
        bool withSubOctave;
    };

    // E2, A2, D3, G3 and E4 as stiff as the plucked strings of the accuracy measurements, and how
    // sharp their whole waveform reads at least in the first window; an E2 and an A2 also with the
    // sub-octave of a guitar's pluck, which the fundamental's band leaves out.
    const Case cases[] = { { 40, 9.4e-5, 10.0, false }, { 45, 7.6e-5, 10.0, false }, { 50, 6.1e-5, 8.0, false }, { 55, 4.9e-5, 6.0, false }, { 64, 3.2e-5, 4.0, false }, { 40, 9.4e-5, 10.0, true }, { 45, 7.6e-5, 10.0, true } };

    for (const auto& setting : processorSettings)
        for (const auto& c : cases)
        {
            auto detector = preparedDetector (setting.rate, setting.window);
            MPMPitchDetectorTestAccess access (detector);
            const auto frequency = hzOf (c.note);
            const auto tone = TestTones::stiffString (frequency, setting.rate, static_cast<int> (0.6 * setting.rate) + setting.window, c.inharmonicity, c.withSubOctave ? &TestTones::pluckSubOctave : nullptr, c.withSubOctave ? &TestTones::pluckThreeHalves : nullptr);

            for (const auto seconds : { c.withSubOctave ? 0.05 : 0.02, 0.6 })
            {
                SCOPED_TRACE (testing::Message() << "MIDI " << c.note << (c.withSubOctave ? " with its sub-octave" : "") << " from " << seconds << " s at " << setting.rate);
                const auto* window = tone.data() + static_cast<int> (seconds * setting.rate);
                const auto wholeWaveform = access.readWholeWaveform (window);
                const auto result = detector.process (window, setting.window);

                ASSERT_TRUE (result.valid);
                EXPECT_NEAR (TestTones::centsBetween (result.frequency, frequency), 0.0, c.withSubOctave ? 0.2 : 0.1);

                if (seconds < 0.1)
                    EXPECT_GE (TestTones::centsBetween (wholeWaveform.frequency, frequency), c.wholeWaveformSharpAtFirst);
            }
        }
}

// A bass string's window holds too few periods to set its fundamental apart, and an acoustic body
// voices a low string's fundamental far under the partial above it: there the first two partials read
// together give the period, stretched by a fraction of a cent, where a stiff string's whole waveform
// reads several cents sharp, from the first window that no longer holds the quiet before the note.
TEST (MPMPitchDetector, ReadsALowNoteFromItsFirstTwoPartialsWhereItsFundamentalCannotStandAlone)
{
    using TestTones::hzOf;

    struct Case
    {
        const char* what;
        int note;
        std::function<std::vector<float> (double frequency, double rate, int numSamples)> make;
        std::optional<double> wholeWaveformSharpAtFirst;
    };

    const auto stiff = [] (double inharmonicity)
    {
        return [inharmonicity] (double frequency, double rate, int n)
        { return TestTones::stiffString (frequency, rate, n, inharmonicity); };
    };
    const auto acoustic = [] (double frequency, double rate, int n)
    { return TestTones::acousticLowString (frequency, rate, n); };

    // B0, E1 and A1 as stiff as the bass strings of the accuracy measurements (2.6 to 5.1 periods in
    // the window), and how sharp their whole waveform reads at least in the first window; an acoustic
    // E2, whose fundamental read alone lies 4 cents flat while its second harmonic leaks in.
    const Case cases[] = {
        { "a stiff B0", 23, stiff (2.3e-4), 20.0 },
        { "a stiff E1", 28, stiff (1.4e-4), 15.0 },
        { "a stiff A1", 33, stiff (1.15e-4), 15.0 },
        { "an acoustic E2", 40, acoustic, std::nullopt },
    };

    for (const auto& setting : processorSettings)
        for (const auto& c : cases)
        {
            auto detector = preparedDetector (setting.rate, setting.window);
            MPMPitchDetectorTestAccess access (detector);
            const auto frequency = hzOf (c.note);
            const auto tone = c.make (frequency, setting.rate, static_cast<int> (1.0 * setting.rate) + setting.window);

            for (const auto seconds : { 0.0, 0.6, 1.0 })
            {
                SCOPED_TRACE (testing::Message() << c.what << " from " << seconds << " s at " << setting.rate);
                const auto* window = tone.data() + static_cast<int> (seconds * setting.rate);
                const auto wholeWaveform = access.readWholeWaveform (window);
                const auto result = detector.process (window, setting.window);

                ASSERT_TRUE (result.valid);
                EXPECT_NEAR (TestTones::centsBetween (result.frequency, frequency), 0.0, 1.0);

                if (seconds == 0.0 && c.wholeWaveformSharpAtFirst.has_value())
                    EXPECT_GE (TestTones::centsBetween (wholeWaveform.frequency, frequency), *c.wholeWaveformSharpAtFirst);
            }
        }
}

// Where mains hum shares the fundamental's band, the fundamental alone reads worse than the whole
// waveform, and the first two partials' wider band holds more of its harmonics, so the whole
// waveform's reading stands: hum whose third harmonic lies a bin from the fundamental (read alone, 2 to
// 5 cents flat; with the partial above it, 1.4 to 2.1 cents).
TEST (MPMPitchDetector, KeepsTheWholeWaveformWhereTheFundamentalDoesNotStandClear)
{
    using TestTones::hzOf;

    struct Case
    {
        const char* what;
        double frequency;
        std::function<std::vector<float> (double rate, int numSamples)> make;
        std::vector<double> seconds;
    };

    const Case cases[] = {
        { "an E3 under 60 Hz hum", hzOf (52), [] (double rate, int n)
          {
              auto note = TestTones::decayingHarmonic (hzOf (52), rate, n, 4000.0);

              for (auto& sample : note)
                  sample *= 0.3f;

              return TestTones::mixed (note, TestTones::mainsHum (60.0, rate, n, 0.01, 0.00316, 5));
          },
          { 0.0, 0.05 } },
    };

    for (const auto& setting : processorSettings)
        for (const auto& c : cases)
        {
            auto detector = preparedDetector (setting.rate, setting.window);
            const auto tone = c.make (setting.rate, static_cast<int> (c.seconds.back() * setting.rate) + setting.window);

            for (const auto seconds : c.seconds)
            {
                SCOPED_TRACE (testing::Message() << c.what << " from " << seconds << " s at " << setting.rate);
                const auto result = detector.process (tone.data() + static_cast<int> (seconds * setting.rate), setting.window);

                ASSERT_TRUE (result.valid);
                EXPECT_NEAR (TestTones::centsBetween (result.frequency, c.frequency), 0.0, 1.0);
            }
        }
}

TEST (MPMPitchDetector, ProcessAllocatesNothingOncePrepared)
{
    if (! AllocationCounter::isAvailable)
        GTEST_SKIP() << "allocation counting needs glibc and a build without sanitizers";

    auto detector = preparedDetector (48000.0, 4096);
    std::vector<std::vector<float>> windows;
    windows.push_back (TestTones::sine (440.0, 48000.0, 4096));
    windows.push_back (TestTones::sawtooth (82.41, 48000.0, 4096, 20000.0));
    windows.push_back (std::vector<float> (4096, 0.0f));

    std::mt19937 random (3);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> noise (4096);
    for (auto& s : noise)
        s = uniform (random);
    windows.push_back (noise);

    // Windows on which the octave choice compares periods and sums the window: an acoustic low string,
    // one whose note starts after silence, one that stands little above mains hum, judged again with
    // the hum cancelled, and a C1 over hum, whose odd partials are fitted beside the hum's lines.
    windows.push_back (TestTones::acousticLowString (82.41, 48000.0, 4096));
    std::vector<float> afterSilence (1024, 0.0f);
    const auto note = TestTones::acousticLowString (82.41, 48000.0, 3072);
    afterSilence.insert (afterSilence.end(), note.begin(), note.end());
    windows.push_back (afterSilence);
    auto overHum = TestTones::acousticLowString (TestTones::hzOf (33), 48000.0, 3 * 4096);
    for (auto& s : overHum)
        s *= 0.25f;
    const auto withHum = TestTones::mixed (overHum, TestTones::mainsHum (50.0, 48000.0, 3 * 4096, 0.01, 0.00316, 5));
    windows.emplace_back (withHum.begin() + 2 * 4096, withHum.end());
    const auto lowOverHum = TestTones::NoteOverHum { "an acoustic C1 over 50 Hz hum", TestTones::hzOf (24), 50.0, true, 0.25f }.make (48000.0, 3 * 4096);
    windows.emplace_back (lowOverHum.begin() + 2 * 4096, lowOverHum.end());

    // A low stiff string, read from its fundamental alone, and a bass's, from its first two partials.
    // (The note after silence above is left unreported: its fundamental cannot be read while the
    // window holds its start.)
    windows.push_back (TestTones::stiffString (82.41, 48000.0, 4096, 9.4e-5));
    windows.push_back (TestTones::stiffString (41.2, 48000.0, 4096, 1.4e-4));

    auto found = 0;
    AllocationCounter counter;

    for (auto round = 0; round < 10; ++round)
        for (const auto& window : windows)
            found += detector.process (window.data(), 4096).valid ? 1 : 0;

    EXPECT_EQ (counter.getAllocations(), 0u);
    EXPECT_EQ (counter.getReleases(), 0u);
    EXPECT_EQ (found, 70);
}
