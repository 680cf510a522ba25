#pragma once

#include "analysis/PluginProcessor.h"
#include "ui/CachedBackdrop.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The main tuner view: note and octave, the cents text and meter with its needle, the side columns
    that say which way to tune, the target and detected frequencies and the in-tune lamp; on top, the
    progress of a running detection or the banner of a finished one. It polls the processor every 16 ms,
    smooths what it shows, and draws only: no input, no children, nothing written to the processor.
    It is opaque: what shows through it, its parent's background, is drawn with its parts that hold
    still into a cached backdrop, so that a tick repaints only what moves. Under the detection overlay
    or the banner, the backdrop comes veiled by their translucent fill where nothing moves beneath it. */
class TunerDisplay : public juce::Component,
                     private juce::Timer
{
public:
    explicit TunerDisplay (KorvelundProcessor& p);
    ~TunerDisplay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The cents text: "+2 ST   +207 CENTS" with a semitone offset, otherwise one decimal below
        10 cents ("+7.3 CENTS") and whole cents above ("-20 CENTS"). */
    static juce::String centsText (int semitoneOffset, float cents);

    /** "Target  A2  (110.00 Hz)" for the target string's note at the reference pitch a4; the frequency
        reads "--" when it cannot be computed (an A4 that is not a number, say). */
    static juce::String targetText (int targetMidi, float a4);

    /** "Detected  110.37 Hz"; "--" in place of a frequency that is not finite. */
    static juce::String detectedText (float frequencyHz);

    /** The detection count, "2 / 6". */
    static juce::String countText (int capturedCount, int targetStrings);

    /** "Confidence 80%" for a confidence of 0 to 1; "--" in place of one that is not a number. */
    static juce::String confidenceText (float confidence);

    /** The most circles the detection overlay draws: the strings of the largest instrument. */
    static constexpr int maxDetectionCircles = 9;

private:
    /** The meter bar and its non-linear scale: small offsets take more of the bar than large ones. */
    struct MeterScale
    {
        float x0 = 0.0f, y0 = 0.0f, width = 0.0f, half = 0.0f, centreX = 0.0f;

        static MeterScale of (juce::Rectangle<float> meterBand);

        /** The x of an offset of -50 to 50 cents. */
        float positionOf (float cents) const;
    };

    /** Where paint draws, from the display's size. */
    struct Layout
    {
        juce::Rectangle<float> inset, leftColumn, rightColumn, noteBand, meterBand, rows;
    };

    /** The parts that look the same from tick to tick, drawn into the backdrop rather than on every paint. */
    struct StillParts
    {
        bool leftColumn = false;
        bool rightColumn = false;
        bool meterScale = false;
        /** The note without a pitch ("--"); empty while the note can change. */
        juce::String noteName;

        /** The parts still in both. */
        StillParts sharedWith (const StillParts& other) const;
        bool operator== (const StillParts& other) const;
    };

    void timerCallback() override;

    /** One tick: takes the reading and the detection snapshot, counts the banner down, smooths the
        needle, presence, lamp and pulse, and repaints. */
    void update (const PitchReading& reading, const TuningDetector::Snapshot& snapshot);
    void followDetection (const TuningDetector::Snapshot& snapshot);
    void countDownBanner();
    void followNote (const PitchReading& reading);
    void smoothNeedle();
    void followInTuneGlow();
    void advancePulse();

    float pulse() const;
    bool isInTune() const;

    Layout layout() const;
    StillParts stillPartsOf (const Layout& areas, bool flatLit, bool sharpLit) const;
    static bool stillPartsLieApart (const Layout& areas);
    StillParts partsForTheBackdrop (const StillParts& stillNow);
    void paintStillParts (juce::Graphics& g, const Layout& areas, const StillParts& still) const;

    /** What the backdrop can draw veiled for the overlay or the banner shown now (nothing without one). */
    CachedBackdrop::Veil veilOf (const Layout& areas, const StillParts& still) const;
    /** Takes from the area every place where a part that is not in the backdrop may paint. */
    void leaveOutMovingParts (juce::RectangleList<int>& area, const Layout& areas, const StillParts& still) const;
    bool needleShows() const;
    /** The target and detected rows, rather than the prompt. */
    bool showsReadingRows() const;
    bool lampShows() const;

    void paintNote (juce::Graphics& g, juce::Rectangle<float> noteBand) const;
    void paintCentsText (juce::Graphics& g, juce::Rectangle<float> noteBand) const;
    static void paintMeterScale (juce::Graphics& g, const MeterScale& scale);
    static void paintMeterLabels (juce::Graphics& g, const MeterScale& scale);
    void paintNeedle (juce::Graphics& g, const MeterScale& scale) const;
    void paintRows (juce::Graphics& g, juce::Rectangle<float> rows) const;
    void paintLamp (juce::Graphics& g, juce::Rectangle<float> inset) const;
    void paintDetectionOverlay (juce::Graphics& g, juce::Rectangle<float> inset, const juce::RectangleList<int>& veiled) const;
    void paintDetectionCircles (juce::Graphics& g, juce::Rectangle<float> row) const;
    void paintBanner (juce::Graphics& g, juce::Rectangle<float> inset, const juce::RectangleList<int>& veiled) const;

    static void drawSideArrow (juce::Graphics& g,
                               juce::Rectangle<float> column,
                               bool lit,
                               const juce::String& label,
                               bool left,
                               float pulse);

    KorvelundProcessor& processor;
    juce::String noteName { "--" };
    int octave = 0;
    float centsOff = 0.0f;
    int semitoneOff = 0;
    int stringIndex = -1;
    int targetMidi = 0;
    float frequencyHz = 0.0f;
    bool hasPitch = false;
    bool stable = false;
    float smoothedCents = 0.0f;
    float presence = 0.0f;
    float pulsePhase = 0.0f;
    float inTuneGlow = 0.0f;
    bool detecting = false;
    int detectedCount = 0;
    int detectTotal = 0;
    CachedBackdrop backdrop;
    StillParts backdropParts;
    StillParts lastStillParts;
    int paintsStillTheSame = 0;

public:
    /** The result banner, written by the editor when a detection has matched a tuning: set bannerText
        and bannerConfidence, bannerRemainingMs = 6000 and bannerActive = true; the next tick repaints
        and the countdown clears bannerActive when the time has run out. */
    bool bannerActive = false;
    juce::String bannerText;
    float bannerConfidence = 0.0f;
    int bannerRemainingMs = 0;

private:
    friend struct TunerDisplayTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerDisplay)
};
