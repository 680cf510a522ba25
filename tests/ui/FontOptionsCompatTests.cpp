/*
 * Checks that the font options the interface builds resolve to installed faces, keep their height
 * and style, and draw real glyphs rather than blanks or the missing-glyph box. Two helpers render
 * text in white on a black 240×40 image and compare two such images pixel by pixel. The tests use
 * them with face names, metrics and ink counts. The last two tests check that the title width and
 * the detect button label fit the space the layout gives them.
 */
#include "Rendering.h"
#include "ui/FontOptionsCompat.h"
#include "ui/TunerLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
// Joins the typeface name and style with " / " so that one string comparison checks both. It is
// also streamed into failure messages to show which face was actually picked.
juce::String faceOf (const juce::Font& font)
{
    const auto typeface = font.getTypefacePtr();
    return typeface->getName() + " / " + typeface->getStyle();
}

juce::Image textOnBlack (const juce::Font& font, const juce::String& text)
{
    // The image is created cleared and then filled black, so any pixel that is not black is ink
    // from the text. Text is centred and never shortened with an ellipsis.
    juce::Image image (juce::Image::RGB, 240, 40, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText (text, image.getBounds(), juce::Justification::centred, false);
    return image;
}

// Reads b at a's coordinates, so both images must be at least a's size. Every caller passes two
// images from textOnBlack, which are the same 240×40.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

const juce::String pencil { juce::CharPointer_UTF8 ("\xe2\x9c\x8e") }; // U+270E
const juce::String crossMark { juce::CharPointer_UTF8 ("\xe2\x9c\x95") }; // U+2715
const juce::String upwardsArrow { juce::CharPointer_UTF8 ("\xe2\x86\x91") }; // U+2191
const juce::String unassigned { juce::CharPointer_UTF8 ("\xef\xbf\xbe") }; // U+FFFE: no face has it
} // namespace

TEST (FontOptionsCompat, InterfaceFaceIsTheInstalledCondensedDejaVuSans)
{
    // With no family given, a face resolves to the condensed sans face. Asking for "Regular" gives
    // the same face as asking for no style.
    EXPECT_EQ (faceOf (juce::Font (FontOptions (12.0f))), "DejaVu Sans / Condensed");
    EXPECT_EQ (faceOf (juce::Font (FontOptions (19.0f).withStyle ("Bold"))), "DejaVu Sans / Condensed Bold");
    EXPECT_EQ (faceOf (juce::Font (FontOptions (13.0f).withStyle ("Regular"))), "DejaVu Sans / Condensed");

    // The bold request must survive as the font's bold flag and keep its 19-pixel height, not only
    // its face name.
    const juce::Font bold (FontOptions (19.0f).withStyle ("Bold"));
    EXPECT_FLOAT_EQ (bold.getHeight(), 19.0f);
    EXPECT_TRUE (bold.isBold());
}

TEST (FontOptionsCompat, JuceDefaultFaceForWidgetsLeftAtTheirOwnFontIsInstalled)
{
    const auto installed = juce::Font::findAllTypefaceNames();
    // The float constructor gives the face that widgets get when their font is never set. A
    // positive descent shows that real metrics were loaded for it.
    const juce::Font widgetDefault (15.0f);

    EXPECT_TRUE (installed.contains (widgetDefault.getTypefacePtr()->getName())) << faceOf (widgetDefault);
    EXPECT_GT (widgetDefault.getDescent(), 0.0f);
}

TEST (FontOptionsCompat, MenloBecomesTheInstalledMonospacedFace)
{
    const juce::Font numbers (FontOptions ("Menlo", "Regular", 13.0f));
    EXPECT_EQ (faceOf (numbers), "DejaVu Sans Mono / Book");
    EXPECT_FLOAT_EQ (numbers.getHeight(), 13.0f);
    EXPECT_GT (numbers.getDescent(), 0.0f) << "a face JUCE cannot find has no descent, so its text sits low";
    // Equal widths for a run of ones and a run of eights show that the digits are monospaced, so
    // changing readouts do not shift sideways.
    EXPECT_FLOAT_EQ (numbers.getStringWidthFloat ("1111"), numbers.getStringWidthFloat ("8888"));

    // Building the same request through withName and withStyle must resolve the same way as the
    // three-argument constructor.
    EXPECT_EQ (faceOf (juce::Font (FontOptions (12.0f).withName ("Menlo").withStyle ("Regular"))),
               "DejaVu Sans Mono / Book");
}

TEST (FontOptionsCompat, KeepsInstalledFamiliesAndReplacesUnknownOnes)
{
    EXPECT_EQ (faceOf (juce::Font (FontOptions ("DejaVu Serif", "Bold", 14.0f))), "DejaVu Serif / Bold");
    // An unknown family falls back to the sans condensed face but keeps the requested bold style.
    EXPECT_EQ (faceOf (juce::Font (FontOptions ("No Such Face", "Bold", 14.0f))), "DejaVu Sans / Condensed Bold");
    EXPECT_EQ (faceOf (juce::Font (FontOptions (14.0f).withName ("Helvetica Neue"))), "DejaVu Sans / Condensed");
}

TEST (FontOptionsCompat, EveryFaceTheEditorUsesDrawsItsTexts)
{
    const struct
    {
        FontOptions options;
        juce::String text;
    } cases[] = {
        { FontOptions (16.0f), pencil },
        { FontOptions (16.0f), crossMark },
        { FontOptions (12.0f), upwardsArrow + " Wait for each string to ring out, then move on" },
        { FontOptions (16.0f).withStyle ("Bold"), pencil + crossMark + upwardsArrow },
        { FontOptions ("Menlo", "Regular", 12.0f), "+0.50 c" },
        { FontOptions ("Menlo", "Regular", 13.0f), "82.41 Hz" },
    };

    for (const auto& c : cases)
    {
        const juce::Font font (c.options);
        const auto image = textOnBlack (font, c.text);
        // A case passes when more than 10 pixels differ from black by more than the tolerance of
        // 60, so faint antialiasing alone cannot pass.
        EXPECT_GT (rendering::countPixelsNotNear (image, image.getBounds(), juce::Colours::black, 60), 10)
            << c.text << " in " << faceOf (font);
    }
}

TEST (FontOptionsCompat, SymbolsDrawTheirOwnGlyphsNotTheMissingGlyphBox)
{
    for (const auto& style : { juce::String ("Regular"), juce::String ("Bold") })
    {
        const juce::Font font (FontOptions (16.0f).withStyle (style));
        // A code point that no face contains draws whatever the font shows for a missing glyph.
        // Any symbol that renders identically to it has no glyph of its own.
        const auto missing = textOnBlack (font, unassigned);

        for (const auto& symbol : { pencil, crossMark, upwardsArrow })
            EXPECT_FALSE (sameImage (textOnBlack (font, symbol), missing)) << symbol << " in " << faceOf (font);
    }
}

TEST (FontOptionsCompat, TitleFitsBeforeTheInstrumentBox)
{
    // The title starts at x 16 and spreads its nine glyphs by 2.6 pixels each; the instrument box starts at 142.
    const juce::Font title (FontOptions (19.0f).withStyle ("Bold"));
    // Worked numbers: nine glyphs have eight gaps, and 8 × 2.6 = 20.8. The plain text width must
    // therefore be at most 142 − 16 − 20.8 = 105.2 pixels.
    const auto right = 16.0f + title.getStringWidthFloat ("KORVELUND") + 8 * 2.6f;
    EXPECT_LE (right, 142.0f);
}

TEST (FontOptionsCompat, DetectButtonLabelStaysOnOneLineWithinItsButton)
{
    TunerLookAndFeel lookAndFeel;
    juce::TextButton button ("DETECT TUNING");
    button.setLookAndFeel (&lookAndFeel);
    button.setBounds (0, 0, 120, 32);
    button.setColour (juce::TextButton::textColourOffId, juce::Colours::white);

    // JUCE fits a label into the button less a 10-pixel indent on each side, squeezing it when needed;
    // a squeeze of a percent or two cannot be seen.
    const auto font = lookAndFeel.getTextButtonFont (button, 32);
    // 100 is the button's 120 pixels less 10 on each side. Allowing 2% more lets the width reach
    // 102 before the squeeze would show.
    EXPECT_LE (font.getStringWidthFloat (button.getButtonText()), 100.0f * 1.02f);

    const auto image = rendering::render (button);
    juce::Rectangle<int> ink;

    // Builds the bounding box of every pixel brighter than 0.25. The first such pixel starts the
    // box, and each later one is unioned into it.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.25f)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });

    // Clears the button's pointer to the local look and feel once the image has been rendered.
    button.setLookAndFeel (nullptr);

    // Ink must stay inside the 10-pixel indents (x from 10 to 110). A height of 14 or less means a
    // single line of text.
    EXPECT_GE (ink.getX(), 10);
    EXPECT_LE (ink.getRight(), 110);
    EXPECT_LE (ink.getHeight(), 14) << "the label should stay on one line";
}
