#pragma once

#include <array>
#include <complex>
#include <vector>

/** Tones at given bins, each with its image below bin 0, fitted with their phases to a window's
    Hann-tapered spectrum over a band of bins.

    With few periods in the window the lobes of a note's partials overlap, so the band's power is the
    power of their sum, which depends on their phases, not the sum of their powers: fitted with their
    phases, three partials give a clean string's band to within a few millionths with two and a half
    periods in the window, where the sum of their powers missed it by a few ten-thousandths. Fitted
    beside a low note's partials, a line of mains hum a bin or two from one of them is told apart. */
class ToneFit
{
public:
    /** As many tones as a low note's first eight partials and the three lines of hum of both mains
        frequencies. */
    static constexpr size_t maxTones = 14;

    /** Bin bin (from 2 to two below the bins given) of a transform twice the window, real and
        imaginary parts in turn, with the window Hann-tapered: X[k] / 2 - (X[k - 2] + X[k + 2]) / 4. */
    static std::complex<double> taperedBin (const float* bins, int bin);

    /** Sizes the buffers for bands of up to numBins bins, so never on the audio thread; fit()
        allocates nothing afterwards. */
    void prepare (int numBins);

    /** Fits count tones (at most maxTones) at the given bins to the tapered bins first .. last of a
        window of windowSize samples whose transform, twice as long, is bins (real and imaginary parts
        in turn, numBins of them; first at least 2, last at most numBins - 3); false when the band is
        not within them, or the tones cannot be told apart. */
    bool fit (const float* bins, int numBins, int windowSize, int first, int last, const double* toneBins, size_t count);

    /** The power of the last fit at a bin of its band. */
    double powerAt (int bin) const;

    /** The power one of the tones of the last fit puts into the band's bins. */
    double bandPowerOf (size_t tone) const;

    /** The power of the band's bins that the last fit leaves unexplained: what noise puts there. */
    double residualPower() const;

private:
    using Complex = std::complex<double>;

    static constexpr size_t maxUnknowns = 2 * maxTones;

    void writeTaperedTone (Complex* out, double tone);
    bool solve();
    Complex modelAt (size_t index) const;

    /** The tapered transform over the band of each tone and then of its image below bin 0, tone
        after tone, and room for the untapered one the taper is made from. */
    std::vector<Complex> kernels;
    std::vector<Complex> untapered;

    /** The band's tapered bins the last fit was made to. */
    std::vector<Complex> values;

    /** The normal equations of the last fit, and the real and imaginary parts of the tones'
        amplitudes that solve them, in turn. */
    std::array<std::array<double, maxUnknowns>, maxUnknowns> normal {};
    std::array<double, maxUnknowns> amplitudes {};

    size_t tones = 0;
    int firstBin = 0;
    int bandBins = 0;
    int windowSamples = 0;
};
