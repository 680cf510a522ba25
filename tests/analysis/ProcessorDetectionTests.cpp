/*
 * Tests for the processor's tuning detector. The first tests drive detections straight through the
 * test access: a string is taken only after a run of stable frames, the next string follows a
 * release, and an unstarted detector takes nothing. The end-to-end cases play synthesized plucks
 * through the processor and check the captured frequencies and the best catalogue match, including
 * after a re-preparation. Another test checks that an unusable A4 yields no note and no match. The
 * concurrency test runs an audio thread, a host save/restore thread and the test thread together,
 * counting faults and checking the audio thread allocates nothing.
 */
#include "AllocationCounter.h"
#include "CataloguePositions.h"
#include "ProcessorDriving.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <thread>
#include <utility>

using namespace processorDriving;
using TestTones::hzOf;
using TestTones::pluckedStrings;

namespace
{
using Access = KorvelundProcessorTestAccess;

// Note numbers of the six Open G strings, low to high, passed to hzOf; they are both the plucked
// signal and the exact notes a match must report.
const std::vector<int> openG { 38, 43, 50, 55, 59, 62 };
// Catalogue index found by instrument 0, six strings and name; the match tests compare tuningIndex
// against it.
const int openGIndex = cataloguePositions::indexOf (0, 6, "Open G");

// Takes the vector by value so the caller's pluck order is kept; match.detectedNotes is expected
// in ascending order.
std::vector<int> sorted (std::vector<int> notes)
{
    std::sort (notes.begin(), notes.end());
    return notes;
}
} // namespace

//==============================================================================
// Hand-off

TEST (ProcessorDetection, TakesAStringOnlyFromFramesTheAnalysisCallsStable)
{
    PreparedProcessor p;
    // A target of two strings keeps the detector active after the first capture, so the test can
    // check it is still running.
    p.processor.tuningDetector.start (2);

    // Stable from the fourth detection on, so the eighth stable frame is the eleventh detection.
    for (auto i = 0; i < 10; ++i)
        p.access.detect (440.0f);

    // Ten detections of a held pitch are one short of a capture.
    EXPECT_EQ (p.processor.tuningDetector.getSnapshot().capturedCount, 0);

    // The eleventh detection takes the string, and the stored frequency is the detected value
    // itself, hence EXPECT_FLOAT_EQ.
    p.access.detect (440.0f);
    const auto snapshot = p.processor.tuningDetector.getSnapshot();
    ASSERT_EQ (snapshot.capturedCount, 1);
    EXPECT_FLOAT_EQ (snapshot.captured[0], 440.0f);
    EXPECT_TRUE (snapshot.active);
}

TEST (ProcessorDetection, TheNextStringFollowsSilenceAnAperiodicFrameOrAnUnstableOne)
{
    // Each case releases the held first string in a different way before a second pitch is played.
    struct Case
    {
        const char* what;
        std::function<void (Access&)> release;
    };

    const Case cases[] = {
        { "silence", [] (Access& access)
          { access.silence(); } },
        { "an aperiodic frame", [] (Access& access)
          { access.noDetection(); } },
        { "a jump that breaks the stable run", [] (Access& access)
          { access.detect (1000.0f); } },
    };

    for (const auto& c : cases)
    {
        PreparedProcessor p;
        SCOPED_TRACE (c.what);
        auto& detector = p.processor.tuningDetector;
        detector.start (2);

        for (auto i = 0; i < 40; ++i) // a string held on: taken once
            p.access.detect (440.0f);

        // Forty frames of the same pitch still give only one capture, so a held note is never
        // taken twice.
        ASSERT_EQ (detector.getSnapshot().capturedCount, 1);

        c.release (p.access);

        // Stops as soon as the target is reached; the bound of 40 keeps a detector that never
        // completes from looping forever.
        for (auto i = 0; i < 40 && ! detector.getSnapshot().complete; ++i)
            p.access.detect (660.0f);

        const auto snapshot = detector.getSnapshot();
        EXPECT_TRUE (snapshot.complete);
        ASSERT_EQ (snapshot.capturedCount, 2);
        // Allows half a hertz because this capture is not checked to the exact detected value.
        EXPECT_NEAR (snapshot.captured[1], 660.0f, 0.5f);
    }
}

TEST (ProcessorDetection, AnIdleDetectorTakesNothing)
{
    PreparedProcessor p;
    // Plucks are played without start(), so the detector must stay inactive with nothing captured.
    play (p.processor, pluckedStrings (openG, 48000.0), 512);

    const auto snapshot = p.processor.tuningDetector.getSnapshot();
    EXPECT_FALSE (snapshot.active);
    EXPECT_FALSE (snapshot.complete);
    EXPECT_EQ (snapshot.capturedCount, 0);
}

//==============================================================================
// End to end

TEST (ProcessorDetection, CapturesPluckedStringsAndMatchesTheirTuning)
{
    struct Case
    {
        const char* what;
        double rate;
        int instrument;
        // Captures are expected in this order, while the match reports them sorted.
        std::vector<int> notes; // in the order plucked
        double a4;
        int expectedIndex;
        const char* expectedName;
        // When true, prepareToPlay is called between the two halves of the signal.
        bool preparedAgainHalfway;
    };

    const Case cases[] = {
        { "guitar in Open G", 48000.0, 0, { 38, 43, 50, 55, 59, 62 }, 440.0, openGIndex, "Open G", false },
        { "guitar in Open G, plucked out of order", 44100.0, 0, { 55, 38, 62, 50, 59, 43 }, 440.0, openGIndex, "Open G", true },
        { "guitar in Open G Minor at A4 432", 96000.0, 0, { 62, 58, 55, 50, 43, 38 }, 432.0, cataloguePositions::indexOf (0, 6, "Open G Minor"), "Open G Minor", false },
        { "bass in Drop D", 44100.0, 1, { 26, 33, 38, 43 }, 440.0, cataloguePositions::indexOf (1, 4, "Drop D"), "Drop D", false },
    };

    for (const auto& c : cases)
    {
        PreparedProcessor p (c.rate);
        SCOPED_TRACE (c.what);
        const auto numStrings = static_cast<int> (c.notes.size());
        p.processor.instrument.store (c.instrument);
        p.processor.numStrings.store (numStrings);
        // Set before start so both the generated tones and the matching use the same reference.
        p.processor.a4.store (static_cast<float> (c.a4));
        p.processor.tuningDetector.start (numStrings);

        // The tones are generated at the case's A4, so the 432 case shifts every string's
        // frequency and the match must still find the right tuning.
        const auto signal = pluckedStrings (c.notes, c.rate, c.a4);
        // Splits at the middle sample; for an odd length the second half gets the extra sample.
        const auto half = signal.begin() + static_cast<std::ptrdiff_t> (signal.size() / 2);
        play (p.processor, std::vector<float> (signal.begin(), half), 512);

        if (c.preparedAgainHalfway) // a capture carries on through a re-preparation
            p.processor.prepareToPlay (c.rate, 1024);

        play (p.processor, std::vector<float> (half, signal.end()), 512);

        const auto snapshot = p.processor.tuningDetector.getSnapshot();
        ASSERT_TRUE (snapshot.complete);
        ASSERT_EQ (snapshot.capturedCount, numStrings);

        // Captured frequencies follow pluck order: captured[i] is compared with the i-th plucked
        // note, within three cents.
        for (size_t i = 0; i < c.notes.size(); ++i)
            EXPECT_NEAR (TestTones::centsBetween (snapshot.captured[i], hzOf (c.notes[i], c.a4)), 0.0, 3.0) << "string " << i;

        const auto instrument = static_cast<InstrumentType> (c.instrument);
        // A4 is read back from the atomic, the same value the processor holds.
        const auto match = p.processor.tuningDetector.findBestMatch (p.processor.getCombinedTunings (instrument, numStrings), p.processor.a4.load());

        ASSERT_TRUE (match.found);
        EXPECT_EQ (match.tuningIndex, c.expectedIndex);
        EXPECT_EQ (match.name, c.expectedName);
        EXPECT_EQ (match.detectedNotes, sorted (c.notes));
        EXPECT_LT (match.rmsCents, 3.0f);
        EXPECT_GT (match.confidence, 0.97f);

        // Applying the match then resetting must leave the chosen tuning current and the detector
        // inactive.
        p.processor.applyDetectedTuning (match.tuningIndex);
        p.processor.tuningDetector.reset();
        EXPECT_EQ (p.processor.getCurrentTuning().name, c.expectedName);
        EXPECT_FALSE (p.processor.tuningDetector.getSnapshot().active);
    }
}

TEST (ProcessorDetection, NoA4TheSettingsCanHoldTurnsANonFiniteValueIntoAnInteger)
{
    PreparedProcessor p;
    p.processor.tuningDetector.start (6);
    play (p.processor, pluckedStrings (openG, 48000.0), 512);
    ASSERT_TRUE (p.processor.tuningDetector.getSnapshot().complete);
    const auto tunings = p.processor.getCombinedTunings (InstrumentType::Guitar, 6);

    // Zero, negative, NaN, infinity and a subnormal are each stored in turn, none of them a usable
    // reference pitch.
    for (const auto a4 : { 0.0f, -440.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0e-40f })
    {
        p.processor.a4.store (a4);
        // Publishes a detection so getCurrentReading has a frequency to convert against the bad
        // A4.
        p.access.setPublished (196.0f, 0.9f, true, true);
        const auto reading = p.processor.getCurrentReading();
        const auto match = p.processor.tuningDetector.findBestMatch (tunings, p.processor.a4.load());
        SCOPED_TRACE (a4);

        // midiNote 0 with stringIndex -1 is the no-note reading expected for each value.
        EXPECT_EQ (reading.midiNote, 0);
        EXPECT_EQ (reading.stringIndex, -1);
        EXPECT_FALSE (match.found);
        EXPECT_TRUE (match.detectedNotes.empty());
    }
}

//==============================================================================
// Threads

TEST (ProcessorConcurrency, AudioRunsWhileDetectionsSettingsAndHostStateChange)
{
    const TemporaryHome home;
    KorvelundProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    constexpr int blockSize = 256;
    auto cycle = pluckedStrings (openG, 48000.0);
    // Pads with zeros to whole blocks, always adding at least one: for 100000 samples, 390 blocks
    // hold 99840, so the cycle becomes 391 blocks, 100096 samples.
    cycle.resize ((cycle.size() / blockSize + 1) * blockSize, 0.0f);
    const auto blocksPerCycle = static_cast<long> (cycle.size() / blockSize);

    std::atomic<bool> stop { false };
    std::atomic<long> blocksPlayed { 0 };
    // Starts at -1 so an audio thread that never recorded its count cannot pass the zero check.
    std::atomic<long> audioAllocations { -1 };
    std::atomic<int> hostViolations { 0 };

    std::thread audioThread ([&]
                             {
                                 juce::AudioBuffer<float> buffer (2, blockSize);
                                 juce::MidiBuffer midi;
                                 // Constructed on the audio thread before the loop and read after
                                 // it, so only allocations during processing are counted.
                                 const AllocationCounter counter;

                                 // Because the cycle is a whole number of blocks, start +
                                 // blockSize never passes the end and the modulo wraps it to zero.
                                 for (size_t start = 0; ! stop.load(); start = (start + blockSize) % cycle.size())
                                 {
                                     buffer.copyFrom (0, 0, cycle.data() + start, blockSize);
                                     buffer.copyFrom (1, 0, cycle.data() + start, blockSize);
                                     processor.processBlock (buffer, midi);
                                     ++blocksPlayed;
                                 }

                                 audioAllocations = static_cast<long> (counter.getAllocations()); });

    // The host saves and restores its state on a thread of its own. It restores only guitar, six strings
    // and A4 440 (or blocks that change nothing), so the message thread's matching below stays exact.
    std::thread hostThread ([&]
                            {
                                std::mt19937 random (7);

                                while (! stop.load())
                                {
                                    juce::MemoryBlock block;
                                    processor.getStateInformation (block);
                                    const auto* bytes = static_cast<const char*> (block.getData());
                                    // The saved block carries an 8-byte header whose second four
                                    // bytes hold the text length, little-endian; the XML text
                                    // starts at byte 8.
                                    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));
                                    const auto state = juce::parseXML (juce::String::fromUTF8 (bytes + 8, length));
                                    // The size must be the header plus the text plus one
                                    // terminating byte; numStrings must lie in 4 to 10,
                                    // tuningIndex be non-negative and A4 in 415 to 466.
                                    const auto held = state != nullptr && static_cast<int> (block.getSize()) == length + 9
                                                      && juce::isPositiveAndNotGreaterThan (state->getIntAttribute ("numStrings") - 4, 5)
                                                      && state->getIntAttribute ("tuningIndex") >= 0
                                                      && state->getDoubleAttribute ("a4") >= 415.0 && state->getDoubleAttribute ("a4") <= 466.0;
                                    // Counted rather than asserted, since the count is checked on
                                    // the test thread after the join.
                                    hostViolations += held ? 0 : 1;

                                    // tuningIndex is drawn from -10 to 49, so out-of-range indices
                                    // are restored too.
                                    const auto text = juce::String (R"(<KorvelundState instrument="0" numStrings="6" tuningIndex=")")
                                                      + juce::String (static_cast<int> (random() % 60) - 10) + R"(" a4="440"/>)";
                                    juce::MemoryBlock restoredBlock;
                                    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), restoredBlock);

                                    if (random() % 3 == 0) // cut off: changes nothing
                                        restoredBlock.setSize (restoredBlock.getSize() / 2);

                                    processor.setStateInformation (restoredBlock.getData(), static_cast<int> (restoredBlock.getSize()));
                                    std::this_thread::yield();
                                } });

    // The message thread: waits on the audio thread's progress, never on the clock.
    const auto awaitBlocks = [&] (long count)
    {
        // The target is relative to the blocks already played; a count of zero returns at once.
        const auto until = blocksPlayed.load() + count;

        while (blocksPlayed.load() < until)
            std::this_thread::yield();
    };

    // A capture counts as an Open G string when within 10 cents of any of its notes at the default
    // A4.
    const auto isOpenGString = [] (float hz)
    { return std::any_of (openG.begin(), openG.end(), [hz] (int note)
                          { return std::abs (TestTones::centsBetween (hz, hzOf (note))) < 10.0; }); };

    auto snapshotFaults = 0;
    const auto checkSnapshot = [&] (int target)
    {
        const auto snapshot = processor.tuningDetector.getSnapshot();
        // A consistent snapshot has the requested target, exactly one of active and complete, a
        // count matching the captured list, no more than six captures since only six strings
        // sound, and complete exactly when the count reaches the target.
        const auto consistent = snapshot.targetStrings == target && snapshot.active != snapshot.complete
                                && snapshot.capturedCount == static_cast<int> (snapshot.captured.size())
                                && snapshot.capturedCount <= std::min (target, 6)
                                && snapshot.complete == (snapshot.capturedCount == target)
                                && std::all_of (snapshot.captured.begin(), snapshot.captured.end(), isOpenGString);
        snapshotFaults += consistent ? 0 : 1;
        // Returned so the detection loop below can test completion on the same snapshot it
        // checked.
        return snapshot;
    };

    auto readingFaults = 0;
    const auto checkReading = [&]
    {
        // The host thread may restore six guitar strings between the two reads below; the string is placed
        // against the tuning only when both were taken from the same variant.
        const auto variant = [&]
        { return std::make_pair (processor.instrument.load(), processor.numStrings.load()); };
        const auto variantBefore = variant();
        const auto reading = processor.getCurrentReading();
        const auto tuning = processor.getCurrentTuning();
        const auto sameVariant = variant() == variantBefore;
        // With a six-note tuning the string index must be -1 to 5; the max with 1 still allows
        // index 0 for an empty tuning.
        const auto placed = ! sameVariant || (reading.stringIndex >= -1 && reading.stringIndex < static_cast<int> (std::max<size_t> (tuning.notes.size(), 1)));
        // No frequency, including NaN, leaves cents unchecked; otherwise they must lie within 50
        // either side.
        const auto centsInRange = ! (reading.frequency > 0.0f) || (reading.cents >= -50.0f && reading.cents <= 50.0f);
        readingFaults += placed && centsInRange ? 0 : 1;
    };

    std::mt19937 random (11);
    // Returns a value from 0 to count - 1.
    const auto pick = [&random] (int count)
    { return static_cast<int> (random() % static_cast<unsigned> (count)); };

    const auto changeSomething = [&]
    {
        // Cases 0 to 6 change state or run a detection; pick(8) returns 7 one time in eight, which
        // falls to default and checks a reading.
        switch (pick (8))
        {
            case 0:
            {
                const auto bass = pick (2);
                processor.instrument.store (bass);
                // Bass gets 4 to 6 strings, guitar 6 to 9.
                processor.numStrings.store (bass != 0 ? 4 + pick (3) : 6 + pick (4));
                processor.tuningIndex.store (pick (50));
                processor.detectionApplied.store (false);
                processor.saveSession();
                break;
            }
            case 1:
                // 415 to 466 inclusive, the range the host thread accepts in saved state.
                processor.a4.store (415.0f + static_cast<float> (pick (52)));
                processor.saveSession();
                break;
            case 2:
            {
                std::vector<int> notes;

                for (auto i = 0; i < processor.numStrings.load(); ++i)
                    notes.push_back (28 + 5 * i + pick (3));

                // Half the time the name is empty.
                processor.addOrUpdateCustomTuning (pick (2) == 0 ? juce::String() : "Mine", notes, pick (2) == 0);
                break;
            }
            case 3:
                processor.deleteCurrentCustomTuning();
                break;
            case 4:
                if (pick (2) == 0)
                    processor.applyDetectedTuning (pick (45));
                else
                    processor.undoDetectedTuning();
                break;
            case 5:
            {
                // Instrument 0 to 2, numStrings -2 to 11, tuningIndex -50 to 49 and A4 380 to 499,
                // many outside the saved ranges; the host thread's range check counts any that
                // show up in saved state.
                const auto text = juce::String (R"(<KorvelundState instrument=")") + juce::String (pick (3)) + R"(" numStrings=")"
                                  + juce::String (pick (14) - 2) + R"(" tuningIndex=")" + juce::String (pick (100) - 50) + R"(" a4=")"
                                  + juce::String (380 + pick (120)) + R"("/>)";
                juce::MemoryBlock block;
                juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), block);
                processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
                break;
            }
            case 6:
            {
                // Targets above six can never complete with six plucked strings, so those
                // snapshots must stay active.
                const auto target = 1 + pick (12);
                processor.tuningDetector.start (target);
                awaitBlocks (pick (200));
                checkSnapshot (target);
                // The result is discarded; this matches against a snapshot that may be partway
                // through a run.
                processor.tuningDetector.findBestMatch (processor.getCombinedTunings (static_cast<InstrumentType> (processor.instrument.load()), processor.numStrings.load()), processor.a4.load());
                processor.tuningDetector.reset();
                break;
            }
            default:
                checkReading();
                break;
        }
    };

    auto completions = 0;
    auto matchFaults = 0;

    // A failed assertion leaves this function; the other threads are stopped below either way.
    const auto driveTheEditor = [&]
    {
        // Twelve rounds, each of forty random changes followed by one full detection.
        for (auto round = 0; round < 12; ++round)
        {
            for (auto step = 0; step < 40; ++step)
            {
                changeSomething();
                awaitBlocks (1);
            }

            // A detection on guitar with six strings at A4 440, with edits that leave those alone meanwhile.
            processor.instrument.store (0);
            processor.numStrings.store (6);
            processor.a4.store (440.0f);
            processor.saveSession();
            processor.tuningDetector.start (6);
            // Block count at the start, the base for the three-cycle limit below.
            const auto startedAt = blocksPlayed.load();

            // Any start finds every string within two cycles of the plucks. The count is read before the
            // snapshot, so a message thread that is held up after an incomplete snapshot cannot fail this.
            for (auto playedBefore = blocksPlayed.load(); ! checkSnapshot (6).complete; playedBefore = blocksPlayed.load())
            {
                // Three cycles of blocks bound the wait, one more than the two the comment above
                // allows for.
                ASSERT_LT (playedBefore - startedAt, 3 * blocksPerCycle) << "round " << round;
                checkReading();
                // The tuning index changes during detection without affecting what is captured or
                // matched.
                processor.tuningIndex.store (pick (40));
                awaitBlocks (16);
            }

            const auto match = processor.tuningDetector.findBestMatch (processor.getCombinedTunings (InstrumentType::Guitar, 6), processor.a4.load());
            // The match must be exactly Open G despite concurrent host restores and edits.
            matchFaults += match.found && match.tuningIndex == openGIndex && match.name == "Open G" && match.detectedNotes == openG ? 0 : 1;
            processor.applyDetectedTuning (match.tuningIndex);
            // Applying a detected tuning must set detectionApplied.
            EXPECT_TRUE (processor.detectionApplied.load());
            processor.tuningDetector.reset();
            ++completions;
        }
    };

    driveTheEditor();
    // Reached even when an assertion left driveTheEditor early, so both threads always stop and
    // join.
    stop = true;
    audioThread.join();
    hostThread.join();

    EXPECT_EQ (completions, 12);
    EXPECT_EQ (matchFaults, 0);
    EXPECT_EQ (snapshotFaults, 0);
    EXPECT_EQ (readingFaults, 0);
    EXPECT_EQ (hostViolations.load(), 0);

    // The allocation count is checked only where the counter can measure it.
    if (AllocationCounter::isAvailable)
    {
        EXPECT_EQ (audioAllocations.load(), 0);
    }
}
