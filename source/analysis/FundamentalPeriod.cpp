#include "analysis/FundamentalPeriod.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
constexpr auto pi = 3.141592653589793;
constexpr auto twoPi = 2.0 * pi;

// The taper's spectrum spans two bins of the window on either side of a tone, so with fewer than six
// periods in the window the sub-octave and three halves of the fundamental reach into its band.
constexpr auto fewestPeriods = 6.0;

// Read together, the first two partials need only their band's edges, half a fundamental beyond
// them, kept clear: from two and a half periods in the window the weighting's pull is modelled to
// within a cent once the window holds the note alone (B0 at 48 kHz); below it, to 2 to 5 cents.
constexpr auto fewestPeriodsForTwoPartials = 2.5;

// A clean string's fundamental is a pure tone here, and its band's power is shaped as a pure tone's:
// their correlation lies within 0.00002 of 1 (0.00001 at most on the plucks). Something else in the
// band moves it further: mains hum, whose harmonics can lie within a bin or two of the fundamental
// (0.0004 typically on the frames it pulled by 2 to 5 cents), or an acoustic body's strong second
// harmonic leaking in while its fundamental fades.
constexpr auto shapeTolerance = 2.0e-5;

// The first two partials' band is modelled as the window's first three partials and their images
// below bin 0, fitted with their phases. On a clean string the two correlate to within 0.00003
// on 99 in 100 analyses (0.00025 at most); mains hum lying in the band moves them further apart, and
// up to 0.0005 such readings still lie closer to the note than the whole waveform's, which a stiff
// string's upper partials pull 6 to 14 cents sharp (under -40 dBFS hum the acoustic bass reads 2.5
// cents off in the median with this bound, 4 with 0.0001).
constexpr auto twoPartialsShapeTolerance = 5.0e-4;

// A stiff string's fundamental lies below its whole waveform's pitch (by 15 cents on an E2 just after
// the pluck), never above it: a reading above it comes from the band's own error (up to 0.4 cents on a
// fast-decaying tone with six periods in the window), and the whole waveform's reading stands there.
constexpr auto widestPull = 30.0;

constexpr auto climbSteps = 12;
constexpr auto correctionRounds = 3;

/** cos (first + i step) for i below count, with a rotating phasor, so that each costs a complex
    multiplication rather than a cosine. */
void writeCosines (double* out, size_t count, double first, double step)
{
    const auto rotateCos = std::cos (step);
    const auto rotateSin = std::sin (step);
    auto c = std::cos (first);
    auto s = std::sin (first);

    for (size_t i = 0; i < count; ++i)
    {
        out[i] = c;
        const auto nextC = c * rotateCos - s * rotateSin;
        s = s * rotateCos + c * rotateSin;
        c = nextC;
    }
}

/** The autocorrelation of the Hann taper h[j] = (1 - cos (2 pi j / n)) / 2 itself, the sum of
    h[j] * h[j + lag] over j < n - lag, in closed form. */
double taperLagProduct (int n, int lag)
{
    const auto theta = twoPi / n;
    const auto pairs = static_cast<double> (n - lag);
    return 0.25 * (pairs * (1.0 + 0.5 * std::cos (theta * lag)) + std::sin (theta * lag) * (1.0 / std::tan (theta / 2.0) - 0.5 / std::tan (theta)));
}

/** The power of a Hann-tapered pure tone, up to a constant factor, at a distance of offset bins of a
    transform twice the window: sin^2 (pi x / 2) / (x^2 (x^2 - 4)^2), with its limits at 0 and 2. */
double taperedTonePower (double sinSquared, double offset)
{
    constexpr auto nearPole = 1.0e-6;
    const auto x = std::abs (offset);

    if (x < nearPole)
        return pi * pi / 64.0;

    if (std::abs (x - 2.0) < nearPole)
        return pi * pi / 256.0;

    const auto x2 = x * x;
    return sinSquared / (x2 * (x2 - 4.0) * (x2 - 4.0));
}
} // namespace

bool FundamentalPeriod::holdsEnoughPeriods (int windowSize, double period)
{
    return period > 2.0 && windowSize >= fewestPeriods * period;
}

bool FundamentalPeriod::isTaperable (const Spectrum& spectrum)
{
    return spectrum.bins != nullptr && spectrum.windowSize > 0 && spectrum.fftSize == 2 * spectrum.windowSize;
}

double FundamentalPeriod::taperedPower (const Spectrum& spectrum, int bin)
{
    const auto tapered = ToneFit::taperedBin (spectrum.bins, bin);
    return tapered.real() * tapered.real() + tapered.imag() * tapered.imag();
}

int FundamentalPeriod::binsNeeded (double sampleRate, int fftSize, double highestFrequency)
{
    const auto bins = std::ceil (2.5 * highestFrequency * fftSize / sampleRate) + 3.0;
    return bins > 0.0 && bins < fftSize / 2 + 1 ? static_cast<int> (bins) : fftSize / 2 + 1;
}

void FundamentalPeriod::prepare (int numBins)
{
    const auto size = static_cast<size_t> (std::max (0, numBins));
    weights.assign (size, 0.0);
    weightedWindow.assign (size, 0.0);
    weightedTone.assign (size, 0.0);
    cosines.assign (3 * size, 0.0);
    partials.prepare (numBins);
}

bool FundamentalPeriod::holdsEnoughPeriodsForTwoPartials (int windowSize, double period)
{
    return period > 2.0 && windowSize >= fewestPeriodsForTwoPartials * period;
}

FundamentalPeriod::Reading FundamentalPeriod::find (const Spectrum& spectrum, float period)
{
    if (! holdsEnoughPeriods (spectrum.windowSize, period))
        return {};

    partialsRead = PartialsRead::fundamentalAlone;
    return measure (spectrum, period);
}

FundamentalPeriod::Reading FundamentalPeriod::findFromFirstTwoPartials (const Spectrum& spectrum, float period)
{
    if (! holdsEnoughPeriodsForTwoPartials (spectrum.windowSize, period))
        return {};

    partialsRead = PartialsRead::firstTwoPartials;
    return measure (spectrum, period);
}

FundamentalPeriod::Reading FundamentalPeriod::measure (const Spectrum& spectrum, float period)
{
    if (! isTaperable (spectrum) || ! placeBand (spectrum, period))
        return {};

    weighWindow (spectrum);
    Vertex peak;
    const auto lag = climbToPeak (static_cast<int> (std::lround (period)), peak);

    if (lag == 0)
        return {};

    const auto found = withoutTheWeightingsPull (spectrum, lag, peak.offset);

    if (! (found > 0.0) || ! isShapedAsModel())
        return {};

    const auto cents = 1200.0 * std::log2 (period / found);

    if (cents > 0.0)
        return { 0.0f, true };

    return { cents >= -widestPull ? static_cast<float> (found) : 0.0f, false };
}

bool FundamentalPeriod::placeBand (const Spectrum& spectrum, float period)
{
    // Half a fundamental beyond the partials read, so that the band's edges lie between partials.
    const auto lastPartial = partialsRead == PartialsRead::fundamentalAlone ? 1.0 : 2.0;
    fftSize = spectrum.fftSize;
    windowSize = spectrum.windowSize;
    band.centre = fftSize / static_cast<double> (period);
    band.first = static_cast<int> (std::floor (0.5 * band.centre)) + 1;
    band.last = static_cast<int> (std::ceil ((lastPartial + 0.5) * band.centre)) - 1;

    const auto usableBins = std::min (spectrum.numBins, static_cast<int> (weights.size()));
    return band.first >= 2 && band.last >= band.first && band.last + 2 < usableBins;
}

int FundamentalPeriod::climbToPeak (int lag, Vertex& peak)
{
    // From the whole waveform's peak to the band's: each step moves to the vertex of the parabola
    // through three neighbouring lags, which lies within a lag of the peak once the climb is there.
    const auto maxStep = std::max (1, lag / 8);

    for (auto step = 0; step < climbSteps && lag >= 2 && lag + 1 < windowSize; ++step)
    {
        tabulateAround (lag);
        peak = vertexOf (weightedWindow);

        if (! (peak.curvature < 0.0))
            return 0;

        if (std::abs (peak.offset) <= 1.0)
            return lag;

        lag += std::clamp (static_cast<int> (std::lround (peak.offset)), -maxStep, maxStep);
    }

    return 0;
}

double FundamentalPeriod::withoutTheWeightingsPull (const Spectrum& spectrum, int lag, double offset)
{
    // The band's weights pull a pure tone's peak a little towards the band's middle, the more so the
    // fewer periods the window holds (3 cents at six): the same measure on a model of the band at the
    // period found tells by how much, and a few rounds settle the period that measures as the window did.
    const auto measured = lag + offset;
    auto found = measured;

    for (auto round = 0; round < correctionRounds; ++round)
    {
        if (! weighModel (spectrum, fftSize / found))
            return 0.0;

        found = measured - (lag + vertexOf (weightedTone).offset - found);
    }

    return found;
}

void FundamentalPeriod::weighWindow (const Spectrum& spectrum)
{
    if (partialsRead == PartialsRead::fundamentalAlone)
        weighAroundTheFundamental();
    else
        weighAcrossTheFirstTwoPartials();

    for (auto bin = band.first; bin <= band.last; ++bin)
        weightedWindow[static_cast<size_t> (bin)] = weights[static_cast<size_t> (bin)] * taperedPower (spectrum, bin);
}

void FundamentalPeriod::weighAroundTheFundamental()
{
    // The raised cosine 1/2 + cos (2 pi (k - centre) / centre) / 2.
    const auto step = twoPi / band.centre;
    writeCosines (weights.data() + band.first, static_cast<size_t> (band.last - band.first + 1), step * (band.first - band.centre), step);

    for (auto bin = band.first; bin <= band.last; ++bin)
        weights[static_cast<size_t> (bin)] = 0.5 + 0.5 * weights[static_cast<size_t> (bin)];
}

void FundamentalPeriod::weighAcrossTheFirstTwoPartials()
{
    // Flat from three quarters to nine quarters of the fundamental, with raised-cosine edges a quarter
    // of it wide, so the partials' lobes lie mostly on the flat part and a pluck's or a bass's
    // sub-octave below the band, and three halves of the fundamental inside it, pull its peak by little.
    for (auto bin = band.first; bin <= band.last; ++bin)
    {
        const auto harmonic = bin / band.centre;
        const auto fromEdge = std::min (harmonic - 0.5, 2.5 - harmonic);
        weights[static_cast<size_t> (bin)] = fromEdge >= 0.25 ? 1.0 : 0.5 - 0.5 * std::cos (4.0 * pi * std::max (0.0, fromEdge));
    }
}

bool FundamentalPeriod::weighModel (const Spectrum& spectrum, double bin)
{
    if (partialsRead == PartialsRead::fundamentalAlone)
    {
        weighPureTone (bin);
        return true;
    }

    // The window's first three partials: the third's lobe reaches into the band.
    const double partialBins[] = { bin, 2.0 * bin, 3.0 * bin };

    if (! partials.fit (spectrum.bins, spectrum.numBins, windowSize, band.first, band.last, partialBins, std::size (partialBins)))
        return false;

    for (auto k = band.first; k <= band.last; ++k)
        weightedTone[static_cast<size_t> (k)] = weights[static_cast<size_t> (k)] * partials.powerAt (k);

    return true;
}

void FundamentalPeriod::weighPureTone (double bin)
{
    // sin^2 (pi (k - bin) / 2) is sin^2 (pi bin / 2) at even k and cos^2 at odd k.
    const auto sinHalf = std::sin (0.5 * pi * bin);
    const auto cosHalf = std::cos (0.5 * pi * bin);
    const auto evenSquared = sinHalf * sinHalf;
    const auto oddSquared = cosHalf * cosHalf;

    for (auto k = band.first; k <= band.last; ++k)
    {
        const auto index = static_cast<size_t> (k);
        weightedTone[index] = weights[index] * taperedTonePower (k % 2 == 0 ? evenSquared : oddSquared, k - bin);
    }
}

bool FundamentalPeriod::isShapedAsModel() const
{
    // The correlation of the band's weighted power with the model's at (nearly) the period found.
    auto product = 0.0;
    auto windowSquares = 0.0;
    auto toneSquares = 0.0;

    for (auto k = static_cast<size_t> (band.first); k <= static_cast<size_t> (band.last); ++k)
    {
        product += weightedWindow[k] * weightedTone[k];
        windowSquares += weightedWindow[k] * weightedWindow[k];
        toneSquares += weightedTone[k] * weightedTone[k];
    }

    const auto norms = std::sqrt (windowSquares * toneSquares);
    const auto tolerance = partialsRead == PartialsRead::fundamentalAlone ? shapeTolerance : twoPartialsShapeTolerance;
    return norms > 0.0 && 1.0 - product / norms <= tolerance;
}

void FundamentalPeriod::tabulateAround (int lag)
{
    const auto bins = static_cast<size_t> (band.last - band.first + 1);

    for (size_t row = 0; row < 3; ++row)
    {
        const auto at = lag - 1 + static_cast<int> (row);
        const auto step = twoPi * at / fftSize;
        writeCosines (cosines.data() + row * bins, bins, step * band.first, step);
        taperProducts[row] = taperLagProduct (windowSize, at);
    }
}

FundamentalPeriod::Vertex FundamentalPeriod::vertexOf (const std::vector<double>& weighted) const
{
    // The band's autocorrelation at the three lags tabulated, over the taper's own.
    const auto bins = static_cast<size_t> (band.last - band.first + 1);
    const auto* w = weighted.data() + band.first;
    double sums[3] {};

    for (size_t i = 0; i < bins; ++i)
    {
        sums[0] += w[i] * cosines[i];
        sums[1] += w[i] * cosines[bins + i];
        sums[2] += w[i] * cosines[2 * bins + i];
    }

    const auto a = sums[0] / taperProducts[0];
    const auto b = sums[1] / taperProducts[1];
    const auto c = sums[2] / taperProducts[2];

    Vertex vertex;
    vertex.curvature = (a - (b + b)) + c;
    vertex.offset = vertex.curvature < 0.0 ? 0.5 * (a - c) / vertex.curvature : 0.0;
    return vertex;
}
