#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace
{
/** The pitch detector's autocorrelation through juce::dsp::FFT: a window zero-padded to twice its
    length, forward real-only transform over all bins, power spectrum, inverse transform. */
std::vector<float> autocorrelationThroughFft (const std::vector<float>& window, int order)
{
    const auto size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) 2 * (size_t) size, 0.0f);
    std::copy (window.begin(), window.end(), data.begin());

    fft.performRealOnlyForwardTransform (data.data());

    for (int bin = 0; bin < size; ++bin)
    {
        auto& re = data[(size_t) (2 * bin)];
        auto& im = data[(size_t) (2 * bin + 1)];
        re = re * re + im * im;
        im = 0.0f;
    }

    fft.performRealOnlyInverseTransform (data.data());
    data.resize (window.size());
    return data;
}

/** r(tau) = sum of x[j] * x[j + tau], in double precision. */
double directLagProduct (const std::vector<float>& x, size_t lag)
{
    double sum = 0.0;

    for (size_t j = 0; j + lag < x.size(); ++j)
        sum += (double) x[j] * (double) x[j + lag];

    return sum;
}

std::vector<float> randomWindow (int length)
{
    juce::Random random (length);
    std::vector<float> window ((size_t) length);

    for (auto& sample : window)
        sample = random.nextFloat() * 2.0f - 1.0f;

    return window;
}
} // namespace

// Whichever engine juce::dsp::FFT was built with (FFTW or JUCE's own), the inverse must undo the
// forward transform's scale, so that the detector reads unscaled lag products, and the zero padding
// must keep the circular product from wrapping round into the lags the detector uses.
TEST (FftAutocorrelation, EqualsTheUnscaledLagProductsOfAZeroPaddedWindow)
{
    for (const auto order : { 13, 14, 15 })
    {
        SCOPED_TRACE ("transform of " + std::to_string (1 << order) + " points");
        const auto window = randomWindow ((1 << order) / 2);
        const auto lags = autocorrelationThroughFft (window, order);

        const auto energy = directLagProduct (window, 0);
        const auto tolerance = 1.0e-5 * energy;
        const size_t last = window.size() - 1;

        for (size_t lag = 0; lag <= last; lag += (lag < 64 || lag + 64 > last) ? 1 : 61)
            ASSERT_NEAR (lags[lag], directLagProduct (window, lag), tolerance) << "at lag " << lag;
    }
}
