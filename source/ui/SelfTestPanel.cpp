/*
 * Paints a finished self-test run as a table and reports clicks to its owner through onClose.
 * paint lays the panel out from top to bottom: title, summary line, column headings, a rule, then
 * the rows, with the CLOSE button held in a strip cut from the bottom first. columnsOf turns the
 * area into five columns by fixed fractions, and both the headings and the rows use them, so the
 * two stay aligned. The button is placed during paint, not in resized, so any repaint puts it
 * where the current size wants it.
 */
#include "ui/SelfTestPanel.h"

#include "ui/FontOptionsCompat.h"
#include "ui/NumberText.h"
#include "ui/Palette.h"
#include "ui/TunerLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour panelFill = palette::panel.withAlpha ((juce::uint8) 0xF5);

constexpr float margin = 20.0f;
constexpr float maxRowHeight = 24.0f;

const char* const headings[] = { "Note", "Target", "Detected", "Error", "Status" };
// The fractions add up to 1.0, so the five columns span the whole area width; each index also
// selects a heading and a cell text and colour.
constexpr float columnFractions[] = { 0.10f, 0.22f, 0.22f, 0.22f, 0.24f };

juce::Justification justificationOfColumn (size_t column)
{
    // The note name sits on the left and every numeric column on the right, so values with the
    // same number of decimals line up on the decimal point.
    return column == 0 ? juce::Justification::centredLeft : juce::Justification::centredRight;
}

juce::String errorText (float errorCents)
{
    // NaN or an infinite error would make unreadable number text, so it shows as "n/a".
    if (! std::isfinite (errorCents))
        return "n/a";

    return NumberText::signedFixed (errorCents, 2) + " c";
}

std::array<juce::String, 5> cellTextsOf (const SelfTest::Result& result)
{
    // A detected frequency of zero or below, or NaN (which fails the comparison), means nothing
    // was detected and shows as "--".
    return { result.noteName,
             NumberText::fixed (result.targetHz, 2) + " Hz",
             result.detectedHz > 0.0f ? NumberText::fixed (result.detectedHz, 2) + " Hz" : juce::String ("--"),
             errorText (result.errorCents),
             result.passed ? "PASS" : "FAIL" };
}

std::array<juce::Colour, 5> cellColoursOf (const SelfTest::Result& result)
{
    // The error and status cells take the row's pass or fail colour, and the other cells keep
    // neutral colours.
    const auto outcome = result.passed ? palette::green : palette::red;
    return { juce::Colours::white, palette::light, palette::light, outcome, outcome };
}
} // namespace

SelfTestPanel::SelfTestPanel()
{
    setOpaque (false);
    addAndMakeVisible (closeButton);
    closeButton.setColour (juce::TextButton::buttonColourId, palette::accent);
    closeButton.setColour (juce::TextButton::textColourOffId, juce::Colours::black);
    TunerLookAndFeel::giveSolidFill (closeButton);
    closeButton.onClick = [this]
    { onCloseButtonClicked(); };
}

SelfTestPanel::~SelfTestPanel() = default;

void SelfTestPanel::onCloseButtonClicked()
{
    if (onClose)
        onClose();
}

void SelfTestPanel::mouseDown (const juce::MouseEvent& e)
{
    // A press inside the button's bounds is left to the button's own onClick, so that press is
    // never reported a second time from here.
    if (! closeButton.getBounds().contains (e.getPosition()))
        onCloseButtonClicked();
}

void SelfTestPanel::resized()
{
    // Layout, including the button's bounds, happens in paint, so a new size needs nothing but a
    // repaint.
    repaint();
}

SelfTestPanel::Columns SelfTestPanel::columnsOf (juce::Rectangle<float> area)
{
    Columns columns;
    auto x = area.getX();

    // Each column starts where the previous one ended: for an area at x 20 and 400 wide, the
    // columns start at 20, 60, 148, 236 and 324, with widths 40, 88, 88, 88 and 96.
    for (size_t i = 0; i < columns.size(); ++i)
    {
        columns[i] = { x, columnFractions[i] * area.getWidth() };
        x += columns[i].width;
    }

    return columns;
}

void SelfTestPanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    constexpr auto cornerSize = 10.0f;
    // The frame and the summary line are green only when the summary says every tone passed.
    const auto runColour = summary.allPassed ? palette::green : palette::red;

    g.setColour (panelFill);
    g.fillRoundedRectangle (bounds, cornerSize);
    g.setColour (runColour);
    g.drawRoundedRectangle (bounds.reduced (0.5f), cornerSize, 2.0f);

    auto area = bounds.reduced (margin);
    const auto areaWidth = area.getWidth();
    const auto columns = columnsOf (area);

    g.setColour (palette::accent);
    g.setFont (juce::Font (FontOptions (18.0f).withStyle ("Bold")));
    g.drawText ("SELF-TEST RESULTS", area.removeFromTop (28.0f), juce::Justification::centred, true);
    area.removeFromTop (4.0f);

    paintSummaryLine (g, area.removeFromTop (22.0f), runColour);
    area.removeFromTop (4.0f);

    // The button's strip is cut from the bottom before the table, so the rows get only the height
    // left between the headings and the button.
    placeCloseButton (area.removeFromBottom (40.0f), areaWidth);
    area.removeFromBottom (6.0f);

    paintHeadings (g, area.removeFromTop (20.0f), columns);
    area.removeFromTop (2.0f);

    // A panel no wider than its two margins leaves no width to draw the rule across.
    if (areaWidth > 0.0f)
    {
        g.setColour (palette::rule);
        g.drawHorizontalLine ((int) area.getY(), margin, margin + areaWidth);
    }

    area.removeFromTop (4.0f);
    // The rows take everything that is left of the area.
    paintRows (g, area, columns);
}

void SelfTestPanel::paintSummaryLine (juce::Graphics& g, juce::Rectangle<float> strip, juce::Colour runColour) const
{
    const auto& results = summary.results;
    // The pass count comes from the rows themselves, not from allPassed.
    const auto passedCount = std::count_if (results.begin(), results.end(), [] (const auto& r)
                                            { return r.passed; });

    const auto text = "Max error " + NumberText::fixed (summary.maxAbsErrorCents, 2) + " cents" + "   |   Mean "
                      + NumberText::fixed (summary.meanAbsErrorCents, 2) + " cents" + "   |   " + juce::String (passedCount)
                      + " / " + juce::String (results.size()) + " PASS";

    g.setColour (runColour);
    g.setFont (juce::Font (FontOptions (14.0f).withStyle ("Bold")));
    g.drawText (text, strip, juce::Justification::centred, true);
}

void SelfTestPanel::placeCloseButton (juce::Rectangle<float> strip, float areaWidth)
{
    constexpr float buttonWidth = 110.0f;
    constexpr float buttonHeight = 30.0f;

    // The button is centred across the area and within its strip: with areaWidth 500, x is 20 +
    // (500 - 110) / 2 = 215.
    closeButton.setBounds (juce::roundToInt (margin + (areaWidth - buttonWidth) / 2.0f),
                           juce::roundToInt (strip.getY() + (strip.getHeight() - buttonHeight) / 2.0f),
                           (int) buttonWidth,
                           (int) buttonHeight);
}

void SelfTestPanel::paintHeadings (juce::Graphics& g, juce::Rectangle<float> strip, const Columns& columns)
{
    g.setColour (palette::grey);
    g.setFont (juce::Font (FontOptions (11.0f).withStyle ("Bold")));

    for (size_t i = 0; i < columns.size(); ++i)
        g.drawText (headings[i],
                    juce::Rectangle<float> (columns[i].x, strip.getY(), columns[i].width, strip.getHeight()),
                    justificationOfColumn (i),
                    true);
}

void SelfTestPanel::paintRows (juce::Graphics& g, juce::Rectangle<float> area, const Columns& columns) const
{
    const auto& results = summary.results;

    // With no results there is nothing to draw, and the row height below would divide by zero.
    if (results.empty())
        return;

    // Every row gets its share of the table, so all tones stay visible however many there are.
    const auto rowHeight = juce::jmin (maxRowHeight, area.getHeight() / (float) results.size());
    // A monospaced font keeps digits the same width from row to row.
    g.setFont (juce::Font (FontOptions ("Menlo", "Regular", 12.0f)));

    for (const auto& result : results)
    {
        const auto row = area.removeFromTop (rowHeight);
        const auto texts = cellTextsOf (result);
        const auto colours = cellColoursOf (result);

        for (size_t i = 0; i < columns.size(); ++i)
        {
            g.setColour (colours[i]);
            // Each cell is 4 pixels narrower than its column, which keeps right-aligned text off
            // the next column; jmax keeps the width from going negative in very narrow columns.
            g.drawText (texts[i],
                        juce::Rectangle<float> (columns[i].x, row.getY(), juce::jmax (0.0f, columns[i].width - 4.0f), row.getHeight()),
                        justificationOfColumn (i),
                        true);
        }
    }
}
