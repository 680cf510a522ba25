#include "AllocationCounter.h"
#include "analysis/FftAutocorrelation.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <thread>
#include <vector>

namespace
{
/** r(tau) = sum of x[j] * x[j + tau], in double precision. */
double directLagProduct (const std::vector<float>& x, size_t lag)
{
    double sum = 0.0;

    for (size_t j = 0; j + lag < x.size(); ++j)
        sum += (double) x[j] * (double) x[j + lag];

    return sum;
}

std::vector<float> randomWindow (int length, int seed)
{
    juce::Random random (seed);
    std::vector<float> window ((size_t) length);

    for (auto& sample : window)
        sample = random.nextFloat() * 2.0f - 1.0f;

    return window;
}

/** Every lag near both ends, and a spread of lags between them. */
void expectLinearAutocorrelation (const float* lags, const std::vector<float>& window)
{
    const auto tolerance = 1.0e-5 * directLagProduct (window, 0);
    const size_t last = window.size() - 1;

    for (size_t lag = 0; lag <= last; lag += (lag < 64 || lag + 64 > last) ? 1 : 61)
        ASSERT_NEAR (lags[lag], directLagProduct (window, lag), tolerance) << "at lag " << lag;
}
} // namespace

// Whichever engine the build uses (FFTW or JUCE's own), the round trip must come back unscaled, so
// that the detector reads the lag products themselves, and the zero padding must keep the circular
// product from wrapping round into the lags the detector uses.
TEST (FftAutocorrelation, EqualsTheUnscaledLagProductsOfAZeroPaddedWindow)
{
    struct Case
    {
        int window, order;
    };

    for (const auto c : { Case { 4096, 13 }, Case { 8192, 14 }, Case { 16384, 15 }, Case { 3000, 13 }, Case { 100, 10 } })
    {
        SCOPED_TRACE ("window of " + std::to_string (c.window) + " in " + std::to_string (1 << c.order) + " points");
        FftAutocorrelation autocorrelation;
        EXPECT_FALSE (autocorrelation.isPrepared());
        autocorrelation.prepare (c.window, c.order);
        ASSERT_TRUE (autocorrelation.isPrepared());

        const auto window = randomWindow (c.window, c.window);
        expectLinearAutocorrelation (autocorrelation.process (window.data()), window);
    }
}

// The low bins kept of each window's transform are those of the zero-padded window itself, unscaled,
// whichever engine the build uses; none beyond the bins up to Nyquist.
TEST (FftAutocorrelation, KeepsTheLowBinsOfEachWindowsTransform)
{
    FftAutocorrelation autocorrelation;
    EXPECT_EQ (autocorrelation.spectrum(), nullptr);
    EXPECT_EQ (autocorrelation.keptBinCount(), 0);

    autocorrelation.prepare (100, 8, 12);
    ASSERT_EQ (autocorrelation.keptBinCount(), 12);

    for (const auto seed : { 1, 2 })
    {
        const auto window = randomWindow (100, seed);
        autocorrelation.process (window.data());
        const auto* bins = autocorrelation.spectrum();

        for (auto bin = 0; bin < 12; ++bin)
        {
            auto re = 0.0;
            auto im = 0.0;

            for (size_t i = 0; i < window.size(); ++i)
            {
                const auto angle = -6.283185307179586 * bin * static_cast<double> (i) / 256.0;
                re += window[i] * std::cos (angle);
                im += window[i] * std::sin (angle);
            }

            EXPECT_NEAR (bins[2 * bin], re, 1.0e-4) << "bin " << bin << ", window " << seed;
            EXPECT_NEAR (bins[2 * bin + 1], im, 1.0e-4) << "bin " << bin << ", window " << seed;
        }
    }

    autocorrelation.prepare (100, 8, 1000);
    EXPECT_EQ (autocorrelation.keptBinCount(), 129);
}

TEST (FftAutocorrelation, EachWindowStandsAloneAndOnlyItsOwnSamplesAreRead)
{
    FftAutocorrelation autocorrelation;
    autocorrelation.prepare (4096, 13);

    // A loud window first: nothing of it may linger in the padding or the buffers.
    const std::vector<float> loud (4096, 1.0f);
    autocorrelation.process (loud.data());

    auto quiet = randomWindow (4096, 3);
    for (auto& sample : quiet)
        sample *= 0.01f;

    quiet.resize (8192, 1.0f);
    const auto* lags = autocorrelation.process (quiet.data());
    quiet.resize (4096);
    expectLinearAutocorrelation (lags, quiet);
}

TEST (FftAutocorrelation, PreparingAgainResizesTheTransform)
{
    FftAutocorrelation autocorrelation;
    autocorrelation.prepare (8192, 14);
    autocorrelation.prepare (2048, 12);

    const auto window = randomWindow (2048, 5);
    expectLinearAutocorrelation (autocorrelation.process (window.data()), window);
}

// The self-test prepares a detector on the message thread while a host may prepare the processor's
// on its own thread; planning must be serialised or the planner's shared state is corrupted.
TEST (FftAutocorrelation, PreparesOnSeveralThreadsAtOnce)
{
    const auto window = randomWindow (4096, 9);
    const auto lagsFrom = [&window] (int order)
    {
        FftAutocorrelation autocorrelation;
        autocorrelation.prepare (4096, order);
        const auto* lags = autocorrelation.process (window.data());
        return std::vector<float> (lags, lags + 4096);
    };

    // Made one at a time; a transform of the same size gives the same bits every time.
    const std::vector<std::vector<float>> expected { lagsFrom (13), lagsFrom (14), lagsFrom (15) };
    std::vector<int> mismatches (4, 0);
    std::vector<std::thread> threads;

    for (size_t t = 0; t < mismatches.size(); ++t)
        threads.emplace_back ([&lagsFrom, &expected, &mismatches, t]
                              {
                                  for (auto round = 0; round < 20; ++round)
                                  {
                                      const auto choice = (size_t) round % expected.size();
                                      mismatches[t] += lagsFrom (13 + (int) choice) == expected[choice] ? 0 : 1;
                                  } });

    for (auto& thread : threads)
        thread.join();

    for (size_t t = 0; t < mismatches.size(); ++t)
        EXPECT_EQ (mismatches[t], 0) << "thread " << t;
}

TEST (FftAutocorrelation, ProcessAllocatesNothingAtAnySize)
{
    if (! AllocationCounter::isAvailable)
        GTEST_SKIP() << "allocation counting is compiled out under sanitizers";

    // Windows from 22.05 kHz up to the processor's highest rate (768 kHz: 65536 samples).
    for (auto order = 12; order <= 17; ++order)
    {
        const auto size = 1 << (order - 1);
        FftAutocorrelation autocorrelation;
        autocorrelation.prepare (size, order);
        const auto window = randomWindow (size, order);

        const AllocationCounter counter;
        autocorrelation.process (window.data());
        autocorrelation.process (window.data());

        EXPECT_EQ (counter.getAllocations(), 0u) << "window of " << size;
        EXPECT_EQ (counter.getReleases(), 0u) << "window of " << size;
    }
}
