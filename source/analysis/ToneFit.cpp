/*
 * Fits real sinusoids at given fractional bin positions to a band of a spectrum by least squares,
 * after applying a Hann taper in the frequency domain. Bins arrive interleaved as real and
 * imaginary parts of a transform twice the window's length. Each tone is modelled as a complex
 * tone plus its negative-frequency image carrying the conjugate amplitude. prepare sizes the
 * buffers, and fit builds the kernels, the normal equations and their solution, which powerAt,
 * bandPowerOf and residualPower then read; each returns 0 before a fit or after a failed one.
 */
#include "analysis/ToneFit.h"

#include <algorithm>
#include <cmath>

namespace
{
using Complex = std::complex<double>;

constexpr auto pi = 3.141592653589793;

// Written out, since std::complex's own product checks for infinities and not-a-numbers in a call.
Complex product (Complex a, Complex b)
{
    return { a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real() };
}

/** The real part of conj (a) * b. */
double realProduct (Complex a, Complex b)
{
    return a.real() * b.real() + a.imag() * b.imag();
}

} // namespace

// Half the bin less a quarter of each bin two away. It reads bins - 2 and + 2, so it needs 2 <=
// bin and bin + 2 < numBins, which fit checks first.
ToneFit::Complex ToneFit::taperedBin (const float* bins, int bin)
{
    const auto k = static_cast<size_t> (bin);
    return { 0.5 * bins[2 * k] - 0.25 * (bins[2 * (k - 2)] + bins[2 * (k + 2)]),
             0.5 * bins[2 * k + 1] - 0.25 * (bins[2 * (k - 2) + 1] + bins[2 * (k + 2) + 1]) };
}

void ToneFit::prepare (int numBins)
{
    const auto size = static_cast<size_t> (std::max (0, numBins));
    kernels.assign (2 * maxTones * size, {});
    untapered.assign (size + 4, {});
    values.assign (size, {});
    bandBins = 0;
}

bool ToneFit::fit (const float* bins, int numBins, int windowSize, int first, int last, const double* toneBins, size_t count)
{
    firstBin = first;
    bandBins = last - first + 1;
    windowSamples = windowSize;
    tones = count;

    // A band from bin 10 to 19 with 2 tones needs 10 * 2 * 2 = 40 kernel slots. Any failing test
    // here leaves the fit empty.
    if (bins == nullptr || toneBins == nullptr || count == 0 || count > maxTones || first < 2 || last + 2 >= numBins || bandBins <= 0
        || static_cast<size_t> (bandBins) * 2 * count > kernels.size())
    {
        bandBins = 0;
        return false;
    }

    const auto size = static_cast<size_t> (bandBins);

    for (size_t tone = 0; tone < count; ++tone)
    {
        // Each tone gets two kernels of bandBins entries, stored one after the other: its own at
        // +toneBins and its image at -toneBins.
        writeTaperedTone (kernels.data() + 2 * tone * size, toneBins[tone]);
        writeTaperedTone (kernels.data() + (2 * tone + 1) * size, -toneBins[tone]);
    }

    // Real unknowns, so that each image's amplitude is the conjugate of its tone's: the model at a bin
    // is the sum of columns[p] * amplitudes[p].
    const auto unknowns = 2 * count;

    for (size_t p = 0; p < unknowns; ++p)
    {
        normal[p].fill (0.0);
        amplitudes[p] = 0.0;
    }

    std::array<Complex, maxUnknowns> columns;

    for (size_t index = 0; index < size; ++index)
    {
        for (size_t tone = 0; tone < count; ++tone)
        {
            const auto direct = kernels[2 * tone * size + index];
            const auto image = kernels[(2 * tone + 1) * size + index];
            const auto difference = direct - image;
            columns[2 * tone] = direct + image;
            // With amplitude x + iy, a K + conj(a) K' equals x (K + K') + y i (K - K'), so the
            // second column is i times the difference.
            columns[2 * tone + 1] = Complex (-difference.imag(), difference.real());
        }

        const auto value = taperedBin (bins, first + static_cast<int> (index));
        values[index] = value;

        for (size_t p = 0; p < unknowns; ++p)
        {
            amplitudes[p] += realProduct (columns[p], value);

            // Only the upper triangle is summed, because each entry, the real part of conj(column
            // p) times column q, is symmetric in p and q. The loop below mirrors it.
            for (size_t q = p; q < unknowns; ++q)
                normal[p][q] += realProduct (columns[p], columns[q]);
        }
    }

    for (size_t p = 0; p < unknowns; ++p)
        for (size_t q = 0; q < p; ++q)
            normal[p][q] = normal[q][p];

    if (! solve())
    {
        bandBins = 0;
        return false;
    }

    return true;
}

bool ToneFit::solve()
{
    // Elimination with partial pivoting, in place: the amplitudes take the solution.
    const auto size = 2 * tones;

    for (size_t column = 0; column < size; ++column)
    {
        auto pivot = column;

        for (auto row = column + 1; row < size; ++row)
            if (std::abs (normal[row][column]) > std::abs (normal[pivot][column]))
                pivot = row;

        // A pivot of at most 1e-300 in magnitude, or a NaN pivot, makes the matrix count as
        // singular, as with two tones at the same bin, whose columns coincide.
        if (! (std::abs (normal[pivot][column]) > 1.0e-300))
            return false;

        std::swap (normal[pivot], normal[column]);
        std::swap (amplitudes[pivot], amplitudes[column]);

        for (auto row = column + 1; row < size; ++row)
        {
            const auto factor = normal[row][column] / normal[column][column];

            for (auto k = column; k < size; ++k)
                normal[row][k] -= factor * normal[column][k];

            amplitudes[row] -= factor * amplitudes[column];
        }
    }

    for (auto row = size; row-- > 0;)
    {
        auto sum = amplitudes[row];

        for (auto k = row + 1; k < size; ++k)
            sum -= normal[row][k] * amplitudes[k];

        amplitudes[row] = sum / normal[row][row];
    }

    return true;
}

double ToneFit::powerAt (int bin) const
{
    const auto index = bin - firstBin;
    return index >= 0 && index < bandBins ? std::norm (modelAt (static_cast<size_t> (index))) : 0.0;
}

double ToneFit::bandPowerOf (size_t tone) const
{
    if (bandBins <= 0 || tone >= tones)
        return 0.0;

    const auto size = static_cast<size_t> (bandBins);
    auto lobe = 0.0;

    for (size_t index = 0; index < size; ++index)
        lobe += std::norm (kernels[2 * tone * size + index]);

    // Only the direct tone's power: |a|^2 times its kernel's energy over the band, leaving out the
    // image and any overlap with other tones.
    return (amplitudes[2 * tone] * amplitudes[2 * tone] + amplitudes[2 * tone + 1] * amplitudes[2 * tone + 1]) * lobe;
}

double ToneFit::residualPower() const
{
    auto sum = 0.0;

    // values keeps the tapered bins that fit read, so the residual measures against exactly the
    // data that was solved for.
    for (size_t index = 0; index < static_cast<size_t> (std::max (0, bandBins)); ++index)
        sum += std::norm (values[index] - modelAt (index));

    return sum;
}

ToneFit::Complex ToneFit::modelAt (size_t index) const
{
    const auto size = static_cast<size_t> (bandBins);
    Complex sum;

    for (size_t tone = 0; tone < tones; ++tone)
    {
        const Complex amplitude (amplitudes[2 * tone], amplitudes[2 * tone + 1]);
        sum += product (amplitude, kernels[2 * tone * size + index]) + product (std::conj (amplitude), kernels[(2 * tone + 1) * size + index]);
    }

    return sum;
}

void ToneFit::writeTaperedTone (Complex* out, double tone)
{
    // Untapered, a complex tone's transform at x bins from it is e^(-i pi x (n - 1) / 2n) times
    // sin (pi x / 2) / sin (pi x / 2n); over bins two beyond the band on either side, by rotation, so
    // that each bin costs a few multiplications rather than three sines.
    const auto n = static_cast<double> (windowSamples);
    const auto fftSize = 2.0 * n;
    const auto first = static_cast<double> (firstBin - 2) - tone;
    const auto phaseStep = std::polar (1.0, -pi * (n - 1.0) / fftSize);
    const auto denominatorStep = std::polar (1.0, pi / fftSize);
    auto phase = std::polar (1.0, -pi * first * (n - 1.0) / fftSize);
    auto denominator = std::polar (1.0, pi * first / fftSize);
    // sin(pi x / 2) cycles through these four values as x steps by one bin, so they are indexed by
    // j modulo 4.
    const double quarterTurns[4] = { std::sin (0.5 * pi * first), std::cos (0.5 * pi * first), -std::sin (0.5 * pi * first), -std::cos (0.5 * pi * first) };
    const auto total = static_cast<size_t> (bandBins) + 4;

    for (size_t j = 0; j < total; ++j)
    {
        const auto below = denominator.imag();
        // Where sin(pi x / 2n) is near zero, as at x = 0, the ratio's limit n is used in its
        // place.
        const auto magnitude = std::abs (below) < 1.0e-9 ? n : quarterTurns[j % 4] / below;
        untapered[j] = magnitude * phase;
        phase = product (phase, phaseStep);
        denominator = product (denominator, denominatorStep);
    }

    // The Hann taper, three bins at a time, two apart in a transform twice the window.
    for (size_t j = 0; j < static_cast<size_t> (bandBins); ++j)
        out[j] = 0.5 * untapered[j + 2] - 0.25 * (untapered[j] + untapered[j + 4]);
}
