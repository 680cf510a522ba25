/*
 * Renders SelfTestPanel through TunerLookAndFeel and compares its title, summary line, headings,
 * rule and result rows pixel by pixel with text drawn in the same fonts and colours, then checks
 * where the close button sits and which clicks call onClose. The fixture sizes the panel at 880 by
 * 428 and counts onClose calls in closeRequests. show() stores a summary and renders; the close
 * button has empty bounds until the panel is painted, so the geometry and click tests render
 * first.
 */
#include "Rendering.h"
#include "SelfTestSummaries.h"
#include "ui/FontOptionsCompat.h"
#include "ui/Palette.h"
#include "ui/SelfTestPanel.h"
#include "ui/TunerLookAndFeel.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
/** Column left edges and widths at the editor's panel size (880 by 428). */
const float columnX[] = { 20.0f, 104.0f, 288.8f, 473.6f, 658.4f };
const float columnWidth[] = { 84.0f, 184.8f, 184.8f, 184.8f, 201.6f };
// Rows start just below the rule at y 100, and the row area ends at y 362 (104 + 258), the bottom
// edge that the empty-area checks use.
constexpr float rowsTop = 104.0f;
constexpr float rowsHeight = 258.0f;

juce::Justification justificationOfColumn (int column)
{
    // The Note column is left-aligned, while the Target, Detected, Error and Status columns are
    // right-aligned.
    return column == 0 ? juce::Justification::centredLeft : juce::Justification::centredRight;
}

juce::Rectangle<float> cellBox (int column, float rowTop, float rowHeight)
{
    // The box is 4 pixels narrower than its column, so right-aligned text is expected to end 4
    // pixels before the column's right edge.
    return { columnX[column], rowTop, columnWidth[column] - 4.0f, rowHeight };
}

// Clarity is fixed at 0.9 because the cells checked here show only the note, the frequencies, the
// error and the status.
SelfTest::Result result (const char* note, float target, float detected, float error, bool passed)
{
    SelfTest::Result r;
    r.noteName = note;
    r.targetHz = target;
    r.detectedHz = detected;
    r.errorCents = error;
    r.clarity = 0.9f;
    r.passed = passed;
    return r;
}

// Builds a single click, not a drag, at one point and time, with the component as both the event
// and the originating component.
juce::MouseEvent pressAt (juce::Component& component, int x, int y, juce::ModifierKeys buttons)
{
    const juce::Point<float> position ((float) x, (float) y);
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             buttons,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             now,
             position,
             now,
             1,
             false };
}

class SelfTestPanelTest : public ::testing::Test
{
protected:
    SelfTestPanelTest()
    {
        // The fonts and colours in the pixel comparisons assume this look and feel.
        panel.setLookAndFeel (&lookAndFeel);
        panel.setBounds (20, 62, 880, 428);
        panel.setVisible (true);
        // Each call increments closeRequests, which the click tests reset before each case and
        // then read.
        panel.onClose = [this]
        { ++closeRequests; };
    }

    // Detaches the look and feel while both members are still alive.
    ~SelfTestPanelTest() override { panel.setLookAndFeel (nullptr); }

    juce::Image show (const SelfTest::Summary& summary)
    {
        // summary is a public field read during paint, so assigning it and rendering shows the new
        // run and also places the close button.
        panel.summary = summary;
        return rendering::render (panel);
    }

    /** The panel fill over black, in the left margin where nothing else is drawn. */
    static juce::Colour backgroundOf (const juce::Image& image) { return image.getPixelAt (10, 200); }

    int differingFromText (const juce::Image& image,
                           juce::Rectangle<float> box,
                           const juce::String& text,
                           const juce::Font& font,
                           juce::Colour ink,
                           juce::Justification justification) const
    {
        // Draws the expected text in ink over the sampled panel fill and counts the pixels that
        // differ from the panel's image, so 0 means the panel drew exactly that string in that
        // font, colour and alignment.
        return rendering::pixelsDifferingFromText (image, box, text, font, ink, backgroundOf (image), justification);
    }

    TunerLookAndFeel lookAndFeel;
    SelfTestPanel panel;
    int closeRequests = 0;

    // These must match the panel's own fonts exactly, because any glyph difference makes the
    // comparisons non-zero.
    const juce::Font titleFont { FontOptions (18.0f).withStyle ("Bold") };
    const juce::Font summaryFont { FontOptions (14.0f).withStyle ("Bold") };
    const juce::Font headingFont { FontOptions (11.0f).withStyle ("Bold") };
    const juce::Font cellFont { FontOptions ("Menlo", "Regular", 12.0f) };
};
} // namespace

TEST_F (SelfTestPanelTest, StartsWithAnEmptyPassingRunAndAnUnplacedCloseButton)
{
    SelfTestPanel fresh;

    // The panel is not opaque because its fill is translucent and its corners are rounded, as the
    // first pixel checks of the empty run show.
    EXPECT_FALSE (fresh.isOpaque());
    EXPECT_TRUE (fresh.summary.results.empty());
    EXPECT_EQ (fresh.summary.maxAbsErrorCents, 0.0f);
    EXPECT_EQ (fresh.summary.meanAbsErrorCents, 0.0f);
    EXPECT_TRUE (fresh.summary.allPassed);

    EXPECT_EQ (fresh.closeButton.getName(), "CLOSE");
    EXPECT_EQ (fresh.closeButton.getButtonText(), "CLOSE");
    EXPECT_EQ (fresh.closeButton.getParentComponent(), &fresh);
    EXPECT_TRUE (fresh.closeButton.isVisible());
    // Empty until the first paint; BeforeTheFirstPaintEveryClickAsksToClose depends on this.
    EXPECT_TRUE (fresh.closeButton.getBounds().isEmpty());
    EXPECT_EQ (fresh.closeButton.findColour (juce::TextButton::buttonColourId), palette::accent);
    EXPECT_EQ (fresh.closeButton.findColour (juce::TextButton::textColourOffId), juce::Colours::black);
    EXPECT_TRUE (TunerLookAndFeel::hasSolidFill (fresh.closeButton));
}

TEST_F (SelfTestPanelTest, EmptyRunShowsZerosInGreenWithHeadingsAndRuleButNoRows)
{
    const auto image = show ({});
    const auto background = backgroundOf (image);

    // The image starts black, so the fill reads as the panel colour at alpha 0xF5 laid over black.
    EXPECT_TRUE (rendering::isNear (background, juce::Colours::black.overlaidWith (palette::panel.withAlpha ((juce::uint8) 0xF5)), 1));
    // The top-centre and left-middle samples hit the border, which is green because an empty run
    // counts as all passed.
    EXPECT_TRUE (rendering::isNear (image.getPixelAt (440, 0), palette::green, 40));
    EXPECT_TRUE (rendering::isNear (image.getPixelAt (0, 214), palette::green, 40));
    EXPECT_TRUE (rendering::isNear (image.getPixelAt (0, 0), juce::Colours::black, 2)) << "corners are rounded";

    EXPECT_EQ (differingFromText (image, { 20, 20, 840, 28 }, "SELF-TEST RESULTS", titleFont, palette::accent, juce::Justification::centred), 0);
    EXPECT_EQ (differingFromText (image,
                                  { 20, 52, 840, 22 },
                                  "Max error 0.00 cents   |   Mean 0.00 cents   |   0 / 0 PASS",
                                  summaryFont,
                                  palette::green,
                                  juce::Justification::centred),
               0);

    const char* headings[] = { "Note", "Target", "Detected", "Error", "Status" };

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (differingFromText (image, { columnX[i], 78, columnWidth[i], 20 }, headings[i], headingFont, palette::grey, justificationOfColumn (i)),
                   0)
            << headings[i];

    // The rule at y 100 covers exactly the 840-pixel width of the rows, and the margin to its left
    // keeps the plain fill.
    EXPECT_EQ (rendering::countPixelsNear (image, { 20, 100, 840, 1 }, palette::rule, 1), 840);
    EXPECT_EQ (rendering::countPixelsNear (image, { 10, 100, 9, 1 }, background, 1), 9);
    // With no results, nothing is drawn from y 101 down to 362.
    EXPECT_EQ (rendering::countPixelsNotNear (image, { 20, 101, 840, 261 }, background, 1), 0) << "no rows";
}

TEST_F (SelfTestPanelTest, CellsShowEachResultInItsColumnAndColour)
{
    SelfTest::Summary summary;
    summary.results = {
        result ("C#0", 17.32f, 17.325f, 0.5f, true),
        result ("E2", 82.41f, 82.2f, -4.42f, false),
        result ("A4", 440.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(), false),
        result ("A6", 1760.0f, 1760.5f, std::numeric_limits<float>::infinity(), false),
        result ("A2", 110.0f, 110.0f, -0.004f, true),
    };
    // The panel prints these fields as given: 1.6413 is the mean of the three finite errors, (0.5
    // + 4.42 + 0.004) / 3, and is shown as "1.64". "2 / 5 PASS" counts the passed flags.
    summary.maxAbsErrorCents = 4.42f;
    summary.meanAbsErrorCents = 1.6413f;
    summary.allPassed = false;

    // A detected frequency of 0 shows as "--", a NaN or infinite error shows as "n/a", and a
    // finite error is signed with two decimals, so -0.004 becomes "-0.00 c".
    const char* expected[][5] = {
        { "C#0", "17.32 Hz", "17.33 Hz", "+0.50 c", "PASS" },
        { "E2", "82.41 Hz", "82.20 Hz", "-4.42 c", "FAIL" },
        { "A4", "440.00 Hz", "--", "n/a", "FAIL" },
        { "A6", "1760.00 Hz", "1760.50 Hz", "n/a", "FAIL" },
        { "A2", "110.00 Hz", "110.00 Hz", "-0.00 c", "PASS" },
    };

    const auto image = show (summary);

    EXPECT_TRUE (rendering::isNear (image.getPixelAt (440, 0), palette::red, 40));
    EXPECT_EQ (differingFromText (image,
                                  { 20, 52, 840, 22 },
                                  "Max error 4.42 cents   |   Mean 1.64 cents   |   2 / 5 PASS",
                                  summaryFont,
                                  palette::red,
                                  juce::Justification::centred),
               0);

    // With five results the rows are expected at 24-pixel steps from rowsTop, not spread over the
    // 258 pixels (258 / 5 would be 51.6).
    constexpr float rowHeight = 24.0f; // the most a row takes

    for (int row = 0; row < 5; ++row)
    {
        const auto outcome = summary.results[(size_t) row].passed ? palette::green : palette::red;
        // The note is white, the two frequencies are light, and the error and status take the
        // row's pass or fail colour.
        const juce::Colour colours[] = { juce::Colours::white, palette::light, palette::light, outcome, outcome };

        for (int column = 0; column < 5; ++column)
            EXPECT_EQ (differingFromText (image,
                                          cellBox (column, rowsTop + (float) row * rowHeight, rowHeight),
                                          expected[row][column],
                                          cellFont,
                                          colours[column],
                                          justificationOfColumn (column)),
                       0)
                << "row " << row << ", column " << column << ": " << expected[row][column];
    }

    // From the bottom of the fifth row (104 + 120 = 224) down to y 362, only the fill remains.
    EXPECT_EQ (rendering::countPixelsNotNear (image, { 20, 104 + 5 * 24, 840, 362 - (104 + 5 * 24) }, backgroundOf (image), 1), 0);
}

TEST_F (SelfTestPanelTest, EveryOneOfEighteenRowsIsVisibleIncludingAFailedLastOne)
{
    const auto summary = selfTestSummaries::highestToneFailed();
    const auto image = show (summary);
    // 258 / 18 is about 14.33 pixels, under the 24-pixel cap, so eighteen rows shrink to fill the
    // area exactly.
    const auto rowHeight = rowsHeight / 18.0f;

    EXPECT_TRUE (rendering::isNear (image.getPixelAt (440, 0), palette::red, 40));

    for (int row = 0; row < 18; ++row)
    {
        const auto& r = summary.results[(size_t) row];
        const auto top = rowsTop + (float) row * rowHeight;
        const auto outcome = r.passed ? palette::green : palette::red;

        EXPECT_EQ (differingFromText (image, cellBox (0, top, rowHeight), r.noteName, cellFont, juce::Colours::white, justificationOfColumn (0)), 0)
            << r.noteName;
        EXPECT_EQ (differingFromText (image, cellBox (4, top, rowHeight), r.passed ? "PASS" : "FAIL", cellFont, outcome, justificationOfColumn (4)),
                   0)
            << r.noteName;
    }

    // The last status cell ends at 104 + 18 × 14.33 = 362, rounded out to whole pixels; it must
    // show red ink and stay above the button's top at 373.
    const auto lastStatus = cellBox (4, rowsTop + 17.0f * rowHeight, rowHeight).getSmallestIntegerContainer();
    EXPECT_GT (rendering::countPixelsNear (image, lastStatus, palette::red, 40), 10);
    EXPECT_LE (lastStatus.getBottom(), panel.closeButton.getY());
}

TEST_F (SelfTestPanelTest, CloseButtonIsCentredInTheBottomStripOnEveryPaint)
{
    // The button is 110 by 30, with x = (width − 110) / 2 and y = height − 55: 880 by 428 gives
    // 385, 373; 400 by 300 gives 145, 245; and 881 gives 385.5, which is expected as 386.
    const struct
    {
        int width, height;
        juce::Rectangle<int> button;
    } cases[] = {
        { 880, 428, { 385, 373, 110, 30 } },
        { 400, 300, { 145, 245, 110, 30 } },
        { 881, 429, { 386, 374, 110, 30 } },
    };

    for (const auto& c : cases)
    {
        // Resizing alone does not move the button; the render that follows places it.
        panel.setSize (c.width, c.height);
        show (selfTestSummaries::allPassed());
        EXPECT_EQ (panel.closeButton.getBounds(), c.button) << c.width << " x " << c.height;
    }
}

TEST_F (SelfTestPanelTest, CloseShowsItsBlackLabelOnAnAccentFill)
{
    const auto image = show (selfTestSummaries::allPassed());
    const auto button = panel.closeButton.getBounds().reduced (2);

    // At least three quarters of the button, inset 2 pixels to skip its edge, must be accent, with
    // some black for the label.
    EXPECT_GT (rendering::countPixelsNear (image, button, palette::accent, 2), button.getWidth() * button.getHeight() * 3 / 4);
    EXPECT_GT (rendering::countPixelsNear (image, button, juce::Colours::black, 40), 20) << "the label";
}

TEST_F (SelfTestPanelTest, ClickOutsideTheCloseButtonAsksToClose)
{
    show ({});
    ASSERT_EQ (panel.closeButton.getBounds(), juce::Rectangle<int> (385, 373, 110, 30));

    // The button covers x 385 to 494 and y 373 to 402 inclusive. A press of any mouse button
    // outside it calls onClose once, and a press on it calls nothing from mouseDown.
    const struct
    {
        int x, y;
        juce::ModifierKeys buttons;
        int requests;
    } cases[] = {
        { 10, 10, juce::ModifierKeys::leftButtonModifier, 1 },
        { 600, 200, juce::ModifierKeys::rightButtonModifier, 1 },
        { 384, 380, juce::ModifierKeys::middleButtonModifier, 1 },
        { 495, 380, juce::ModifierKeys::leftButtonModifier, 1 }, // right edge lies outside
        { 440, 403, juce::ModifierKeys::leftButtonModifier, 1 }, // bottom edge lies outside
        { 385, 373, juce::ModifierKeys::leftButtonModifier, 0 }, // top-left corner lies inside
        { 494, 402, juce::ModifierKeys::rightButtonModifier, 0 },
    };

    for (const auto& c : cases)
    {
        closeRequests = 0;
        panel.mouseDown (pressAt (panel, c.x, c.y, c.buttons));
        EXPECT_EQ (closeRequests, c.requests) << c.x << ", " << c.y;
    }

    // Closing is left to the onClose handler; mouseDown only calls it.
    EXPECT_TRUE (panel.isVisible()) << "the panel never hides itself";
}

TEST_F (SelfTestPanelTest, CloseButtonAsksToCloseOnce)
{
    // Calls the handler directly, without a mouse event.
    panel.closeButton.onClick();
    EXPECT_EQ (closeRequests, 1);
}

TEST_F (SelfTestPanelTest, BeforeTheFirstPaintEveryClickAsksToClose)
{
    // Never painted, so the button's bounds are empty, and even (440, 388), where the button would
    // be after painting, counts as outside.
    SelfTestPanel fresh;
    fresh.setBounds (0, 0, 880, 428);
    int requests = 0;
    fresh.onClose = [&]
    { ++requests; };

    fresh.mouseDown (pressAt (fresh, 440, 388, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (requests, 1);
}

TEST_F (SelfTestPanelTest, WithoutOnCloseNothingHappens)
{
    // With no handler, neither mouseDown nor the button's onClick may call the old counting
    // lambda, so closeRequests stays 0.
    panel.onClose = nullptr;
    show ({});

    panel.mouseDown (pressAt (panel, 10, 10, juce::ModifierKeys::leftButtonModifier));
    panel.closeButton.onClick();
    EXPECT_EQ (closeRequests, 0);
}
