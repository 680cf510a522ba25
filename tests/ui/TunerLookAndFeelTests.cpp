/*
 * Checks how TunerLookAndFeel paints and which colours and fonts it reports. The paint helpers run
 * a single look-and-feel call onto a black RGB image. Each test then compares sampled pixels,
 * regions or drawn bounds with colours built from the palette, such as the accent tint over black.
 * The fixture holds one TunerLookAndFeel, which every test queries directly or through paintButton
 * and paintComboBox.
 */
#include "Rendering.h"
#include "ui/FontOptionsCompat.h"
#include "ui/Palette.h"
#include "ui/TunerLookAndFeel.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Fills the image with black before drawing, so anything left transparent reads as exact black and
// any translucent fill shows as that colour composited over black.
juce::Image paintOnBlack (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    draw (g);
    return image;
}

/** The accent at this alpha laid over black. */
juce::Colour accentTintOnBlack (int alpha)
{
    // An alpha of 0 gives plain black, which is how the "no background" case expects a black
    // image.
    return juce::Colours::black.overlaidWith (palette::accent.withAlpha ((juce::uint8) alpha));
}

// Scans every pixel and keeps the first one of strictly greater brightness, so an all-black image
// returns black. It finds the chevron's most-covered pixel regardless of its anti-aliased edges.
juce::Colour brightestPixel (const juce::Image& image)
{
    auto brightest = juce::Colours::black;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > brightest.getBrightness())
                brightest = image.getPixelAt (x, y);

    return brightest;
}

class TunerLookAndFeelTest : public ::testing::Test
{
protected:
    // Passes the button's own buttonColourId, as JUCE would, so tests can see whether the
    // look-and-feel uses that colour or ignores it.
    juce::Image paintButton (juce::TextButton& button, bool highlighted, bool down)
    {
        return paintOnBlack (button.getWidth(), button.getHeight(), [&] (juce::Graphics& g)
                             { lookAndFeel.drawButtonBackground (
                                   g, button, button.findColour (juce::TextButton::buttonColourId), highlighted, down); });
    }

    // The button-area arguments are all zero, so whatever chevron the tests see is placed from the
    // width and height alone.
    juce::Image paintComboBox (juce::ComboBox& box, bool isButtonDown)
    {
        return paintOnBlack (box.getWidth(), box.getHeight(), [&] (juce::Graphics& g)
                             { lookAndFeel.drawComboBox (g, box.getWidth(), box.getHeight(), isButtonDown, 0, 0, 0, 0, box); });
    }

    TunerLookAndFeel lookAndFeel;
};
} // namespace

// Each case pairs a JUCE colour id with its expected numeric value and ARGB, so a failure prints
// an id that can be looked up.
TEST_F (TunerLookAndFeelTest, SetsItsSeventeenColours)
{
    const struct
    {
        int id;
        int idValue;
        juce::uint32 argb;
    } cases[] = {
        { juce::ComboBox::backgroundColourId, 0x1000B00, 0x00000000 },
        { juce::ComboBox::textColourId, 0x1000A00, palette::grey.getARGB() },
        { juce::ComboBox::arrowColourId, 0x1000E00, palette::grey.getARGB() },
        { juce::ComboBox::outlineColourId, 0x1000C00, 0x00000000 },
        { juce::ComboBox::focusedOutlineColourId, 0x1000F00, 0x00000000 },
        { juce::PopupMenu::backgroundColourId, 0x1000700, palette::popup.getARGB() },
        { juce::PopupMenu::textColourId, 0x1000600, palette::light.getARGB() },
        { juce::PopupMenu::highlightedBackgroundColourId, 0x1000900, palette::accent.getARGB() },
        { juce::PopupMenu::highlightedTextColourId, 0x1000800, 0xFF000000 },
        { juce::Slider::textBoxBackgroundColourId, 0x1001500, 0x00000000 },
        { juce::Slider::textBoxOutlineColourId, 0x1001700, 0x00000000 },
        { juce::Slider::textBoxTextColourId, 0x1001400, palette::light.getARGB() },
        { juce::TextButton::buttonColourId, 0x1000100, 0x00000000 },
        { juce::TextButton::buttonOnColourId, 0x1000101, 0x00000000 },
        { juce::TextButton::textColourOffId, 0x1000102, palette::grey.getARGB() },
        { juce::TextButton::textColourOnId, 0x1000103, palette::accent.getARGB() },
        { juce::Label::textColourId, 0x1000281, palette::grey.getARGB() },
    };

    for (const auto& c : cases)
    {
        // Guards the literal id values, so the hex printed by the next check names the right
        // colour id.
        EXPECT_EQ (c.id, c.idValue);
        EXPECT_EQ (lookAndFeel.findColour (c.id).getARGB(), c.argb) << std::hex << "colour id 0x" << c.idValue;
    }
}

TEST_F (TunerLookAndFeelTest, ButtonShowsAnAccentTintOnlyWhenHighlightedOrDown)
{
    const struct
    {
        bool highlighted, down;
        // The alpha of the accent over black that must fill the button's interior.
        int alpha; // 0: no background at all
    } cases[] = {
        { false, false, 0 },
        { true, false, 0x14 },
        { false, true, 0x29 },
        { true, true, 0x29 },
    };

    juce::TextButton button ("B");
    button.setSize (40, 20);
    // A red button colour that must not show, since the expected fill is the accent tint; a plain
    // button's background ignores buttonColourId.
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::red);

    for (const auto& c : cases)
    {
        const auto image = paintButton (button, c.highlighted, c.down);
        const auto expected = accentTintOnBlack (c.alpha);
        SCOPED_TRACE (testing::Message() << "highlighted " << c.highlighted << ", down " << c.down);

        // The interior region keeps clear of the rounded corners and may differ by 1 per channel.
        // Each one-pixel border line must be exactly black because of the margin.
        EXPECT_EQ (rendering::countPixelsNotNear (image, { 4, 4, 32, 12 }, expected, 1), 0);

        for (const auto& edge : { juce::Rectangle<int> (0, 0, 40, 1),
                                  juce::Rectangle<int> (0, 19, 40, 1),
                                  juce::Rectangle<int> (0, 0, 1, 20),
                                  juce::Rectangle<int> (39, 0, 1, 20) })
            EXPECT_EQ (rendering::countPixelsNotNear (image, edge, juce::Colours::black, 0), 0);
    }
}

// On a 40-by-20 button the tint spans columns 1 to 38 and rows 1 to 18 along the centre lines,
// while pixel (1,1) falls outside the rounded corner.
TEST_F (TunerLookAndFeelTest, TintLeavesAOnePixelMarginAndRoundsItsCorners)
{
    juce::TextButton button ("B");
    button.setSize (40, 20);
    const auto image = paintButton (button, true, false);
    const auto tint = accentTintOnBlack (0x14);

    EXPECT_TRUE (rendering::isNear (image.getPixelAt (0, 10), juce::Colours::black, 0));
    EXPECT_TRUE (rendering::isNear (image.getPixelAt (1, 10), tint, 1));
    EXPECT_TRUE (rendering::isNear (image.getPixelAt (38, 10), tint, 1));
    EXPECT_TRUE (rendering::isNear (image.getPixelAt (39, 10), juce::Colours::black, 0));
    EXPECT_TRUE (rendering::isNear (image.getPixelAt (20, 0), juce::Colours::black, 0));
    EXPECT_TRUE (rendering::isNear (image.getPixelAt (20, 1), tint, 1));
    EXPECT_TRUE (rendering::isNear (image.getPixelAt (20, 18), tint, 1));
    EXPECT_FALSE (rendering::isNear (image.getPixelAt (1, 1), tint, 1)) << "corner should be rounded";
}

// With a one-pixel margin on each side, widths 1 and 2 leave no interior, so even the strongest,
// pressed tint leaves every pixel black.
TEST_F (TunerLookAndFeelTest, ButtonTwoPixelsWideOrLessGetsNoVisibleTint)
{
    for (const auto width : { 1, 2 })
    {
        juce::TextButton button ("B");
        button.setSize (width, 20);
        const auto image = paintButton (button, true, true);
        EXPECT_EQ (rendering::countPixelsNotNear (image, image.getBounds(), juce::Colours::black, 0), 0)
            << "width " << width;
    }
}

TEST_F (TunerLookAndFeelTest, SolidFillButtonPaintsItsOwnButtonColour)
{
    juce::TextButton button ("SAVE");
    button.setSize (40, 20);
    button.setColour (juce::TextButton::buttonColourId, palette::accent);
    // Marks the button for a solid fill; the ASSERT stops the test if the mark did not stick,
    // because every later check depends on it.
    TunerLookAndFeel::giveSolidFill (button);
    ASSERT_TRUE (TunerLookAndFeel::hasSolidFill (button));

    const struct
    {
        bool highlighted, down;
        // Pressing wins over highlighting: both pressed cases expect the darker fill.
        juce::Colour fill;
    } cases[] = {
        { false, false, palette::accent },
        { true, false, palette::accent.brighter (0.2f) },
        { false, true, palette::accent.darker (0.2f) },
        { true, true, palette::accent.darker (0.2f) },
    };

    for (const auto& c : cases)
    {
        const auto image = paintButton (button, c.highlighted, c.down);
        SCOPED_TRACE (testing::Message() << "highlighted " << c.highlighted << ", down " << c.down);

        EXPECT_TRUE (rendering::isNear (image.getPixelAt (20, 10), c.fill, 1));
        EXPECT_TRUE (rendering::isNear (image.getPixelAt (1, 10), c.fill, 1));
        EXPECT_TRUE (rendering::isNear (image.getPixelAt (0, 10), juce::Colours::black, 0));
        EXPECT_TRUE (rendering::isNear (image.getPixelAt (39, 10), juce::Colours::black, 0));
    }

    juce::TextButton plain ("CANCEL");
    // A button never given a solid fill reports none.
    EXPECT_FALSE (TunerLookAndFeel::hasSolidFill (plain));
}

TEST_F (TunerLookAndFeelTest, ChevronIsAnOpenVAroundTheCentreOfItsZone)
{
    // Tip of the V, from the zone: the rightmost min(width, 16) pixels reduced by 5 on every side.
    const struct
    {
        int width, height;
        // Worked example: a 120-wide zone is the right 16 pixels, x 104 to 120, reduced by 5 to
        // 109 to 115, centre 112. Height 32 reduces to 5 to 27, centre 16, and the tip lies 2.5
        // below it at 18.5.
        float tipX, tipY;
    } cases[] = {
        { 120, 32, 112.0f, 18.5f }, // 8 pixels from the right edge
        { 12, 20, 6.0f, 12.5f }, // narrower than 16: the whole width is the chevron column
        { 6, 6, 5.0f, 7.5f }, // zone of width and height 0
        { 16, 9, 8.0f, 7.5f }, // lower than 10: zone of height 0
    };

    for (const auto& c : cases)
    {
        juce::ComboBox box;
        box.setSize (c.width, c.height);
        // The bounding box of every pixel that is not black, that is, the chevron's ink.
        const auto ink = rendering::drawnBounds (paintComboBox (box, false), juce::Colours::black);
        SCOPED_TRACE (testing::Message() << c.width << " x " << c.height);

        // The stroke is 1.4 wide; anti-aliasing may touch one more pixel.
        const auto expected = juce::Rectangle<float> (c.tipX - 3.5f, c.tipY - 4.0f, 7.0f, 4.0f)
                                  .expanded (1.6f)
                                  .getSmallestIntegerContainer()
                                  .getIntersection ({ 0, 0, c.width, c.height });
        // The expected box is the 7-by-4 V above the tip, grown by 1.6 and clipped to the image;
        // no ink at all fails at once.
        ASSERT_FALSE (ink.isEmpty());
        EXPECT_TRUE (expected.contains (ink)) << ink.toString() << " not within " << expected.toString();
        // For the 120 by 32 case, (int) 18.5 + 1 = 19, so ink must reach row 18. For 6 by 6 the 8
        // is clamped to the height 6.
        EXPECT_GE (ink.getBottom(), juce::jmin (c.height, (int) c.tipY + 1)) << "the tip is drawn";
    }
}

TEST_F (TunerLookAndFeelTest, ChevronIsGreyAtRestAndAccentWhilePressed)
{
    juce::ComboBox box;
    box.setSize (120, 32);

    // A tolerance of 24 allows for the thin stroke never covering a pixel fully.
    EXPECT_TRUE (rendering::isNear (brightestPixel (paintComboBox (box, false)), palette::grey, 24));
    EXPECT_TRUE (rendering::isNear (brightestPixel (paintComboBox (box, true)), palette::accent, 24));
}

TEST_F (TunerLookAndFeelTest, DisabledComboBoxDrawsLikeAnEnabledOne)
{
    juce::ComboBox box;
    box.setSize (120, 32);
    // A red arrow colour set on the box; the enabled and disabled paints must still match pixel
    // for pixel.
    box.setColour (juce::ComboBox::arrowColourId, juce::Colours::red);
    const auto enabled = paintComboBox (box, false);
    box.setEnabled (false);
    const auto disabled = paintComboBox (box, false);

    // Comparing the counts of drawn pixels first gives a short summary. The ASSERT in the loop
    // then stops at the first differing pixel instead of reporting thousands.
    EXPECT_EQ (rendering::countPixelsNotNear (enabled, enabled.getBounds(), juce::Colours::black, 0),
               rendering::countPixelsNotNear (disabled, disabled.getBounds(), juce::Colours::black, 0));

    for (int y = 0; y < enabled.getHeight(); ++y)
        for (int x = 0; x < enabled.getWidth(); ++x)
            ASSERT_EQ (enabled.getPixelAt (x, y), disabled.getPixelAt (x, y)) << x << ", " << y;
}

TEST_F (TunerLookAndFeelTest, ComboBoxAndMenuFontsKeepTheirSizes)
{
    juce::ComboBox tallBox;
    // A 40-high box still gets a 12-high font, so the combo font does not follow the box's height.
    tallBox.setSize (100, 40);
    const auto comboFont = lookAndFeel.getComboBoxFont (tallBox);
    EXPECT_FLOAT_EQ (comboFont.getHeight(), 12.0f);
    EXPECT_TRUE (comboFont.isBold());

    const auto menuFont = lookAndFeel.getPopupMenuFont();
    EXPECT_FLOAT_EQ (menuFont.getHeight(), 13.0f);
    EXPECT_FALSE (menuFont.isBold());
}

TEST_F (TunerLookAndFeelTest, ButtonLabelsKeepTheDefaultHeightInTheInterfaceFace)
{
    juce::TextButton button ("DETECT TUNING");

    const struct
    {
        int buttonHeight;
        float fontHeight;
    } cases[] = { { 32, 16.0f }, { 28, 16.0f }, { 20, 12.0f } };

    for (const auto& c : cases)
    {
        const auto font = lookAndFeel.getTextButtonFont (button, c.buttonHeight);
        EXPECT_FLOAT_EQ (font.getHeight(), c.fontHeight);
        EXPECT_FALSE (font.isBold());
        // The label's typeface must be the same face a plain FontOptions font resolves to.
        EXPECT_EQ (font.getTypefacePtr()->getName(), juce::Font (FontOptions (12.0f)).getTypefacePtr()->getName());
    }
}
