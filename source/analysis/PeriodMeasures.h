#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

/** Measures of how periodic a window is at a lag, shared by the pitch detector and the window it
    judges again with mains hum cancelled. */
namespace PeriodMeasures
{
/** The vertex of the parabola through the values a, b, c of a normalised square difference function
    at three neighbouring lags around a key maximum: its offset from the middle lag and its height,
    clamped into 0 .. 1. */
struct Peak
{
    float offset = 0.0f;
    float height = 0.0f;
};

inline Peak parabolicPeak (float a, float b, float c) noexcept
{
    const auto d = (a - (b + b)) + c;
    const auto offset = std::abs (d) > 1.0e-9f ? 0.5f * (a - c) / d : 0.0f;
    return { offset, juce::jlimit (0.0f, 1.0f, b + ((a - c) * -0.25f) * offset) };
}

/** The sum of x[j]^2 + x[j + lag]^2 over the pairs whose first sample lies at or after lead, from the
    running energies of x (prefixEnergy[i] is the sum of x[0]^2 .. x[i - 1]^2, for a window of length
    samples); 0 when there are none. */
inline float energyOfPairs (const float* prefixEnergy, int length, int lag, int lead) noexcept
{
    if (lead > length - lag)
        return 0.0f;

    return (prefixEnergy[length - lag] - prefixEnergy[lead]) + (prefixEnergy[length] - prefixEnergy[lead + lag]);
}

/** The energy below the fundamental of the residual r[j] = x[j] - x[j + lag], j from first on: the
    residual through a running mean of one fundamental period, which keeps what lies below the
    fundamental and none of its harmonics, read from the running sums of x (sums[i] is the sum of
    x[0] .. x[i - 1], for a window of length samples) at a few points per period and scaled by the
    running mean's power gain at half the fundamental, (2/pi)^2. */
inline float residualEnergyBelowFundamental (const double* sums, int length, int lag, int fundamentalLag, int first) noexcept
{
    constexpr auto runningMeanGainAtHalf = 0.405f;
    constexpr auto readingsPerPeriod = 8;

    const auto last = length - lag - fundamentalLag;

    if (last < first)
        return 0.0f;

    const auto sumOver = [sums] (int from, int count)
    { return sums[from + count] - sums[from]; };

    const auto step = std::max (1, fundamentalLag / readingsPerPeriod);
    auto squares = 0.0;
    auto readings = 0;

    for (auto j = first; j <= last; j += step)
    {
        const auto mean = (sumOver (j, fundamentalLag) - sumOver (j + lag, fundamentalLag)) / fundamentalLag;
        squares += mean * mean;
        ++readings;
    }

    const auto residualSamples = length - lag - first;
    return static_cast<float> (squares / readings / runningMeanGainAtHalf * residualSamples);
}
} // namespace PeriodMeasures
