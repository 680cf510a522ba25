/*
 * Paints buttons and combo boxes in a flat style on top of LookAndFeel_V4. The constructor fills
 * the colour table once from the palette. The button override reads a per-button property to
 * choose between a solid rounded fill and a faint accent tint that shows only under the pointer or
 * while pressed. Combo boxes get no box, only a chevron whose colour follows the pointer. Menus,
 * combo boxes and text buttons use fixed font sizes. The solid-fill flag lives in each button's
 * properties, so giveSolidFill must be called on a button before it is painted for it to take
 * effect.
 */
#include "ui/TunerLookAndFeel.h"

#include "ui/FontOptionsCompat.h"
#include "ui/Palette.h"

namespace
{
// Key in a button's NamedValueSet; setting and reading both go through this one Identifier.
const juce::Identifier solidFillProperty { "solidFill" };

// Leaves a one-pixel margin on every side, e.g. a 100 by 30 button fills 98 by 28 from (1, 1).
juce::Rectangle<float> buttonFillArea (const juce::Button& button)
{
    return button.getLocalBounds().toFloat().reduced (1.0f);
}

// Pressed takes precedence over hovered: a button that is both down and highlighted darkens and
// does not brighten.
juce::Colour solidFillColour (juce::Colour buttonColour, bool highlighted, bool down)
{
    if (down)
        return buttonColour.darker (0.2f);

    return highlighted ? buttonColour.brighter (0.2f) : buttonColour;
}

// Open V that points downwards, 7 wide and 4 tall around the centre, built to be stroked rather
// than filled.
juce::Path chevronAround (juce::Point<float> centre)
{
    juce::Path chevron;
    chevron.startNewSubPath (centre.x - 3.5f, centre.y - 1.5f);
    chevron.lineTo (centre.x, centre.y + 2.5f);
    chevron.lineTo (centre.x + 3.5f, centre.y - 1.5f);
    return chevron;
}
} // namespace

TunerLookAndFeel::TunerLookAndFeel()
{
    const auto transparent = juce::Colours::transparentBlack;

    // Transparent backgrounds and outlines let the parent panel show through, so combo boxes,
    // slider text boxes and text buttons show only their text unless a draw override below adds
    // more.
    setColour (juce::ComboBox::backgroundColourId, transparent);
    setColour (juce::ComboBox::textColourId, palette::grey);
    setColour (juce::ComboBox::arrowColourId, palette::grey);
    setColour (juce::ComboBox::outlineColourId, transparent);
    setColour (juce::ComboBox::focusedOutlineColourId, transparent);
    setColour (juce::PopupMenu::backgroundColourId, palette::popup);
    setColour (juce::PopupMenu::textColourId, palette::light);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, palette::accent);
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::black);
    setColour (juce::Slider::textBoxBackgroundColourId, transparent);
    setColour (juce::Slider::textBoxOutlineColourId, transparent);
    setColour (juce::Slider::textBoxTextColourId, palette::light);
    // Both button colours are transparent, so a solid-filled button shows a visible fill only when
    // its own buttonColourId is set; darker or brighter transparent stays transparent.
    setColour (juce::TextButton::buttonColourId, transparent);
    setColour (juce::TextButton::buttonOnColourId, transparent);
    setColour (juce::TextButton::textColourOffId, palette::grey);
    setColour (juce::TextButton::textColourOnId, palette::accent);
    setColour (juce::Label::textColourId, palette::grey);
}

TunerLookAndFeel::~TunerLookAndFeel() = default;

void TunerLookAndFeel::giveSolidFill (juce::Button& button)
{
    // Nothing in this class removes the flag once it is set.
    button.getProperties().set (solidFillProperty, true);
}

bool TunerLookAndFeel::hasSolidFill (const juce::Button& button)
{
    // A button that was never marked reads a void var, which converts to false.
    return button.getProperties()[solidFillProperty];
}

void TunerLookAndFeel::drawButtonBackground (juce::Graphics& g,
                                             juce::Button& button,
                                             const juce::Colour& backgroundColour,
                                             bool shouldDrawButtonAsHighlighted,
                                             bool shouldDrawButtonAsDown)
{
    constexpr auto cornerSize = 4.0f;

    // Solid buttons use the colour passed in, shaded by solidFillColour, and skip the tint below.
    if (hasSolidFill (button))
    {
        g.setColour (solidFillColour (backgroundColour, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown));
        g.fillRoundedRectangle (buttonFillArea (button), cornerSize);
        return;
    }

    // Unmarked buttons paint nothing while idle, leaving only their text.
    if (! shouldDrawButtonAsHighlighted && ! shouldDrawButtonAsDown)
        return;

    // The pressed tint is about twice as opaque as the hover tint (0x29 against 0x14 in alpha).
    g.setColour (palette::accent.withAlpha ((juce::uint8) (shouldDrawButtonAsDown ? 0x29 : 0x14)));
    g.fillRoundedRectangle (buttonFillArea (button), cornerSize);
}

juce::Font TunerLookAndFeel::getPopupMenuFont()
{
    return juce::Font (FontOptions (13.0f));
}

void TunerLookAndFeel::drawComboBox (juce::Graphics& g,
                                     int width,
                                     int height,
                                     bool isButtonDown,
                                     int,
                                     int,
                                     int,
                                     int,
                                     juce::ComboBox& box)
{
    // isMouseOver (true) also counts the pointer over the box's children, so the chevron lights
    // wherever the pointer is on the box.
    const auto lit = isButtonDown || box.isMouseOver (true);

    // The chevron sits in a column at most 16 wide at the right edge, inset by 5. For example,
    // width 120 and height 30 give a zone at x 109, y 5, 6 by 20, centred on (112, 15). The jmax
    // calls keep the size from going negative on tiny boxes.
    const auto columnWidth = juce::jmin (width, 16);
    const juce::Rectangle<float> zone ((float) (width - columnWidth + 5),
                                       5.0f,
                                       (float) juce::jmax (0, columnWidth - 10),
                                       (float) juce::jmax (0, height - 10));

    g.setColour (lit ? palette::accent : palette::grey);
    g.strokePath (chevronAround (zone.getCentre()), juce::PathStrokeType (1.4f));
}

juce::Font TunerLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (FontOptions (12.0f).withStyle ("Bold"));
}

juce::Font TunerLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // 60 per cent of the button height, capped at 16: a 20-high button gets 12, and any button 27
    // or taller gets 16.
    return juce::Font (FontOptions (juce::jmin (16.0f, (float) buttonHeight * 0.6f)));
}
