#pragma once

#include <vector>

/** A window of audio with mains hum cancelled: y[j] = x[j] + x[j + half a mains period], which
    cancels a hum at the mains frequency and at each of its odd harmonics (the 3rd and 5th that hum
    carries beside it), and how periodic y is at a lag. The half period is read between samples
    where it is no whole number of them (60 Hz at 44.1 kHz). Sized by prepare(), so cancel()
    allocates nothing. */
class HumCancelledWindow
{
public:
    void prepare (int maxWindowSize);

    /** Cancels the hum of mainsHz in the first windowSize samples of window; y is shorter than the
        window by half a mains period. */
    void cancel (const float* window, int windowSize, double sampleRate, double mainsHz);

    /** Whether y holds pairs a lag one past longestLag apart from first on, with a fundamental period
        of fundamentalLag left over for the residual below the fundamental. */
    bool holdsPairs (int longestLag, int fundamentalLag, int first) const;

    /** 1 minus the height of the parabola through the normalised square difference function of y at
        the lags around lag, over the pairs whose first sample lies at or after first. */
    float aperiodicity (int lag, int first) const;

    /** The energy of the residual y[j] - y[j + lag] below the fundamental of fundamentalLag, as a share
        of the pairs' energy, like the aperiodicity. */
    float residualBelowFundamental (int lag, int fundamentalLag, int first) const;

private:
    float nsdfAt (int lag, int first) const;
    float energyOfPairs (int lag, int first) const;

    std::vector<float> cancelled;
    std::vector<float> prefixEnergy;
    std::vector<double> prefixSum;
    int length = 0;
};
