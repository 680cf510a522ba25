/*
 * Drives StringRowComponent through its test access object, one update per simulated timer tick
 * with a tuning and a PitchReading, then checks the per-string state vector and the pixels
 * rendered into an image. The fixture gives the row the editor's 896 by 64 size, so the geometry
 * helpers below can predict where each cell's name, number and pill land. Most tests chain calls
 * on one row, so glow and level decay carry over from tick to tick, while the case tables build a
 * fresh row per case so every case starts from zero. The last test counts a parent's paints to
 * check when the backdrop behind the row is drawn again.
 */
#include "KorvelundProcessorTestAccess.h"
#include "Rendering.h"
#include "StringRowComponentTestAccess.h"
#include "TemporaryHome.h"
#include "ui/FontOptionsCompat.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// The name colour of a tuned cell, given as a literal because rendered pixels are compared against
// it exactly.
const juce::Colour lightGreen { 0xFF73E68C };
const juce::Colour black { juce::Colours::black };

// Two six-string tunings that differ only in the lowest note, so switching between them keeps the
// cell count, and a four-string one that changes it.
const Tuning standard { "E Standard", "E A D G B E", 6, { 40, 45, 50, 55, 59, 64 } };
const Tuning dropD { "Drop D", "D A D G B E", 6, { 38, 45, 50, 55, 59, 64 } };
const Tuning bassFour { "Bass Standard", "E A D G", 4, { 28, 33, 38, 43 } };

// Cells at the editor's row size, 896 by 64, with six strings.
constexpr float cellWidth = 880.0f / 6.0f;

// With cellWidth 880 / 6, about 146.67, cell 1's name box starts at x 154.67; names sit in a
// 24-pixel band from y 24 in the 64-pixel row.
juce::Rectangle<float> nameBox (int cell)
{
    return { 8.0f + (float) cell * cellWidth, 24.0f, cellWidth, 24.0f };
}

juce::Rectangle<float> numberBox (int cell)
{
    // The string number's band along the top of a cell, 13 pixels high from y 2, using the same
    // horizontal cell positions as the name box.
    return { 8.0f + (float) cell * cellWidth, 2.0f, cellWidth, 13.0f };
}

/** The middle of a name box, inside the straight part of the cell's pill: the pill's fill is its background. */
juce::Rectangle<float> nameInsidePill (int cell)
{
    // Narrowed to 40 pixels around the centre, so the text comparison only covers pixels where the
    // pill's flat fill lies behind the name and skips its rounded ends.
    return nameBox (cell).withSizeKeepingCentre (40.0f, 24.0f);
}

/** A pixel inside the left end of a cell's pill, clear of its name. */
juce::Point<int> insidePill (int cell)
{
    // For cell 0 this is 8 + 73.33 - 38 = 43.33, which truncates to 43, plus 7 gives x 50 at y 36.
    return { (int) (8.0f + (float) cell * cellWidth + cellWidth * 0.5f - 38.0f) + 7, 36 };
}

juce::Font bold (float height)
{
    return juce::Font (FontOptions (height).withStyle ("Bold"));
}

// A reading with a signal at 110 Hz on the given string. The defaults, stable, on the right
// semitone and zero cents off, are the combination that latches a cell's tuned glow.
PitchReading playing (int stringIndex, float cents = 0.0f, bool stable = true, int semitones = 0)
{
    PitchReading r;
    r.frequency = 110.0f;
    r.signalPresent = true;
    r.stable = stable;
    r.stringIndex = stringIndex;
    r.centsFromTarget = cents;
    r.semitoneOffset = semitones;
    return r;
}

PitchReading silence()
{
    // A default reading, which the row sees as no signal and no string.
    return {};
}

class StringRowTest : public ::testing::Test
{
protected:
    // The offset 12, 430 matches the rectangle given to CountingParent in the last test, so the
    // row sits where that parent expects it.
    StringRowTest() { row.setBounds (12, 430, 896, 64); }

    // Each call is one timer step; all decay in the row advances per update, not per unit of time.
    void ticks (int count, const PitchReading& reading, const Tuning& tuning = standard)
    {
        for (int i = 0; i < count; ++i)
            access.update (tuning, reading);
    }

    // Returned by reference, so a test can set a cell's level directly before tracing its decay.
    std::vector<StringRowComponent::StringState>& states() { return access.states(); }

    juce::Image render() { return rendering::render (row); }

    // Members are built in declaration order, so the processor exists before the row that takes
    // it, and the row before the access object that wraps it.
    TemporaryHome home;
    KorvelundProcessor processor;
    StringRowComponent row { processor };
    StringRowComponentTestAccess access { row };
};
} // namespace

TEST_F (StringRowTest, StartsEmptyAndDrawsNothing)
{
    // Before any update there are no cells and no active string; an exact-black count of zero over
    // the whole row means nothing but the black background is painted.
    EXPECT_TRUE (states().empty());
    EXPECT_EQ (access.activeString(), -1);
    EXPECT_TRUE (row.isOpaque()) << "it draws what shows through it itself";
    EXPECT_EQ (row.getNumChildComponents(), 0);
    EXPECT_EQ (rendering::countPixelsNotNear (render(), row.getLocalBounds(), black, 0), 0);
}

TEST_F (StringRowTest, OneCellPerStringNumberedFromTheHighest)
{
    // A single silent tick is enough to build one cell per string from the tuning.
    ticks (1, silence());

    ASSERT_EQ (states().size(), 6u);
    const char* names[] = { "E2", "A2", "D3", "G3", "B3", "E4" };

    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ (states()[i].midiNote, standard.notes[i]);
        // Index 0, the lowest string, is numbered 6, and index 5, E4, is numbered 1.
        EXPECT_EQ (states()[i].stringNumber, 6 - (int) i);
        EXPECT_EQ (states()[i].noteName, names[i]);
    }
}

TEST_F (StringRowTest, AnUnorderedTuningIsNumberedByPosition)
{
    // Its notes are out of pitch order, yet index 0, G4, is still string 4 and index 3 is string
    // 1: numbering goes by position in the list, not by pitch.
    const Tuning unordered { "Re-entrant", "G C E A", 4, { 67, 60, 64, 69 } };
    ticks (1, silence(), unordered);

    ASSERT_EQ (states().size(), 4u);
    EXPECT_EQ (states()[0].stringNumber, 4);
    EXPECT_EQ (states()[0].noteName, "G4");
    EXPECT_EQ (states()[3].stringNumber, 1);
    EXPECT_EQ (states()[3].noteName, "A4");
}

TEST_F (StringRowTest, SameStringCountKeepsGlowAndLevelAnotherResetsThem)
{
    // Ten in-tune ticks latch glow at exactly 1 and raise the level toward 1.
    ticks (10, playing (0));
    const auto glow = states()[0].tunedGlow;
    const auto level = states()[0].activeLevel;
    ASSERT_EQ (glow, 1.0f);

    access.update (dropD, silence());
    EXPECT_EQ (states()[0].noteName, "D2");
    EXPECT_EQ (states()[0].midiNote, 38);
    // With the same six strings the cell keeps its values and takes one decay step: glow moves
    // 0.8% of the way to zero, so 1 becomes 0.992, and the level moves 18% of the way.
    EXPECT_FLOAT_EQ (states()[0].tunedGlow, (0.0f - glow) * 0.008f + glow);
    EXPECT_FLOAT_EQ (states()[0].activeLevel, (0.0f - level) * 0.18f + level);

    // Four strings instead of six rebuild the cells, so every glow and level starts again at zero.
    access.update (bassFour, silence());
    ASSERT_EQ (states().size(), 4u);
    EXPECT_EQ (states()[0].stringNumber, 4);
    EXPECT_EQ (states()[0].noteName, "E1");

    for (const auto& state : states())
    {
        EXPECT_EQ (state.tunedGlow, 0.0f);
        EXPECT_EQ (state.activeLevel, 0.0f);
    }
}

TEST_F (StringRowTest, AnEmptyTuningHasNoCellsButStillFollowsTheReading)
{
    ticks (3, playing (2));
    // A tuning with no notes yields no cells and paints nothing, but the active string still
    // tracks the reading's string index 2.
    access.update ({ "Empty", "", 0, {} }, playing (2));

    EXPECT_TRUE (states().empty());
    EXPECT_EQ (access.activeString(), 2);
    EXPECT_EQ (rendering::countPixelsNotNear (render(), row.getLocalBounds(), black, 0), 0);
}

TEST_F (StringRowTest, GlowLatchesOnlyForAStableStringWithinFiveCents)
{
    // Each case breaks one requirement for latching the glow: within 5 cents inclusive, stable,
    // zero semitones, a finite offset and a string index inside the cells.
    const struct
    {
        const char* what;
        PitchReading reading;
        bool latches;
    } cases[] = {
        { "exactly 5 cents", playing (1, 5.0f), true },
        { "exactly -5 cents", playing (1, -5.0f), true },
        { "5.01 cents", playing (1, 5.01f), false },
        { "not yet stable", playing (1, 0.0f, false), false },
        { "a semitone off", playing (1, 0.0f, true, 1), false },
        { "offset not a number", playing (1, std::numeric_limits<float>::quiet_NaN()), false },
        { "no string", playing (-1, 0.0f), false },
        { "an index beyond the cells", playing (6, 0.0f), false },
    };

    for (const auto& c : cases)
    {
        // A fresh row per case, so a glow latched in one case cannot carry into the next.
        StringRowComponent fresh (processor);
        StringRowComponentTestAccess freshAccess (fresh);
        freshAccess.update (standard, c.reading);

        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ (freshAccess.states()[i].tunedGlow, c.latches && i == 1 ? 1.0f : 0.0f) << c.what << ", string " << i;
    }
}

TEST_F (StringRowTest, TheActiveStringFollowsTheSignal)
{
    auto withoutSignal = playing (3);
    withoutSignal.signalPresent = false;

    // The active string is the reading's string while a signal is present, and -1 without a signal
    // or when the reading names no string.
    access.update (standard, playing (3));
    EXPECT_EQ (access.activeString(), 3);
    access.update (standard, withoutSignal);
    EXPECT_EQ (access.activeString(), -1);
    access.update (standard, playing (-1));
    EXPECT_EQ (access.activeString(), -1);
}

TEST_F (StringRowTest, LevelRisesAtOnceAndFallsBelowTheLampOnThe16thTick)
{
    // A string 30 cents off still lights: the level moves 18% of the way toward 1 per tick, so 0
    // becomes 0.18 after one tick, already above the 0.05 lamp threshold.
    access.update (standard, playing (2, 30.0f));
    EXPECT_FLOAT_EQ (states()[2].activeLevel, 0.18f);
    EXPECT_GT (states()[2].activeLevel, 0.05f) << "lit on the first tick";
    EXPECT_EQ (states()[1].activeLevel, 0.0f);

    // Starting from 1, silent ticks scale the level by 0.82: 0.82 to the 15th is about 0.051 and
    // to the 16th about 0.042, so it first drops to 0.05 or below on tick 16.
    states()[2].activeLevel = 1.0f;

    for (int tick = 1; tick <= 16; ++tick)
    {
        access.update (standard, silence());
        EXPECT_EQ (states()[2].activeLevel <= 0.05f, tick == 16) << tick;

        if (states()[2].activeLevel <= 0.05f)
            break;
    }
}

TEST_F (StringRowTest, GlowHoldsWhileInTuneThenFadesOver573Ticks)
{
    // While the string keeps reading in tune the glow stays at 1 instead of decaying.
    ticks (50, playing (4));
    EXPECT_EQ (states()[4].tunedGlow, 1.0f) << "held at full strength while in tune";

    int ticksAboveOnePercent = 0;

    while (true)
    {
        access.update (standard, silence());

        if (states()[4].tunedGlow <= 0.01f)
            break;

        ++ticksAboveOnePercent;
        ASSERT_LT (ticksAboveOnePercent, 1000);
    }

    // Each silent tick scales glow by 0.992: 0.992 to the 573rd power is about 0.0100 and to the
    // 574th about 0.0099, so 573 ticks stay above 1%.
    EXPECT_EQ (ticksAboveOnePercent, 573);
}

TEST_F (StringRowTest, TimerStepReadsTheCurrentTuningAndReading)
{
    // tick() pulls the tuning and the reading from the processor rather than taking them as
    // arguments; 110 Hz in E Standard is A2, string index 1, published as stable and in tune.
    KorvelundProcessorTestAccess (processor).setPublished (110.0f, 0.95f, true, true);
    access.tick();

    ASSERT_EQ (states().size(), 6u);
    EXPECT_EQ (states()[0].noteName, "E2");
    EXPECT_EQ (access.activeString(), 1);
    EXPECT_EQ (states()[1].tunedGlow, 1.0f);

    // A string count of 7 stored in the processor changes the tuning the next tick reads, and the
    // row rebuilds with seven cells.
    processor.numStrings.store (7);
    processor.tuningIndex.store (0);
    access.tick();
    EXPECT_EQ (states().size(), 7u);
}

TEST_F (StringRowTest, IdleCellsAreGrey)
{
    ticks (1, silence());
    const auto image = render();

    // Idle cells show the name in grey, the string number in grey at 0.45 alpha, and no pill at
    // all.
    EXPECT_EQ (rendering::pixelsDifferingFromText (image, nameBox (0), "E2", bold (19.0f), palette::grey, black, juce::Justification::centred), 0);
    EXPECT_EQ (rendering::pixelsDifferingFromText (image, numberBox (0), "6", bold (10.0f), palette::grey.withAlpha (0.45f), black, juce::Justification::centred), 0);
    EXPECT_EQ (rendering::pixelsDifferingFromText (image, numberBox (5), "1", bold (10.0f), palette::grey.withAlpha (0.45f), black, juce::Justification::centred), 0);
    EXPECT_EQ (image.getPixelAt (insidePill (0).x, insidePill (0).y), black) << "no pill";
}

TEST_F (StringRowTest, PlayedStringLightsInTheAccentUntilItIsInTune)
{
    ticks (30, playing (1, 12.0f));
    auto image = render();

    // After 30 ticks the level is 1 - 0.82 to the 30th, about 0.997, so the pill is the accent at
    // nearly its full 0.16 alpha; the text check uses the exact level.
    EXPECT_TRUE (rendering::isNear (image.getPixelAt (insidePill (1).x, insidePill (1).y), black.overlaidWith (palette::accent.withAlpha (0.16f)), 2));
    const auto accentPill = black.overlaidWith (palette::accent.withAlpha (states()[1].activeLevel * 0.16f));
    EXPECT_EQ (rendering::pixelsDifferingFromText (image, nameInsidePill (1), "A2", bold (19.0f), palette::accent, accentPill, juce::Justification::centred), 0);
    // The active string's number is drawn brighter, grey at 0.9 alpha instead of 0.45.
    EXPECT_EQ (rendering::pixelsDifferingFromText (image, numberBox (1), "5", bold (10.0f), palette::grey.withAlpha (0.9f), black, juce::Justification::centred), 0);

    // One tick within 2 cents latches the glow to 1, so the pill switches straight to green at its
    // full 0.16 alpha.
    ticks (1, playing (1, 2.0f));
    image = render();
    EXPECT_TRUE (rendering::isNear (image.getPixelAt (insidePill (1).x, insidePill (1).y), black.overlaidWith (palette::green.withAlpha (0.16f)), 2))
        << "green at full strength once in tune";
    const auto greenPill = black.overlaidWith (palette::green.withAlpha (0.16f));
    EXPECT_EQ (rendering::pixelsDifferingFromText (image, nameInsidePill (1), "A2", bold (19.0f), lightGreen, greenPill, juce::Justification::centred), 0);
}

TEST_F (StringRowTest, ATunedStringStaysGreenAndFadesAfterItIsLeft)
{
    ticks (10, playing (3));
    // 200 silent ticks leave glow at 0.992 to the 200th, about 0.20, while the level has fallen
    // far below 0.05.
    ticks (200, silence());
    const auto glow = states()[3].tunedGlow;
    ASSERT_GT (glow, 0.01f);
    ASSERT_LE (states()[3].activeLevel, 0.05f);

    const auto image = render();
    EXPECT_TRUE (rendering::isNear (image.getPixelAt (insidePill (3).x, insidePill (3).y), black.overlaidWith (palette::green.withAlpha (glow * 0.16f)), 2));
    const auto fadingPill = black.overlaidWith (palette::green.withAlpha (glow * 0.16f));
    EXPECT_EQ (rendering::pixelsDifferingFromText (image, nameInsidePill (3), "G3", bold (19.0f), lightGreen, fadingPill, juce::Justification::centred), 0);
    // With the level under the lamp threshold the number returns to its idle 0.45 alpha, though
    // the name stays green.
    EXPECT_EQ (rendering::pixelsDifferingFromText (image, numberBox (3), "3", bold (10.0f), palette::grey.withAlpha (0.45f), black, juce::Justification::centred), 0);
}

TEST_F (StringRowTest, PaintsWhatShowsThroughItAgainOnlyWhenTheRowStopsOrStartsResting)
{
    // CountingParent counts its own paints, which show when the row asks for what lies behind it
    // to be drawn again.
    rendering::CountingParent parent (row, { 12, 430, 896, 64 });

    ticks (1, silence());
    parent.repaintView();
    ticks (3, silence());
    parent.repaintView();
    // One tick that builds the cells and three that change nothing: the parent paints once for the
    // whole sequence.
    EXPECT_EQ (parent.paints, 1);

    // An unstable string 12 cents off lights cell 1 without latching any glow.
    ticks (1, playing (1, 12.0f, false));
    parent.repaintView();
    ticks (3, playing (1, 12.0f, false));
    parent.repaintView();
    EXPECT_EQ (parent.paints, 2) << "a lit cell is drawn over the background alone";

    // As traced above, 16 silent ticks bring the level to 0.05 or below, so the row is at rest
    // again.
    ticks (16, silence());
    parent.repaintView();
    EXPECT_EQ (parent.paints, 3) << "at rest again";

    // Drop D renames cell 0 from E2 to D2.
    ticks (1, silence(), dropD);
    parent.repaintView();
    EXPECT_EQ (parent.paints, 4) << "another name";
}
