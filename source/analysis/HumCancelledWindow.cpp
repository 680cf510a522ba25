/*
 * Adds each sample of a window to the sample half a mains period later, linearly interpolated, so
 * a hum at mainsHz and its odd harmonics, which change sign over half a period, cancel, while
 * running sums of the result's squares and values are kept beside it. prepare() sizes the buffers,
 * cancel() fills them for one window, and the queries then read the normalised autocorrelation,
 * the aperiodicity and the residual below the fundamental from those samples and sums.
 */
#include "analysis/HumCancelledWindow.h"

#include "analysis/PeriodMeasures.h"

#include <algorithm>

void HumCancelledWindow::prepare (int maxWindowSize)
{
    const auto size = static_cast<size_t> (std::max (1, maxWindowSize));
    cancelled.assign (size, 0.0f);
    prefixEnergy.assign (size + 1, 0.0f);
    prefixSum.assign (size + 1, 0.0);
    length = 0;
}

void HumCancelledWindow::cancel (const float* window, int windowSize, double sampleRate, double mainsHz)
{
    const auto halfPeriod = sampleRate / (2.0 * mainsHz);
    const auto whole = static_cast<int> (halfPeriod);
    const auto fraction = static_cast<float> (halfPeriod - whole);
    // Each output reads the samples at j + whole and j + whole + 1, so windowSize - whole - 1
    // outputs fit; at 48 kHz and 50 Hz, halfPeriod is 480, whole 480 and fraction 0, leaving
    // windowSize - 481.
    length = std::clamp (windowSize - whole - 1, 0, static_cast<int> (cancelled.size()));

    for (auto j = 0; j < length; ++j)
    {
        const auto later = window[j + whole] + fraction * (window[j + whole + 1] - window[j + whole]);
        const auto y = window[j] + later;
        cancelled[static_cast<size_t> (j)] = y;
        prefixEnergy[static_cast<size_t> (j) + 1] = prefixEnergy[static_cast<size_t> (j)] + y * y;
        prefixSum[static_cast<size_t> (j) + 1] = prefixSum[static_cast<size_t> (j)] + static_cast<double> (y);
    }
}

bool HumCancelledWindow::holdsPairs (int longestLag, int fundamentalLag, int first) const
{
    return first >= 0 && length - (longestLag + 1) - fundamentalLag > first;
}

float HumCancelledWindow::aperiodicity (int lag, int first) const
{
    // One minus the height of the parabola through the normalised autocorrelation at lag and its
    // two neighbours, so a higher peak gives a smaller aperiodicity.
    const auto peak = PeriodMeasures::parabolicPeak (nsdfAt (lag - 1, first), nsdfAt (lag, first), nsdfAt (lag + 1, first));
    return 1.0f - peak.height;
}

float HumCancelledWindow::residualBelowFundamental (int lag, int fundamentalLag, int first) const
{
    const auto pairs = energyOfPairs (lag, first);
    const auto below = PeriodMeasures::residualEnergyBelowFundamental (prefixSum.data(), length, lag, fundamentalLag, first);
    return pairs > 0.0f ? below / pairs : 0.0f;
}

float HumCancelledWindow::nsdfAt (int lag, int first) const
{
    // Four running products, so the sum does not wait on each addition in turn.
    const auto* y = cancelled.data();
    const auto end = length - lag;
    float products[4] = {};
    auto j = first;

    for (; j + 3 < end; j += 4)
        for (auto k = 0; k < 4; ++k)
            products[k] += y[j + k] * y[j + k + lag];

    for (; j < end; ++j)
        products[0] += y[j] * y[j + lag];

    const auto pairs = energyOfPairs (lag, first);
    const auto product = (products[0] + products[1]) + (products[2] + products[3]);
    // Twice the lagged products over the pairs' energy; pairs with next to no energy give 0 rather
    // than a division by almost nothing.
    return pairs > 1.0e-12f ? (product + product) / pairs : 0.0f;
}

float HumCancelledWindow::energyOfPairs (int lag, int first) const
{
    return PeriodMeasures::energyOfPairs (prefixEnergy.data(), length, lag, first);
}
