#include "analysis/MPMPitchDetector.h"

#include "analysis/PeriodMeasures.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
/** A lag from a rate-over-frequency quotient, kept within 0 .. limit before the conversion to int,
    so odd configurations (a frequency of 0, a rate that is not a number) cannot overflow it. */
int lagWithin (double quotient, int limit) noexcept
{
    if (! (quotient < static_cast<double> (limit)))
        return limit;

    return quotient > 0.0 ? static_cast<int> (quotient) : 0;
}

// The octave choice of chooseOctave(): how much less aperiodic the longer of two periods must be, as a
// ratio and as a difference, and the sharpest peak it looks at.
constexpr auto longerPeriodRatio = 0.7f;
constexpr auto undecidedRatio = 0.8f;
constexpr auto undecidedRatioAfterSilence = 0.9f;
constexpr auto aboveFundamentalShare = 0.45f;
constexpr auto humCancelledAboveShare = 0.75f;
constexpr auto undecidedShareAfterSilence = 0.3f;
constexpr auto aperiodicityMargin = 0.001f;
constexpr auto sharpestPeakChecked = 0.05f;

// Mains hum to cancel shows as a line within this many hertz of the mains frequency, this many times
// the power of the bins where its lobe ends.
constexpr auto mainsLineTolerance = 5.0;
constexpr auto mainsLineProminence = 10.0;

// The odd partials of a longer period, fitted beside the lines of mains hum (holdsOddHarmonicsUnderHum):
// the hum's lines hold at least -32 dB of the even partials' power, the odd partials at least -22 dB
// of it, and at least ten times the power the fit leaves unexplained in the band.
constexpr auto humUnderPartials = 6.3e-4;
constexpr auto oddOverEven = 6.3e-3;
constexpr auto oddOverNoise = 10.0;

// The partials fitted: eight, the 3rd, 5th and 7th among them, and at least the first four. A partial
// within a bin and a half of the transform of a line of hum cannot be told from it, and neither counts,
// but the line is still fitted beside it from a quarter of a bin on (closer, the two leave the fit's
// equations all but singular). Left out, the line's power was what the fit left unexplained: from a
// low B under 50 Hz hum to a C1 under 60 Hz, that alone put the odd partials under the bound over
// noise on nearly half of the acoustic bass's analyses that still read an octave high above the hum.
constexpr size_t partialsFitted = 8;
constexpr size_t fewestPartialsFitted = 4;
constexpr auto closestToALine = 1.5;
constexpr auto closestLineFitted = 0.25;
constexpr auto leastOddPartialsCounted = 2;

// Where the hum's lines hold -20 dB of the even partials' power, the fundamental is looked for in
// steps of 0.2 % around the lag's (measureOddHarmonicsNear).
constexpr auto strongHumUnderPartials = 1.0e-2;
constexpr auto fundamentalStep = 0.002;

// Odd partials under -30 dB of the even ones: the longer period is not the note's (lacksOddHarmonics).
constexpr auto oddAbsent = 1.0e-3;

// Odd partials at -21 dB of the even ones lie in antiphase at half the longer period and make it at
// least this aperiodic; below it there is nothing for that rule to find, and its fit is not made.
constexpr auto leastOddPartialsAperiodicity = 0.015f;

// A window's leading samples holding less than this share of its energy are the silence before a note.
constexpr auto silentEnergyShare = 1.0e-4f;

// The start of a note in a window: its first sixteenth at least 30 dB quieter than its last quarter.
// Below E4 nothing is reported there unless the fundamental can be read alone: from E4 up a string's
// stretched partials pull its whole waveform's first readings by less than 5 cents.
constexpr auto quietStartShare = 0.001f;
constexpr auto highestHeldBackStart = 320.0f;

// Up to this pitch (B4) the period is read from the fundamental, alone or with the partial above it;
// above it a string's stretched partials pull the whole waveform's period by a few cents just after
// the pluck and by well under a cent once the note rings (0.05 cents in the median over the plucks'
// steady part from E4 up).
constexpr auto highestStretchedFundamental = 500.0;

} // namespace

void MPMPitchDetector::prepare (double newSampleRate, int newWindowSize)
{
    sampleRate = newSampleRate;
    windowSize = std::max (1, newWindowSize);

    // A transform of at least twice the window keeps the FFT autocorrelation free of circular wrap-around.
    fftOrder = static_cast<int> (std::ceil (std::log2 (2.0 * windowSize)));
    fftSize = 1 << fftOrder;
    const auto fundamentalBins = FundamentalPeriod::binsNeeded (sampleRate, fftSize, highestStretchedFundamental);
    autocorrelation.prepare (windowSize, fftOrder, fundamentalBins);
    fundamentalPeriod.prepare (fundamentalBins);
    harmonicSeries.prepare (fundamentalBins);

    nsdf.assign (static_cast<size_t> (windowSize), 0.0f);
    prefixEnergy.assign (static_cast<size_t> (windowSize) + 1, 0.0f);
    prefixSum.assign (static_cast<size_t> (windowSize) + 1, 0.0);
    humCancelled.prepare (windowSize);
    silentLead = 0;

    // Two key maxima are at least two lags apart, so this many never grow the list on the audio thread.
    keyMaxima.clear();
    keyMaxima.reserve (static_cast<size_t> (windowSize / 2 + 1));
}

MPMPitchDetector::Result MPMPitchDetector::process (const float* samples, int numSamples)
{
    if (numSamples < windowSize || ! autocorrelation.isPrepared())
        return {};

    return withFundamentalPeriod (readWholeWaveform (samples));
}

MPMPitchDetector::Result MPMPitchDetector::readWholeWaveform (const float* samples)
{
    const auto lags = getLagRange();
    computeNsdf (samples, lags.longest);

    // The window's running sums are taken only when the octave choice needs them, for this window.
    analysedWindow = samples;
    windowSummed = false;
    const auto result = pickPeak (lags, findSearchStart (lags));
    analysedWindow = nullptr;
    return result;
}

void MPMPitchDetector::computeNsdf (const float* samples, int numLags)
{
    const auto* lagProducts = autocorrelation.process (samples);
    const auto n = static_cast<size_t> (windowSize);

    prefixEnergy[0] = 0.0f;

    for (size_t i = 0; i < n; ++i)
        prefixEnergy[i + 1] = prefixEnergy[i] + samples[i] * samples[i];

    silentLead = findSilentLead();

    // The peak search reads no lag at or beyond the longest one searched, so none is computed.
    const auto totalEnergy = prefixEnergy[n];
    const auto searchedLags = static_cast<size_t> (std::max (0, numLags));

    if (std::isfinite (totalEnergy))
    {
        // With a finite energy the quotients are numbers, so multiplying by 1 or 0 picks the quotient
        // or 0 as the branch below does, and unlike a branch it lets the loop vectorise.
        for (size_t lag = 0; lag < searchedLags; ++lag)
        {
            const auto energy = (totalEnergy - prefixEnergy[lag]) + prefixEnergy[n - lag];
            const auto divisor = energy > 1.0e-12f ? energy : 1.0f;
            const auto keep = energy > 1.0e-12f ? 1.0f : 0.0f;
            nsdf[lag] = keep * ((lagProducts[lag] + lagProducts[lag]) / divisor);
        }

        return;
    }

    for (size_t lag = 0; lag < searchedLags; ++lag)
    {
        const auto energy = (totalEnergy - prefixEnergy[lag]) + prefixEnergy[n - lag];
        nsdf[lag] = energy > 1.0e-12f ? (lagProducts[lag] + lagProducts[lag]) / energy : 0.0f;
    }
}

int MPMPitchDetector::findSilentLead() const
{
    // The running energy only rises, so the lead ends at the first sample that takes it past the share.
    const auto n = static_cast<size_t> (windowSize);
    const auto quiet = silentEnergyShare * prefixEnergy[n];
    const auto end = prefixEnergy.begin() + static_cast<std::ptrdiff_t> (n) + 1;
    return static_cast<int> (std::upper_bound (prefixEnergy.begin(), end, quiet) - prefixEnergy.begin()) - 1;
}

MPMPitchDetector::LagRange MPMPitchDetector::getLagRange() const
{
    LagRange lags;
    lags.shortest = std::max (2, lagWithin (std::floor (sampleRate / maxFrequency), windowSize));
    lags.longest = lagWithin (std::ceil (sampleRate / minFrequency), windowSize - 2);
    return lags;
}

int MPMPitchDetector::findSearchStart (LagRange lags) const
{
    // The lobe around lag 0 ends where the NSDF first turns positive again after its first negative stretch.
    // Searched from lag 0: starting at the shortest lag would, for periods just above it, take the true
    // period's lobe for the first one and report the octave below.
    auto firstNegative = 0;

    while (firstNegative < lags.longest && ! (nsdf[static_cast<size_t> (firstNegative)] < 0.0f))
        ++firstNegative;

    auto lobeEnd = firstNegative;

    while (lobeEnd < lags.longest && ! (nsdf[static_cast<size_t> (lobeEnd)] > 0.0f))
        ++lobeEnd;

    return lobeEnd < lags.longest && lobeEnd > lags.shortest ? lobeEnd : lags.shortest;
}

MPMPitchDetector::Result MPMPitchDetector::pickPeak (LagRange lags, int searchStart)
{
    keyMaxima.clear();
    auto highest = 0.0f;

    for (auto lag = searchStart + 1; lag < lags.longest - 1; ++lag)
    {
        const auto value = nsdf[static_cast<size_t> (lag)];

        // Strict on the left only, so the first sample of a flat top counts.
        if (value > nsdf[static_cast<size_t> (lag - 1)] && value > 0.0f && value >= nsdf[static_cast<size_t> (lag + 1)])
        {
            keyMaxima.push_back (lag);
            highest = std::max (highest, value);
        }
    }

    if (keyMaxima.empty() || highest < clarityThreshold)
        return {};

    // The smallest lag close enough to the best peak; the best peak itself always qualifies.
    const auto choiceLevel = 0.93f * highest;
    const auto chosen = std::find_if (keyMaxima.begin(), keyMaxima.end(), [this, choiceLevel] (int lag)
                                      { return nsdf[static_cast<size_t> (lag)] >= choiceLevel; });
    const auto lag = chooseOctave (*chosen);

    // Right after the silence before a note the window may hold too little of the note to tell its
    // octave: the double of a period needs pairs of samples a period long, so the note's part must
    // hold twice the double. Until it does, or while the octave is undecided, nothing is reported.
    const auto silence = lag > 0 ? silenceBefore (lag) : 0;

    if (lag == 0 || (silence > 0 && silence > windowSize - 4 * lag))
        return {};

    return refineAt (lag);
}

MPMPitchDetector::Result MPMPitchDetector::withFundamentalPeriod (Result wholeWaveform)
{
    if (! wholeWaveform.valid || wholeWaveform.frequency > highestStretchedFundamental)
        return wholeWaveform;

    const auto spectrum = keptSpectrum();
    const auto wholePeriod = static_cast<float> (sampleRate / wholeWaveform.frequency);
    const auto alone = fundamentalPeriod.find (spectrum, wholePeriod);
    auto period = alone.period;

    if (! (period > 0.0f) && ! alone.wholeWaveformStands && readsFromTheFirstTwoPartials (wholePeriod))
        period = fundamentalPeriod.findFromFirstTwoPartials (spectrum, wholePeriod).period;

    // Right after a low note's pluck, while the window still holds the quiet before it, the
    // fundamental cannot be read yet, and the whole waveform reads it up to 15 cents sharp: such a
    // reading would stay in the median and the average for a fifth of a second. So below E4 nothing is
    // reported until the fundamental can be read or the note fills all but the window's first sixteenth.
    if (! (period > 0.0f))
        return isHeldBackAtItsStart (wholeWaveform.frequency) ? Result {} : wholeWaveform;

    auto result = wholeWaveform;
    result.frequency = static_cast<float> (sampleRate / static_cast<double> (period));
    result.valid = minFrequency <= result.frequency && result.frequency <= maxFrequency;
    return result;
}

int MPMPitchDetector::silenceBefore (int period) const
{
    // A note's own waveform was measured quiet for at most 0.26 of its period at the start of a window;
    // a quiet lead longer than half the period is the silence before the note.
    return silentLead > period / 2 ? silentLead : 0;
}

int MPMPitchDetector::chooseOctave (int lag)
{
    // A low string with a weak fundamental and faint odd harmonics (an acoustic guitar's or bass's
    // once the attack is over) nearly repeats at half its period, close enough for the rule above to
    // take the octave above; and a note with something below its fundamental (a pluck's short
    // sub-octave, a bass's lasting one, mains hum near half its frequency) can look more periodic at
    // its double, enough for that rule to take the octave below. So between the chosen lag and its
    // half, and then between the chosen lag and its double, the longer period is taken only when it
    // is clearly more periodic than the shorter one (compareOctaves). 0 when that cannot be told yet.
    // A period past half the window, where the NSDF rests on too few samples (a low bass note's double
    // can look more periodic than the note there), is not compared: its half is taken only where its
    // own odd partials are missing (lacksOddHarmonics). Left alone: a half that is not periodic
    // enough to be reported by itself; and a sharp top (a second difference beyond 0.05, as high tones
    // give; these low notes stay under 0.025), whose parabola can misjudge heights by more than the
    // margin (0.005 for a sine of 9 lags; under 0.0005 at 0.05 with nothing above 4 kHz).
    if (isSharp (lag))
        return lag;

    const auto half = findHighestKeyMaximumNear (lag / 2, lag / 8);
    const auto halfStands = half != 0 && nsdf[static_cast<size_t> (half)] >= clarityThreshold && ! isSharp (half);

    if (lag > windowSize / 2)
        return halfStands && lacksOddHarmonics (half, lag) ? half : lag;

    if (halfStands)
    {
        const auto halfOrLag = compareOctaves (half, lag);

        if (halfOrLag != Octave::longer)
            return halfOrLag == Octave::shorter ? half : 0;
    }

    const auto doubleLag = findHighestKeyMaximumNear (2 * lag, lag / 4);

    if (doubleLag == 0 || doubleLag > windowSize / 2)
        return lag;

    const auto lagOrDouble = compareOctaves (lag, doubleLag);
    return lagOrDouble == Octave::shorter ? lag : (lagOrDouble == Octave::longer ? doubleLag : 0);
}

MPMPitchDetector::Octave MPMPitchDetector::compareOctaves (int shorterLag, int longerLag)
{
    // The aperiodicity 1 - NSDF tells the two apart: on the acoustic notes the true period has at most
    // 0.65 of the half period's, while a tone whose period is the shorter lag has at least 0.88 as
    // much at the double once it rings (decay, glide and stretched partials grow with the lag) and
    // 0.74 during a pick's attack. So the longer period is taken when its aperiodicity is at most 0.7
    // of the shorter one's and lower by at least 0.001; equally periodic peaks keep the shorter one.
    // Both are judged on what the note's own pairs of samples show: the pairs that begin in the silence
    // before a note hold none of its products, and more of them at the longer lag.
    const auto shorter = noteAperiodicity (shorterLag);
    const auto longer = noteAperiodicity (longerLag);
    const auto clearlyLonger = isClearlyLower (longer, shorter, longerPeriodRatio);

    // In between the octave is not told, and nothing is reported rather than either: the first
    // analyses of an acoustic low note hold the ratio up to 0.75, and up to 0.87 while the window still
    // holds the silence before it, where a wrong octave would be the first reading shown.
    const auto afterSilence = silenceBefore (shorterLag) > 0;

    if (! clearlyLonger && shorter >= leastOddPartialsAperiodicity && holdsOddHarmonicsUnderHum (shorterLag, longerLag))
        return Octave::longer;

    if (! clearlyLonger && ! isClearlyLower (longer, shorter, afterSilence ? undecidedRatioAfterSilence : undecidedRatio))
        return Octave::shorter;

    // What makes a note's true double period more periodic lies at odd multiples of the double's
    // fundamental from three halves of the shorter period's fundamental up: an acoustic low string's
    // odd harmonics. Below that fundamental lies what is not the note's own: the short sub-octave of a
    // pluck, a bass's lasting one, mains hum whose period is near the double. So at least 0.45 of the
    // longer period's advantage must lie above the fundamental: it is 0.55 or more (0.93 typically) on
    // the acoustic notes, at most 0.42 where a pluck's or a bass's sub-octave made the double look more
    // periodic, and under 0.48 on 99 in 100 of the analyses where hum did.
    // After the silence before a note, from 0.3 on the octave is not told: an acoustic bass's weak
    // fundamental, still strong at its start, held the share at 0.43 there.
    const auto shorterAbove = std::max (0.0f, shorter - residualBelowFundamental (shorterLag, shorterLag));
    const auto longerAbove = std::max (0.0f, longer - residualBelowFundamental (longerLag, shorterLag));
    const auto advantageAbove = shorterAbove - longerAbove;

    if ((clearlyLonger && advantageAbove >= aboveFundamentalShare * (shorter - longer))
        || isLongerWithMainsHumCancelled (shorterLag, longerLag))
        return Octave::longer;

    const auto undecidedShare = afterSilence ? undecidedShareAfterSilence : aboveFundamentalShare;
    return advantageAbove >= undecidedShare * (shorter - longer) ? Octave::undecided : Octave::shorter;
}

bool MPMPitchDetector::holdsOddHarmonicsUnderHum (int shorterLag, int longerLag)
{
    // Mains hum at -40 dBFS adds aperiodicity of its own at a low note's lags, most at the double of
    // its period, where it can lie nearly in antiphase (a C1 under 50 Hz hum), and so hides what makes
    // an acoustic low string's true period the more periodic: its odd harmonics. Fitted beside the
    // lines of hum, the partials of the longer period's fundamental show them directly. The longer
    // period is taken where the window shows hum and the odd partials above the shorter period's
    // fundamental (the 3rd, 5th and 7th) hold at least -22 dB of the even ones' power, at least the
    // power of the fundamental below it (a bass's lasting sub-octave lies there), and ten times what
    // the fit leaves to noise. Under -40 dBFS hum at 48 kHz the acoustic bass's analyses hold -21 to
    // -14 dB (5th to 95th percentile), the plucks', the attack guitar's and the attack bass's -52 to
    // -21 dB; from -23 dB on, plucks under -60 dBFS hum began to take their double. Without the bound
    // over noise, a string fading into the hum and noise took its double as well (up to 2.8 in 100 of
    // the attack bass's analyses at 44.1 kHz); from ten times on (at seven times the attack bass took
    // its double on 2 in 1000 more), no octave figure of any family under hum is worse at any rate
    // than without this rule. The partials are measured beside the lines of the mains frequency
    // heard (heardMains); where no line clear of them holds power, the rule has no hum to look past.
    const auto band = bandOfPartials (shorterLag, longerLag);

    if (! band.has_value())
        return false;

    const auto mainsHz = heardMains (*band);

    if (mainsHz == 0.0)
        return false;

    const auto heard = measureOddHarmonicsNear (*band, mainsHz);

    return heard.fundamentalKnown && heard.hum >= humUnderPartials * heard.even && heard.odd >= oddOverEven * heard.even
           && heard.odd >= heard.fundamental && heard.even > 0.0 && heard.odd >= oddOverNoise * heard.residual;
}

bool MPMPitchDetector::lacksOddHarmonics (int shorterLag, int longerLag)
{
    // A period past half the window whose odd partials (the 3rd, 5th and 7th of its fundamental)
    // hold under -30 dB of its even ones is the double of the note's: the even partials are the
    // note's own. Under -40 dBFS hum, where the NSDF took the double of an acoustic bass's C1 to E1,
    // the double's odd partials held -31 dB in the median and down to -40 dB. A string whose own
    // period it is holds more: an acoustic one -21 dB and more (5th percentile), a plucked C#0 with a
    // period and a half in the window -18 dB. The lines of each mains frequency are fitted beside the
    // partials in turn, and the odd partials are missing where either fit finds them so: the lines of
    // both together take more partials than the hum does (60 Hz lies 0.3 bins from the 3rd partial
    // of an E1's double).
    const auto band = bandOfPartials (shorterLag, longerLag);

    if (! band.has_value())
        return false;

    for (const auto mainsHz : { 50.0, 60.0 })
    {
        const auto heard = measureOddHarmonics (*band, { mainsHz });

        if (heard.oddKnown && heard.even > 0.0 && heard.odd < oddAbsent * heard.even)
            return true;
    }

    return false;
}

std::optional<MPMPitchDetector::BandOfPartials> MPMPitchDetector::bandOfPartials (int shorterLag, int longerLag) const
{
    // The longer period's first eight partials (at least four) in the window's kept spectrum; none
    // while the window holds the silence before a note or its start.
    if (silenceBefore (shorterLag) > 0 || holdsTheStartOfANote())
        return std::nullopt;

    BandOfPartials band;
    band.spectrum = keptSpectrum();
    band.fundamentalBin = fftSize / static_cast<double> (longerLag);
    band.partials = partialsFitted;

    while (band.partials > 0 && (static_cast<double> (band.partials) + 0.5) * band.fundamentalBin + 3.0 >= band.spectrum.numBins)
        --band.partials;

    if (band.partials < fewestPartialsFitted)
        return std::nullopt;

    band.last = static_cast<int> ((static_cast<double> (band.partials) + 0.5) * band.fundamentalBin);
    return band;
}

MPMPitchDetector::PartialsAndLines MPMPitchDetector::partialsOf (double fundamentalBin, size_t partials) const
{
    PartialsAndLines tones;

    for (; tones.count < partials; ++tones.count)
        tones.bins[tones.count] = static_cast<double> (tones.count + 1) * fundamentalBin;

    tones.partials = partials;
    return tones;
}

void MPMPitchDetector::addLinesOfMains (PartialsAndLines& tones, double mainsHz, int last) const
{
    // The lines at mainsHz and its 3rd and 5th harmonics that lie in the band. A partial and a line too
    // close to be told apart count for nothing: such a line takes some of the partial's power.
    for (const auto harmonic : { 1.0, 3.0, 5.0 })
    {
        const auto line = harmonic * mainsHz * fftSize / sampleRate;

        if (line >= last || tones.count >= tones.bins.size())
            continue;

        auto apart = true;
        auto clear = true;

        for (size_t n = 0; n < tones.partials; ++n)
        {
            const auto distance = std::abs (tones.bins[n] - line);
            tones.lost[n] = tones.lost[n] || distance < closestToALine;
            apart = apart && distance >= closestLineFitted;
            clear = clear && distance >= closestToALine;
        }

        if (apart)
        {
            tones.bins[tones.count] = line;
            tones.mainsHz[tones.count] = mainsHz;
            tones.lost[tones.count++] = ! clear;
        }
    }
}

bool MPMPitchDetector::fitTones (const BandOfPartials& band, const PartialsAndLines& tones)
{
    return harmonicSeries.fit (band.spectrum.bins, band.spectrum.numBins, windowSize, 2, band.last, tones.bins.data(), tones.count);
}

double MPMPitchDetector::heardMains (const BandOfPartials& band)
{
    // The lines of both mains frequencies fitted together, so that neither takes the other's power:
    // fitted in turn, a 50 Hz line 1.7 bins from the 60 Hz one under a C1 took enough of it to make
    // 50 Hz look the louder mains on half the analyses. 0 where no line clear of the partials holds
    // any power.
    auto tones = partialsOf (band.fundamentalBin, band.partials);
    addLinesOfMains (tones, 50.0, band.last);
    addLinesOfMains (tones, 60.0, band.last);

    if (! fitTones (band, tones))
        return 0.0;

    auto fifty = 0.0;
    auto sixty = 0.0;

    for (auto t = tones.partials; t < tones.count; ++t)
        if (! tones.lost[t])
            (tones.mainsHz[t] == 50.0 ? fifty : sixty) += harmonicSeries.bandPowerOf (t);

    if (fifty == sixty)
        return 0.0;

    return fifty > sixty ? 50.0 : 60.0;
}

MPMPitchDetector::OddHarmonics MPMPitchDetector::measureOddHarmonicsNear (const BandOfPartials& band, double mainsHz)
{
    // The band's fundamental comes from a lag of the NSDF, which strong hum moves by up to 1 % from
    // analysis to analysis (a C1 under 60 Hz hum read its double from 1326 to 1378 samples at
    // 44.1 kHz). Fitted that far from where they are, the upper partials leave most of their power
    // unexplained, and the odd ones fell under the bound over noise. So where the lines hold at
    // least -20 dB of the even partials' power, the fundamental is looked for 0.4 and 0.8 % to
    // either side, then 0.2 % to either side of the best, and the fit that leaves least unexplained
    // is the one measured: as good as every 0.2 % within 1 % on every hum row, in six fits rather
    // than ten. Weaker hum leaves the lag where it is, and notes without hum as they were.
    auto best = measureOddHarmonics (band, { mainsHz });

    if (! (best.hum >= strongHumUnderPartials * best.even))
        return best;

    auto bestStep = 0;

    const auto tryStep = [&] (int step)
    {
        auto moved = band;
        moved.fundamentalBin *= 1.0 + fundamentalStep * step;
        const auto candidate = measureOddHarmonics (moved, { mainsHz });

        if (candidate.even > 0.0 && candidate.residual < best.residual)
        {
            best = candidate;
            bestStep = step;
        }
    };

    for (const auto step : { -4, -2, 2, 4 })
        tryStep (step);

    const auto coarse = bestStep;
    tryStep (coarse - 1);
    tryStep (coarse + 1);
    return best;
}

MPMPitchDetector::OddHarmonics MPMPitchDetector::measureOddHarmonics (const BandOfPartials& band, std::initializer_list<double> mains)
{
    // The partials of the longer period's fundamental, and the lines of hum of the mains frequencies
    // given, each fitted beside the others.
    auto tones = partialsOf (band.fundamentalBin, band.partials);

    for (const auto mainsHz : mains)
        addLinesOfMains (tones, mainsHz, band.last);

    OddHarmonics measured;

    if (! fitTones (band, tones))
        return measured;

    // A partial lost to a line is made up for by the others of its kind, so that the bounds keep
    // their meaning: an E2 under 50 Hz hum loses its 3rd partial to the line at 250 Hz.
    auto oddFitted = 0, oddCounted = 0, evenFitted = 0, evenCounted = 0;

    for (size_t n = 1; n < tones.partials; ++n)
    {
        const auto isOdd = n % 2 == 0;
        ++(isOdd ? oddFitted : evenFitted);

        if (tones.lost[n])
            continue;

        ++(isOdd ? oddCounted : evenCounted);
        (isOdd ? measured.odd : measured.even) += harmonicSeries.bandPowerOf (n);
    }

    measured.oddKnown = oddCounted >= leastOddPartialsCounted;

    if (measured.oddKnown)
        measured.odd *= static_cast<double> (oddFitted) / oddCounted;

    if (evenCounted > 0)
        measured.even *= static_cast<double> (evenFitted) / evenCounted;

    if (! tones.lost[0])
        measured.fundamental = harmonicSeries.bandPowerOf (0);

    for (auto t = tones.partials; t < tones.count; ++t)
        if (! tones.lost[t])
            measured.hum += harmonicSeries.bandPowerOf (t);

    measured.residual = harmonicSeries.residualPower();
    measured.fundamentalKnown = ! tones.lost[0];
    return measured;
}

bool MPMPitchDetector::isLongerWithMainsHumCancelled (int shorterLag, int longerLag)
{
    // Mains hum is what most often lies below a low note's fundamental for long: 50 or 60 Hz with its
    // odd harmonics, which make the double of a note near twice its frequency look more periodic, but
    // also make an acoustic low string's own double period, whose odd harmonics may stand only 10 dB
    // above the hum, look less clearly its own. So the two periods are judged again on the window with
    // the hum cancelled, at 50 and at 60 Hz; the cancelling that leaves the longer period the more
    // periodic is the one that took the hum away. The longer period is taken when, there, it is clearly
    // more periodic (as above) and at least 0.75 of its advantage lies above the fundamental: with the
    // hum at -40 dBFS it is 0.82 or more on 95 in 100 of the acoustic notes' analyses it corrects, and at
    // most 0.56 where a pluck's or a bass's sub-octave, or the hum itself, made the double look more
    // periodic (a cancelling at the wrong mains frequency only filters these).
    if (analysedWindow == nullptr)
        return false;

    auto shorterAperiodicity = 1.0f;
    auto longerAperiodicity = 1.0f;
    auto advantageAbove = 0.0f;
    auto found = false;

    for (const auto mainsHz : { 50.0, 60.0 })
    {
        if (! showsMainsLine (mainsHz))
            continue;

        humCancelled.cancel (analysedWindow, windowSize, sampleRate, mainsHz);

        if (! humCancelled.holdsPairs (longerLag, shorterLag, silentLead))
            continue;

        const auto longer = humCancelled.aperiodicity (longerLag, silentLead);

        if (found && ! (longer < longerAperiodicity))
            continue;

        const auto shorter = humCancelled.aperiodicity (shorterLag, silentLead);
        const auto shorterAbove = std::max (0.0f, shorter - humCancelled.residualBelowFundamental (shorterLag, shorterLag, silentLead));
        const auto longerAbove = std::max (0.0f, longer - humCancelled.residualBelowFundamental (longerLag, shorterLag, silentLead));
        shorterAperiodicity = shorter;
        longerAperiodicity = longer;
        advantageAbove = shorterAbove - longerAbove;
        found = true;
    }

    return found && isClearlyLower (longerAperiodicity, shorterAperiodicity, longerPeriodRatio)
           && advantageAbove >= humCancelledAboveShare * (shorterAperiodicity - longerAperiodicity);
}

FundamentalPeriod::Spectrum MPMPitchDetector::keptSpectrum() const
{
    return { autocorrelation.spectrum(), autocorrelation.keptBinCount(), fftSize, windowSize };
}

bool MPMPitchDetector::showsMainsLine (double mainsHz) const
{
    // Cancelling at a mains frequency the window holds no hum of only filters it, and on an acoustic
    // low string's first analyses that filtering alone made the double of its period look clearly
    // more periodic. Hum stands as a line at the mains frequency itself: in the tapered spectrum a
    // peak within a bin of it whose top lies within a few hertz of it, well above the quieter of the
    // bins two of the window's bins to either side, where a lone line's lobe ends. A partial of the note
    // lying on that line cannot be told from hum, and counts as hum.
    const auto spectrum = keptSpectrum();
    const auto binHz = sampleRate / fftSize;
    const auto line = static_cast<int> (std::lround (mainsHz / binHz));
    const auto windowBin = fftSize / windowSize;
    const auto lobe = 2 * windowBin;

    if (! FundamentalPeriod::isTaperable (spectrum) || line - windowBin - lobe < 2 || line + windowBin + lobe + 2 >= spectrum.numBins)
        return true;

    const auto power = [&spectrum] (int bin)
    { return FundamentalPeriod::taperedPower (spectrum, bin); };
    const auto peak = nearestLocalPeak (spectrum, line, windowBin);

    if (peak == 0)
        return false;

    // A line's lobe is four bins of the window wide, a side lobe of a partial beside it one: half a
    // bin of the window from its top a line keeps over a quarter of its power, a side lobe next to none.
    const auto half = windowBin / 2;
    const auto wide = std::min (power (peak - half), power (peak + half)) >= 0.25 * power (peak);
    const auto top = topOfPeak (spectrum, peak) * binHz;

    return wide && std::abs (top - mainsHz) <= mainsLineTolerance
           && power (peak) >= mainsLineProminence * std::min (power (peak - lobe), power (peak + lobe));
}

int MPMPitchDetector::nearestLocalPeak (const FundamentalPeriod::Spectrum& spectrum, int bin, int reach)
{
    const auto power = [&spectrum] (int at)
    { return FundamentalPeriod::taperedPower (spectrum, at); };

    for (auto distance = 0; distance <= reach; ++distance)
        for (const auto at : { bin - distance, bin + distance })
            if (power (at) > power (at - 1) && power (at) >= power (at + 1))
                return at;

    return 0;
}

double MPMPitchDetector::topOfPeak (const FundamentalPeriod::Spectrum& spectrum, int peak)
{
    // From a parabola through the logarithms of the power at the peak and beside it.
    const auto logPower = [&spectrum] (int at)
    { return std::log (FundamentalPeriod::taperedPower (spectrum, at) + 1.0e-30); };
    const auto a = logPower (peak - 1);
    const auto b = logPower (peak);
    const auto c = logPower (peak + 1);
    const auto curvature = (a - (b + b)) + c;
    return peak + (curvature < 0.0 ? 0.5 * (a - c) / curvature : 0.0);
}

bool MPMPitchDetector::isClearlyLower (float aperiodicity, float than, float ratio)
{
    return aperiodicity <= ratio * than && than - aperiodicity >= aperiodicityMargin;
}

float MPMPitchDetector::noteAperiodicity (int lag) const
{
    // 1 - NSDF over the pairs whose first sample lies after the silent lead: the pairs that begin in
    // it hold no products, only the note's energy. Inside a note's waveform a quiet lead is followed a
    // period later by as quiet samples, so leaving its pairs out changes next to nothing there.
    const auto clarity = refineAt (lag).clarity;

    if (silentLead == 0)
        return 1.0f - clarity;

    const auto notePairs = energyOfPairs (lag, silentLead);
    return notePairs > 0.0f ? 1.0f - clarity * energyOfPairs (lag, 0) / notePairs : 1.0f;
}

float MPMPitchDetector::residualBelowFundamental (int lag, int fundamentalLag)
{
    // As a share of the pairs' energy, like the aperiodicity it is taken from.
    const auto pairs = energyOfPairs (lag, silentLead);
    return pairs > 0.0f ? residualEnergyBelowFundamental (lag, fundamentalLag) / pairs : 0.0f;
}

float MPMPitchDetector::energyOfPairs (int lag, int lead) const
{
    // The sum of x[j]^2 + x[j + lag]^2 over the pairs whose first sample lies at or after the lead.
    return PeriodMeasures::energyOfPairs (prefixEnergy.data(), windowSize, lag, lead);
}

const std::vector<double>& MPMPitchDetector::windowSums()
{
    // Without a window (an NSDF written by hand) the sums stay as they are: 0 after prepare().
    if (analysedWindow != nullptr && ! windowSummed)
    {
        for (size_t i = 0; i < static_cast<size_t> (windowSize); ++i)
            prefixSum[i + 1] = prefixSum[i] + static_cast<double> (analysedWindow[i]);

        windowSummed = true;
    }

    return prefixSum;
}

float MPMPitchDetector::residualEnergyBelowFundamental (int lag, int fundamentalLag)
{
    return PeriodMeasures::residualEnergyBelowFundamental (windowSums().data(), windowSize, lag, fundamentalLag, silentLead);
}

int MPMPitchDetector::findHighestKeyMaximumNear (int lag, int tolerance) const
{
    auto highest = 0;

    for (auto it = std::lower_bound (keyMaxima.begin(), keyMaxima.end(), lag - tolerance);
         it != keyMaxima.end() && *it <= lag + tolerance;
         ++it)
        if (highest == 0 || nsdf[static_cast<size_t> (*it)] > nsdf[static_cast<size_t> (highest)])
            highest = *it;

    return highest;
}

bool MPMPitchDetector::isSharp (int lag) const
{
    return std::abs (secondDifferenceAt (lag)) > sharpestPeakChecked;
}

float MPMPitchDetector::secondDifferenceAt (int lag) const
{
    const auto a = nsdf[static_cast<size_t> (lag - 1)];
    const auto b = nsdf[static_cast<size_t> (lag)];
    const auto c = nsdf[static_cast<size_t> (lag + 1)];
    return (a - (b + b)) + c;
}

MPMPitchDetector::Result MPMPitchDetector::refineAt (int lag) const
{
    const auto a = nsdf[static_cast<size_t> (lag - 1)];
    const auto b = nsdf[static_cast<size_t> (lag)];
    const auto c = nsdf[static_cast<size_t> (lag + 1)];

    const auto peak = PeriodMeasures::parabolicPeak (a, b, c);
    const auto refinedLag = static_cast<float> (lag) + peak.offset;

    Result result;
    result.clarity = peak.height;
    result.frequency = static_cast<float> (sampleRate / static_cast<double> (refinedLag));
    result.valid = minFrequency <= result.frequency && result.frequency <= maxFrequency;
    return result;
}

bool MPMPitchDetector::readsFromTheFirstTwoPartials (float period) const
{
    // The model of the first two partials' band holds a steady note across the window; while the
    // window still holds the quiet before it, its reading lay up to 60 cents off. Where the window holds
    // enough periods to read the fundamental alone and that was refused, mains hum may be why, and the
    // wider band holds more of its harmonics (an E3 under 60 Hz hum read 2 cents flat): the whole
    // waveform stands there. With fewer periods there is no better reading, hum or not.
    if (! FundamentalPeriod::holdsEnoughPeriodsForTwoPartials (windowSize, period) || holdsTheStartOfANote())
        return false;

    return ! FundamentalPeriod::holdsEnoughPeriods (windowSize, period) || ! (showsMainsLine (50.0) || showsMainsLine (60.0));
}

bool MPMPitchDetector::isHeldBackAtItsStart (float frequency) const
{
    return frequency < highestHeldBackStart && FundamentalPeriod::holdsEnoughPeriodsForTwoPartials (windowSize, sampleRate / frequency) && holdsTheStartOfANote();
}

bool MPMPitchDetector::holdsTheStartOfANote() const
{
    // The window's first sixteenth holds less than a thousandth of the power of its last quarter: a
    // string fades by a few dB across a window, and one still ringing under the next keeps it loud.
    const auto n = static_cast<size_t> (windowSize);

    if (n < 16)
        return false;

    const auto firstPower = prefixEnergy[n / 16] / static_cast<float> (n / 16);
    const auto lastPower = (prefixEnergy[n] - prefixEnergy[n - n / 4]) / static_cast<float> (n / 4);
    return firstPower < quietStartShare * lastPower;
}
