#include "analysis/FftAutocorrelation.h"
#include "analysis/FundamentalPeriod.h"
#include "analysis/ToneFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
constexpr auto windowSize = 4096;
constexpr auto keptBins = 200;

/** Three exactly harmonic partials with the given amplitudes and phases, periods to the window. */
std::vector<float> partials (double periods, const double (&amplitudes)[3], const double (&phases)[3])
{
    std::vector<float> window (static_cast<size_t> (windowSize));

    for (size_t j = 0; j < window.size(); ++j)
    {
        auto sum = 0.0;

        for (auto n = 0; n < 3; ++n)
            sum += amplitudes[n] * std::cos (6.283185307179586 * (n + 1) * periods * static_cast<double> (j) / windowSize + phases[n]);

        window[j] = static_cast<float> (sum);
    }

    return window;
}
/** A transform of the window with its low bins kept, and a fit sized for them. */
struct PreparedFit
{
    PreparedFit()
    {
        transform.prepare (windowSize, 13, keptBins);
        model.prepare (keptBins);
    }

    FftAutocorrelation transform;
    ToneFit model;
};
} // namespace

// With few periods in the window the partials' lobes overlap, and the band's power depends on their
// phases: fitted with them, the tones give the window's tapered power bin by bin, whatever the
// partials' levels and phases.
TEST (ToneFit, GivesTheBandsPowerWithThePartialsPhases)
{
    struct Case
    {
        double periods;
        double amplitudes[3];
        double phases[3];
    };

    const Case cases[] = {
        { 2.6, { 1.0, 0.5, 0.33 }, { 0.0, 0.0, 0.0 } },
        { 2.6, { 1.0, 0.5, 0.33 }, { 0.3, 2.1, -1.2 } },
        { 2.6, { 0.06, 1.0, 0.18 }, { 1.0, -0.4, 2.5 } },
        { 4.0, { 1.0, 0.5, 0.33 }, { -2.0, 0.7, 1.5 } },
        { 8.3, { 0.1, 1.0, 0.05 }, { 0.5, 0.5, 0.5 } },
    };

    PreparedFit prepared;
    auto& transform = prepared.transform;
    auto& model = prepared.model;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.periods << " periods, amplitudes " << c.amplitudes[0] << " " << c.amplitudes[1] << " " << c.amplitudes[2] << ", phases " << c.phases[0] << " " << c.phases[1] << " " << c.phases[2]);
        const auto window = partials (c.periods, c.amplitudes, c.phases);
        transform.process (window.data());
        const FundamentalPeriod::Spectrum spectrum { transform.spectrum(), transform.keptBinCount(), 2 * windowSize, windowSize };

        const auto bin = 2.0 * c.periods;
        const auto first = static_cast<int> (std::floor (0.5 * bin)) + 1;
        const auto last = static_cast<int> (std::ceil (2.5 * bin)) - 1;
        const double partialBins[] = { bin, 2.0 * bin, 3.0 * bin };
        ASSERT_TRUE (model.fit (spectrum.bins, spectrum.numBins, windowSize, first, last, partialBins, 3));

        auto peak = 0.0;

        for (auto k = first; k <= last; ++k)
            peak = std::max (peak, FundamentalPeriod::taperedPower (spectrum, k));

        for (auto k = first; k <= last; ++k)
            EXPECT_NEAR (model.powerAt (k), FundamentalPeriod::taperedPower (spectrum, k), 1.0e-6 * peak) << "bin " << k;

        EXPECT_LE (model.residualPower(), 1.0e-6 * peak);
        EXPECT_GT (model.bandPowerOf (1), 0.0);
    }
}

TEST (ToneFit, FitsNothingOutsideTheSpectrumKept)
{
    PreparedFit prepared;
    auto& transform = prepared.transform;
    auto& model = prepared.model;

    const auto window = partials (4.0, { 1.0, 0.5, 0.33 }, { 0.0, 0.0, 0.0 });
    transform.process (window.data());
    const auto* bins = transform.spectrum();

    const double partialBins[] = { 8.0, 16.0, 24.0 };
    EXPECT_FALSE (model.fit (nullptr, keptBins, windowSize, 5, 19, partialBins, 3));
    EXPECT_FALSE (model.fit (bins, keptBins, windowSize, 1, 19, partialBins, 3));
    EXPECT_FALSE (model.fit (bins, keptBins, windowSize, 190, keptBins - 2, partialBins, 3));
    EXPECT_FALSE (model.fit (bins, keptBins, windowSize, 5, 19, partialBins, 0));
    EXPECT_FALSE (model.fit (bins, keptBins, windowSize, 5, 19, partialBins, ToneFit::maxTones + 1));
    EXPECT_EQ (model.powerAt (10), 0.0);

    ASSERT_TRUE (model.fit (bins, keptBins, windowSize, 5, 19, partialBins, 3));
    EXPECT_GT (model.powerAt (8), 0.0);
    EXPECT_EQ (model.powerAt (4), 0.0);
    EXPECT_EQ (model.powerAt (20), 0.0);
    EXPECT_EQ (model.bandPowerOf (3), 0.0);
}

// What the tones leave unexplained is the noise in the band: next to nothing for the partials alone,
// and with noise added, the noise's own power in the band less what the six unknowns absorb (about
// two fifths here: neighbouring bins of a tapered transform twice the window are far from independent).
TEST (ToneFit, LeavesTheBandsNoiseUnexplained)
{
    PreparedFit prepared;
    auto& transform = prepared.transform;
    auto& model = prepared.model;
    const double partialBins[] = { 8.0, 16.0, 24.0 };
    constexpr auto first = 5;
    constexpr auto last = 30;

    const auto clean = partials (4.0, { 1.0, 0.5, 0.33 }, { 0.3, -1.0, 2.0 });
    transform.process (clean.data());
    ASSERT_TRUE (model.fit (transform.spectrum(), keptBins, windowSize, first, last, partialBins, 3));
    const auto cleanResidual = model.residualPower();

    std::mt19937 random (5);
    std::normal_distribution<float> gaussian (0.0f, 0.01f);
    std::vector<float> noise (clean.size());

    for (auto& sample : noise)
        sample = gaussian (random);

    transform.process (noise.data());
    const FundamentalPeriod::Spectrum noiseSpectrum { transform.spectrum(), transform.keptBinCount(), 2 * windowSize, windowSize };
    auto noiseInBand = 0.0;

    for (auto k = first; k <= last; ++k)
        noiseInBand += FundamentalPeriod::taperedPower (noiseSpectrum, k);

    auto noisy = clean;

    for (size_t i = 0; i < noisy.size(); ++i)
        noisy[i] += noise[i];

    transform.process (noisy.data());
    ASSERT_TRUE (model.fit (transform.spectrum(), keptBins, windowSize, first, last, partialBins, 3));

    EXPECT_LT (cleanResidual, 1.0e-3 * noiseInBand);
    EXPECT_GT (model.residualPower(), 0.3 * noiseInBand);
    EXPECT_LT (model.residualPower(), noiseInBand);
}
