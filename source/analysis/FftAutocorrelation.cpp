#include "analysis/FftAutocorrelation.h"

#include <algorithm>

#if JUCE_DSP_USE_STATIC_FFTW

    #include <fftw3.h>
    #include <vector>

namespace
{
/** FFTW's planner and plan destruction share process-wide state and are not thread-safe by
    themselves, while executing a plan is. That state is shared with every other plug-in in the host
    that plans with the same FFTW library, so the planner is made thread-safe for all of them, once,
    rather than guarded by a lock of our own that the others would not take: a self-test preparing its
    detector on the message thread, a host preparing the processor on another thread and a neighbour
    plug-in planning on a third cannot meet. */
void makeFftwPlannerThreadSafe()
{
    [[maybe_unused]] static const auto madeThreadSafe = []
    {
        fftwf_make_planner_thread_safe();
        return true;
    }();
}
} // namespace

/** FFTW's real-input transforms, out of place on aligned buffers that the plans were made for. The
    forward transform leaves its input alone, so the zero padding is written once, here, and each
    window only copies its own samples in. */
class FftAutocorrelation::Engine
{
public:
    Engine (int windowSizeToUse, int fftOrder, int keptBins)
        : windowSize (windowSizeToUse), fftSize (1 << fftOrder), kept (2 * static_cast<size_t> (std::clamp (keptBins, 0, numBins())))
    {
        makeFftwPlannerThreadSafe();

        window = fftwf_alloc_real (static_cast<size_t> (fftSize));
        spectrum = fftwf_alloc_complex (static_cast<size_t> (numBins()));
        lags = fftwf_alloc_real (static_cast<size_t> (fftSize));

        if (window == nullptr || spectrum == nullptr || lags == nullptr)
            return;

        // Estimated plans: measuring would take seconds per size and could pick a different
        // algorithm, and so different rounding, on every run.
        forward = fftwf_plan_dft_r2c_1d (fftSize, window, spectrum, FFTW_ESTIMATE);
        inverse = fftwf_plan_dft_c2r_1d (fftSize, spectrum, lags, FFTW_ESTIMATE);
        std::fill (window, window + fftSize, 0.0f);
    }

    ~Engine()
    {
        if (forward != nullptr)
            fftwf_destroy_plan (forward);

        if (inverse != nullptr)
            fftwf_destroy_plan (inverse);

        fftwf_free (window);
        fftwf_free (spectrum);
        fftwf_free (lags);
    }

    bool isReady() const noexcept { return forward != nullptr && inverse != nullptr; }

    const float* process (const float* samples) noexcept
    {
        std::copy (samples, samples + windowSize, window);
        fftwf_execute (forward);

        for (size_t bin = 0; bin < kept.size() / 2; ++bin)
        {
            kept[2 * bin] = spectrum[bin][0];
            kept[2 * bin + 1] = spectrum[bin][1];
        }

        // Both transforms are unscaled, so the round trip multiplies by fftSize; a power of two,
        // so dividing it out here gives exactly what dividing the result would.
        const auto scale = 1.0f / static_cast<float> (fftSize);

        for (auto bin = 0; bin < numBins(); ++bin)
        {
            auto& value = spectrum[bin];
            value[0] = (value[0] * value[0] + value[1] * value[1]) * scale;
            value[1] = 0.0f;
        }

        fftwf_execute (inverse);
        return lags;
    }

    const float* keptSpectrum() const noexcept { return kept.data(); }

    int keptBinCount() const noexcept { return static_cast<int> (kept.size() / 2); }

private:
    /** The bins from 0 to Nyquist, all a real signal's spectrum holds. */
    int numBins() const noexcept { return fftSize / 2 + 1; }

    int windowSize;
    int fftSize;
    std::vector<float> kept;
    float* window = nullptr;
    fftwf_complex* spectrum = nullptr;
    float* lags = nullptr;
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

#else

    #include <juce_dsp/juce_dsp.h>

    #include <vector>

/** JUCE's own transform. Its real-only transforms work in place through a scratch buffer that
    they allocate for large sizes, so this runs the complex transform out of place instead. */
class FftAutocorrelation::Engine
{
public:
    Engine (int windowSizeToUse, int fftOrder, int keptBins)
        : windowSize (windowSizeToUse),
          fft (fftOrder),
          window (static_cast<size_t> (fft.getSize())),
          spectrum (window.size()),
          product (window.size()),
          lags (static_cast<size_t> (windowSizeToUse)),
          kept (2 * static_cast<size_t> (std::clamp (keptBins, 0, fft.getSize() / 2 + 1)))
    {
    }

    bool isReady() const noexcept { return true; }

    const float* process (const float* samples) noexcept
    {
        // The inverse writes elsewhere, so the zero padding stays as constructed.
        for (auto i = 0; i < windowSize; ++i)
            window[static_cast<size_t> (i)] = { samples[i], 0.0f };

        fft.perform (window.data(), spectrum.data(), false);

        for (size_t bin = 0; bin < kept.size() / 2; ++bin)
        {
            kept[2 * bin] = spectrum[bin].real();
            kept[2 * bin + 1] = spectrum[bin].imag();
        }

        for (auto& bin : spectrum)
            bin = { bin.real() * bin.real() + bin.imag() * bin.imag(), 0.0f };

        // The inverse divides by the transform's size.
        fft.perform (spectrum.data(), product.data(), true);

        for (size_t lag = 0; lag < lags.size(); ++lag)
            lags[lag] = product[lag].real();

        return lags.data();
    }

    const float* keptSpectrum() const noexcept { return kept.data(); }

    int keptBinCount() const noexcept { return static_cast<int> (kept.size() / 2); }

private:
    int windowSize;
    juce::dsp::FFT fft;
    std::vector<juce::dsp::Complex<float>> window;
    std::vector<juce::dsp::Complex<float>> spectrum;
    std::vector<juce::dsp::Complex<float>> product;
    std::vector<float> lags;
    std::vector<float> kept;
};

#endif

FftAutocorrelation::FftAutocorrelation() = default;

FftAutocorrelation::~FftAutocorrelation() = default;

FftAutocorrelation::FftAutocorrelation (FftAutocorrelation&&) noexcept = default;

FftAutocorrelation& FftAutocorrelation::operator= (FftAutocorrelation&&) noexcept = default;

void FftAutocorrelation::prepare (int windowSize, int fftOrder, int keptBins)
{
    engine.reset();
    engine = std::make_unique<Engine> (windowSize, fftOrder, keptBins);

    if (! engine->isReady())
        engine.reset();
}

bool FftAutocorrelation::isPrepared() const noexcept
{
    return engine != nullptr;
}

const float* FftAutocorrelation::process (const float* window) noexcept
{
    return engine->process (window);
}

const float* FftAutocorrelation::spectrum() const noexcept
{
    return engine != nullptr ? engine->keptSpectrum() : nullptr;
}

int FftAutocorrelation::keptBinCount() const noexcept
{
    return engine != nullptr ? engine->keptBinCount() : 0;
}
