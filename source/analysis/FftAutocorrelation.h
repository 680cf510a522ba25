#pragma once

#include <memory>

/** The linear autocorrelation r(tau) = sum of x[j] * x[j + tau] of a window of N samples, through
    a transform of at least 2N points: the window zero-padded, a forward real transform, the power
    spectrum, an inverse real transform. With FFTW it runs FFTW's real-input transforms directly,
    out of place on buffers of its own, with plans made in prepare(); without FFTW it runs
    juce::dsp::FFT.

    prepare() plans and allocates, so it belongs on a thread that may (never the audio thread);
    planning is serialised across the process, because FFTW's planner is not thread-safe.
    process() allocates nothing and takes no lock. */
class FftAutocorrelation
{
public:
    FftAutocorrelation();
    ~FftAutocorrelation();
    FftAutocorrelation (FftAutocorrelation&&) noexcept;
    FftAutocorrelation& operator= (FftAutocorrelation&&) noexcept;

    /** Sizes the transform to 2^fftOrder points (at least twice the window) for windows of
        windowSize samples, replacing any earlier transform; each window's spectrum is kept from
        bin 0 up to keptBins (at most the bins up to Nyquist). */
    void prepare (int windowSize, int fftOrder, int keptBins = 0);

    bool isPrepared() const noexcept;

    /** The autocorrelation of the first windowSize samples: r(0) .. r(windowSize - 1), unscaled,
        valid until the next call of process() or prepare(). Only after prepare(). */
    const float* process (const float* window) noexcept;

    /** The last window's zero-padded transform X[k], as real and imaginary parts in turn, for the bins
        below keptBinCount(); valid until the next call of process() or prepare(); null before
        prepare(). */
    const float* spectrum() const noexcept;

    int keptBinCount() const noexcept;

private:
    class Engine;
    std::unique_ptr<Engine> engine;
};
