#include "KorvelundProcessorTestAccess.h"
#include "RecordedPublishedSequences.h"
#include "TemporaryHome.h"
#include "TestTones.h"

#include <gtest/gtest.h>

#include <iterator>

namespace
{
/** A short session at one rate: a gap, a low guitar string, a gap, a bass string, loud noise, a
    higher string, a high sine and, without a gap between them, another string. */
std::vector<float> session (double rate)
{
    const auto samples = [rate] (double seconds)
    { return static_cast<int> (seconds * rate); };

    std::vector<float> signal;
    const auto append = [&signal] (const std::vector<float>& part)
    { signal.insert (signal.end(), part.begin(), part.end()); };

    append (std::vector<float> (static_cast<size_t> (samples (0.1)), 0.0f));
    append (TestTones::decayingHarmonic (82.41, rate, samples (0.45), 4000.0));
    append (std::vector<float> (static_cast<size_t> (samples (0.08)), 0.0f));
    append (TestTones::sawtooth (41.2, rate, samples (0.7), 4000.0, 0.4));
    append (TestTones::noise (samples (0.06), 11));
    append (TestTones::decayingHarmonic (329.63, rate, samples (0.45), 4000.0));
    append (TestTones::sine (1318.51, rate, samples (0.4), 0.3));
    append (TestTones::decayingHarmonic (196.0, rate, samples (0.45), 4000.0));
    return signal;
}

/** Plays the session in blocks of 256 samples and keeps what each analysis published; with hops
    of a multiple of 256 every analysis ends a block. */
std::vector<Published> publishedSequence (double rate)
{
    const TemporaryHome home;
    KorvelundProcessor processor;
    processor.prepareToPlay (rate, 256);
    KorvelundProcessorTestAccess access (processor);

    const auto signal = session (rate);
    juce::AudioBuffer<float> buffer (1, 256);
    juce::MidiBuffer midi;
    std::vector<Published> sequence;

    for (size_t start = 0; start + 256 <= signal.size(); start += 256)
    {
        buffer.copyFrom (0, 0, signal.data() + start, 256);
        processor.processBlock (buffer, midi);

        if (access.samplesSinceAnalysis() == 0)
            sequence.push_back ({ access.publishedFrequency(), access.publishedSignalPresent(), access.publishedStable() });
    }

    return sequence;
}
} // namespace

// The whole road from the block to the published reading: gate, detector, median, smoothing and
// stability, at a 4096- and an 8192-sample window.
TEST (PublishedSequence, StaysAsRecordedWithinTheRoundingOfTheFftEngine)
{
    struct Case
    {
        double rate;
        const Published* recorded;
        size_t size;
    };

    const Case cases[] = {
        { 44100.0, recordedAt44100, std::size (recordedAt44100) },
        { 96000.0, recordedAt96000, std::size (recordedAt96000) },
    };

    for (const auto& c : cases)
    {
        const auto sequence = publishedSequence (c.rate);
        ASSERT_EQ (sequence.size(), c.size) << c.rate;

        for (size_t i = 0; i < c.size; ++i)
        {
            const auto& expected = c.recorded[i];
            SCOPED_TRACE (testing::Message() << "analysis " << i << " at " << c.rate << " Hz");
            EXPECT_EQ (sequence[i].signalPresent, expected.signalPresent);
            EXPECT_EQ (sequence[i].stable, expected.stable);

            if (expected.frequency > 0.0f)
                EXPECT_NEAR (TestTones::centsBetween (sequence[i].frequency, expected.frequency), 0.0, 0.01);
            else
                EXPECT_EQ (sequence[i].frequency, 0.0f);
        }
    }
}
