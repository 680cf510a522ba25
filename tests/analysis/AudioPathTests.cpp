/*
 * Drives KorvelundProcessor through processBlock and its test access to check the audio path. It
 * covers how the sample rate sets window, hop and filters, how blocks are gathered into one
 * analysis per hop, and how detections pass through a median, smoothing and a stability count
 * before they are published. It also checks that audio passes through unchanged and that
 * processing allocates nothing once prepared. Tests of the single stages call access methods such
 * as detect, noDetection, silence and runAnalysis directly. The signal tests play TestTones or
 * read every value through publishedReadings, and those using a default PreparedProcessor count on
 * a hop of 1024 samples.
 */
#include "AllocationCounter.h"
#include "ProcessorDriving.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>

using namespace processorDriving;

namespace
{
using Access = KorvelundProcessorTestAccess;
// Special floats, used both as samples and as cents fed to the stability count.
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr auto infinite = std::numeric_limits<float>::infinity();

std::vector<float> silence (int numSamples)
{
    return std::vector<float> (static_cast<size_t> (numSamples), 0.0f);
}

bool allFinite (const std::vector<float>& values)
{
    return std::all_of (values.begin(), values.end(), [] (float v)
                        { return std::isfinite (v); });
}

// Overwrites the whole analysis ring with one value, so that runAnalysis sees a constant at
// exactly that level.
void fillRing (Access& access, float value)
{
    std::fill (access.ringBuffer().begin(), access.ringBuffer().end(), value);
}
} // namespace

// At every rate the hop is a quarter of the window, and the ring buffer, the analysis frame and
// the detector all take the window size.
TEST (AudioPath, WindowAndHopFollowTheSampleRate)
{
    struct Case
    {
        double rate;
        int window, hop;
    };

    const Case cases[] = {
        { 22050.0, 2048, 512 },
        { 44100.0, 4096, 1024 },
        { 48000.0, 4096, 1024 },
        { 88200.0, 8192, 2048 },
        { 96000.0, 8192, 2048 },
        { 192000.0, 16384, 4096 },
        { 24100.0, 2048, 512 }, // 2048.5 truncates to a power of two
        { 8000.0, 1024, 256 },
    };

    for (const auto& c : cases)
    {
        PreparedProcessor p (c.rate);
        SCOPED_TRACE (c.rate);

        EXPECT_EQ (p.processor.sampleRate.load(), c.rate);
        EXPECT_EQ (p.access.windowSize(), c.window);
        EXPECT_EQ (p.access.hopSize(), c.hop);
        EXPECT_EQ (p.access.ringBuffer().size(), static_cast<size_t> (c.window));
        EXPECT_EQ (p.access.analysisFrame().size(), static_cast<size_t> (c.window));
        EXPECT_EQ (p.access.pitchDetector().sampleRate, c.rate);
        EXPECT_EQ (p.access.pitchDetector().windowSize, c.window);
        // Detector range and clarity threshold are the same at every rate.
        EXPECT_EQ (p.access.pitchDetector().minFrequency, 15.0f);
        EXPECT_EQ (p.access.pitchDetector().maxFrequency, 5000.0f);
        EXPECT_EQ (p.access.pitchDetector().clarityThreshold, 0.85f);
    }
}

// Zero, negative, too-low, too-high and non-finite rates all fall back to 48000, including the
// sampleRate the processor reports. Filters must stay stable, and a 440 Hz tone at 48 kHz must
// read within a cent.
TEST (AudioPath, RatesNoHostRunsAtAreAnalysedAs48Kilohertz)
{
    const double unusable[] = { 0.0, -44100.0, 5.0, 11.9, 999.0, 768001.0, 1.0e300, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() };

    for (const auto rate : unusable)
    {
        PreparedProcessor p (rate);
        SCOPED_TRACE (rate);

        EXPECT_EQ (p.processor.sampleRate.load(), 48000.0) << "the self-test runs at the rate the analysis uses";
        EXPECT_EQ (p.access.windowSize(), 4096);
        EXPECT_EQ (p.access.hopSize(), 1024);
        EXPECT_TRUE (isStable (p.access.highPassFilter()));
        EXPECT_TRUE (isStable (p.access.lowPassFilter()));

        play (p.processor, TestTones::sine (440.0, 48000.0, 24000), 512);
        EXPECT_NEAR (TestTones::centsBetween (p.access.publishedFrequency(), 440.0), 0.0, 1.0);
    }

    struct Edge
    {
        double rate;
        int window, hop;
    };

    // 1000 and 768000 are the ends of the accepted range; they are kept, with windows of 128 and
    // 65536.
    for (const auto edge : { Edge { 1000.0, 128, 32 }, Edge { 768000.0, 65536, 16384 } })
    {
        PreparedProcessor p (edge.rate);
        EXPECT_EQ (p.processor.sampleRate.load(), edge.rate);
        EXPECT_EQ (p.access.windowSize(), edge.window);
        EXPECT_EQ (p.access.hopSize(), edge.hop);
    }
}

// At rates from 1 to 11 kHz the low-pass must keep its corner below Nyquist. Five seconds of
// full-scale noise and then a sine at 0.49 of the rate must leave the filtered ring finite and
// under 4 in magnitude.
TEST (AudioPath, LowPassStaysBelowNyquistAtLowRates)
{
    for (const auto rate : { 1000.0, 4000.0, 6000.0, 8000.0, 8820.0, 11025.0 })
    {
        PreparedProcessor p (rate);
        SCOPED_TRACE (rate);

        EXPECT_TRUE (isStable (p.access.lowPassFilter()));
        EXPECT_TRUE (isStable (p.access.highPassFilter()));

        // Five seconds of samples at this rate.
        const auto seconds = static_cast<int> (rate) * 5;
        play (p.processor, TestTones::noise (seconds, 11, 1.0f), 256);
        play (p.processor, TestTones::sine (0.49 * rate, rate, seconds, 1.0), 256);

        const auto& ring = p.access.ringBuffer();
        EXPECT_TRUE (allFinite (ring));
        EXPECT_LT (*std::max_element (ring.begin(), ring.end(), [] (float a, float b)
                                      { return std::abs (a) < std::abs (b); }),
                   4.0f);
    }

    // An 8 kHz analysis must still settle on a 220 Hz tone.
    PreparedProcessor p (8000.0);
    play (p.processor, TestTones::sine (220.0, 8000.0, 8000), 256);
    EXPECT_TRUE (p.access.publishedStable());
    EXPECT_NEAR (TestTones::centsBetween (p.access.publishedFrequency(), 220.0), 0.0, 1.0);
}

// Preparing again at 96 kHz resizes and zeroes the ring (8192 zeros) and resets the hop counters,
// median and smoothing. The published reading stays as it was, so a display keeps its last value
// across a new prepare.
TEST (AudioPath, PreparingAgainRestartsTheAnalysisButKeepsTheReading)
{
    PreparedProcessor p;
    play (p.processor, TestTones::sine (330.0, 48000.0, 20000), 500);
    ASSERT_TRUE (p.access.publishedStable());
    const auto frequency = p.access.publishedFrequency();
    const auto clarity = p.access.publishedClarity();

    p.processor.prepareToPlay (96000.0, 1024);

    EXPECT_EQ (p.access.windowSize(), 8192);
    EXPECT_EQ (p.access.writePosition(), 0);
    EXPECT_EQ (p.access.samplesSinceAnalysis(), 0);
    EXPECT_TRUE (allFinite (p.access.ringBuffer()));
    EXPECT_EQ (std::count (p.access.ringBuffer().begin(), p.access.ringBuffer().end(), 0.0f), 8192);
    EXPECT_EQ (p.access.medianCount(), 0);
    EXPECT_EQ (p.access.medianIndex(), 0);
    EXPECT_EQ (p.access.stableCount(), 0);
    EXPECT_EQ (p.access.smoothedFrequency(), 0.0f);
    EXPECT_EQ (p.access.publishedFrequency(), frequency);
    EXPECT_EQ (p.access.publishedClarity(), clarity);
    EXPECT_TRUE (p.access.publishedSignalPresent());
    EXPECT_TRUE (p.access.publishedStable());
}

// With a hop of 1024, 1023 samples publish nothing and leave the count at 1023; the 1024th sample
// runs one analysis and resets the count.
TEST (AudioPath, AnalysesOncePerHopAcrossBlockBoundaries)
{
    PreparedProcessor p;
    const auto tone = TestTones::sine (440.0, 48000.0, 48000);
    const auto part = [&tone] (size_t from, size_t length)
    { return std::vector<float> (tone.begin() + static_cast<std::ptrdiff_t> (from), tone.begin() + static_cast<std::ptrdiff_t> (from + length)); };

    play (p.processor, part (0, 1023), 1023);
    EXPECT_FALSE (p.access.publishedSignalPresent()) << "no analysis before the hop is full";
    EXPECT_EQ (p.access.samplesSinceAnalysis(), 1023);

    play (p.processor, part (1023, 1), 1);
    EXPECT_TRUE (p.access.publishedSignalPresent()) << "an analysis after the 1024th sample";
    EXPECT_EQ (p.access.samplesSinceAnalysis(), 0);

    // Steady tone: every analysis adds one to the stable count, so the count shows how many ran.
    play (p.processor, part (1024, 1024 * 15), 1024);
    const auto before = p.access.stableCount();
    play (p.processor, part (1024 * 16, 1024), 1024);
    EXPECT_EQ (p.access.stableCount(), before + 1);

    // From a count of 0, 3000 samples run analyses at 1024 and 2048 and leave 3000 − 2048 = 952;
    // with the one before, the stable count rises by three.
    play (p.processor, part (1024 * 17, 3000), 3000);
    EXPECT_EQ (p.access.stableCount(), before + 3);
    EXPECT_EQ (p.access.samplesSinceAnalysis(), 952);
}

// The same signal played in one block and in blocks of 1 to 4096 samples must give bit-identical
// results. That includes the ring and the leftover count, 60000 % 1024 = 608. The sawtooth comes
// last, so the final reading is 110 Hz.
TEST (AudioPath, BlockSizeDoesNotChangeTheAnalysis)
{
    auto signal = TestTones::sine (196.0, 48000.0, 30000);
    const auto second = TestTones::sawtooth (110.0, 48000.0, 30000, 5000.0);
    signal.insert (signal.end(), second.begin(), second.end());

    PreparedProcessor reference;
    play (reference.processor, signal, static_cast<int> (signal.size()));

    for (const auto blockSize : { 1, 37, 512, 1024, 1500, 4096 })
    {
        PreparedProcessor p;
        play (p.processor, signal, blockSize);
        SCOPED_TRACE (blockSize);

        EXPECT_EQ (p.access.publishedFrequency(), reference.access.publishedFrequency());
        EXPECT_EQ (p.access.publishedClarity(), reference.access.publishedClarity());
        EXPECT_EQ (p.access.stableCount(), reference.access.stableCount());
        EXPECT_EQ (p.access.smoothedFrequency(), reference.access.smoothedFrequency());
        EXPECT_EQ (p.access.samplesSinceAnalysis(), static_cast<int> (signal.size() % 1024));
        EXPECT_EQ (p.access.ringBuffer(), reference.access.ringBuffer());
    }

    EXPECT_NEAR (TestTones::centsBetween (reference.access.publishedFrequency(), 110.0), 0.0, 1.0);
}

TEST (AudioPath, MixesAllChannelsToMono)
{
    const auto tone = TestTones::sine (220.0, 48000.0, 24000);
    juce::MidiBuffer midi;

    // Channels are mixed before analysis, so opposite stereo channels cancel and read as silence.
    PreparedProcessor opposed; // left and right cancel
    juce::AudioBuffer<float> stereo (2, 24000);
    stereo.copyFrom (0, 0, tone.data(), 24000);
    stereo.copyFrom (1, 0, tone.data(), 24000, -1.0f);
    opposed.processor.processBlock (stereo, midi);
    EXPECT_FALSE (opposed.access.publishedSignalPresent());

    PreparedProcessor three; // (s + s - s) / 3
    juce::AudioBuffer<float> lcr (3, 24000);
    lcr.copyFrom (0, 0, tone.data(), 24000);
    lcr.copyFrom (1, 0, tone.data(), 24000);
    lcr.copyFrom (2, 0, tone.data(), 24000, -1.0f);
    three.processor.processBlock (lcr, midi);
    EXPECT_TRUE (three.access.publishedStable());
    EXPECT_NEAR (TestTones::centsBetween (three.access.publishedFrequency(), 220.0), 0.0, 1.0);

    PreparedProcessor mono;
    play (mono.processor, tone, 256, 1);
    EXPECT_TRUE (mono.access.publishedStable());

    // Without channels, 2048 zero samples still run two hops, leaving the count 0; silence clears
    // signalPresent but leaves the frequency set beforehand.
    PreparedProcessor none; // no channels: zeros go in and the analysis reports silence
    juce::AudioBuffer<float> empty (0, 2048);
    none.access.setPublished (100.0f, 0.9f, true, true);
    none.processor.processBlock (empty, midi);
    EXPECT_EQ (none.access.samplesSinceAnalysis(), 0);
    EXPECT_FALSE (none.access.publishedSignalPresent());
    EXPECT_EQ (none.access.publishedFrequency(), 100.0f);
}

// Output must equal input bit for bit, in stereo and mono, for random lengths of 1 to 1500, and
// both before and after prepare. memcmp rather than == is used so that NaNs, −0 and subnormals are
// compared by their bits. The MIDI buffer must come back unchanged too.
TEST (AudioPath, PassesEveryBlockThroughBitIdentical)
{
    const TemporaryHome home;
    KorvelundProcessor processor;
    std::mt19937 random (5);
    std::uniform_real_distribution<float> uniform (-2.0f, 2.0f);
    const float specials[] = { notANumber, -notANumber, infinite, -infinite, FLT_MAX, -FLT_MAX, FLT_MIN / 4.0f, -0.0f, FLT_TRUE_MIN };

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
    const auto midiBefore = midi.data;

    const auto checkBlocks = [&] (int numChannels)
    {
        for (auto round = 0; round < 40; ++round)
        {
            const auto length = 1 + static_cast<int> (random() % 1500);
            juce::AudioBuffer<float> buffer (numChannels, length);

            for (auto channel = 0; channel < numChannels; ++channel)
                for (auto i = 0; i < length; ++i)
                    buffer.setSample (channel, i, random() % 50 == 0 ? specials[random() % std::size (specials)] : uniform (random));

            juce::AudioBuffer<float> copy (buffer);
            processor.processBlock (buffer, midi);

            for (auto channel = 0; channel < numChannels; ++channel)
                ASSERT_EQ (std::memcmp (buffer.getReadPointer (channel), copy.getReadPointer (channel), sizeof (float) * (size_t) length), 0)
                    << numChannels << " channels, round " << round;
        }
    };

    checkBlocks (2); // before the host prepares
    processor.prepareToPlay (44100.0, 1500);
    checkBlocks (2);
    checkBlocks (1);
    EXPECT_EQ (midi.data, midiBefore);
}

// Before prepareToPlay, blocks are processed but the ring stays empty and nothing is published;
// preparing afterwards makes the same processor track normally.
TEST (AudioPath, RenderingBeforePreparationPassesAudioAndAnalysesNothing)
{
    const TemporaryHome home;
    KorvelundProcessor processor;
    Access access (processor);

    play (processor, TestTones::sine (440.0, 48000.0, 20000), 512);

    EXPECT_TRUE (access.ringBuffer().empty());
    EXPECT_EQ (access.samplesSinceAnalysis(), 0);
    EXPECT_FALSE (access.publishedSignalPresent());
    EXPECT_EQ (access.publishedFrequency(), 0.0f);

    processor.prepareToPlay (48000.0, 512);
    play (processor, TestTones::sine (440.0, 48000.0, 20000), 512);
    EXPECT_TRUE (access.publishedStable());
}

// A steady tone, then one bad sample, then the tone again; the tuner must come back to 220 Hz with
// a finite ring each time.
TEST (AudioPath, ANonFiniteOrOverflowingSampleDoesNotSilenceTheTuner)
{
    struct Case
    {
        const char* name;
        std::vector<float> spike; // one sample per channel
        bool readAsZero; // a mono value that is not finite goes into the filters as 0
    };

    // FLT_MAX on both channels overflows the channel sum into infinity, so it is handled like NaN.
    // A single FLT_MAX is finite, goes into the filters as it is and overflows their state
    // instead.
    const Case cases[] = {
        { "NaN", { notANumber, 0.0f }, true },
        { "infinity", { infinite, 0.0f }, true },
        { "minus infinity", { 0.0f, -infinite }, true },
        { "channel sum overflowing", { FLT_MAX, FLT_MAX }, true },
        { "filter state overflowing", { FLT_MAX }, false },
    };

    for (const auto& c : cases)
    {
        PreparedProcessor p;
        SCOPED_TRACE (c.name);
        const auto numChannels = static_cast<int> (c.spike.size());
        const auto tone = TestTones::sine (220.0, 48000.0, 48000);
        play (p.processor, tone, 480, numChannels);
        ASSERT_TRUE (p.access.publishedStable());

        juce::AudioBuffer<float> spike (numChannels, 1);
        for (auto channel = 0; channel < numChannels; ++channel)
            spike.setSample (channel, 0, c.spike[static_cast<size_t> (channel)]);

        juce::MidiBuffer midi;
        p.processor.processBlock (spike, midi);

        // A twin processor fed a real 0 in place of the spike must end with exactly the same ring.
        if (c.readAsZero)
        {
            PreparedProcessor zero;
            play (zero.processor, tone, 480, numChannels);
            play (zero.processor, { 0.0f }, 1, numChannels);
            EXPECT_EQ (p.access.ringBuffer(), zero.access.ringBuffer());
        }

        play (p.processor, tone, 480, numChannels);
        EXPECT_TRUE (allFinite (p.access.ringBuffer()));
        EXPECT_TRUE (p.access.publishedSignalPresent());
        EXPECT_TRUE (p.access.publishedStable());
        EXPECT_NEAR (TestTones::centsBetween (p.access.publishedFrequency(), 220.0), 0.0, 1.0);
    }
}

// A constant ring at 0.003 or below, at 0 or at NaN counts as silence, while 0.0031 counts as
// signal. signalPresent is first set to the opposite of the expected answer, so only runAnalysis
// can make it right. A constant has no period, so nothing is ever stable.
TEST (AudioPath, LevelGateTreats0003AndBelowAsSilence)
{
    struct Case
    {
        float level;
        bool analysed;
    };

    for (const auto c : { Case { 0.003f, false }, Case { 0.0031f, true }, Case { 0.0f, false }, Case { notANumber, false }, Case { 0.5f, true } })
    {
        PreparedProcessor p;
        SCOPED_TRACE (c.level);
        p.access.setPublished (0.0f, 0.0f, ! c.analysed, true);

        fillRing (p.access, c.level); // constant: a level exactly this value, and no period
        p.access.runAnalysis();

        EXPECT_EQ (p.access.publishedSignalPresent(), c.analysed);
        EXPECT_FALSE (p.access.publishedStable());
    }
}

// The median is element count / 2 of the sorted history, the upper middle for even counts; e.g.
// 100, 120, 110, 130 sorts to 100, 110, 120, 130 and index 2 gives 120. After seven entries the
// oldest slot is overwritten in turn, and the write index is the count mod 7.
TEST (AudioPath, MedianTakesTheUpperMiddleOfUpToSevenDetections)
{
    struct Case
    {
        std::vector<float> detections;
        float median;
    };

    const Case cases[] = {
        { { 100.0f }, 100.0f },
        { { 100.0f, 110.0f }, 110.0f },
        { { 110.0f, 100.0f }, 110.0f },
        { { 100.0f, 120.0f, 110.0f, 130.0f }, 120.0f },
        { { 100.0f, 120.0f, 110.0f, 130.0f, 90.0f, 95.0f }, 110.0f },
        { { 7.0f, 1.0f, 6.0f, 2.0f, 5.0f, 3.0f, 4.0f }, 4.0f },
        { { 7.0f, 6.0f, 5.0f, 4.0f, 3.0f, 2.0f, 1.0f, 0.0f }, 3.0f }, // 0 replaces the oldest, 7
        { { 7.0f, 6.0f, 5.0f, 4.0f, 3.0f, 2.0f, 1.0f, 0.0f, 0.5f }, 2.0f }, // 0.5 replaces 6
    };

    for (const auto& c : cases)
    {
        PreparedProcessor p;

        for (const auto detection : c.detections)
            p.access.addToMedianHistory (detection);

        EXPECT_EQ (p.access.takeMedian(), c.median) << c.detections.size() << " detections";
        EXPECT_EQ (p.access.medianCount(), std::min<int> (7, (int) c.detections.size()));
        EXPECT_EQ (p.access.medianIndex(), (int) c.detections.size() % 7);
    }
}

// The first detection is published as it is. Later ones publish 0.35 × median + 0.65 × previous,
// e.g. 442 × 0.35 + 440 × 0.65 = 440.7. Each steady detection adds one to the stable count and the
// fourth makes the pitch stable; a jump of about 30 cents resets the count while the history still
// grows to 5.
TEST (AudioPath, SmoothsTheMedianAndCallsAPitchStableOnTheFourthSteadyDetection)
{
    PreparedProcessor p;
    EXPECT_EQ (p.access.smoothingAlpha(), 0.35f);
    EXPECT_EQ (p.access.stableFramesRequired(), 4);

    p.access.detect (440.0f, 0.97f);
    EXPECT_EQ (p.access.publishedFrequency(), 440.0f);
    EXPECT_EQ (p.access.publishedClarity(), 0.97f);
    EXPECT_TRUE (p.access.publishedSignalPresent());
    EXPECT_EQ (p.access.stableCount(), 1);
    EXPECT_FALSE (p.access.publishedStable());

    p.access.detect (442.0f); // median of two: the larger
    EXPECT_FLOAT_EQ (p.access.publishedFrequency(), 442.0f * 0.35f + 440.0f * 0.65f);
    EXPECT_EQ (p.access.stableCount(), 2);

    p.access.detect (441.0f);
    EXPECT_FALSE (p.access.publishedStable());
    p.access.detect (441.0f);
    EXPECT_EQ (p.access.stableCount(), 4);
    EXPECT_TRUE (p.access.publishedStable());

    p.access.detect (452.0f); // about 30 cents above the average
    EXPECT_EQ (p.access.stableCount(), 0);
    EXPECT_FALSE (p.access.publishedStable());
    EXPECT_EQ (p.access.medianCount(), 5);
}

TEST (AudioPath, SmoothsWithinANoteAndGoesToAnotherNoteAtOnce)
{
    // A second detection above the first makes the median of two that detection.
    struct Case
    {
        double cents;
        bool atOnce;
    };

    // Steps under 50 cents are smoothed; steps over 50 publish the new median at once. Either way
    // the smoothed and published values are equal.
    for (const auto c : { Case { 10.0, false }, Case { 49.0, false }, Case { 51.0, true }, Case { 100.0, true }, Case { 1200.0, true } })
    {
        PreparedProcessor p;
        const auto next = static_cast<float> (440.0 * std::pow (2.0, c.cents / 1200.0));
        p.access.detect (440.0f);
        p.access.detect (next);
        SCOPED_TRACE (c.cents);

        EXPECT_FLOAT_EQ (p.access.publishedFrequency(), c.atOnce ? next : next * 0.35f + 440.0f * 0.65f);
        EXPECT_EQ (p.access.smoothedFrequency(), p.access.publishedFrequency());
    }

    // A string change: the median moves once most of the last seven detections are on the new note, and
    // the published value with it, never in between.
    PreparedProcessor p;

    // Seven 110s fill the history. Each 146.83 then replaces one of them, and the median (index 3
    // of seven) turns to 146.83 on the fourth, i equal to 3.
    for (auto i = 0; i < 7; ++i)
        p.access.detect (110.0f);

    for (auto i = 0; i < 7; ++i)
    {
        p.access.detect (146.83f);
        EXPECT_EQ (p.access.publishedFrequency(), i < 3 ? 110.0f : 146.83f) << "detection " << i;
    }
}

// Deviations are fed in sequence to one processor. Under 15 cents adds one, 15 or more resets to
// 0, and NaN and infinity reset too; after a reset the next good frame makes the count 1.
TEST (AudioPath, StabilityCountBreaksAtFifteenCents)
{
    PreparedProcessor p;

    struct Case
    {
        float cents;
        int countAfter;
    };

    for (const auto c : { Case { 0.0f, 1 }, Case { 14.999f, 2 }, Case { 15.0f, 0 }, Case { 3.0f, 1 }, Case { notANumber, 0 }, Case { 1.0f, 1 }, Case { infinite, 0 } })
    {
        p.access.countStableFrame (c.cents);
        EXPECT_EQ (p.access.stableCount(), c.countAfter) << c.cents;
    }
}

// noDetection publishes 0 Hz with signal present and resets stability, but keeps the median
// history and the smoothed value.
TEST (AudioPath, AnAperiodicFramePublishesNoPitchButKeepsTheHistory)
{
    PreparedProcessor p;
    p.access.detect (200.0f);
    p.access.detect (201.0f);
    const auto smoothed = p.access.smoothedFrequency();

    p.access.noDetection();
    EXPECT_EQ (p.access.publishedFrequency(), 0.0f);
    EXPECT_EQ (p.access.publishedClarity(), 0.0f);
    EXPECT_TRUE (p.access.publishedSignalPresent());
    EXPECT_FALSE (p.access.publishedStable());
    EXPECT_EQ (p.access.stableCount(), 0);
    EXPECT_EQ (p.access.medianCount(), 2);
    EXPECT_EQ (p.access.smoothedFrequency(), smoothed);

    p.access.noDetection ({ 5041.0f, 0.93f, false }); // a period outside the range publishes its clarity
    EXPECT_EQ (p.access.publishedFrequency(), 0.0f);
    EXPECT_EQ (p.access.publishedClarity(), 0.93f);

    // The kept history is used: the median of 200, 201, 201 is 201, smoothed against the value
    // held from before.
    p.access.detect (201.0f); // continues from the kept history: median of 200, 201, 201
    EXPECT_FLOAT_EQ (p.access.smoothedFrequency(), 201.0f * 0.35f + smoothed * 0.65f);
    EXPECT_EQ (p.access.stableCount(), 1);
}

// Silence clears the history and the smoothing but leaves the last frequency and clarity
// published, with signalPresent false; the next detection then starts afresh.
TEST (AudioPath, SilenceClearsTheHistoryButLeavesTheLastReadingStale)
{
    PreparedProcessor p;

    for (auto i = 0; i < 6; ++i)
        p.access.detect (300.0f, 0.96f);

    ASSERT_TRUE (p.access.publishedStable());
    p.access.silence();

    EXPECT_FALSE (p.access.publishedSignalPresent());
    EXPECT_FALSE (p.access.publishedStable());
    EXPECT_EQ (p.access.publishedFrequency(), 300.0f);
    EXPECT_EQ (p.access.publishedClarity(), 0.96f);
    EXPECT_EQ (p.access.medianCount(), 0);
    EXPECT_EQ (p.access.medianIndex(), 0);
    EXPECT_EQ (p.access.stableCount(), 0);
    EXPECT_EQ (p.access.smoothedFrequency(), 0.0f);
    EXPECT_TRUE (std::all_of (p.access.medianHistory(), p.access.medianHistory() + 7, [] (float v)
                              { return v == 0.0f; }));

    p.access.detect (150.0f); // starts afresh rather than averaging with 300
    EXPECT_EQ (p.access.publishedFrequency(), 150.0f);
    EXPECT_EQ (p.access.stableCount(), 1);

    // The same through the audio path: a steady tone, then a quiet stretch, one hop per block.
    PreparedProcessor played;
    play (played.processor, TestTones::sine (330.0, 48000.0, 24 * 1024), 1024);
    const auto quiet = TestTones::sine (330.0, 48000.0, 12 * 1024, 0.001);
    auto lastPublished = played.access.publishedFrequency();
    auto lastClarity = played.access.publishedClarity();

    // One hop per block; the first quiet blocks can still be analysed while loud samples remain in
    // the window, so the expected value is the last one published while signal was present.
    for (size_t start = 0; start < quiet.size(); start += 1024)
    {
        play (played.processor, std::vector<float> (quiet.begin() + (std::ptrdiff_t) start, quiet.begin() + (std::ptrdiff_t) start + 1024), 1024);

        if (played.access.publishedSignalPresent())
        {
            lastPublished = played.access.publishedFrequency();
            lastClarity = played.access.publishedClarity();
        }
    }

    EXPECT_FALSE (played.access.publishedSignalPresent());
    EXPECT_EQ (played.access.publishedFrequency(), lastPublished);
    EXPECT_EQ (played.access.publishedClarity(), lastClarity);
}

TEST (AudioPath, PublishesTheFrequencyBeforeTheClarity)
{
    // A reader loading the clarity first must never find a frequency older than that clarity.
    PreparedProcessor p;
    // Frequency and clarity both carry the round number, so a frequency smaller than the clarity
    // read just before it is an older one. 2^20 rounds give the reader many chances to land
    // between the two stores.
    constexpr auto rounds = 1 << 20;
    std::atomic<bool> done { false };
    auto olderFrequencies = 0;

    std::thread reader ([&]
                        {
                            while (! done.load())
                            {
                                const auto clarity = p.access.publishedClarity();
                                const auto frequency = p.access.publishedFrequency();
                                olderFrequencies += frequency < clarity ? 1 : 0;
                            } });

    // Rounds alternate the two flags; the last round is even, so both end true.
    for (auto round = 1; round <= rounds; ++round)
        p.access.publish (static_cast<float> (round), static_cast<float> (round), round % 2 == 0);

    done.store (true);
    reader.join();

    EXPECT_EQ (olderFrequencies, 0);
    EXPECT_EQ (p.access.publishedFrequency(), static_cast<float> (rounds));
    EXPECT_TRUE (p.access.publishedSignalPresent());
    EXPECT_TRUE (p.access.publishedStable());
}

TEST (AudioPath, PublishesGuitarAndBassPitchesWithinOneCentOnceSettled)
{
    using TestTones::Shape;
    // Fourteen pitches from 30 Hz to 1.4 kHz, as sine and sawtooth at two rates, one second each.
    // Every analysis from the sixteenth on must be stable and within a cent, and any stable
    // reading before that must be within 15 cents, the stability tolerance.
    const double frequencies[] = { 30.0, 41.2, 55.0, 82.41, 110.0, 146.83, 196.0, 246.94, 329.63, 440.0, 659.26, 880.0, 1318.51, 1400.0 };

    // The first windows hold the onset; the median and the average have let go of them by this analysis.
    constexpr size_t settledFrom = 16;

    for (const auto rate : { 44100.0, 48000.0 })
        for (const auto shape : { Shape::sine, Shape::sawtooth })
            for (const auto frequency : frequencies)
            {
                PreparedProcessor p (rate);
                SCOPED_TRACE (testing::Message() << TestTones::nameOf (shape) << " " << frequency << " Hz at " << rate);
                const auto tone = TestTones::make (shape, frequency, rate, static_cast<int> (rate), 5000.0);
                auto worstStableCents = 0.0;
                auto worstSettledCents = 0.0;
                auto settledAndStable = 0;

                // One hop per block, so every analysis is looked at.
                for (size_t analysis = 0; (analysis + 1) * 1024 <= tone.size(); ++analysis)
                {
                    const auto from = tone.begin() + static_cast<std::ptrdiff_t> (analysis * 1024);
                    play (p.processor, std::vector<float> (from, from + 1024), 1024);
                    const auto cents = std::abs (TestTones::centsBetween (p.access.publishedFrequency(), frequency));

                    if (p.access.publishedStable())
                        worstStableCents = std::max (worstStableCents, cents);

                    if (analysis >= settledFrom)
                    {
                        worstSettledCents = std::max (worstSettledCents, cents);
                        settledAndStable += p.access.publishedStable() ? 1 : 0;
                    }
                }

                // At 48 kHz one second gives 46 full hops, so all 30 settled analyses must be
                // stable; at 44.1 kHz it is 43 hops and 27 analyses.
                EXPECT_EQ (settledAndStable, static_cast<int> (tone.size() / 1024 - settledFrom));
                EXPECT_LE (worstSettledCents, 1.0);
                EXPECT_LE (worstStableCents, 15.0);
            }
}

TEST (AudioPath, PublishesAcousticLowStringsOnTheirOwnOctave)
{
    struct Case
    {
        double frequency;
        bool withOddHarmonics;
        double published;
    };

    // Without odd harmonics the waveform repeats at twice the frequency, so 164.81 is the right
    // reading for that case.
    const Case cases[] = {
        { 82.41, true, 82.41 }, // E2
        { 55.0, true, 55.0 }, // A1
        { 30.87, true, 30.87 }, // B0
        { 82.41, false, 164.81 }, // no odd harmonics: an E3, which must not read as E2
    };

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            PreparedProcessor p (rate);
            SCOPED_TRACE (testing::Message() << c.frequency << " Hz, odd harmonics " << c.withOddHarmonics << ", at " << rate);
            const auto note = TestTones::acousticLowString (c.frequency, rate, static_cast<int> (2.0 * rate), c.withOddHarmonics);
            auto stableFrom = -1;
            auto analyses = 0;
            auto offTheNote = 0;

            // Blocks of 256 samples, so that every hop ends a block and each analysis can be read.
            for (size_t start = 0; start + 256 <= note.size(); start += 256)
            {
                play (p.processor, std::vector<float> (note.begin() + (std::ptrdiff_t) start, note.begin() + (std::ptrdiff_t) start + 256), 256, 1);

                // Only a block that ends on a hop has just run an analysis; at 96 kHz the hop is
                // 2048, so seven blocks in eight are skipped.
                if (p.access.samplesSinceAnalysis() != 0)
                    continue;

                ++analyses;

                if (stableFrom < 0 && p.access.publishedStable())
                    stableFrom = analyses;

                // Written as ! (x < 50) so that a NaN cents value also counts as off the note.
                if (stableFrom >= 0 && ! (std::abs (TestTones::centsBetween (p.access.publishedFrequency(), c.published)) < 50.0))
                    ++offTheNote;
            }

            EXPECT_GE (stableFrom, 0);
            EXPECT_LT (stableFrom, analyses / 2) << "stable over the second half of the note at least";
            EXPECT_EQ (offTheNote, 0) << "of " << analyses - stableFrom + 1 << " analyses from the first stable one";
        }
}

// A guitar's pluck carries a sub-octave for its first tenth of a second, 10 dB under the fundamental
// at first. After silence it must never be published, nor any note between it and the note.
TEST (AudioPath, NeverPublishesTheSubOctaveOfAPluckAfterSilence)
{
    using TestTones::hzOf;

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto note : { 40, 45, 64, 72 }) // E2, A2, E4, C5
        {
            PreparedProcessor p (rate);
            SCOPED_TRACE (testing::Message() << "MIDI " << note << " at " << rate);
            const auto frequency = hzOf (note);
            // 0.2 s of silence before the pluck, so the history is empty when the pluck arrives.
            auto signal = silence (static_cast<int> (0.2 * rate));
            const auto pluck = TestTones::pluckWithSubOctave (frequency, rate, static_cast<int> (rate), TestTones::pluckSubOctave, TestTones::pluckThreeHalves);
            signal.insert (signal.end(), pluck.begin(), pluck.end());

            const auto readings = publishedReadings (p.processor, signal);
            auto shown = 0;
            auto offTheNote = 0;

            // Readings of 0 Hz show nothing and are not counted; every other reading must lie
            // within 50 cents of the note.
            for (const auto& reading : readings)
                if (reading.frequency > 0.0f)
                {
                    ++shown;
                    offTheNote += std::abs (TestTones::centsBetween (reading.frequency, frequency)) < 50.0 ? 0 : 1;
                }

            EXPECT_EQ (offTheNote, 0) << "of " << shown << " readings";
            ASSERT_FALSE (readings.empty());
            EXPECT_TRUE (readings.back().stable);
        }
}

// Mains hum whose period lies near the double of a low note's, 28 dB under the note, with noise:
// it must not make the note read an octave low while the note rings well above it, and an acoustic
// low string must keep its own octave under it, also when it stands only about 20 dB above it.
TEST (AudioPath, KeepsTheOctaveOfLowNotesUnderMainsHum)
{
    using TestTones::hzOf;

    const TestTones::NoteOverHum cases[] = {
        { "F#2 under 50 Hz hum", hzOf (42), 50.0, false, 1.0f },
        { "G2 under 50 Hz hum", hzOf (43), 50.0, false, 1.0f },
        { "A2 under 60 Hz hum", hzOf (45), 60.0, false, 1.0f },
        { "B2 under 60 Hz hum", hzOf (47), 60.0, false, 1.0f },
        { "an acoustic E2 under 50 Hz hum", hzOf (40), 50.0, true, 1.0f },
        { "an acoustic A2 under 60 Hz hum", hzOf (45), 60.0, true, 1.0f },
        { "an acoustic A1 about 20 dB over 50 Hz hum", hzOf (33), 50.0, true, 0.25f },
        { "an acoustic D2 about 20 dB over 60 Hz hum", hzOf (38), 60.0, true, 0.25f },
    };

    for (const auto rate : { 44100.0, 48000.0 })
        for (const auto& c : cases)
        {
            PreparedProcessor p (rate);
            SCOPED_TRACE (testing::Message() << c.what << " at " << rate);
            // 0.7 s of each case. A silent reading (0 Hz) does not count as off, and more than 10
            // readings must be stable.
            const auto readings = publishedReadings (p.processor, c.make (rate, static_cast<int> (0.7 * rate)));
            auto stable = 0;
            auto offTheNote = 0;

            for (const auto& reading : readings)
            {
                stable += reading.stable ? 1 : 0;
                offTheNote += reading.frequency > 0.0f && ! (std::abs (TestTones::centsBetween (reading.frequency, c.frequency)) < 50.0) ? 1 : 0;
            }

            EXPECT_EQ (offTheNote, 0) << "of " << readings.size() << " readings";
            EXPECT_GT (stable, 10);
        }
}

// The next string plucked while the last one still rings: what is published names the one or the
// other, never a note in between that the average would glide through.
TEST (AudioPath, PublishesOnlyTheTwoNotesOfAStringChange)
{
    using TestTones::hzOf;

    struct Case
    {
        const char* what;
        int from, to;
    };

    const Case cases[] = { { "E2 to A2", 40, 45 }, { "A2 to E2", 45, 40 }, { "E2 to E3", 40, 52 } };

    for (const auto rate : { 44100.0, 48000.0 })
        for (const auto& c : cases)
        {
            PreparedProcessor p (rate);
            SCOPED_TRACE (testing::Message() << c.what << " at " << rate);
            const auto first = hzOf (c.from);
            const auto second = hzOf (c.to);
            const auto changeAt = static_cast<size_t> (0.7 * rate);
            const auto next = TestTones::decayingHarmonic (second, rate, static_cast<int> (1.3 * rate), 5000.0);
            auto signal = TestTones::decayingHarmonic (first, rate, static_cast<int> (2.0 * rate), 5000.0);

            // The second note is added on top from 0.7 s, so the first still rings under it; 0.7 +
            // 1.3 s is exactly the 2 s length of the signal.
            for (size_t i = 0; i < next.size(); ++i)
                signal[changeAt + i] += next[i];

            const auto readings = publishedReadings (p.processor, signal);
            const auto isOn = [] (const PublishedReading& reading, double note)
            { return std::abs (TestTones::centsBetween (reading.frequency, note)) < 50.0; };
            auto inBetween = 0;
            auto firstShown = 0;

            for (const auto& reading : readings)
                if (reading.frequency > 0.0f)
                {
                    inBetween += isOn (reading, first) || isOn (reading, second) ? 0 : 1;
                    // Before the change, the first note must be shown stable more than five times;
                    // the last reading must be the second note, stable.
                    firstShown += isOn (reading, first) && reading.stable ? 1 : 0;
                }

            EXPECT_EQ (inBetween, 0) << "of " << readings.size() << " readings";
            EXPECT_GT (firstShown, 5);
            ASSERT_FALSE (readings.empty());
            EXPECT_TRUE (isOn (readings.back(), second) && readings.back().stable);
        }
}

// A stiff string's upper partials lie above the harmonics of its fundamental and pull the period of
// its whole waveform short: read that way, these strings showed up to 15 cents sharp at first, came
// within 5 cents only 0.33 to 1.1 s after the pluck and still read 3 to 10 cents sharp after half a
// second. Their fundamental is what is published: the first reading shown is within 5 cents, 0.15 s
// after the pluck at most, and within a cent once the note has settled.
TEST (AudioPath, PublishesAStiffLowStringAtItsFundamental)
{
    using TestTones::hzOf;

    struct Case
    {
        int note;
        double inharmonicity;
    };

    // E2, A2, D3 and G3 as stiff as the plucked strings of the accuracy measurements.
    const Case cases[] = { { 40, 9.4e-5 }, { 45, 7.6e-5 }, { 50, 6.1e-5 }, { 55, 4.9e-5 } };
    // Seconds of silence before the pluck; the times below are measured from here.
    constexpr auto pluckAt = 0.2;

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            PreparedProcessor p (rate);
            SCOPED_TRACE (testing::Message() << "MIDI " << c.note << " at " << rate);
            const auto frequency = hzOf (c.note);
            auto signal = silence (static_cast<int> (pluckAt * rate));
            const auto pluck = TestTones::stiffString (frequency, rate, static_cast<int> (1.5 * rate), c.inharmonicity);
            signal.insert (signal.end(), pluck.begin(), pluck.end());

            auto firstWithinFive = 1.0e9;
            auto worstSettled = 0.0;
            auto firstShown = -1.0;
            auto settled = 0;

            for (const auto& reading : publishedReadings (p.processor, signal))
            {
                // Written as ! (x > 0) so that zero and NaN frequencies are both skipped.
                if (! (reading.frequency > 0.0f))
                    continue;

                const auto cents = std::abs (TestTones::centsBetween (reading.frequency, frequency));

                if (firstShown < 0.0)
                    firstShown = cents;

                // Earliest time after the pluck within 5 cents; it starts at 1e9 so that a note
                // never within 5 cents fails the 0.15 s bound.
                if (cents <= 5.0)
                    firstWithinFive = std::min (firstWithinFive, reading.seconds - pluckAt);

                // Readings from half a second after the pluck on count as settled.
                if (reading.seconds - pluckAt >= 0.5)
                {
                    worstSettled = std::max (worstSettled, cents);
                    ++settled;
                }
            }

            EXPECT_GE (firstShown, 0.0) << "something is published";
            EXPECT_LE (firstShown, 5.0);
            EXPECT_GT (settled, 30);
            EXPECT_LE (firstWithinFive, 0.15);
            EXPECT_LE (worstSettled, 1.0);
        }
}

TEST (AudioPath, PublishesSinesBetween4And5KilohertzAtTheirPitch)
{
    // Close to the 5000 Hz top of the range the pitch must still lock within 5 cents.
    for (const auto frequency : { 4200.0, 4500.0, 4900.0 })
    {
        PreparedProcessor p;
        play (p.processor, TestTones::sine (frequency, 48000.0, 24000), 512);
        EXPECT_TRUE (p.access.publishedStable()) << frequency;
        EXPECT_NEAR (TestTones::centsBetween (p.access.publishedFrequency(), frequency), 0.0, 5.0) << frequency;
    }
}

TEST (AudioPath, ProcessingAllocatesNothingOncePreparedEvenWhileCapturingStrings)
{
    if (! AllocationCounter::isAvailable)
        GTEST_SKIP() << "allocation counting needs glibc and a build without sanitizers";

    PreparedProcessor p;
    // Five seconds: an E2 sawtooth, silence, noise, then a 440 Hz sine, with one NaN at sample
    // 100000, inside the sine.
    auto signal = TestTones::sawtooth (82.41, 48000.0, 48000, 5000.0);
    for (const auto& part : { silence (24000), TestTones::noise (24000, 9), TestTones::sine (440.0, 48000.0, 48000) })
        signal.insert (signal.end(), part.begin(), part.end());
    signal[100000] = notANumber;

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    std::size_t allocations = 0;
    std::size_t releases = 0;

    // Each pass captures both tones: the first and last complete a detection, the second leaves one running.
    for (const auto targetStrings : { 2, 3, 2 })
    {
        // start and getSnapshot are called outside the counter's scope, so only processBlock is
        // measured.
        p.processor.tuningDetector.start (targetStrings);

        {
            const AllocationCounter counter;

            for (size_t start = 0; start + 256 <= signal.size(); start += 256)
            {
                buffer.copyFrom (0, 0, signal.data() + start, 256);
                buffer.copyFrom (1, 0, signal.data() + start, 256);
                p.processor.processBlock (buffer, midi);
            }

            allocations += counter.getAllocations();
            releases += counter.getReleases();
        }

        const auto snapshot = p.processor.tuningDetector.getSnapshot();
        EXPECT_EQ (snapshot.capturedCount, 2) << targetStrings << " strings";
        // Two tones against a target of three strings capture two and leave the capture
        // unfinished.
        EXPECT_EQ (snapshot.complete, targetStrings == 2) << targetStrings << " strings";
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (releases, 0u);
    EXPECT_TRUE (p.access.publishedStable()) << "the run ended on a detected tone";
}

TEST (AllocationCounter, CountsAllocationsAtTheCAllocator)
{
    if (! AllocationCounter::isAvailable)
        GTEST_SKIP() << "allocation counting needs glibc and a build without sanitizers";

    // Writing each pointer to a volatile static keeps the compiler from removing the allocations.
    static void* volatile keep = nullptr;
    AllocationCounter counter;

    // malloc, a HeapBlock, a vector and aligned_alloc each add one allocation, so the counter sees
    // the C allocator and not only operator new.
    keep = std::malloc (32);
    std::free (keep);
    EXPECT_EQ (counter.getAllocations(), 1u);
    EXPECT_EQ (counter.getReleases(), 1u);

    {
        juce::HeapBlock<float> block (100);
        keep = block.get();
    }
    EXPECT_EQ (counter.getAllocations(), 2u);

    {
        std::vector<double> values (10);
        keep = values.data();
    }
    EXPECT_EQ (counter.getAllocations(), 3u);

    keep = std::aligned_alloc (64, 128);
    std::free (keep);
    EXPECT_EQ (counter.getAllocations(), 4u);
    // All four blocks are freed by here, the HeapBlock and the vector at the end of their scopes.
    EXPECT_EQ (counter.getReleases(), 4u);
}
