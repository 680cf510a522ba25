#pragma once

#include "analysis/ToneFit.h"

#include <vector>

/** The period of a note's fundamental alone, read from the low bins of a window's spectrum.

    A stiff string's upper partials lie above the harmonics of its fundamental, so the period of the
    whole waveform comes out short: a low string reads several cents sharp, most of all after the
    pluck, while those partials are strong. The window, Hann-tapered (taken from its spectrum, three
    bins at a time), and its power weighted with a raised cosine from half to three halves of the
    fundamental (0 there, so a pluck's sub-octave and three halves of it count for nothing, as the
    harmonics do) give the autocorrelation of the fundamental alone; over the taper's own, its peak
    next to the whole waveform's is the fundamental's period. The taper keeps the window's edges out
    of it and weighs every pair of samples about the window's middle, so a decay moves it by next to
    nothing; the weighting's own pull on the peak is measured on a pure tone and taken out.

    Where the fundamental cannot be set apart (fewer than six periods in the window, or a fundamental
    far weaker than the partial above it, as an acoustic body voices a low string), the first two
    partials read together still give the period within a fraction of a cent. */
class FundamentalPeriod
{
public:
    /** A window's zero-padded transform X[k], real and imaginary parts in turn from bin 0 (below
        numBins), of fftSize points, twice the window's windowSize samples. */
    struct Spectrum
    {
        const float* bins = nullptr;
        int numBins = 0;
        int fftSize = 0;
        int windowSize = 0;
    };

    /** What a reading made of a window: the fundamental's period in samples, 0 when it gives none,
        and whether the band held a clean fundamental at or above the whole waveform's pitch, which
        no stretched partial pulls sharp there: the whole waveform's reading stands. */
    struct Reading
    {
        float period = 0.0f;
        bool wholeWaveformStands = false;
    };

    /** Whether a window of windowSize samples holds enough periods to set a fundamental of this
        period apart from its neighbours. */
    static bool holdsEnoughPeriods (int windowSize, double period);

    /** Whether a window of windowSize samples holds enough periods to read the fundamental's period
        from the first two partials together. */
    static bool holdsEnoughPeriodsForTwoPartials (int windowSize, double period);

    /** Whether the spectrum is of a window exactly half its transform, as the taper needs. */
    static bool isTaperable (const Spectrum& spectrum);

    /** The power of bin (from 2 to two below numBins) with the window Hann-tapered. */
    static double taperedPower (const Spectrum& spectrum, int bin);

    /** The bins find() and findFromFirstTwoPartials() read for fundamentals up to highestFrequency. */
    static int binsNeeded (double sampleRate, int fftSize, double highestFrequency);

    /** Sizes the buffers for spectra of up to numBins bins, so never on the audio thread; neither
        reading allocates anything afterwards. */
    void prepare (int numBins);

    /** Reads the fundamental's period in samples, near period (the whole waveform's); none when the
        window holds too few periods to set the fundamental apart from its neighbours, when the band
        does not hold a pure tone alone (something else in it, such as mains hum or a body's stronger
        harmonic leaking in), or when it does not lie a little below the whole waveform's pitch, as a
        stiff string's does: at or above it, the whole waveform's reading stands. */
    Reading find (const Spectrum& spectrum, float period);

    /** Reads the fundamental's period in samples as the first two partials together give it, near
        period (the whole waveform's), for a window too short to set the fundamental apart or a
        fundamental too weak to stand alone. A stiff string's second partial lies 1.5 B above its
        harmonic (for inharmonicity B: 0.6 cents on a bass's low B), where the upper partials pull the
        whole waveform several cents sharp. Its band, from half to five halves of the fundamental, is
        flat over both partials, and its pull is measured on the window's first three partials fitted
        with their phases (ToneFit). None when the window holds fewer than two and a half periods,
        when the band is not shaped as that model, or when it does not lie a little below the whole
        waveform's pitch. */
    Reading findFromFirstTwoPartials (const Spectrum& spectrum, float period);

private:
    enum class PartialsRead
    {
        fundamentalAlone,
        firstTwoPartials
    };

    /** The bins strictly between half the fundamental's and half a fundamental above the last
        partial read, and the fundamental's bin. */
    struct Band
    {
        int first = 0;
        int last = 0;
        double centre = 0.0;
    };

    /** The vertex of the parabola through three neighbouring lags, as an offset from the middle one,
        and the parabola's curvature. */
    struct Vertex
    {
        double offset = 0.0;
        double curvature = 0.0;
    };

    Reading measure (const Spectrum& spectrum, float period);
    bool placeBand (const Spectrum& spectrum, float period);
    int climbToPeak (int lag, Vertex& peak);
    double withoutTheWeightingsPull (const Spectrum& spectrum, int lag, double offset);
    void weighWindow (const Spectrum& spectrum);
    void weighAroundTheFundamental();
    void weighAcrossTheFirstTwoPartials();
    bool weighModel (const Spectrum& spectrum, double bin);
    void weighPureTone (double bin);
    bool isShapedAsModel() const;
    void tabulateAround (int lag);
    Vertex vertexOf (const std::vector<double>& weighted) const;

    std::vector<double> weights;
    std::vector<double> weightedWindow;
    std::vector<double> weightedTone;

    /** cos (2 pi k lag / fftSize) over the band for the three lags around the one tabulated, one
        after another, and the taper's own autocorrelation at each of them. */
    std::vector<double> cosines;
    double taperProducts[3] {};

    ToneFit partials;

    PartialsRead partialsRead = PartialsRead::fundamentalAlone;
    Band band;
    int fftSize = 0;
    int windowSize = 0;
};
