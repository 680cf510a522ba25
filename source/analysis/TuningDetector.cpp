#include "analysis/TuningDetector.h"

#include "tunings/Pitch.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace
{
constexpr float candidateToleranceCents = 30.0f;
constexpr float repeatToleranceCents = 80.0f;
constexpr int framesToTakeAString = 8;
constexpr float previousCandidateWeight = 0.7f;
constexpr float newFrameWeight = 0.3f;

float centsBetween (float frequency, float reference)
{
    return std::abs (centsFrom (reference, frequency));
}

using Readings = std::array<float, TuningDetector::maxCapturedStrings>;
using Notes = std::array<int, TuningDetector::maxCapturedStrings>;

/** A copy of the notes, lowest first, as the readings are ordered: a custom tuning keeps its notes in the
    order the user entered them, which need not rise string by string (a re-entrant tuning). */
Notes lowestFirst (const std::vector<int>& notes)
{
    Notes sorted {};
    const auto end = std::copy (notes.begin(), notes.end(), sorted.begin());
    std::sort (sorted.begin(), end);
    return sorted;
}

/** Mean squared difference in cents between the first numReadings readings and as many notes, both
    lowest first, summed in that order. */
float meanSquareCents (const Readings& readings, int numReadings, const Notes& notes)
{
    float sumOfSquares = 0.0f;

    for (size_t k = 0; k < static_cast<size_t> (numReadings); ++k)
    {
        const float differenceCents = (readings[k] - static_cast<float> (notes[k])) * 100.0f;
        sumOfSquares += differenceCents * differenceCents;
    }

    return sumOfSquares / static_cast<float> (numReadings);
}

struct ClosestTuning
{
    int index = -1;
    float meanSquareCents = std::numeric_limits<float>::max();
};

/** Scores only the tunings with one note per reading; a score that is not a number never wins. */
ClosestTuning findClosestTuning (const Readings& readings, int numReadings, const std::vector<Tuning>& tunings)
{
    ClosestTuning closest;

    for (size_t index = 0; index < tunings.size(); ++index)
    {
        const auto& notes = tunings[index].notes;

        if (notes.size() != static_cast<size_t> (numReadings))
            continue;

        const float score = meanSquareCents (readings, numReadings, lowestFirst (notes));

        // Strictly smaller, so the earlier of two equal tunings stays.
        if (score < closest.meanSquareCents)
        {
            closest.index = static_cast<int> (index);
            closest.meanSquareCents = score;
        }
    }

    return closest;
}
} // namespace

TuningDetector::TuningDetector()
{
    // Every capture fits in this storage, so taking a string on the audio thread never allocates.
    captured.reserve (maxCapturedStrings);
}

void TuningDetector::start (int numberOfStrings)
{
    const juce::SpinLock::ScopedLockType scopedLock (lock);
    state = Listening;
    targetStrings = numberOfStrings;
    captured.clear();
    candidateHz = 0.0f;
    candidateFrames = 0;
}

void TuningDetector::reset()
{
    const juce::SpinLock::ScopedLockType scopedLock (lock);
    state = Idle;
    captured.clear();
    candidateHz = 0.0f;
    candidateFrames = 0;
}

void TuningDetector::processFrame (float frequency, bool stable)
{
    const juce::SpinLock::ScopedLockType scopedLock (lock);

    if (state != Listening && state != WaitingForRelease)
        return;

    const bool hasStablePitch = frequency > 0.0f && stable;

    if (! hasStablePitch)
    {
        candidateHz = 0.0f;
        candidateFrames = 0;

        if (state == WaitingForRelease)
            state = Listening;

        return;
    }

    if (state == WaitingForRelease)
        return;

    if (candidateHz <= 0.0f)
    {
        candidateHz = frequency;
        candidateFrames = 1;
        return;
    }

    confirmCandidate (frequency);
}

void TuningDetector::confirmCandidate (float frequency)
{
    // Written as "not within" so that a distance that is not a number restarts the candidate too.
    if (! (centsBetween (frequency, candidateHz) < candidateToleranceCents))
    {
        candidateHz = frequency;
        candidateFrames = 1;
        return;
    }

    ++candidateFrames;
    candidateHz = candidateHz * previousCandidateWeight + frequency * newFrameWeight;

    if (candidateFrames >= framesToTakeAString)
        takeCandidate();
}

void TuningDetector::takeCandidate()
{
    // A capture asked for more strings than any instrument has stops growing at the reserved size
    // and, like a repeat, waits for the next string; it can then never complete.
    const bool isFull = captured.size() >= static_cast<size_t> (maxCapturedStrings);

    if (isFull || candidateRepeatsACapturedString())
    {
        state = WaitingForRelease;
    }
    else
    {
        captured.push_back (candidateHz);
        state = static_cast<int> (captured.size()) < targetStrings ? WaitingForRelease : Complete;
    }

    candidateHz = 0.0f;
    candidateFrames = 0;
}

bool TuningDetector::candidateRepeatsACapturedString() const
{
    return std::any_of (captured.begin(),
                        captured.end(),
                        [this] (float capturedHz)
                        { return centsBetween (candidateHz, capturedHz) < repeatToleranceCents; });
}

TuningDetector::CaptureCopy TuningDetector::copyUnderLock() const
{
    CaptureCopy copy;
    const juce::SpinLock::ScopedLockType scopedLock (lock);
    copy.state = state;
    copy.targetStrings = targetStrings;
    copy.count = static_cast<int> (captured.size());
    std::copy (captured.begin(), captured.end(), copy.frequencies.begin());
    return copy;
}

TuningDetector::Snapshot TuningDetector::getSnapshot() const
{
    const auto copy = copyUnderLock();

    Snapshot snapshot;
    snapshot.active = copy.state == Listening || copy.state == WaitingForRelease;
    snapshot.complete = copy.state == Complete;
    snapshot.targetStrings = copy.targetStrings;
    snapshot.capturedCount = copy.count;
    snapshot.captured.assign (copy.frequencies.begin(), copy.frequencies.begin() + copy.count);
    return snapshot;
}

TuningDetector::MatchResult TuningDetector::findBestMatch (const std::vector<Tuning>& tunings, float a4) const
{
    MatchResult result;
    const auto copy = copyUnderLock();
    const int numCaptured = copy.count;

    if (numCaptured == 0)
        return result;

    Readings readings {};
    const auto readingsEnd = readings.begin() + numCaptured;
    std::transform (copy.frequencies.begin(),
                    copy.frequencies.begin() + numCaptured,
                    readings.begin(),
                    [a4] (float frequency)
                    { return hzToFractionalMidiNote (frequency, a4); });

    // A reading that is not finite (an A4 of zero, below zero, infinite or not a number, or one so
    // small that the ratio overflows) can be scored against no tuning, so there is no match. A finite
    // reading is the logarithm of a finite positive float, so it lies within a few thousand and
    // rounds to an int safely below.
    if (! std::all_of (readings.begin(), readingsEnd, [] (float reading)
                       { return std::isfinite (reading); }))
        return result;

    std::sort (readings.begin(), readingsEnd);

    const auto closest = findClosestTuning (readings, numCaptured, tunings);

    if (closest.index < 0)
        return result;

    result.found = true;
    result.tuningIndex = closest.index;
    result.name = tunings[(size_t) closest.index].name;
    result.rmsCents = std::sqrt (closest.meanSquareCents);
    result.confidence = juce::jlimit (0.0f, 1.0f, 1.0f - result.rmsCents / 100.0f);
    result.detectedNotes.reserve ((size_t) numCaptured);

    // std::round takes halves away from zero.
    std::transform (readings.begin(),
                    readingsEnd,
                    std::back_inserter (result.detectedNotes),
                    [] (float reading)
                    { return static_cast<int> (std::round (reading)); });

    return result;
}
