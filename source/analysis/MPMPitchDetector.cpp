#include "analysis/MPMPitchDetector.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace
{
/** A lag from a rate-over-frequency quotient, kept within 0 .. limit before the conversion to int,
    so odd configurations (a frequency of 0, a rate that is not a number) cannot overflow it. */
int lagWithin (double quotient, int limit) noexcept
{
    if (! (quotient < static_cast<double> (limit)))
        return limit;

    return quotient > 0.0 ? static_cast<int> (quotient) : 0;
}

// The octave check of preferDoublePeriod(): how much less aperiodic the peak near the double of the
// chosen lag must be, as a ratio and as a difference, and the sharpest chosen peak it looks at.
constexpr auto doubleAperiodicityRatio = 0.7f;
constexpr auto aperiodicityMargin = 0.001f;
constexpr auto sharpestPeakChecked = 0.05f;
} // namespace

void MPMPitchDetector::prepare (double newSampleRate, int newWindowSize)
{
    sampleRate = newSampleRate;
    windowSize = std::max (1, newWindowSize);

    // A transform of at least twice the window keeps the FFT autocorrelation free of circular wrap-around.
    fftOrder = static_cast<int> (std::ceil (std::log2 (2.0 * windowSize)));
    fftSize = 1 << fftOrder;
    autocorrelation.prepare (windowSize, fftOrder);

    nsdf.assign (static_cast<size_t> (windowSize), 0.0f);
    prefixEnergy.assign (static_cast<size_t> (windowSize) + 1, 0.0f);

    // Two key maxima are at least two lags apart, so this many never grow the list on the audio thread.
    keyMaxima.clear();
    keyMaxima.reserve (static_cast<size_t> (windowSize / 2 + 1));
}

MPMPitchDetector::Result MPMPitchDetector::process (const float* samples, int numSamples)
{
    if (numSamples < windowSize || ! autocorrelation.isPrepared())
        return {};

    const auto lags = getLagRange();
    computeNsdf (samples, lags.longest);
    return pickPeak (lags, findSearchStart (lags));
}

void MPMPitchDetector::computeNsdf (const float* samples, int numLags)
{
    const auto* lagProducts = autocorrelation.process (samples);
    const auto n = static_cast<size_t> (windowSize);

    prefixEnergy[0] = 0.0f;

    for (size_t i = 0; i < n; ++i)
        prefixEnergy[i + 1] = prefixEnergy[i] + samples[i] * samples[i];

    // The peak search reads no lag at or beyond the longest one searched, so none is computed.
    const auto totalEnergy = prefixEnergy[n];
    const auto searchedLags = static_cast<size_t> (std::max (0, numLags));

    if (std::isfinite (totalEnergy))
    {
        // With a finite energy the quotients are numbers, so multiplying by 1 or 0 picks the quotient
        // or 0 as the branch below does, and unlike a branch it lets the loop vectorise.
        for (size_t lag = 0; lag < searchedLags; ++lag)
        {
            const auto energy = (totalEnergy - prefixEnergy[lag]) + prefixEnergy[n - lag];
            const auto divisor = energy > 1.0e-12f ? energy : 1.0f;
            const auto keep = energy > 1.0e-12f ? 1.0f : 0.0f;
            nsdf[lag] = keep * ((lagProducts[lag] + lagProducts[lag]) / divisor);
        }

        return;
    }

    for (size_t lag = 0; lag < searchedLags; ++lag)
    {
        const auto energy = (totalEnergy - prefixEnergy[lag]) + prefixEnergy[n - lag];
        nsdf[lag] = energy > 1.0e-12f ? (lagProducts[lag] + lagProducts[lag]) / energy : 0.0f;
    }
}

MPMPitchDetector::LagRange MPMPitchDetector::getLagRange() const
{
    LagRange lags;
    lags.shortest = std::max (2, lagWithin (std::floor (sampleRate / maxFrequency), windowSize));
    lags.longest = lagWithin (std::ceil (sampleRate / minFrequency), windowSize - 2);
    return lags;
}

int MPMPitchDetector::findSearchStart (LagRange lags) const
{
    // The lobe around lag 0 ends where the NSDF first turns positive again after its first negative stretch.
    // Searched from lag 0: starting at the shortest lag would, for periods just above it, take the true
    // period's lobe for the first one and report the octave below.
    auto firstNegative = 0;

    while (firstNegative < lags.longest && ! (nsdf[static_cast<size_t> (firstNegative)] < 0.0f))
        ++firstNegative;

    auto lobeEnd = firstNegative;

    while (lobeEnd < lags.longest && ! (nsdf[static_cast<size_t> (lobeEnd)] > 0.0f))
        ++lobeEnd;

    return lobeEnd < lags.longest && lobeEnd > lags.shortest ? lobeEnd : lags.shortest;
}

MPMPitchDetector::Result MPMPitchDetector::pickPeak (LagRange lags, int searchStart)
{
    keyMaxima.clear();
    auto highest = 0.0f;

    for (auto lag = searchStart + 1; lag < lags.longest - 1; ++lag)
    {
        const auto value = nsdf[static_cast<size_t> (lag)];

        // Strict on the left only, so the first sample of a flat top counts.
        if (value > nsdf[static_cast<size_t> (lag - 1)] && value > 0.0f && value >= nsdf[static_cast<size_t> (lag + 1)])
        {
            keyMaxima.push_back (lag);
            highest = std::max (highest, value);
        }
    }

    if (keyMaxima.empty() || highest < clarityThreshold)
        return {};

    // The smallest lag close enough to the best peak; the best peak itself always qualifies.
    const auto choiceLevel = 0.93f * highest;
    const auto chosen = std::find_if (keyMaxima.begin(), keyMaxima.end(), [this, choiceLevel] (int lag)
                                      { return nsdf[static_cast<size_t> (lag)] >= choiceLevel; });
    return preferDoublePeriod (*chosen);
}

MPMPitchDetector::Result MPMPitchDetector::preferDoublePeriod (int lag) const
{
    // A low string with a weak fundamental and faint odd harmonics (an acoustic guitar's or bass's
    // once the attack is over) nearly repeats at half its period, close enough for the rule above to
    // take the octave above. The aperiodicity 1 - NSDF tells the two apart: on such notes the true
    // period has at most 0.65 of the half period's, while a tone whose period is the chosen lag has
    // at least 0.88 as much at the double once it rings (decay, glide and stretched partials grow
    // with the lag) and 0.74 during a pick's attack. So the double is taken when its aperiodicity is
    // at most 0.7 of the chosen lag's and lower by at least 0.001; equally periodic peaks keep the
    // shorter period.
    // Left alone: a double past half the window, where the NSDF rests on too few samples (a low bass
    // note's double can look more periodic than the note there); and a sharp top (a second
    // difference beyond 0.05, as high tones give; these low notes stay under 0.025), whose parabola
    // can misjudge heights by more than the margin (0.005 for a sine of 9 lags; under 0.0005 at
    // 0.05 with nothing above 4 kHz).
    const auto chosen = refineAt (lag);

    if (std::abs (secondDifferenceAt (lag)) > sharpestPeakChecked)
        return chosen;

    const auto doubleLag = findHighestKeyMaximumNear (2 * lag, lag / 4);

    if (doubleLag == 0 || doubleLag > windowSize / 2)
        return chosen;

    const auto atDouble = refineAt (doubleLag);
    const auto aperiodicity = 1.0f - chosen.clarity;
    const auto doubleAperiodicity = 1.0f - atDouble.clarity;
    const auto clearlyMorePeriodic = doubleAperiodicity <= doubleAperiodicityRatio * aperiodicity
                                     && aperiodicity - doubleAperiodicity >= aperiodicityMargin;
    return clearlyMorePeriodic ? atDouble : chosen;
}

int MPMPitchDetector::findHighestKeyMaximumNear (int lag, int tolerance) const
{
    auto highest = 0;

    for (auto it = std::lower_bound (keyMaxima.begin(), keyMaxima.end(), lag - tolerance);
         it != keyMaxima.end() && *it <= lag + tolerance;
         ++it)
        if (highest == 0 || nsdf[static_cast<size_t> (*it)] > nsdf[static_cast<size_t> (highest)])
            highest = *it;

    return highest;
}

float MPMPitchDetector::secondDifferenceAt (int lag) const
{
    const auto a = nsdf[static_cast<size_t> (lag - 1)];
    const auto b = nsdf[static_cast<size_t> (lag)];
    const auto c = nsdf[static_cast<size_t> (lag + 1)];
    return (a - (b + b)) + c;
}

MPMPitchDetector::Result MPMPitchDetector::refineAt (int lag) const
{
    const auto a = nsdf[static_cast<size_t> (lag - 1)];
    const auto b = nsdf[static_cast<size_t> (lag)];
    const auto c = nsdf[static_cast<size_t> (lag + 1)];

    const auto d = secondDifferenceAt (lag);
    const auto delta = std::abs (d) > 1.0e-9f ? 0.5f * (a - c) / d : 0.0f;
    const auto refinedLag = static_cast<float> (lag) + delta;

    Result result;
    result.clarity = juce::jlimit (0.0f, 1.0f, b + ((a - c) * -0.25f) * delta);
    result.frequency = static_cast<float> (sampleRate / static_cast<double> (refinedLag));
    result.valid = minFrequency <= result.frequency && result.frequency <= maxFrequency;
    return result;
}
