/*
 * Tests a detector that takes one pitch per plucked string from a stream of per-frame readings and
 * then matches the capture, sorted, against a list of tunings. A fixture wraps the detector with
 * helpers that call start, feed stable frames and send a release frame, which is the order every
 * capture needs. Free helpers compare snapshots and rebuild the position-by-position
 * single-precision match, so results can be checked bit for bit. The tests cover capture rules,
 * allocation checks through AllocationCounter, matching, and a run in which one thread feeds
 * frames while another starts, polls, matches and resets.
 */
#include "AllocationCounter.h"
#include "analysis/TuningDetector.h"
#include "tunings/TuningDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
// The tests expect a string to be taken on the eighth consecutive stable frame, so feeding exactly
// this many frames and then releasing captures one string.
constexpr int framesToTakeAString = 8;
// Non-finite pitches, used to check that such frames are never taken and only release or restart
// the candidate.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Open-string frequencies lowest first, rounded to hundredths of a hertz; at A4 = 440 they read as
// notes 40, 45, 50, 55, 59 and 64.
const std::vector<float> eStandardHz { 82.41f, 110.0f, 146.83f, 196.0f, 246.94f, 329.63f };

// Works in double and narrows at the end, so 1200 cents doubles the frequency (110 Hz gives 220
// Hz) and 100 cents is one semitone.
float hzAtCents (float referenceHz, double cents)
{
    return static_cast<float> (referenceHz * std::pow (2.0, cents / 1200.0));
}

// A negative numStrings takes the note count, while an explicit value builds a tuning whose string
// count disagrees with its notes, as the matching tests need.
Tuning tuningOf (const juce::String& name, std::vector<int> notes, int numStrings = -1)
{
    Tuning tuning;
    tuning.name = name;
    // The size is read before the move below, because a moved-from vector's size is unspecified.
    tuning.numStrings = numStrings < 0 ? static_cast<int> (notes.size()) : numStrings;
    tuning.notes = std::move (notes);
    return tuning;
}

class TuningDetectorTest : public ::testing::Test
{
protected:
    // Sends the same pitch, flagged stable, once per frame.
    void feed (float hz, int frames)
    {
        for (int frame = 0; frame < frames; ++frame)
            detector.processFrame (hz, true);
    }

    // A zero pitch flagged unstable, which the detector treats as the string being let go.
    void release() { detector.processFrame (0.0f, false); }

    void captureString (float hz)
    {
        feed (hz, framesToTakeAString);
        release();
    }

    // start discards anything captured earlier and sets the target to the number of strings given,
    // so each call begins a fresh detection.
    void captureStrings (const std::vector<float>& strings)
    {
        detector.start (static_cast<int> (strings.size()));

        for (auto hz : strings)
            captureString (hz);
    }

    int capturedCount() const { return detector.getSnapshot().capturedCount; }

    TuningDetector detector;
};

// Compares field by field so a failure names the differing field; the brace initialisers in the
// tests give these fields in this same order.
void expectSameSnapshot (const TuningDetector::Snapshot& actual, const TuningDetector::Snapshot& expected)
{
    EXPECT_EQ (actual.active, expected.active);
    EXPECT_EQ (actual.complete, expected.complete);
    EXPECT_EQ (actual.targetStrings, expected.targetStrings);
    EXPECT_EQ (actual.capturedCount, expected.capturedCount);
    EXPECT_EQ (actual.captured, expected.captured);
}

/** Captured pitches are averages, so they may differ from the steady frequency in the last bit. */
void expectCapturedHz (const TuningDetector::Snapshot& snapshot, const std::vector<float>& expected)
{
    // ASSERT rather than EXPECT, so a size mismatch stops before the loop indexes past the shorter
    // vector.
    ASSERT_EQ (snapshot.captured.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (snapshot.captured[i], expected[i], 1.0e-5f * expected[i]) << "string " << i;
}

/** The match as it stood before notes were sorted, step by step in single precision: the captured pitches,
    lowest first, against each tuning's notes position by position in their stored order. */
TuningDetector::MatchResult matchNotesAsStored (const std::vector<float>& capturedHz, const std::vector<Tuning>& tunings, float a4)
{
    std::vector<float> readings;

    for (const auto hz : capturedHz)
        readings.push_back (12.0f * std::log2 (hz / a4) + 69.0f);

    // Only the readings are sorted; each tuning's notes are compared in their stored order.
    std::sort (readings.begin(), readings.end());

    // Starting at the largest float lets any finite mean win, and the strict comparison below
    // keeps the earlier tuning on a tie.
    auto best = std::numeric_limits<float>::max();
    auto bestIndex = -1;

    for (size_t i = 0; i < tunings.size(); ++i)
    {
        // Only the note count is checked, not numStrings, so a tuning is scored only when it has
        // exactly one note per captured string.
        if (tunings[i].notes.size() != readings.size())
            continue;

        auto sum = 0.0f;

        for (size_t k = 0; k < readings.size(); ++k)
        {
            const auto cents = (readings[k] - static_cast<float> (tunings[i].notes[k])) * 100.0f;
            sum += cents * cents;
        }

        // Mean of squared cents errors; its square root below is the RMS error in cents.
        const auto mean = sum / static_cast<float> (readings.size());

        if (mean < best)
        {
            best = mean;
            bestIndex = static_cast<int> (i);
        }
    }

    TuningDetector::MatchResult result;

    // With no tuning of the capture's length the default-constructed result is returned unchanged.
    if (bestIndex < 0)
        return result;

    result.found = true;
    result.tuningIndex = bestIndex;
    result.name = tunings[(size_t) bestIndex].name;
    result.rmsCents = std::sqrt (best);
    // Confidence falls by 0.01 per cent of RMS error and is clamped: 25 cents gives 0.75, 150
    // cents would give −0.5 and is clamped to 0.
    result.confidence = juce::jlimit (0.0f, 1.0f, 1.0f - result.rmsCents / 100.0f);

    // std::round rounds halves away from zero, so a reading of −0.5 becomes −1.
    for (const auto reading : readings)
        result.detectedNotes.push_back (static_cast<int> (std::round (reading)));

    return result;
}

// Every field of a failed match must be at its empty value, not only found.
void expectNoMatch (const TuningDetector::MatchResult& match)
{
    EXPECT_FALSE (match.found);
    EXPECT_EQ (match.tuningIndex, -1);
    EXPECT_TRUE (match.name.isEmpty());
    EXPECT_EQ (match.confidence, 0.0f);
    EXPECT_EQ (match.rmsCents, 0.0f);
    EXPECT_TRUE (match.detectedNotes.empty());
}
} // namespace

//==============================================================================
// Capture

TEST_F (TuningDetectorTest, StartsIdleWaitingForSixStrings)
{
    // Before any start the detector is idle, not complete, has a target of six and holds nothing.
    expectSameSnapshot (detector.getSnapshot(), { false, false, 6, 0, {} });
}

TEST_F (TuningDetectorTest, StartListensAfreshAndResetGoesIdleKeepingTheTarget)
{
    detector.start (4);
    captureString (110.0f);
    feed (220.0f, 3);
    // Restarting mid-way drops both the captured 110 Hz string and the three 220 Hz frames fed
    // since.
    detector.start (4);
    expectSameSnapshot (detector.getSnapshot(), { true, false, 4, 0, {} });

    // The three frames of 220 Hz before the restart no longer count towards the candidate.
    feed (220.0f, framesToTakeAString - 1);
    // Three old frames plus seven new would make ten, so no capture here shows the old frames were
    // discarded.
    EXPECT_EQ (capturedCount(), 0);

    captureString (110.0f);
    // reset goes idle and drops the capture but keeps the target of four set by the last start.
    detector.reset();
    expectSameSnapshot (detector.getSnapshot(), { false, false, 4, 0, {} });
}

TEST_F (TuningDetectorTest, IdleAndCompleteIgnoreEveryFrame)
{
    // A mix of stable, unstable, zero, NaN, infinite and negative frames, none of which may change
    // an idle or complete detector.
    const std::vector<std::pair<float, bool>> frames { { 110.0f, true }, { 0.0f, false }, { 220.0f, false }, { 0.0f, true }, { notANumber, true }, { infinity, true }, { -82.0f, true } };
    const auto feedAll = [&]
    {
        for (int repeat = 0; repeat < framesToTakeAString; ++repeat)
            for (auto [hz, stable] : frames)
                detector.processFrame (hz, stable);
    };

    feedAll();
    expectSameSnapshot (detector.getSnapshot(), { false, false, 6, 0, {} });

    // A target of one completes on the first string, giving a complete snapshot that must then
    // stay frozen.
    detector.start (1);
    captureString (110.0f);
    const auto complete = detector.getSnapshot();
    ASSERT_TRUE (complete.complete);
    feedAll();
    expectSameSnapshot (detector.getSnapshot(), complete);
}

TEST_F (TuningDetectorTest, TakesAStringOnTheEighthConsecutiveStableFrameThenWaitsForRelease)
{
    detector.start (6);
    // Seven stable frames are one short of a capture.
    feed (110.0f, framesToTakeAString - 1);
    EXPECT_EQ (capturedCount(), 0);

    feed (110.0f, 1);
    const auto snapshot = detector.getSnapshot();
    ASSERT_EQ (snapshot.capturedCount, 1);
    EXPECT_NEAR (snapshot.captured[0], 110.0f, 1.0e-4f);
    EXPECT_TRUE (snapshot.active);

    // Still waiting for release: another string held on stable is not taken.
    feed (220.0f, 2 * framesToTakeAString);
    EXPECT_EQ (capturedCount(), 1);

    release();
    captureString (220.0f);
    expectCapturedHz (detector.getSnapshot(), { 110.0f, 220.0f });
}

TEST_F (TuningDetectorTest, EveryFrameWithoutAStablePitchReleasesAndClearsTheCandidate)
{
    // Each of these frames acts as a release: a zero pitch, an unstable frame, a negative pitch
    // and NaN.
    const std::vector<std::pair<float, bool>> releaseFrames { { 0.0f, true },
                                                              { 110.0f, false },
                                                              { -110.0f, true },
                                                              { notANumber, true } };

    for (auto [hz, stable] : releaseFrames)
    {
        SCOPED_TRACE (juce::String (hz) + (stable ? " stable" : " unstable"));

        // While listening: the seven frames before the release are forgotten.
        detector.start (6);
        feed (110.0f, framesToTakeAString - 1);
        // A single release frame in the middle resets the count, so seven frames after it are
        // still one short.
        detector.processFrame (hz, stable);
        feed (110.0f, framesToTakeAString - 1);
        EXPECT_EQ (capturedCount(), 0);
        feed (110.0f, 1);
        EXPECT_EQ (capturedCount(), 1);

        // While waiting for release: stable frames count for nothing until this frame.
        feed (220.0f, framesToTakeAString);
        // Eight stable frames before this frame count for nothing while waiting for release; only
        // the eight after it take the string.
        detector.processFrame (hz, stable);
        feed (220.0f, framesToTakeAString - 1);
        EXPECT_EQ (capturedCount(), 1);
        feed (220.0f, 1);
        EXPECT_EQ (capturedCount(), 2);
    }
}

TEST_F (TuningDetectorTest, AveragesTheCandidateSevenTenthsOldToThreeTenthsNewWithin30Cents)
{
    struct Case
    {
        const char* name;
        std::vector<float> frames;
        std::vector<float> captured;
    };

    // Appends count copies of hz to the given frames, building one case's frame sequence.
    const auto repeated = [] (std::vector<float> head, float hz, int count)
    {
        head.insert (head.end(), (size_t) count, hz);
        return head;
    };

    // Just inside and just outside the 30-cent window in which a new frame continues the candidate
    // rather than restarting it.
    const float justInside = hzAtCents (100.0f, 29.9);
    const float justOutside = hzAtCents (100.0f, 30.1);

    // Each frame moves the average to 0.7 old plus 0.3 new, so 100 then 101 gives 100.3, and a
    // steady 101 after 100 closes the gap by 0.7 per frame, leaving 101 − 0.7^7 after seven
    // frames; 102 Hz lies outside the window, so it restarts the candidate and needs eight frames
    // of its own.
    const std::vector<Case> cases {
        { "100 then 101 Hz averages to 100.3 Hz", repeated ({ 100.0f, 101.0f }, 100.3f, 6), { 100.3f } },
        { "101 Hz after 100 Hz converges geometrically", repeated ({ 100.0f }, 101.0f, 7), { 101.0f - std::pow (0.7f, 7.0f) } },
        { "102 Hz, 34 cents away, restarts the candidate", repeated ({ 100.0f }, 102.0f, 7), {} },
        { "the restarted candidate is taken on its own eighth frame", repeated ({ 100.0f }, 102.0f, 8), { 102.0f } },
        { "29.9 cents away continues the candidate",
          repeated ({ 100.0f }, justInside, 7),
          { justInside - (justInside - 100.0f) * std::pow (0.7f, 7.0f) } },
        { "30.1 cents away restarts the candidate", repeated ({ 100.0f }, justOutside, 7), {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        detector.start (6);

        for (auto hz : c.frames)
            detector.processFrame (hz, true);

        expectCapturedHz (detector.getSnapshot(), c.captured);
    }
}

TEST_F (TuningDetectorTest, RejectsARepeatWithin80CentsOfACapturedStringAndWaitsForRelease)
{
    // Offset in cents from the captured 110 Hz and whether it should be taken; 31 cents is outside
    // the averaging window yet still inside the 80-cent repeat window, and an octave is a
    // different string.
    const std::vector<std::pair<double, bool>> centsFrom110AndTaken {
        { 31.0, false }, { 79.9, false }, { -79.9, false }, { 80.1, true }, { -80.1, true }, { 1200.0, true }
    };

    for (auto [cents, taken] : centsFrom110AndTaken)
    {
        SCOPED_TRACE (cents);
        detector.start (6);
        captureString (110.0f);
        feed (hzAtCents (110.0f, cents), framesToTakeAString);
        EXPECT_EQ (capturedCount(), taken ? 2 : 1);

        // Either way the next string needs a release first.
        feed (440.0f, framesToTakeAString);
        // A rejected repeat still leaves the detector waiting for release, just as a taken string
        // does.
        EXPECT_EQ (capturedCount(), taken ? 2 : 1);
        release();
        captureString (440.0f);
        EXPECT_EQ (capturedCount(), taken ? 3 : 2);
    }

    // 112 Hz is about 31 cents above 110 Hz, so it is rejected as a repeat and only two of the
    // three strings are held.
    captureStrings ({ 110.0f, 112.0f, 82.41f });
    expectCapturedHz (detector.getSnapshot(), { 110.0f, 82.41f });
}

TEST_F (TuningDetectorTest, CompletesOnTheCaptureThatReachesTheTarget)
{
    for (int target : { 1, 6, 9 })
    {
        SCOPED_TRACE (target);
        // Nine strings spaced a fourth or so apart, so none falls within the repeat window of
        // another.
        const std::vector<float> strings { 41.2f, 55.0f, 73.42f, 98.0f, 123.47f, 164.81f, 220.0f, 293.66f, 392.0f };
        detector.start (target);

        for (int string = 0; string < target - 1; ++string)
            captureString (strings[(size_t) string]);

        auto snapshot = detector.getSnapshot();
        EXPECT_TRUE (snapshot.active);
        EXPECT_FALSE (snapshot.complete);

        captureString (strings[(size_t) target - 1]);
        snapshot = detector.getSnapshot();
        EXPECT_FALSE (snapshot.active);
        EXPECT_TRUE (snapshot.complete);
        EXPECT_EQ (snapshot.targetStrings, target);
        expectCapturedHz (snapshot, std::vector<float> (strings.begin(), strings.begin() + target));
    }
}

TEST_F (TuningDetectorTest, PitchesThatAreNotFiniteAreNeverCaptured)
{
    detector.start (1);

    for (float hz : { notANumber, infinity, -infinity })
        feed (hz, 3 * framesToTakeAString);

    EXPECT_EQ (capturedCount(), 0);
    expectNoMatch (detector.findBestMatch ({ tuningOf ("One", { 45 }) }, 440.0f));

    // An infinite frame only restarts the candidate; the next finite pitch starts afresh.
    feed (infinity, 1);
    feed (110.0f, framesToTakeAString);
    expectCapturedHz (detector.getSnapshot(), { 110.0f });
}

//==============================================================================
// The audio thread never allocates and the message thread never allocates under the lock

TEST_F (TuningDetectorTest, TakingStringsNeverAllocatesWhateverTheTarget)
{
    struct Case
    {
        int target;
        int expectedCount;
        bool expectedComplete;
    };

    // Target 9 completes with nine strings while target 10 stops at capacity without completing,
    // which only holds together if the capacity is nine.
    constexpr int capacity = TuningDetector::maxCapturedStrings;
    const std::vector<Case> cases {
        { 1, 1, true },
        { 9, 9, true },
        { 10, capacity, false },
        { 1000, capacity, false },
        { std::numeric_limits<int>::max(), capacity, false },
        // A target of zero or less has nothing left to wait for once a string is taken.
        { 0, 1, true },
        { -5, 1, true },
        { std::numeric_limits<int>::min(), 1, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target);
        detector.start (c.target);
        int allocations = 0;

        {
            const AllocationCounter counter;

            // Semitone steps of 100 cents stay outside the 80-cent repeat window, and three
            // strings beyond capacity check that extra captures are neither stored nor allocated.
            for (int string = 0; string < capacity + 3; ++string)
                captureString (hzAtCents (41.2f, 100.0 * string));

            allocations = static_cast<int> (counter.getAllocations());
        }

        // The count is only checked where allocation counting works; the snapshot checks run
        // either way.
        if (AllocationCounter::isAvailable)
        {
            EXPECT_EQ (allocations, 0);
        }

        const auto snapshot = detector.getSnapshot();
        EXPECT_EQ (snapshot.capturedCount, c.expectedCount);
        EXPECT_EQ (snapshot.complete, c.expectedComplete);
        EXPECT_EQ (snapshot.active, ! c.expectedComplete);
        EXPECT_EQ (snapshot.targetStrings, c.target);
    }
}

TEST_F (TuningDetectorTest, SnapshotAndMatchAllocateOnlyAfterReleasingTheLock)
{
    if (! AllocationCounter::isAvailable)
        GTEST_SKIP() << "allocation counting needs glibc and a build without sanitizers";

    captureStrings (eStandardHz);

    // At every allocation the audio thread's step must be able to take the lock at once. Were the
    // lock still held, this would spin for ever and the test would hang until CTest's timeout.
    // The detector is complete, so the step itself changes nothing.
    TuningDetector::Snapshot snapshot;
    TuningDetector::MatchResult match;
    int allocations = 0;

    {
        // The callback runs at each allocation counted, driving the audio-thread step from inside
        // it.
        const AllocationCounter counter ([this]
                                         { detector.processFrame (110.0f, true); });
        snapshot = detector.getSnapshot();
        match = detector.findBestMatch ({ tuningOf ("Standard", { 40, 45, 50, 55, 59, 64 }) }, 440.0f);
        allocations = static_cast<int> (counter.getAllocations());
    }

    // Requiring some allocations shows the callback really ran, so the lock check above was
    // exercised.
    EXPECT_GT (allocations, 0);
    expectCapturedHz (snapshot, eStandardHz);
    EXPECT_EQ (match.tuningIndex, 0);
}

//==============================================================================
// Matching

TEST_F (TuningDetectorTest, MatchesAnEStandardCaptureInAnyOrder)
{
    const std::vector<Tuning> tunings { tuningOf ("Standard", { 40, 45, 50, 55, 59, 64 }),
                                        tuningOf ("Drop D", { 38, 45, 50, 55, 59, 64 }),
                                        tuningOf ("Seven", { 35, 40, 45, 50, 55, 59, 64 }) };

    // Captured in scrambled order; the match sorts the readings, so order of plucking does not
    // matter.
    captureStrings ({ 196.0f, 82.41f, 329.63f, 110.0f, 246.94f, 146.83f });
    const auto match = detector.findBestMatch (tunings, 440.0f);

    EXPECT_TRUE (match.found);
    EXPECT_EQ (match.tuningIndex, 0);
    EXPECT_EQ (match.name, "Standard");
    // The table frequencies are rounded to hundredths of a hertz, leaving about 0.03 cents of
    // error and a confidence of 1 − 0.03 / 100 = 0.9997.
    EXPECT_NEAR (match.rmsCents, 0.03f, 0.005f);
    EXPECT_NEAR (match.confidence, 0.9997f, 0.00005f);
    EXPECT_EQ (match.detectedNotes, (std::vector<int> { 40, 45, 50, 55, 59, 64 }));
}

TEST_F (TuningDetectorTest, ScoresOnlyTuningsWithOneNotePerCapturedStringAndKeepsTheEarlierOnATie)
{
    // Index 0 has seven notes and is skipped despite claiming six strings; index 1 has six notes
    // and is scored despite claiming seven; index 3 ties with index 2 and loses.
    const std::vector<Tuning> tunings {
        tuningOf ("Seven notes, six strings", { 40, 45, 50, 55, 59, 64, 69 }, 6),
        tuningOf ("Drop D, marked seven strings", { 38, 45, 50, 55, 59, 64 }, 7),
        tuningOf ("Standard", { 40, 45, 50, 55, 59, 64 }),
        tuningOf ("Standard again", { 40, 45, 50, 55, 59, 64 }),
    };

    captureStrings (eStandardHz);
    const auto match = detector.findBestMatch (tunings, 440.0f);
    EXPECT_EQ (match.tuningIndex, 2);
    EXPECT_EQ (match.name, "Standard");

    const auto onlyDropD = detector.findBestMatch ({ tunings[0], tunings[1] }, 440.0f);
    EXPECT_EQ (onlyDropD.tuningIndex, 1);
    // Drop D differs from the capture only on the lowest string, 38 against 40, so one error of
    // 200 cents over six strings gives an RMS of about 81.6 cents.
    EXPECT_NEAR (onlyDropD.rmsCents, std::sqrt (200.0f * 200.0f / 6.0f), 0.05f);
}

TEST_F (TuningDetectorTest, ComparesTheSortedCaptureWithTheNotesSortedWhateverOrderTheyAreStoredIn)
{
    const std::vector<Tuning> tunings { tuningOf ("Falling", { 45, 40 }), tuningOf ("Rising", { 40, 45 }) };
    captureStrings ({ 110.0f, 82.41f });

    const auto match = detector.findBestMatch (tunings, 440.0f);
    EXPECT_EQ (match.tuningIndex, 0) << "the same notes score the same; the earlier tuning wins the tie";
    EXPECT_EQ (match.rmsCents, detector.findBestMatch ({ tunings[1] }, 440.0f).rmsCents);
    EXPECT_GT (match.confidence, 0.99f);
    EXPECT_EQ (match.detectedNotes, (std::vector<int> { 40, 45 }));
    // Sorting happens on a copy; the tuning passed in keeps its stored order.
    EXPECT_EQ (tunings[0].notes, (std::vector<int> { 45, 40 })) << "the stored order is left as it was";
}

TEST_F (TuningDetectorTest, MatchesACustomTuningWhoseNotesDoNotRisePlayedInTune)
{
    const TuningDatabase catalogue;
    const auto& builtIns = catalogue.getTunings (InstrumentType::Guitar, 6);

    const struct
    {
        const char* what;
        std::vector<int> notes;
    } cases[] = {
        { "re-entrant, a high fourth string", { 40, 45, 50, 67, 59, 64 } },
        { "entered high to low", { 63, 60, 55, 50, 44, 40 } },
        { "re-entrant, two high strings", { 40, 57, 62, 55, 59, 64 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The custom tuning goes last, so its index equals the number of built-ins.
        auto candidates = builtIns;
        candidates.push_back (tuningOf ("Mine", c.notes));

        // Plucked string by string, in the order the tuning lists them.
        std::vector<float> playedHz;

        // Each note is played exactly in tune at A4 = 440, in the tuning's own order.
        for (const auto note : c.notes)
            playedHz.push_back (hzAtCents (440.0f, (note - 69) * 100.0));

        captureStrings (playedHz);
        const auto match = detector.findBestMatch (candidates, 440.0f);

        EXPECT_EQ (match.tuningIndex, static_cast<int> (builtIns.size()));
        EXPECT_EQ (match.name, "Mine");
        EXPECT_GT (match.confidence, 0.9f);
        EXPECT_LT (match.rmsCents, 1.0f);
    }
}

TEST_F (TuningDetectorTest, TuningsWhoseNotesRiseMatchBitForBitAsBeforeSorting)
{
    // Every built-in list, with custom tunings that rise (a unison among them) after it: each tuning is
    // played a few cents off, string by string, and the match must equal, to the last bit, that of the
    // notes taken position by position as stored, which is how these tunings were always matched.
    const TuningDatabase catalogue;
    const std::pair<InstrumentType, int> variants[] = { { InstrumentType::Guitar, 6 }, { InstrumentType::Guitar, 7 }, { InstrumentType::Guitar, 8 }, { InstrumentType::Guitar, 9 }, { InstrumentType::Bass, 4 }, { InstrumentType::Bass, 5 }, { InstrumentType::Bass, 6 } };
    auto matchesCompared = 0;

    for (const auto& [instrument, numStrings] : variants)
    {
        auto candidates = catalogue.getTunings (instrument, numStrings);
        ASSERT_FALSE (candidates.empty());

        // Two copies of the first tuning moved down three and up two semitones, still rising.
        for (const auto offset : { -3, 2 })
        {
            auto custom = candidates.front().notes;

            for (auto& note : custom)
                note += offset;

            candidates.push_back (tuningOf ("Shifted", custom));
        }

        // Setting the second note equal to the first keeps the list non-decreasing while adding a
        // unison.
        auto unison = candidates.front().notes;
        unison[1] = unison[0];
        candidates.push_back (tuningOf ("Unison", unison));

        for (size_t played = 0; played < candidates.size(); ++played)
        {
            const auto& notes = candidates[played].notes;
            ASSERT_TRUE (std::is_sorted (notes.begin(), notes.end())) << candidates[played].name;

            // The repeat rule rejects the second string of a unison, so such a tuning cannot
            // complete a capture.
            if (std::adjacent_find (notes.begin(), notes.end()) != notes.end())
                continue; // a unison cannot be captured: its second string is a repeat

            std::vector<float> playedHz;

            for (size_t string = 0; string < notes.size(); ++string)
                playedHz.push_back (hzAtCents (440.0f, (notes[string] - 69) * 100.0 + (double) ((string * 7 + played * 3) % 15) - 7.0));

            SCOPED_TRACE (candidates[played].name);
            captureStrings (playedHz);
            ASSERT_TRUE (detector.getSnapshot().complete);

            const auto match = detector.findBestMatch (candidates, 440.0f);
            // The reference is computed from the same captured frequencies, so any difference
            // comes from the matching alone.
            const auto asStored = matchNotesAsStored (detector.getSnapshot().captured, candidates, 440.0f);

            EXPECT_EQ (match.found, asStored.found);
            EXPECT_EQ (match.tuningIndex, asStored.tuningIndex);
            EXPECT_EQ (match.name, asStored.name);
            // Exact float equality, not a tolerance, because the two matches must agree bit for
            // bit.
            EXPECT_EQ (match.rmsCents, asStored.rmsCents);
            EXPECT_EQ (match.confidence, asStored.confidence);
            EXPECT_EQ (match.detectedNotes, asStored.detectedNotes);
            ++matchesCompared;
        }
    }

    // Guards against the loop silently skipping most tunings, for example if the built-in lists
    // were not sorted.
    EXPECT_GT (matchesCompared, 138);
}

TEST_F (TuningDetectorTest, FindsNoMatchWithoutACaptureOrWithoutATuningOfItsLength)
{
    const std::vector<Tuning> sixNotes { tuningOf ("Standard", { 40, 45, 50, 55, 59, 64 }) };

    expectNoMatch (detector.findBestMatch (sixNotes, 440.0f));

    // Five captured strings against a six-note tuning, so no tuning has the capture's length.
    captureStrings ({ 82.41f, 110.0f, 146.83f, 196.0f, 246.94f });
    expectNoMatch (detector.findBestMatch (sixNotes, 440.0f));
    // An empty tuning list finds nothing even with a capture.
    expectNoMatch (detector.findBestMatch ({}, 440.0f));

    detector.reset();
    expectNoMatch (detector.findBestMatch (sixNotes, 440.0f));
}

TEST_F (TuningDetectorTest, ConfidenceFallsLinearlyWithRmsCentsAndIsClamped)
{
    const std::vector<std::pair<double, float>> centsAndConfidence { { 0.0, 1.0f },
                                                                     { 25.0, 0.75f },
                                                                     { -25.0, 0.75f },
                                                                     { 100.0, 0.0f },
                                                                     { 150.0, 0.0f } };

    for (auto [cents, confidence] : centsAndConfidence)
    {
        SCOPED_TRACE (cents);
        // One string offset from A4 by the given cents, matched against note 69, so the RMS error
        // equals the absolute offset.
        captureStrings ({ hzAtCents (440.0f, cents) });
        const auto match = detector.findBestMatch ({ tuningOf ("A", { 69 }) }, 440.0f);
        EXPECT_NEAR (match.rmsCents, std::abs (cents), 0.01);
        EXPECT_NEAR (match.confidence, confidence, 1.0e-4f);
        EXPECT_GE (match.confidence, 0.0f);
        EXPECT_LE (match.confidence, 1.0f);
    }
}

TEST_F (TuningDetectorTest, RoundsDetectedNotesHalfAwayFromZero)
{
    const auto fractionalNote = [] (float hz)
    { return 12.0f * std::log2 (hz / 440.0f) + 69.0f; };

    // Steps through neighbouring floats until the captured pitch reads as exactly this note, so that
    // true halves are rounded, not values a hair beside them.
    const auto captureReadingExactly = [&] (float note)
    {
        // First guess; float rounding in both the frequency and the average usually leaves the
        // reading a hair off the half.
        float hz = hzAtCents (440.0f, (note - 69.0) * 100.0);

        for (int step = 0; step < 256; ++step)
        {
            captureStrings ({ hz });
            const float reading = fractionalNote (detector.getSnapshot().captured[0]);

            if (reading == note)
                return true;

            // Moves one float towards the target, up if the reading is low and down if it is high,
            // for at most 256 tries.
            hz = std::nextafter (hz, reading < note ? infinity : 0.0f);
        }

        return false;
    };

    const auto roundedReading = [&]
    { return detector.findBestMatch ({ tuningOf ("One", { 0 }) }, 440.0f).detectedNotes; };

    // −0.5 rounding to −1 shows halves go away from zero, not always upwards.
    for (auto [half, rounded] : std::vector<std::pair<float, int>> { { 40.5f, 41 }, { 41.5f, 42 }, { -0.5f, -1 }, { 127.5f, 128 } })
    {
        SCOPED_TRACE (half);
        ASSERT_TRUE (captureReadingExactly (half));
        EXPECT_EQ (roundedReading(), std::vector<int> { rounded });
    }

    for (auto [note, rounded] : std::vector<std::pair<float, int>> { { 40.49f, 40 }, { -0.49f, 0 }, { 40.51f, 41 } })
    {
        SCOPED_TRACE (note);
        captureStrings ({ hzAtCents (440.0f, (note - 69.0) * 100.0) });
        EXPECT_EQ (roundedReading(), std::vector<int> { rounded });
    }
}

TEST_F (TuningDetectorTest, AnA4WithoutAFiniteReadingFindsNoMatch)
{
    const std::vector<Tuning> tunings { tuningOf ("Standard", { 40, 45, 50, 55, 59, 64 }) };
    captureStrings (eStandardHz);

    // Zero, negative and non-finite values give no finite log; with the denormal or 1e-37, 82.41
    // Hz divided by A4 overflows the float range to infinity.
    for (float a4 : { 0.0f,
                      -0.0f,
                      -440.0f,
                      notANumber,
                      infinity,
                      -infinity,
                      std::numeric_limits<float>::denorm_min(),
                      1.0e-37f })
    {
        SCOPED_TRACE (a4);
        expectNoMatch (detector.findBestMatch (tunings, a4));
    }

    // The largest finite A4 still gives finite readings, far below any string: a defined, hopeless match.
    const auto farOff = detector.findBestMatch (tunings, std::numeric_limits<float>::max());
    EXPECT_TRUE (farOff.found);
    EXPECT_TRUE (std::isfinite (farOff.rmsCents));
    EXPECT_EQ (farOff.confidence, 0.0f);
    ASSERT_EQ (farOff.detectedNotes.size(), 6u);
    EXPECT_LT (farOff.detectedNotes[0], -1000);
}

//==============================================================================
// Concurrency

TEST (TuningDetectorConcurrency, KeepsItsInvariantsWhileTheAudioThreadFeedsIt)
{
    const std::vector<float> stringsHz { 41.2f, 55.0f, 73.42f, 98.0f, 123.47f, 164.81f, 220.0f, 293.66f, 392.0f };
    const std::vector<Tuning> tunings { tuningOf ("Four", { 28, 33, 38, 43 }),
                                        tuningOf ("Six", { 28, 33, 38, 43, 47, 52 }),
                                        tuningOf ("Nine", { 28, 33, 38, 43, 47, 52, 57, 62, 67 }) };
    TuningDetector detector;
    std::atomic<bool> stop { false };
    // Starts at −1 so the check fails if the audio thread never stores its count.
    std::atomic<int> audioAllocations { -1 };

    // Like the analysis: each string is held stable for longer than a capture needs, then let go.
    std::thread audioThread (
        [&]
        {
            const AllocationCounter counter;

            for (int frame = 0; ! stop.load(); ++frame)
            {
                // Each string takes ten frames: nine stable, one more than a capture needs, then
                // one release frame.
                const int positionInString = frame % (framesToTakeAString + 2);
                // The string changes every ten frames and cycles through all nine.
                const auto string = (size_t) (frame / (framesToTakeAString + 2)) % stringsHz.size();

                if (positionInString < framesToTakeAString + 1)
                    detector.processFrame (stringsHz[string], true);
                else
                    detector.processFrame (0.0f, false);
            }

            audioAllocations = static_cast<int> (counter.getAllocations());
        });

    // Relative tolerance, because captured values are averages and may differ from the fed
    // frequency in the last bits.
    const auto isOneOfTheStrings = [&] (float hz)
    { return std::any_of (stringsHz.begin(), stringsHz.end(), [hz] (float s)
                          { return std::abs (hz - s) < 1.0e-3f * s; }); };

    int completions = 0;

    // The message thread's side, as the editor and the display drive it; a failed assertion leaves
    // this function, and the audio thread is stopped below either way.
    const auto driveDetections = [&]
    {
        for (int round = 0; round < 3000; ++round)
        {
            // Targets cycle from 1 to the capacity, with 12 every thirteenth round; 12 exceeds the
            // capacity and never completes, so all 50 polls run.
            const int target = round % 13 == 12 ? 12 : 1 + round % TuningDetector::maxCapturedStrings;
            detector.start (target);

            for (int poll = 0; poll < 50; ++poll)
            {
                const auto snapshot = detector.getSnapshot();
                ASSERT_EQ (snapshot.targetStrings, target);
                // After start the detector is exactly one of active or complete.
                ASSERT_NE (snapshot.active, snapshot.complete);
                ASSERT_EQ (snapshot.capturedCount, (int) snapshot.captured.size());
                ASSERT_LE (snapshot.capturedCount, std::min (target, TuningDetector::maxCapturedStrings));
                ASSERT_EQ (snapshot.complete, snapshot.capturedCount == target);

                for (size_t i = 0; i < snapshot.captured.size(); ++i)
                {
                    ASSERT_TRUE (isOneOfTheStrings (snapshot.captured[i])) << snapshot.captured[i];

                    // Repeats are rejected, so no two captured pitches may be equal.
                    for (size_t j = 0; j < i; ++j)
                        ASSERT_NE (snapshot.captured[i], snapshot.captured[j]);
                }

                if (snapshot.complete)
                {
                    // Only this thread can leave Complete, so the match sees this very capture.
                    const auto match = detector.findBestMatch (tunings, 440.0f);
                    // Only these targets have a tuning of the same length in the list above.
                    const bool hasTuningOfThatLength = target == 4 || target == 6 || target == 9;
                    ASSERT_EQ (match.found, hasTuningOfThatLength);
                    ASSERT_EQ (match.detectedNotes.size(), hasTuningOfThatLength ? (size_t) target : 0u);
                    ++completions;
                    break;
                }

                std::this_thread::yield();
            }

            // Every other round ends with a reset; the others rely on the next start discarding
            // the capture.
            if (round % 2 == 0)
                detector.reset();
        }
    };

    // Assertions inside the lambda only leave the lambda, so the audio thread is always stopped
    // and joined.
    driveDetections();
    stop = true;
    audioThread.join();

    if (AllocationCounter::isAvailable)
    {
        EXPECT_EQ (audioAllocations.load(), 0);
    }

    // Records the number of completed detections as a property of the test result.
    RecordProperty ("completions", completions);
}
