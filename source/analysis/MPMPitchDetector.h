#pragma once

#include "analysis/FftAutocorrelation.h"
#include "analysis/FundamentalPeriod.h"
#include "analysis/HumCancelledWindow.h"
#include "analysis/ToneFit.h"

#include <array>
#include <initializer_list>
#include <optional>
#include <vector>

/** Estimates the fundamental of one window of mono audio with the McLeod pitch method:
    the normalised square difference function from an FFT autocorrelation, peak picking
    and parabolic refinement. Keeps no history between calls. */
class MPMPitchDetector
{
public:
    struct Result
    {
        float frequency = 0.0f;
        float clarity = 0.0f;
        bool valid = false;
    };

    /** Sizes every buffer and plans the transform, so never on the audio thread; process()
        allocates nothing afterwards. */
    void prepare (double newSampleRate, int newWindowSize);

    /** Analyses the first windowSize samples; fewer samples, or no prepare() yet, give no result, and
        so does a window that holds too little of a note after the silence before it to tell the
        note's octave, or that holds two periods an octave apart neither of which is clearly the note.
        A low note is read from its fundamental alone wherever that stands clear in the window. */
    Result process (const float* samples, int numSamples);

    double sampleRate = 48000.0;
    int windowSize = 8192;
    int fftOrder = 14;
    int fftSize = 16384;
    float clarityThreshold = 0.85f;
    float minFrequency = 15.0f;
    float maxFrequency = 5000.0f;

private:
    /** The lags whose peaks may be chosen: [shortest, longest). */
    struct LagRange
    {
        int shortest = 2;
        int longest = 0;
    };

    /** The power of the partials of a longer period's fundamental: the fundamental itself, the odd
        ones above it, the even ones, and of the lines of mains hum fitted beside them. */
    struct OddHarmonics
    {
        double fundamental = 0.0;
        double odd = 0.0;
        double even = 0.0;
        double hum = 0.0;
        double residual = 0.0;
        bool fundamentalKnown = false;
        bool oddKnown = false;
    };

    /** The tones fitted to a low note's band: its first partials, then lines of mains hum. A partial
        and a line too close to be told apart are both marked as lost. */
    struct PartialsAndLines
    {
        std::array<double, ToneFit::maxTones> bins {};
        std::array<double, ToneFit::maxTones> mainsHz {};
        std::array<bool, ToneFit::maxTones> lost {};
        size_t partials = 0;
        size_t count = 0;
    };

    /** Where a longer period's partials lie in the window's kept spectrum, and the last bin fitted. */
    struct BandOfPartials
    {
        FundamentalPeriod::Spectrum spectrum;
        double fundamentalBin = 0.0;
        size_t partials = 0;
        int last = 0;
    };

    /** Which of two periods an octave apart a window holds, or that it cannot tell yet. */
    enum class Octave
    {
        shorter,
        longer,
        undecided
    };

    Result readWholeWaveform (const float* samples);
    void computeNsdf (const float* samples, int numLags);
    int findSilentLead() const;
    LagRange getLagRange() const;
    int findSearchStart (LagRange lags) const;
    Result pickPeak (LagRange lags, int searchStart);
    int silenceBefore (int period) const;
    int chooseOctave (int lag);
    Octave compareOctaves (int shorterLag, int longerLag);
    bool isLongerWithMainsHumCancelled (int shorterLag, int longerLag);
    bool holdsOddHarmonicsUnderHum (int shorterLag, int longerLag);
    bool lacksOddHarmonics (int shorterLag, int longerLag);
    std::optional<BandOfPartials> bandOfPartials (int shorterLag, int longerLag) const;
    PartialsAndLines partialsOf (double fundamentalBin, size_t partials) const;
    void addLinesOfMains (PartialsAndLines& tones, double mainsHz, int last) const;
    bool fitTones (const BandOfPartials& band, const PartialsAndLines& tones);
    double heardMains (const BandOfPartials& band);
    OddHarmonics measureOddHarmonicsNear (const BandOfPartials& band, double mainsHz);
    OddHarmonics measureOddHarmonics (const BandOfPartials& band, std::initializer_list<double> mains);
    FundamentalPeriod::Spectrum keptSpectrum() const;
    bool showsMainsLine (double mainsHz) const;
    static int nearestLocalPeak (const FundamentalPeriod::Spectrum& spectrum, int bin, int reach);
    static double topOfPeak (const FundamentalPeriod::Spectrum& spectrum, int peak);
    static bool isClearlyLower (float aperiodicity, float than, float ratio);
    float noteAperiodicity (int lag) const;
    float residualBelowFundamental (int lag, int fundamentalLag);
    float residualEnergyBelowFundamental (int lag, int fundamentalLag);
    const std::vector<double>& windowSums();
    float energyOfPairs (int lag, int lead) const;
    int findHighestKeyMaximumNear (int lag, int tolerance) const;
    bool isSharp (int lag) const;
    float secondDifferenceAt (int lag) const;
    Result refineAt (int lag) const;
    Result withFundamentalPeriod (Result wholeWaveform);
    bool readsFromTheFirstTwoPartials (float period) const;
    bool isHeldBackAtItsStart (float frequency) const;
    bool holdsTheStartOfANote() const;

    FftAutocorrelation autocorrelation;
    HumCancelledWindow humCancelled;
    FundamentalPeriod fundamentalPeriod;
    ToneFit harmonicSeries;
    std::vector<float> nsdf;
    std::vector<float> prefixEnergy;
    std::vector<double> prefixSum;
    std::vector<int> keyMaxima;

    /** The window process() is analysing, null outside it, and whether prefixSum holds its running sums. */
    const float* analysedWindow = nullptr;
    bool windowSummed = false;

    /** How many samples the last window begins with that hold almost none of its energy: the silence
        before a note that started inside it, or a quiet stretch of a note's own waveform. */
    int silentLead = 0;

    friend struct MPMPitchDetectorTestAccess;
};
