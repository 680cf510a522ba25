/*
 * Tests TunerDisplay on three layers: the static text formatters, the state that update() advances
 * per tick from a PitchReading and a detector snapshot, and the pixels painted into a 920 by 372
 * image. The state tests call update() once per simulated timer tick through the test access
 * object and trace the needle smoothing, the presence fade, the in-tune glow, the banner countdown
 * and the pulse phase tick by tick. Painting tests mostly set a settled state directly with
 * showPitch, then compare regions of the render with reference text drawn by the rendering helpers
 * or with expected blended colours. The constants and helpers below fix where each element lands
 * at the editor's display size.
 */
#include "KorvelundProcessorTestAccess.h"
#include "Rendering.h"
#include "TemporaryHome.h"
#include "TunerDisplayTestAccess.h"
#include "ui/FontOptionsCompat.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace
{
// Literal colours for the octave digit and the meter's empty track, used in exact pixel
// comparisons.
const juce::Colour octaveColour { 0xFF6A6A76 };
const juce::Colour trackColour { 0xFF17171C };
const juce::Colour white { juce::Colours::white };
const juce::Colour black { juce::Colours::black };

// Extreme values fed to the formatters and to update() to check that nothing non-finite or out of
// range reaches painting.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr int intMax = std::numeric_limits<int>::max();
constexpr int intMin = std::numeric_limits<int>::min();

// Places at the editor's display size, 920 by 372.
constexpr float meterCentreX = 460.0f;
// Half the meter's width: 460 plus or minus 288 spans x 172 to 748, where offsets of plus or minus
// 50 cents land.
constexpr float meterHalf = 288.0f;
// Zone colours are sampled 5 pixels below this edge, inside the track, and the needle 5 pixels
// above it.
constexpr float meterTop = 221.6f;
// Each box is where one line of text is drawn, so pixelsDifferingFromText can redraw the expected
// string there and compare.
const juce::Rectangle<float> centsBox { 168.0f, 169.6f, 584.0f, 28.0f };
const juce::Rectangle<float> targetRowBox { 168.0f, 261.6f, 584.0f, 20.0f };
const juce::Rectangle<float> detectedRowBox { 168.0f, 281.6f, 584.0f, 20.0f };
const juce::Rectangle<float> promptBox { 168.0f, 261.6f, 584.0f, 24.0f };
const juce::Rectangle<float> tuneUpLabel { 38.0f, 54.0f, 114.0f, 26.0f };
const juce::Rectangle<float> tuneDownLabel { 768.0f, 54.0f, 114.0f, 26.0f };
// The height of the big note name's box, used to place both the name and the octave digit beside
// it.
constexpr float nameBoxHeight = 127.6f;

juce::Font bold (float height)
{
    return juce::Font (FontOptions (height).withStyle ("Bold"));
}

juce::Font plain (float height)
{
    return juce::Font (FontOptions (height));
}

// The width of the glyphs' bounding box including trailing whitespace, used to work out where the
// centred name and octave start.
float widthOf (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

/** The meter's x for an offset, on its non-linear scale. */
float meterX (float cents)
{
    // Example: -10 cents gives 10 / 50 = 0.2, and 0.2 to the 0.55 is about 0.4126; times 288 that
    // is 118.84, so x is about 341.16. The exponent below 1 stretches the centre, so a single cent
    // already moves about 33.5 pixels.
    const auto side = cents < 0.0f ? -1.0f : 1.0f;
    return meterCentreX + meterHalf * side * std::pow (std::abs (cents) / 50.0f, 0.55f);
}

PitchReading reading (float centsFromTarget, int semitoneOffset = 0, bool stable = true)
{
    PitchReading r;
    // The frequency is derived from the offset around 110 Hz, A2; 1200 cents would double it.
    r.frequency = 110.0f * std::exp2 (centsFromTarget / 1200.0f);
    r.clarity = 0.95f;
    r.signalPresent = true;
    r.stable = stable;
    // The detected note is the target, MIDI 45, moved by the semitone offset; string index 1 is A
    // in E Standard.
    r.midiNote = 45 + semitoneOffset;
    r.stringIndex = 1;
    r.targetMidi = 45;
    r.centsFromTarget = centsFromTarget;
    r.semitoneOffset = semitoneOffset;
    return r;
}

PitchReading silence()
{
    return {};
}

// An active detection with a given number of strings asked for and captured; a default snapshot
// means no detection.
TuningDetector::Snapshot capturing (int captured, int total)
{
    TuningDetector::Snapshot snapshot;
    snapshot.active = true;
    snapshot.targetStrings = total;
    snapshot.capturedCount = captured;
    return snapshot;
}

class TunerDisplayTest : public ::testing::Test
{
protected:
    TunerDisplayTest() { display.setBounds (0, 0, 920, 372); }

    // The default snapshot keeps detection off, so these ticks only exercise the pitch state and
    // the banner.
    void ticks (int count, const PitchReading& r, const TuningDetector::Snapshot& snapshot = {})
    {
        for (int i = 0; i < count; ++i)
            access.update (r, snapshot);
    }

    /** The state a pitch leaves once the display has settled on it, with the pulse at its peak. */
    void showPitch (float cents, int semitones = 0, const juce::String& name = "A")
    {
        access.hasPitch() = true;
        access.noteName() = name;
        access.octave() = 2;
        access.centsOff() = cents;
        access.semitoneOff() = semitones;
        access.stringIndex() = 1;
        access.targetMidi() = 45;
        access.frequencyHz() = 110.37f;
        access.smoothedCents() = cents;
        access.presence() = 1.0f;
        access.pulsePhase() = juce::MathConstants<float>::halfPi;
    }

    juce::Image render() { return rendering::render (display); }

    TemporaryHome home;
    KorvelundProcessor processor;
    TunerDisplay display { processor };
    TunerDisplayTestAccess access { display };
};
} // namespace

// ---- texts ----

TEST (TunerDisplayText, CentsTextInItsThreeForms)
{
    // Below 10 cents of magnitude the offset has one decimal and from 10 up it is whole; 9.96
    // shows as +10.0 and keeps its decimal, so the form is chosen by the value before rounding. A
    // nonzero semitone offset goes first, three spaces apart, and then the cents are whole: 12.5
    // shows as +13 and -95.5 as -96.
    const struct
    {
        int semitones;
        float cents;
        const char* text;
    } cases[] = {
        { 0, 0.0f, "+0.0 CENTS" },
        { 0, 7.3f, "+7.3 CENTS" },
        { 0, -4.25f, "-4.2 CENTS" },
        { 0, 9.96f, "+10.0 CENTS" },
        { 0, -9.99f, "-10.0 CENTS" },
        { 0, 10.0f, "+10 CENTS" },
        { 0, -10.4f, "-10 CENTS" },
        { 0, 12.5f, "+13 CENTS" },
        { 0, -12.5f, "-13 CENTS" },
        { 2, 207.0f, "+2 ST   +207 CENTS" },
        { -1, -95.5f, "-1 ST   -96 CENTS" },
        { 1, 4.0f, "+1 ST   +4 CENTS" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TunerDisplay::centsText (c.semitones, c.cents), c.text) << c.semitones << " " << c.cents;
}

TEST (TunerDisplayText, TargetRowAtTheReferencePitch)
{
    // The target frequency follows from the reference A4 at MIDI 69: MIDI 45 is two octaves lower,
    // so 432 gives 432 / 4 = 108.00 Hz, and MIDI 69 at 415 gives 415.00 Hz.
    const struct
    {
        int targetMidi;
        float a4;
        const char* text;
    } cases[] = {
        { 45, 440.0f, "Target  A2  (110.00 Hz)" },
        { 45, 432.0f, "Target  A2  (108.00 Hz)" },
        { 40, 432.0f, "Target  E2  (80.91 Hz)" },
        { 64, 466.0f, "Target  E4  (349.11 Hz)" },
        { 69, 415.0f, "Target  A4  (415.00 Hz)" },
        { -1, 440.0f, "Target  B-1  (7.72 Hz)" },
        { 61, 440.0f, "Target  C#4  (277.18 Hz)" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (TunerDisplay::targetText (c.targetMidi, c.a4), c.text) << c.targetMidi << " at " << c.a4;
}

TEST (TunerDisplayText, DetectedRowCountAndConfidence)
{
    // Detected frequencies show two decimals, so 1318.5149 becomes 1318.51.
    EXPECT_EQ (TunerDisplay::detectedText (110.37f), "Detected  110.37 Hz");
    EXPECT_EQ (TunerDisplay::detectedText (0.0f), "Detected  0.00 Hz");
    EXPECT_EQ (TunerDisplay::detectedText (1318.5149f), "Detected  1318.51 Hz");

    EXPECT_EQ (TunerDisplay::countText (2, 6), "2 / 6");
    EXPECT_EQ (TunerDisplay::countText (0, 0), "0 / 0");

    EXPECT_EQ (TunerDisplay::confidenceText (0.8f), "Confidence 80%");
    EXPECT_EQ (TunerDisplay::confidenceText (0.0f), "Confidence 0%");
    EXPECT_EQ (TunerDisplay::confidenceText (1.0f), "Confidence 100%");
    EXPECT_EQ (TunerDisplay::confidenceText (0.125f), "Confidence 12%") << "a half rounds to even";
    EXPECT_EQ (TunerDisplay::confidenceText (0.375f), "Confidence 38%") << "a half rounds to even";
}

TEST (TunerDisplayText, DamagedValuesGiveTextWithoutUndefinedConversions)
{
    // NaN offsets print as +0, infinite and huge offsets as a large finite whole number, and a
    // reference or detected frequency that is not finite as "--"; every conversion to an integer
    // stays defined.
    EXPECT_EQ (TunerDisplay::centsText (0, notANumber), "+0 CENTS");
    EXPECT_EQ (TunerDisplay::centsText (0, inf), "+2147483520 CENTS");
    EXPECT_EQ (TunerDisplay::centsText (0, -FLT_MAX), "-2147483520 CENTS");
    EXPECT_EQ (TunerDisplay::centsText (intMin, notANumber), "-2147483648 ST   +0 CENTS");

    EXPECT_EQ (TunerDisplay::targetText (45, notANumber), "Target  A2  (-- Hz)");
    EXPECT_EQ (TunerDisplay::targetText (45, inf), "Target  A2  (-- Hz)");
    EXPECT_EQ (TunerDisplay::targetText (intMax, 440.0f), "Target  G178956969  (-- Hz)");
    EXPECT_EQ (TunerDisplay::targetText (intMin, 440.0f), "Target  E-178956971  (0.00 Hz)");

    EXPECT_EQ (TunerDisplay::detectedText (notANumber), "Detected  -- Hz");
    EXPECT_EQ (TunerDisplay::detectedText (-inf), "Detected  -- Hz");

    EXPECT_EQ (TunerDisplay::confidenceText (notANumber), "Confidence --");
    EXPECT_EQ (TunerDisplay::confidenceText (inf), "Confidence 100%");
    EXPECT_EQ (TunerDisplay::confidenceText (-3.0f), "Confidence 0%");
}

// ---- state per tick ----

TEST_F (TunerDisplayTest, StartsBlankUntilTheFirstTick)
{
    // Before the first tick the display shows the placeholder name, no string and no pitch, and
    // neither the detection overlay nor the banner is up.
    EXPECT_EQ (access.noteName(), "--");
    EXPECT_EQ (access.stringIndex(), -1);
    EXPECT_FALSE (access.hasPitch());
    EXPECT_FALSE (access.detecting());
    EXPECT_FALSE (display.bannerActive);
    EXPECT_EQ (display.bannerRemainingMs, 0);
    EXPECT_TRUE (display.isOpaque()) << "it draws what shows through it itself";
    EXPECT_EQ (display.getNumChildComponents(), 0);
}

TEST_F (TunerDisplayTest, NamesTheNearestNoteWithItsOctave)
{
    // Names use sharps, and the octave follows the convention where MIDI 60 is C4 and 45 is A2;
    // negative and extreme MIDI numbers still give a name and an octave.
    const struct
    {
        int midi;
        const char* name;
        int octave;
    } cases[] = {
        { 45, "A", 2 },
        { 59, "B", 3 },
        { 60, "C", 4 },
        { -1, "B", -1 },
        { -13, "B", -2 },
        { 61, "C#", 4 },
        { intMin, "E", -178956971 },
    };

    for (const auto& c : cases)
    {
        auto r = reading (0.0f);
        r.midiNote = c.midi;
        access.update (r);
        EXPECT_EQ (access.noteName(), c.name) << c.midi;
        EXPECT_EQ (access.octave(), c.octave) << c.midi;
    }
}

TEST_F (TunerDisplayTest, CopiesTheReadingWhileThereIsAPitch)
{
    // An unstable reading 2 semitones and 207 cents off is still copied field by field; stability
    // only matters elsewhere, such as for the lamp.
    auto r = reading (207.0f, 2, false);
    r.stringIndex = 3;
    r.targetMidi = 55;
    access.update (r);

    EXPECT_TRUE (access.hasPitch());
    EXPECT_FALSE (access.stable());
    EXPECT_EQ (access.stringIndex(), 3);
    EXPECT_EQ (access.targetMidi(), 55);
    EXPECT_FLOAT_EQ (access.centsOff(), 207.0f);
    EXPECT_EQ (access.semitoneOff(), 2);
    EXPECT_FLOAT_EQ (access.frequencyHz(), r.frequency);
}

TEST_F (TunerDisplayTest, ReadingsWithoutAUsablePitchShowNone)
{
    // A pitch is usable only with a signal, a positive finite frequency and a finite offset; each
    // case breaks one of these. The frequency shown keeps finite values, even negative ones, and
    // shows 0 for NaN or infinity.
    const struct
    {
        const char* what;
        float frequency;
        bool signal;
        float cents;
        float frequencyShown;
    } cases[] = {
        { "signal at 0 Hz", 0.0f, true, 3.0f, 0.0f },
        { "negative frequency", -5.0f, true, 3.0f, -5.0f },
        { "frequency without signal", 110.0f, false, 3.0f, 110.0f },
        { "frequency not a number", notANumber, true, 3.0f, 0.0f },
        { "infinite frequency", inf, true, 3.0f, 0.0f },
        { "offset not a number", 110.0f, true, notANumber, 110.0f },
        { "infinite offset", 110.0f, true, -inf, 110.0f },
    };

    for (const auto& c : cases)
    {
        // A previous pitch with MIDI 52, octave 3, and target 50, so the values that must survive
        // a pitchless reading differ from the defaults.
        auto lastPitch = reading (-8.0f);
        lastPitch.midiNote = 52;
        lastPitch.targetMidi = 50;
        access.update (lastPitch);

        auto r = reading (c.cents, 1);
        r.frequency = c.frequency;
        r.signalPresent = c.signal;
        access.update (r);

        EXPECT_FALSE (access.hasPitch()) << c.what;
        EXPECT_EQ (access.noteName(), "--") << c.what;
        EXPECT_EQ (access.stringIndex(), -1) << c.what;
        EXPECT_EQ (access.centsOff(), 0.0f) << c.what;
        EXPECT_EQ (access.semitoneOff(), 0) << c.what;
        EXPECT_EQ (access.octave(), 3) << c.what << ": the octave keeps its last value";
        EXPECT_EQ (access.targetMidi(), 50) << c.what << ": the target keeps its last value";
        EXPECT_EQ (access.frequencyHz(), c.frequencyShown) << c.what;
    }
}

TEST_F (TunerDisplayTest, NeedleMovesSlowerWithinSixCents)
{
    // The needle moves 25% of the way to the offset per tick from 6 cents of magnitude up and 11%
    // below, so 6 gives 1.5 and 5.9 gives about 0.649. Presence moves 15% toward 1: 0, then 0.15,
    // then 0.15 + 0.85 × 0.15 = 0.2775.
    const struct
    {
        float cents;
        float afterOneTick;
    } cases[] = {
        { 6.0f, 1.5f },
        { -6.0f, -1.5f },
        { 5.9f, 0.11f * 5.9f },
        { -5.9f, 0.11f * -5.9f },
        { 20.0f, 5.0f },
        { 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        // A fresh display per case, so the needle and presence start at zero.
        TunerDisplay fresh (processor);
        TunerDisplayTestAccess freshAccess (fresh);
        freshAccess.update (reading (c.cents));
        EXPECT_FLOAT_EQ (freshAccess.smoothedCents(), c.afterOneTick) << c.cents;
        EXPECT_FLOAT_EQ (freshAccess.presence(), 0.15f);

        freshAccess.update (reading (c.cents));
        EXPECT_FLOAT_EQ (freshAccess.presence(), 0.2775f);
    }
}

TEST_F (TunerDisplayTest, WithoutPitchTheNeedleReturnsAndFades)
{
    // Forty ticks at 20 cents leave 0.75 to the 40th of the gap, under 0.0002 cents, and presence
    // at 1 - 0.85 to the 40th, above 0.998.
    ticks (40, reading (20.0f));
    auto cents = access.smoothedCents();
    auto presence = access.presence();
    ASSERT_GT (cents, 19.9f);
    ASSERT_GT (presence, 0.99f);

    for (int tick = 0; tick < 5; ++tick)
    {
        access.update (silence());
        // Without a pitch the needle glides back to zero at the 25% rate and presence fades toward
        // zero at 15% per tick.
        cents += 0.25f * (0.0f - cents);
        presence += 0.15f * (0.0f - presence);
        EXPECT_FLOAT_EQ (access.smoothedCents(), cents) << tick;
        EXPECT_FLOAT_EQ (access.presence(), presence) << tick;
    }

    ticks (100, silence());
    EXPECT_LT (std::abs (access.smoothedCents()), 1.0e-6f);
    EXPECT_LT (access.presence(), 1.0e-6f);
}

TEST_F (TunerDisplayTest, LampGlowsOnlyForAStableReadingWithinFiveCentsOfTheString)
{
    // The glow moves 12% of the way per tick, toward 1 when the lamp condition holds and toward 0
    // otherwise: 0.5 becomes 0.56 or 0.44. It needs a stable reading within 5 cents inclusive and
    // no semitone offset, so -4 cents one semitone flat stays dark.
    const struct
    {
        float cents;
        int semitones;
        bool stable;
        bool glows;
    } cases[] = {
        { 0.0f, 0, true, true },
        { 5.0f, 0, true, true },
        { -5.0f, 0, true, true },
        { 5.01f, 0, true, false },
        { 0.0f, 0, false, false },
        { 0.0f, 1, true, false },
        { -4.0f, -1, true, false },
    };

    for (const auto& c : cases)
    {
        access.inTuneGlow() = 0.5f;
        access.update (reading (c.cents, c.semitones, c.stable));
        EXPECT_FLOAT_EQ (access.inTuneGlow(), c.glows ? 0.56f : 0.44f) << c.cents << " " << c.semitones << " " << c.stable;
    }

    // From zero, one glowing tick lifts the glow to 0.12.
    access.inTuneGlow() = 0.0f;
    access.update (reading (5.0f));
    EXPECT_FLOAT_EQ (access.inTuneGlow(), 0.12f);
}

TEST_F (TunerDisplayTest, BannerDisappearsOnThe375thTick)
{
    // Each tick takes 16 ms off the banner: 374 ticks leave 6000 - 5984 = 16 ms, and the 375th
    // ends it while keeping its text and confidence.
    display.bannerActive = true;
    display.bannerText = "Drop D";
    display.bannerConfidence = 0.8f;
    display.bannerRemainingMs = 6000;

    ticks (374, reading (0.0f));
    EXPECT_TRUE (display.bannerActive);
    EXPECT_EQ (display.bannerRemainingMs, 16);

    ticks (1, reading (0.0f));
    EXPECT_FALSE (display.bannerActive);
    EXPECT_EQ (display.bannerRemainingMs, 0);
    EXPECT_EQ (display.bannerText, "Drop D");
    EXPECT_FLOAT_EQ (display.bannerConfidence, 0.8f);

    // Once ended, the remaining time stays at 0 instead of going negative.
    ticks (3, silence());
    EXPECT_EQ (display.bannerRemainingMs, 0) << "an ended banner is not counted further";
}

TEST_F (TunerDisplayTest, BannerCountsDownDuringADetectionAndRestartsOnANewMatch)
{
    // The countdown keeps running while a detection is in progress: 100 ticks take 1600 ms.
    display.bannerActive = true;
    display.bannerRemainingMs = 6000;
    ticks (100, silence(), capturing (1, 6));
    EXPECT_TRUE (access.detecting());
    EXPECT_EQ (display.bannerRemainingMs, 6000 - 1600);

    // Restarting is setting the remaining time back to 6000, which again lasts exactly 375 ticks.
    display.bannerText = "Open G";
    display.bannerRemainingMs = 6000;
    ticks (374, silence());
    EXPECT_TRUE (display.bannerActive);
    ticks (1, silence());
    EXPECT_FALSE (display.bannerActive);
}

TEST_F (TunerDisplayTest, DetectionStateMirrorsTheSnapshot)
{
    // The detecting flag follows the snapshot's active field; an inactive, complete snapshot
    // clears it but keeps the last captured count.
    access.update (silence(), capturing (2, 6));
    EXPECT_TRUE (access.detecting());
    EXPECT_EQ (access.detectedCount(), 2);
    EXPECT_EQ (access.detectTotal(), 6);

    auto done = capturing (6, 6);
    done.active = false;
    done.complete = true;
    access.update (silence(), done);
    EXPECT_FALSE (access.detecting());
    EXPECT_EQ (access.detectedCount(), 6);
}

TEST_F (TunerDisplayTest, PulseTakesFiftyTicksAndStaysWithinOneTurn)
{
    // The phase advances 2π / 50 per tick and wraps, so it never leaves 0 to 2π and returns to
    // about 0 after every 50th tick.
    EXPECT_FLOAT_EQ (juce::MathConstants<float>::twoPi / 50.0f, 0.12566373f);

    for (int tick = 1; tick <= 200; ++tick)
    {
        access.update (silence());
        EXPECT_GE (access.pulsePhase(), 0.0f);
        EXPECT_LE (access.pulsePhase(), juce::MathConstants<float>::twoPi);

        if (tick % 50 == 0)
        {
            EXPECT_NEAR (access.pulsePhase(), 0.0f, 1.0e-4f) << tick;
        }
    }
}

TEST_F (TunerDisplayTest, TimerStepReadsTheProcessorsReadingAndDetector)
{
    // The timer step reads the processor's published reading, 110 Hz, stable and present, and its
    // detector, which is idle at first.
    KorvelundProcessorTestAccess (processor).setPublished (110.0f, 0.95f, true, true);
    access.tick();

    EXPECT_TRUE (access.hasPitch());
    EXPECT_EQ (access.noteName(), "A");
    EXPECT_EQ (access.octave(), 2);
    EXPECT_EQ (access.stringIndex(), 1) << "A2 is the second string of E standard";
    EXPECT_EQ (access.targetMidi(), 45);
    EXPECT_NEAR (access.centsOff(), 0.0f, 1.0e-3f);
    EXPECT_FALSE (access.detecting());

    // Starting the detector for six strings shows on the very next tick: detecting, 0 of 6.
    processor.tuningDetector.start (6);
    access.tick();
    EXPECT_TRUE (access.detecting());
    EXPECT_EQ (access.detectTotal(), 6);
    EXPECT_EQ (access.detectedCount(), 0);
}

TEST_F (TunerDisplayTest, DamagedReadingsNeverLeaveANonFiniteValueToPaint)
{
    // Readings at the float and int extremes, alternated so the smoothing is pushed hard both
    // ways, and mixed with NaN and infinite ones.
    auto huge = reading (FLT_MAX);
    huge.frequency = 110.0f;
    huge.semitoneOffset = intMax;
    huge.midiNote = intMax;
    huge.targetMidi = intMin;
    huge.stringIndex = intMax;
    auto hugeNegative = reading (-FLT_MAX);
    hugeNegative.frequency = 110.0f;
    hugeNegative.semitoneOffset = intMin;
    hugeNegative.midiNote = intMin;
    hugeNegative.targetMidi = intMax;
    auto undefined = reading (notANumber);
    undefined.frequency = notANumber;
    auto infinite = reading (inf);
    infinite.frequency = inf;
    const auto offsetNotANumber = reading (notANumber);

    const PitchReading sequence[] = { huge, hugeNegative, huge, undefined, hugeNegative, infinite, offsetNotANumber, huge };

    for (const auto& r : sequence)
    {
        // The snapshot is extreme as well, with more captured than any count and a negative total.
        access.update (r, capturing (intMax, intMin));

        for (const auto value : { access.centsOff(), access.smoothedCents(), access.presence(), access.inTuneGlow(), access.pulsePhase(), access.frequencyHz() })
            EXPECT_TRUE (std::isfinite (value));

        // Offsets are kept within a million cents, so the smoothing arithmetic always stays
        // finite.
        EXPECT_LE (std::abs (access.centsOff()), 1.0e6f);
        EXPECT_LE (std::abs (access.smoothedCents()), 1.0e6f);
    }

    // A huge offset is shown limited, in whole numbers.
    access.update (huge);
    // The semitone count is shown as it is while the cents are limited to one million and drawn in
    // red.
    EXPECT_EQ (rendering::pixelsDifferingFromText (render(), centsBox, "+2147483647 ST   +1000000 CENTS", bold (20.0f), palette::red, black, juce::Justification::centred), 0);

    // Once readings are sound again, 300 ticks bring the needle back from any limited value to
    // within 0.001 of 3 cents.
    ticks (300, reading (3.0f));
    EXPECT_NEAR (access.smoothedCents(), 3.0f, 1.0e-3f) << "the needle recovers once readings are sound again";
}

// ---- painting ----

TEST_F (TunerDisplayTest, MeterZonesAreRedAmberGreenAmberRed)
{
    // The zones are sampled at y 227, 5 pixels into the track, over the blank display.
    const auto image = render();
    const auto y = juce::roundToInt (meterTop + 5.0f);

    // Red beyond 10 cents, amber between 1 and 10, green within 1; the green zone is drawn with a
    // stronger alpha than the others.
    const struct
    {
        float cents;
        juce::Colour zone;
    } samples[] = {
        { -30.0f, palette::red.withAlpha ((juce::uint8) 0x29) },
        { -4.0f, palette::amber.withAlpha ((juce::uint8) 0x29) },
        { -0.5f, palette::green.withAlpha ((juce::uint8) 0x47) },
        { 0.5f, palette::green.withAlpha ((juce::uint8) 0x47) },
        { 4.0f, palette::amber.withAlpha ((juce::uint8) 0x29) },
        { 30.0f, palette::red.withAlpha ((juce::uint8) 0x29) },
    };

    for (const auto& s : samples)
    {
        const auto x = (int) std::floor (meterX (s.cents));
        EXPECT_TRUE (rendering::isNear (image.getPixelAt (x, y), trackColour.overlaidWith (s.zone), 2))
            << s.cents << " cents at x " << x << ": " << image.getPixelAt (x, y).toDisplayString (true);
    }

    // The zone edges sit at 1 and 10 cents on the non-linear scale.
    EXPECT_NEAR (meterX (-10.0f), 341.161f, 0.01f);
    EXPECT_NEAR (meterX (-1.0f), 426.507f, 0.01f);
    // On the non-linear scale the green edge at -1 cent is x 426.5 and the amber edge at -10 is
    // 341.16, so pixels 428 and 424, and 343 and 339, fall on either side of them.
    const auto justInsideGreen = image.getPixelAt (428, y);
    const auto justInsideAmber = image.getPixelAt (424, y);
    EXPECT_TRUE (rendering::isNear (justInsideGreen, trackColour.overlaidWith (palette::green.withAlpha ((juce::uint8) 0x47)), 2));
    EXPECT_TRUE (rendering::isNear (justInsideAmber, trackColour.overlaidWith (palette::amber.withAlpha ((juce::uint8) 0x29)), 2));
    EXPECT_TRUE (rendering::isNear (image.getPixelAt (343, y), trackColour.overlaidWith (palette::amber.withAlpha ((juce::uint8) 0x29)), 2));
    EXPECT_TRUE (rendering::isNear (image.getPixelAt (339, y), trackColour.overlaidWith (palette::red.withAlpha ((juce::uint8) 0x29)), 2));
}

TEST_F (TunerDisplayTest, NeedleColourFollowsItsLimitedOffset)
{
    // The needle's colour goes by its smoothed offset: green up to 5 cents, amber up to 15, red
    // beyond. Presence scales its alpha over black, and without a pitch it is grey whatever the
    // offset.
    const struct
    {
        const char* what;
        bool pitch;
        float smoothed;
        float presence;
        juce::Colour colour;
    } cases[] = {
        { "in tune at the centre", true, 0.0f, 1.0f, palette::green },
        { "5 cents", true, 5.0f, 1.0f, palette::green },
        { "10 cents sharp", true, 10.0f, 1.0f, palette::amber },
        { "15 cents flat", true, -15.0f, 1.0f, palette::amber },
        { "20 cents flat", true, -20.0f, 1.0f, palette::red },
        { "pinned beyond 50", true, 207.0f, 1.0f, palette::red },
        { "half faded", true, -20.0f, 0.5f, black.overlaidWith (palette::red.withAlpha (0.5f)) },
        { "gliding back without pitch", false, 3.0f, 1.0f, palette::grey },
    };

    for (const auto& c : cases)
    {
        showPitch (c.smoothed);
        access.hasPitch() = c.pitch;
        access.presence() = c.presence;
        const auto image = render();
        // The needle's place is limited to plus or minus 50 cents, so 207 cents sits at the right
        // edge of the meter.
        const auto x = (int) std::floor (meterX (juce::jlimit (-50.0f, 50.0f, c.smoothed)));
        const auto onNeedle = image.getPixelAt (x, juce::roundToInt (meterTop - 5.0f));
        EXPECT_TRUE (rendering::isNear (onNeedle, c.colour, 2)) << c.what << ": " << onNeedle.toDisplayString (true);
    }

    // By the scale, -20 cents gives 460 - 288 × 0.4 to the 0.55, about 460 - 174 = 286.
    EXPECT_NEAR (meterX (-20.0f), 286.0f, 0.5f);
}

TEST_F (TunerDisplayTest, NeedleIsGoneWithoutPitchOnceNearTheCentre)
{
    // Without a pitch the returning needle is hidden once within 0.5 cents of the centre and still
    // drawn in grey at 0.6.
    const auto needleY = juce::roundToInt (meterTop - 5.0f);
    access.presence() = 1.0f;

    access.smoothedCents() = 0.5f;
    EXPECT_EQ (render().getPixelAt ((int) std::floor (meterX (0.5f)), needleY), black);

    access.smoothedCents() = 0.6f;
    EXPECT_TRUE (rendering::isNear (render().getPixelAt ((int) std::floor (meterX (0.6f)), needleY), palette::grey, 2));
}

TEST_F (TunerDisplayTest, CentsTextTakesItsColourFromTheOffset)
{
    // Green up to 5 cents, amber up to 15, red beyond; the colour uses the unrounded offset, so
    // 5.01 reads +5.0 but is amber, and 15.01 reads +15 but is red.
    const struct
    {
        float cents;
        int semitones;
        const char* text;
        juce::Colour colour;
    } cases[] = {
        { 0.0f, 0, "+0.0 CENTS", palette::green },
        { -5.0f, 0, "-5.0 CENTS", palette::green },
        { 5.01f, 0, "+5.0 CENTS", palette::amber },
        { 7.3f, 0, "+7.3 CENTS", palette::amber },
        { 15.0f, 0, "+15 CENTS", palette::amber },
        { 15.01f, 0, "+15 CENTS", palette::red },
        { -20.0f, 0, "-20 CENTS", palette::red },
        { 207.0f, 2, "+2 ST   +207 CENTS", palette::red },
    };

    for (const auto& c : cases)
    {
        showPitch (c.cents, c.semitones);
        EXPECT_EQ (rendering::pixelsDifferingFromText (render(), centsBox, c.text, bold (20.0f), c.colour, black, juce::Justification::centred), 0)
            << c.text;
    }

    // Without a pitch the whole cents box stays black.
    access.hasPitch() = false;
    EXPECT_EQ (rendering::countPixelsNotNear (render(), centsBox.toNearestInt(), black), 0) << "no cents text without a pitch";
}

TEST_F (TunerDisplayTest, NoteNameIsGreenInTuneWhiteOutOfTuneAndGreyWithoutPitch)
{
    // The name and the octave digit are centred together on x 460 with 14 pixels between them;
    // without a pitch the placeholder is centred alone.
    const auto nameFont = bold (190.0f);
    const auto octaveFont = plain (56.0f);

    const struct
    {
        bool pitch;
        float cents;
        const char* name;
        juce::Colour colour;
    } cases[] = {
        { true, 0.0f, "A", palette::green },
        { true, 5.0f, "A", palette::green },
        { true, -20.0f, "A", white },
        { true, 5.01f, "C#", white },
        { false, 0.0f, "--", palette::grey },
    };

    for (const auto& c : cases)
    {
        showPitch (c.cents, 0, c.name);
        access.hasPitch() = c.pitch;
        const auto image = render();

        const auto nameWidth = widthOf (nameFont, c.name);
        const auto octaveWidth = c.pitch ? widthOf (octaveFont, "2") : 0.0f;
        // For example, a name 100 pixels wide and a digit 30 wide make 144 in all, so the name
        // starts at 460 - 72 = 388.
        const auto nameX = 460.0f - (nameWidth + 14.0f + octaveWidth) / 2.0f;
        const juce::Rectangle<float> nameBox (nameX, 30.0f, nameWidth, nameBoxHeight);
        EXPECT_EQ (rendering::pixelsDifferingFromText (image, nameBox, c.name, nameFont, c.colour, black, juce::Justification::centred), 0)
            << c.name << " " << c.cents;

        if (c.pitch)
        {
            // The octave digit's top sits 0.56 of the name box down, 30 + 71.46 = 101.46.
            const juce::Rectangle<float> octaveBox (nameX + nameWidth + 14.0f, 30.0f + 0.56f * nameBoxHeight, octaveWidth, 60.0f);
            EXPECT_EQ (rendering::pixelsDifferingFromText (image, octaveBox, "2", octaveFont, octaveColour, black, juce::Justification::topLeft), 0);
        }
    }
}

TEST_F (TunerDisplayTest, SideColumnsLightTheWayToTune)
{
    const auto labelFont = bold (11.0f);
    // Unlit labels and arrows are grey at 0.2 alpha.
    const auto unlit = palette::grey.withAlpha (0.2f);

    // TUNE UP lights below -5 cents and TUNE DOWN above +5; exactly plus or minus 5 lights
    // neither.
    const struct
    {
        float cents;
        bool upLit, downLit;
    } cases[] = { { -20.0f, true, false }, { -5.0f, false, false }, { 5.0f, false, false }, { 5.01f, false, true }, { 207.0f, false, true } };

    for (const auto& c : cases)
    {
        // 207 cents is given with its 2 semitones, as a reading that far off would carry them.
        showPitch (c.cents, c.cents > 100.0f ? 2 : 0);
        const auto image = render();

        EXPECT_EQ (rendering::pixelsDifferingFromText (image, tuneUpLabel, "TUNE UP", labelFont, c.upLit ? palette::accent : unlit, black, juce::Justification::centred), 0)
            << c.cents;
        EXPECT_EQ (rendering::pixelsDifferingFromText (image, tuneDownLabel, "TUNE DOWN", labelFont, c.downLit ? palette::accent : unlit, black, juce::Justification::centred), 0)
            << c.cents;

        // At the pulse's peak a lit arrow has swung 3 pixels toward the meter.
        const auto upArrow = image.getPixelAt (c.upLit ? 98 + 24 : 95 - 24, 199);
        const auto downArrow = image.getPixelAt (c.downLit ? 822 - 24 : 825 + 24, 199);
        // Lit arrows are the full accent and unlit ones the dim grey over black.
        EXPECT_TRUE (rendering::isNear (upArrow, c.upLit ? palette::accent : black.overlaidWith (unlit), 2)) << c.cents;
        EXPECT_TRUE (rendering::isNear (downArrow, c.downLit ? palette::accent : black.overlaidWith (unlit), 2)) << c.cents;
    }
}

TEST_F (TunerDisplayTest, RowsShowTargetAndDetectedAtTheCurrentReference)
{
    // The reference pitch is read from the processor at paint time, so 432 Hz changes the target
    // row to 108.00 Hz without any update.
    processor.a4.store (432.0f);
    showPitch (3.0f);
    auto image = render();
    EXPECT_EQ (rendering::pixelsDifferingFromText (image, targetRowBox, "Target  A2  (108.00 Hz)", plain (13.0f), palette::grey, black, juce::Justification::centred), 0);
    EXPECT_EQ (rendering::pixelsDifferingFromText (image, detectedRowBox, "Detected  110.37 Hz", plain (13.0f), palette::grey, black, juce::Justification::centred), 0);

    // A NaN reference shows "--" in place of the target frequency.
    processor.a4.store (notANumber);
    image = render();
    EXPECT_EQ (rendering::pixelsDifferingFromText (image, targetRowBox, "Target  A2  (-- Hz)", plain (13.0f), palette::grey, black, juce::Justification::centred), 0);
}

TEST_F (TunerDisplayTest, PromptShowsWithoutPitchAndForAPitchMatchingNoString)
{
    const auto prompt = palette::grey.withAlpha (0.7f); // pulse 0.5 at phase 0

    // The prompt shows both without a pitch and with a pitch that matches no string, string index
    // -1.
    for (const bool pitch : { false, true })
    {
        showPitch (3.0f);
        access.hasPitch() = pitch;
        access.stringIndex() = -1;
        access.pulsePhase() = 0.0f;
        EXPECT_EQ (rendering::pixelsDifferingFromText (render(), promptBox, "Play a string...", plain (14.0f), prompt, black, juce::Justification::centred), 0)
            << pitch;
    }

    access.pulsePhase() = juce::MathConstants<float>::halfPi;
    // At the pulse's peak the prompt brightens to 0.8 alpha, from 0.7 at phase 0.
    EXPECT_EQ (rendering::pixelsDifferingFromText (render(), promptBox, "Play a string...", plain (14.0f), palette::grey.withAlpha (0.8f), black, juce::Justification::centred), 0);
}

TEST_F (TunerDisplayTest, LampShowsTheInTuneGlow)
{
    // The core point lies inside the lamp's centre; the halo point lies only in the surrounding
    // glow.
    const juce::Point<int> core (892, 28);
    const juce::Point<int> haloOnly (885, 28);

    access.inTuneGlow() = 1.0f;
    auto image = render();
    EXPECT_TRUE (rendering::isNear (image.getPixelAt (core.x, core.y), palette::green, 2));
    EXPECT_TRUE (rendering::isNear (image.getPixelAt (haloOnly.x, haloOnly.y), black.overlaidWith (palette::green.withAlpha (0.25f)), 2));

    // At 0.2 the core is green at 0x33, 0.2 of 255, over a halo at 0x0D, about 0.2 × 0.25 of 255
    // rounded.
    access.inTuneGlow() = 0.2f;
    image = render();
    const auto haloUnderCore = black.overlaidWith (palette::green.withAlpha ((juce::uint8) 0x0D));
    EXPECT_TRUE (rendering::isNear (image.getPixelAt (core.x, core.y), haloUnderCore.overlaidWith (palette::green.withAlpha ((juce::uint8) 0x33)), 2));
    EXPECT_EQ (image.getPixelAt (haloOnly.x, haloOnly.y), black) << "the halo is 11 pixels wide at 0.2";

    access.inTuneGlow() = 0.05f;
    // At 0.05 nothing of the lamp is drawn in its 29-pixel square.
    EXPECT_EQ (rendering::countPixelsNotNear (render(), { 878, 14, 29, 29 }, black, 0), 0);
}

TEST_F (TunerDisplayTest, PaintsWhatShowsThroughItAgainOnlyWhenItsPlaceOrItsSettledStillPartsChange)
{
    rendering::CountingParent parent (display, { 0, 52, 920, 372 });
    // Each update is followed by a parent repaint, as one timer step would be.
    const auto repaintTimes = [&] (int count, const PitchReading& r)
    {
        for (int i = 0; i < count; ++i)
        {
            access.update (r);
            parent.repaintView();
        }
    };

    repaintTimes (29, silence());
    EXPECT_EQ (parent.paints, 1) << "the pulsing prompt alone moves, but the still parts have yet to settle";
    repaintTimes (30, silence());
    EXPECT_EQ (parent.paints, 2) << "settled: the columns, the note and the meter's scale join the backdrop";

    repaintTimes (1, reading (-20.0f));
    EXPECT_EQ (parent.paints, 3) << "the left column lights and the note moves: both leave the backdrop at once";

    // Readings that flip between -5.5 and -4.5 cross TUNE UP's -5 cent threshold every three
    // ticks, so the column keeps changing.
    for (int wavering = 0; wavering < 10; ++wavering)
    {
        repaintTimes (3, reading (-5.5f));
        repaintTimes (3, reading (-4.5f));
    }

    EXPECT_EQ (parent.paints, 3) << "a reading wavering at the column's edge draws the column, not the backdrop";
    repaintTimes (40, reading (-4.5f));
    EXPECT_EQ (parent.paints, 4) << "the unlit column joins the backdrop once it has held still";

    // A change of the display's own bounds makes what shows through it be drawn again.
    display.setBounds (0, 52, 900, 372);
    repaintTimes (1, reading (-4.5f));
    EXPECT_EQ (parent.paints, 5);

    // So does a change of the parent's size.
    parent.setSize (920, 480);
    repaintTimes (1, reading (-4.5f));
    EXPECT_EQ (parent.paints, 6) << "the parent's background may depend on its size";
}

// ---- detection overlay and banner ----

namespace
{
// The overlay's backdrop: the panel colour at alpha 0xE0 over the black background.
const juce::Colour overlayBackdrop = black.overlaidWith (palette::panel.withAlpha ((juce::uint8) 0xE0));
constexpr int circleCentreY = 134;

// A row of n cells, each 34 pixels on from the last with 12 pixels between them, is 34n - 12 wide
// and centred on 460: six cells give 192, so cell 0 starts at 364.
int cellLeft (int index, int cells)
{
    return 460 - (34 * cells - 12) / 2 + 34 * index;
}
} // namespace

TEST_F (TunerDisplayTest, OverlayFillsCapturedStringsFromTheLeft)
{
    access.update (silence(), capturing (2, 6));
    const auto image = render();

    EXPECT_EQ (cellLeft (0, 6), 364);

    for (int i = 0; i < 6; ++i)
    {
        const auto left = cellLeft (i, 6);
        // Each cell is sampled at its centre, 11 pixels in, on its ring 1 pixel in, and 2 pixels
        // outside it where only a glow would show.
        const auto centre = image.getPixelAt (left + 11, circleCentreY);
        const auto ring = image.getPixelAt (left + 1, circleCentreY);
        const auto halo = image.getPixelAt (left - 2, circleCentreY);

        if (i < 2)
        {
            EXPECT_TRUE (rendering::isNear (centre, palette::green, 2)) << i;
            EXPECT_TRUE (rendering::isNear (halo, overlayBackdrop.overlaidWith (palette::green.withAlpha ((juce::uint8) 0x59)), 2)) << i;
        }
        else
        {
            EXPECT_TRUE (rendering::isNear (ring, palette::grey, 6)) << i;
            EXPECT_TRUE (rendering::isNear (centre, overlayBackdrop, 2)) << i;
        }
    }

    // The overlay's accent border passes through x 12; by x 20 only the backdrop shows.
    EXPECT_TRUE (rendering::isNear (image.getPixelAt (12, 200), palette::accent, 2)) << "border";
    EXPECT_TRUE (rendering::isNear (image.getPixelAt (20, 200), overlayBackdrop, 2)) << "backdrop";

    const auto count = juce::Rectangle<float> (260.0f, 164.0f, 400.0f, 40.0f);
    EXPECT_EQ (rendering::pixelsDifferingFromText (image, count, "2 / 6", bold (28.0f), palette::accent, overlayBackdrop, juce::Justification::centred), 0);
    const auto title = juce::Rectangle<float> (260.0f, 36.0f, 400.0f, 32.0f);
    EXPECT_EQ (rendering::pixelsDifferingFromText (image, title, "DETECTING TUNING", bold (18.0f), palette::accent, overlayBackdrop, juce::Justification::centred), 0);
    // The note below shows faintly through the instruction's row, so only its ink is looked for there.
    EXPECT_GT (rendering::countPixelsNear (image, { 36, 68, 848, 36 }, white, 2), 100);
    // The hint sits near the bottom at full height, below the count.
    const auto hint = juce::Rectangle<float> (160.0f, 316.0f, 600.0f, 20.0f);
    const juce::String hintText (juce::CharPointer_UTF8 ("\xe2\x86\x91 Wait for each string to ring out, then move on"));
    EXPECT_EQ (rendering::pixelsDifferingFromText (image, hint, hintText, plain (12.0f), palette::grey, overlayBackdrop, juce::Justification::centred), 0);
}

TEST_F (TunerDisplayTest, OverlayWithoutStringsDrawsNoCircles)
{
    // With no strings asked for, no circles are drawn but the count still reads 0 / 0.
    access.update (silence(), capturing (0, 0));
    const auto image = render();
    const juce::Rectangle<int> circlesRow (200, 104, 520, 60);

    EXPECT_EQ (rendering::countPixelsNear (image, circlesRow, palette::green, 40), 0);
    EXPECT_EQ (rendering::countPixelsNear (image, circlesRow, palette::grey, 20), 0);
    EXPECT_EQ (rendering::pixelsDifferingFromText (image, { 260.0f, 164.0f, 400.0f, 40.0f }, "0 / 0", bold (28.0f), palette::accent, overlayBackdrop, juce::Justification::centred), 0);
}

TEST_F (TunerDisplayTest, OverlayFillsEveryCellWhenMoreAreCapturedThanAsked)
{
    // More captured than asked fills all four cells and draws nothing beyond them.
    access.update (silence(), capturing (8, 4));
    const auto image = render();

    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (rendering::isNear (image.getPixelAt (cellLeft (i, 4) + 11, circleCentreY), palette::green, 2)) << i;

    // The strips left and right of the four cells stay free of green.
    EXPECT_EQ (rendering::countPixelsNear (image, { 36, 104, cellLeft (0, 4) - 4 - 36, 60 }, palette::green, 40), 0);
    EXPECT_EQ (rendering::countPixelsNear (image, { cellLeft (3, 4) + 26, 104, 300, 60 }, palette::green, 40), 0);
}

TEST_F (TunerDisplayTest, ADamagedStringCountDrawsNoMoreThanNineCircles)
{
    // A damaged total is capped at nine cells, so its circles must match a nine-string render
    // pixel for pixel, while the count text still shows the true total.
    access.update (silence(), capturing (3, 9));
    const auto nine = render();

    access.update (silence(), capturing (3, 5'000'000));
    const auto damaged = render();

    const juce::Rectangle<int> circlesRow (0, 104, 920, 60);
    int differing = 0;

    for (int y = circlesRow.getY(); y < circlesRow.getBottom(); ++y)
        for (int x = circlesRow.getX(); x < circlesRow.getRight(); ++x)
            differing += nine.getPixelAt (x, y) == damaged.getPixelAt (x, y) ? 0 : 1;

    EXPECT_EQ (differing, 0) << "the same nine circles as for nine strings";
    EXPECT_TRUE (rendering::isNear (damaged.getPixelAt (cellLeft (2, 9) + 11, circleCentreY), palette::green, 2));
    EXPECT_TRUE (rendering::isNear (damaged.getPixelAt (cellLeft (8, 9) + 1, circleCentreY), palette::grey, 6));
    EXPECT_EQ (rendering::pixelsDifferingFromText (damaged, { 260.0f, 164.0f, 400.0f, 40.0f }, "3 / 5000000", bold (28.0f), palette::accent, overlayBackdrop, juce::Justification::centred), 0);
}

TEST_F (TunerDisplayTest, BannerBorderIsGreenAboveSixtyPercentConfidence)
{
    const juce::Rectangle<float> nameRow (160.0f, 156.4f, 600.0f, 44.0f);

    // The border is green only for a confidence strictly above 0.6; exactly 0.6, zero and NaN give
    // amber.
    const struct
    {
        float confidence;
        juce::Colour colour;
    } cases[] = { { 0.8f, palette::green }, { 0.61f, palette::green }, { 0.6f, palette::amber }, { 0.0f, palette::amber }, { notANumber, palette::amber } };

    for (const auto& c : cases)
    {
        display.bannerActive = true;
        display.bannerText = "Drop D";
        display.bannerConfidence = c.confidence;
        const auto image = render();

        // Border pixels are sampled on both sides of the banner at y 186.
        EXPECT_TRUE (rendering::isNear (image.getPixelAt (52, 186), c.colour, 2)) << c.confidence;
        EXPECT_TRUE (rendering::isNear (image.getPixelAt (867, 186), c.colour, 2)) << c.confidence;
        EXPECT_GT (rendering::countPixelsNear (image, { 400, 133, 120, 23 }, c.colour, 2), 20) << "DETECTED in the accent";
        EXPECT_EQ (rendering::pixelsDifferingFromText (image, nameRow, "Drop D", bold (32.0f), white, black.overlaidWith (palette::header.withAlpha ((juce::uint8) 0xF5)), juce::Justification::centred), 0);
    }
}

TEST_F (TunerDisplayTest, OverlayTakesPrecedenceOverTheBanner)
{
    // A banner with time left while a detection starts: the overlay's border is drawn and the
    // banner's green border is not.
    display.bannerActive = true;
    display.bannerText = "Drop D";
    display.bannerConfidence = 0.9f;
    display.bannerRemainingMs = 6000;
    access.update (silence(), capturing (1, 6));

    auto image = render();
    EXPECT_TRUE (rendering::isNear (image.getPixelAt (12, 200), palette::accent, 2));
    EXPECT_FALSE (rendering::isNear (image.getPixelAt (52, 186), palette::green, 30));

    // An update with the default snapshot ends the detection, and the still-active banner shows.
    access.update (silence());
    image = render();
    EXPECT_TRUE (rendering::isNear (image.getPixelAt (52, 186), palette::green, 2)) << "the banner shows once the capture ends";
}

TEST_F (TunerDisplayTest, OverlayRowsShrinkFromTheTopAndTheHintKeepsTheBottom)
{
    access.update (silence(), capturing (2, 6));
    const juce::Rectangle<int> countRow (260, 164, 400, 20);
    const juce::Rectangle<int> belowCount (36, 204, 848, 20);

    // At full height the count is shown and the band below it is empty; at 260 the hint moves up
    // into that band; at 240 and 220 the hint is dropped; at 200 the count goes too.
    const struct
    {
        int height;
        bool countShown, hintShown;
    } cases[] = { { 372, true, false }, { 260, true, true }, { 240, true, false }, { 220, true, false }, { 200, false, false } };

    for (const auto& c : cases)
    {
        display.setSize (920, c.height);
        const auto image = render();
        EXPECT_EQ (rendering::countPixelsNear (image, countRow, palette::accent, 2) > 20, c.countShown) << c.height;
        EXPECT_EQ (rendering::countPixelsNear (image, belowCount, palette::grey, 10) > 5, c.hintShown) << c.height;
    }
}

TEST_F (TunerDisplayTest, ABarWithoutRoomDrawsNoTrack)
{
    display.setSize (300, 372); // no width left for the content column: the bar's width is -8
    EXPECT_EQ (rendering::countPixelsNear (render(), { 0, 221, 300, 10 }, trackColour, 1), 0);
}
