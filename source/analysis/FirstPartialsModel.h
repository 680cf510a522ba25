#pragma once

#include <array>
#include <complex>
#include <vector>

/** A window's first three partials, fitted to its Hann-tapered spectrum over a band of bins as tones
    at whole multiples of a fundamental's bin, with their images below bin 0.

    With few periods in the window the partials' lobes overlap, so the band's power is the power of
    their sum, which depends on their phases, not the sum of their powers: fitted with their phases
    the model gives the band's power to within a few millionths on a clean string with two and a half
    periods in the window, where the sum of their powers missed it by a few ten-thousandths. */
class FirstPartialsModel
{
public:
    /** Sizes the buffers for bands of up to numBins bins, so never on the audio thread; fit()
        allocates nothing afterwards. */
    void prepare (int numBins);

    /** Fits the tones at whole multiples of bin to the tapered bins first .. last of a window of
        windowSize samples whose transform, twice as long, is bins (real and imaginary parts in turn,
        numBins of them; first at least 2, last at most numBins - 3); false when the band is not within
        them or the tones cannot be told apart. */
    bool fit (const float* bins, int numBins, int windowSize, int first, int last, double bin);

    /** The power of the last fit at a bin of its band. */
    double powerAt (int bin) const;

private:
    using Complex = std::complex<double>;

    static constexpr size_t partials = 3;
    static constexpr size_t unknowns = 2 * partials;

    void writeTaperedTone (Complex* out, double tone);
    Complex modelAt (size_t index) const;

    /** The tapered transform over the band of each partial and then of its image below bin 0, partial
        after partial, and room for the untapered one the taper is made from. */
    std::vector<Complex> kernels;
    std::vector<Complex> untapered;

    /** The real and imaginary parts of the partials' amplitudes, the fundamental's first. */
    std::array<double, unknowns> amplitudes {};

    int firstBin = 0;
    int bandBins = 0;
    int windowSamples = 0;
};
