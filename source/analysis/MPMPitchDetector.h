#pragma once

#include "analysis/FftAutocorrelation.h"

#include <vector>

/** Estimates the fundamental of one window of mono audio with the McLeod pitch method:
    the normalised square difference function from an FFT autocorrelation, peak picking
    and parabolic refinement. Keeps no history between calls. */
class MPMPitchDetector
{
public:
    struct Result
    {
        float frequency = 0.0f;
        float clarity = 0.0f;
        bool valid = false;
    };

    /** Sizes every buffer and plans the transform, so never on the audio thread; process()
        allocates nothing afterwards. */
    void prepare (double newSampleRate, int newWindowSize);

    /** Analyses the first windowSize samples; fewer samples, or no prepare() yet, give no result. */
    Result process (const float* samples, int numSamples);

    double sampleRate = 48000.0;
    int windowSize = 8192;
    int fftOrder = 14;
    int fftSize = 16384;
    float clarityThreshold = 0.85f;
    float minFrequency = 15.0f;
    float maxFrequency = 5000.0f;

private:
    /** The lags whose peaks may be chosen: [shortest, longest). */
    struct LagRange
    {
        int shortest = 2;
        int longest = 0;
    };

    void computeNsdf (const float* samples, int numLags);
    LagRange getLagRange() const;
    int findSearchStart (LagRange lags) const;
    Result pickPeak (LagRange lags, int searchStart);
    Result preferDoublePeriod (int lag) const;
    int findHighestKeyMaximumNear (int lag, int tolerance) const;
    float secondDifferenceAt (int lag) const;
    Result refineAt (int lag) const;

    FftAutocorrelation autocorrelation;
    std::vector<float> nsdf;
    std::vector<float> prefixEnergy;
    std::vector<int> keyMaxima;

    friend struct MPMPitchDetectorTestAccess;
};
