/*
 * Builds each test tone as a pure sine, measures it with a pitch detector prepared for the chosen
 * rate and window and set to 12 Hz to 5 kHz, and grades the result in cents. run picks the rate
 * and window, refills one buffer per tone in the order of kTestPoints, and hands the collected
 * results to summarise, which sets each pass flag and the error statistics.
 */
#include "analysis/SelfTest.h"

#include "analysis/MPMPitchDetector.h"
#include "tunings/Pitch.h"

#include <cmath>
#include <limits>

namespace
{
constexpr std::array<SelfTest::TestPoint, 18> kTestPoints { {
    { 17.32f, "C#0" },
    { 23.12f, "F#0" },
    { 30.87f, "B0" },
    { 34.65f, "C#1" },
    { 41.20f, "E1" },
    { 46.25f, "F#1" },
    { 61.74f, "B1" },
    { 82.41f, "E2" },
    { 110.00f, "A2" },
    { 146.83f, "D3" },
    { 196.00f, "G3" },
    { 246.94f, "B3" },
    { 329.63f, "E4" },
    { 440.00f, "A4" },
    { 659.26f, "E5" },
    { 880.00f, "A5" },
    { 1318.51f, "E6" },
    { 1760.00f, "A6" },
} };

constexpr float kTwoPi = 6.2831855f;
constexpr float kAmplitude = 0.5f;
constexpr double kFallbackRate = 48000.0;
constexpr double kHighestRate = 768000.0;
constexpr double kWindowSeconds = 0.17;
constexpr float kLowestDetectedHz = 12.0f;
constexpr float kHighestDetectedHz = 5000.0f;
constexpr float kPassLimitCents = 1.0f;
} // namespace

SelfTest::Summary SelfTest::run (double sampleRate)
{
    const auto rate = usableRate (sampleRate);
    // The window covers at least 0.17 s, rounded up to a power of two: at 48 kHz, 8160 samples
    // become 8192; at 768 kHz, 130560 become 131072.
    const auto windowSize = windowSizeFor (rate);

    MPMPitchDetector detector;
    detector.prepare (rate, windowSize);
    detector.minFrequency = kLowestDetectedHz;
    detector.maxFrequency = kHighestDetectedHz;

    // One buffer is refilled for every tone, and each tone starts at phase zero because fillTone
    // resets it.
    std::vector<float> buffer (static_cast<size_t> (windowSize));
    std::vector<Result> results;

    for (const auto& point : kTestPoints)
    {
        fillTone (buffer, point.frequencyHz, rate);
        const auto detected = detector.process (buffer.data(), windowSize);

        // The detector's range test is not consulted: a period found outside it still shows its error.
        Result result;
        result.targetHz = point.frequencyHz;
        result.noteName = point.noteName;
        result.detectedHz = detected.frequency;
        // A detected frequency of 0 Hz or below has no error in cents, so NaN marks it and
        // summarise fails it.
        result.errorCents = detected.frequency > 0.0f ? centsFrom (point.frequencyHz, detected.frequency)
                                                      : std::numeric_limits<float>::quiet_NaN();
        result.clarity = detected.clarity;
        results.push_back (result);
    }

    return summarise (std::move (results));
}

const std::array<SelfTest::TestPoint, 18>& SelfTest::getTestPoints() noexcept
{
    return kTestPoints;
}

double SelfTest::usableRate (double sampleRate) noexcept
{
    // Beyond the processor's highest rate the window would not fit an int; not a number fails the test too.
    return sampleRate > 0.0 && sampleRate <= kHighestRate ? sampleRate : kFallbackRate;
}

int SelfTest::windowSizeFor (double rate) noexcept
{
    return juce::nextPowerOfTwo (juce::jmax (1, static_cast<int> (rate * kWindowSeconds)));
}

void SelfTest::fillTone (std::vector<float>& buffer, float frequencyHz, double rate)
{
    const auto increment = (frequencyHz * kTwoPi) / static_cast<float> (rate);
    auto phase = 0.0f;

    for (auto& sample : buffer)
    {
        sample = kAmplitude * std::sin (phase);
        phase += increment;

        // Wrapping keeps the phase within one turn, so the float sine keeps its precision over
        // windows of more than a hundred thousand samples.
        if (phase > kTwoPi)
            phase -= kTwoPi;
    }
}

SelfTest::Summary SelfTest::summarise (std::vector<Result> results)
{
    // allPassed starts true and can only fall, so an empty result list would pass with both errors
    // at zero.
    Summary summary;
    auto sumOfErrors = 0.0f;
    auto finiteCount = 0;

    // Tones without a finite error fail and stay out of the maximum and the mean.
    for (auto& result : results)
    {
        result.passed = false;

        if (std::isfinite (result.errorCents))
        {
            const auto error = std::abs (result.errorCents);
            // A tone passes within 1 cent either way: an error of -0.8 passes, and 1.2 fails.
            result.passed = error <= kPassLimitCents;
            summary.maxAbsErrorCents = juce::jmax (summary.maxAbsErrorCents, error);
            sumOfErrors += error;
            ++finiteCount;
        }

        summary.allPassed = summary.allPassed && result.passed;
    }

    // The mean divides by the finite tones only: errors of 0.2 and 0.6 plus one NaN give 0.4.
    summary.meanAbsErrorCents = finiteCount > 0 ? sumOfErrors / static_cast<float> (finiteCount) : 0.0f;
    summary.results = std::move (results);
    return summary;
}
