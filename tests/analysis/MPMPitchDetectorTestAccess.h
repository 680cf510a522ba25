#pragma once

#include "analysis/MPMPitchDetector.h"

/** The tests' way into the detector's steps, so each rule can be checked on an NSDF written by hand. */
struct MPMPitchDetectorTestAccess
{
    struct Range
    {
        int shortest, longest;
    };

    explicit MPMPitchDetectorTestAccess (MPMPitchDetector& d) : detector (d) {}

    std::vector<float>& nsdf() { return detector.nsdf; }
    const std::vector<int>& keyMaxima() const { return detector.keyMaxima; }
    size_t keyMaximaCapacity() const { return detector.keyMaxima.capacity(); }
    bool hasTransform() const { return detector.autocorrelation.isPrepared(); }

    Range lagRange() const
    {
        const auto lags = detector.getLagRange();
        return { lags.shortest, lags.longest };
    }

    int searchStart() const { return detector.findSearchStart (detector.getLagRange()); }

    MPMPitchDetector::Result pickPeakFrom (int searchStart)
    {
        return detector.pickPeak (detector.getLagRange(), searchStart);
    }

    MPMPitchDetector::Result pickPeak() { return pickPeakFrom (searchStart()); }

    MPMPitchDetector::Result refineAt (int lag) const { return detector.refineAt (lag); }

    /** What process() reads from the period of a window's whole waveform, before it looks at the
        fundamental alone. */
    MPMPitchDetector::Result readWholeWaveform (const float* samples) { return detector.readWholeWaveform (samples); }

    /** Whether the window process() analysed last shows a line of mains hum at mainsHz. */
    bool showsMainsLine (double mainsHz) const { return detector.showsMainsLine (mainsHz); }

    /** Whether the odd partials of the longer period, fitted beside the lines of hum in the window
        process() analysed last, make the longer of the two periods the note's. */
    bool holdsOddHarmonicsUnderHum (int shorterLag, int longerLag) { return detector.holdsOddHarmonicsUnderHum (shorterLag, longerLag); }

    /** The longer period's first eight partials and the lines of hum at mainsHz, fitted to the
        window process() analysed last. */
    MPMPitchDetector::OddHarmonics oddHarmonicsOf (int longerLag, double mainsHz)
    {
        return detector.measureOddHarmonics (bandOfLongerPeriod (longerLag), { mainsHz });
    }

    /** The mains frequency whose lines the window process() analysed last holds, beside the longer
        period's first eight partials; 0 for none. */
    double heardMainsBeside (int longerLag) { return detector.heardMains (bandOfLongerPeriod (longerLag)); }

    /** The longer period's band as the octave choice fits it, beside its half. */
    MPMPitchDetector::BandOfPartials bandOfLongerPeriod (int longerLag) const
    {
        return detector.bandOfPartials (longerLag / 2, longerLag).value();
    }

    /** Whether the longer of two periods, in the window process() analysed last, misses the odd
        partials a note of that period holds. */
    bool lacksOddHarmonics (int shorterLag, int longerLag) { return detector.lacksOddHarmonics (shorterLag, longerLag); }

    MPMPitchDetector& detector;
};
