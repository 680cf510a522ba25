#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's dark, flat look: a fixed colour table, buttons without a fill of their own (only a faint
    accent tint under the pointer or while pressed), drop-down lists drawn as text with a small chevron,
    and fixed fonts for drop-down lists and their menus. Its colours come from the palette the views paint with. */
class TunerLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TunerLookAndFeel();
    ~TunerLookAndFeel() override;

    /** A button given a solid fill paints its own button colour behind its label: the label of a primary
        action (black on the accent) stays readable on the dark panels. Other buttons show no fill. */
    static void giveSolidFill (juce::Button& button);
    static bool hasSolidFill (const juce::Button& button);

    void drawButtonBackground (juce::Graphics& g,
                               juce::Button& button,
                               const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown) override;

    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics& g,
                       int width,
                       int height,
                       bool isButtonDown,
                       int buttonX,
                       int buttonY,
                       int buttonW,
                       int buttonH,
                       juce::ComboBox& box) override;

    juce::Font getComboBoxFont (juce::ComboBox& box) override;

    /** The default button label height, in the interface face. */
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerLookAndFeel)
};
