#pragma once

#include <juce_graphics/juce_graphics.h>

#if JUCE_MAJOR_VERSION >= 8

using FontOptions = juce::FontOptions;

#else

/** JUCE 7 has no juce::FontOptions: this stands in for it, so fonts are written the JUCE 8 way,
    juce::Font (FontOptions (19.0f).withStyle ("Bold")).

    It also picks faces that exist here, because JUCE 7 neither matches missing faces nor falls back
    sensibly: an unknown family such as "Menlo" renders through a nameless fallback typeface with no
    descent, so its text sits low and loses its fixed width. When installed, the interface face is
    DejaVu Sans in its condensed styles (the title and the button labels fit their boxes in it, and it
    holds the symbols the editor draws); "Menlo" becomes JUCE's default monospaced face; any other
    missing family becomes the interface face. */
class FontOptions
{
public:
    /** The interface face at this height, plain. */
    explicit FontOptions (float fontHeight);

    FontOptions (const juce::String& typefaceName, const juce::String& typefaceStyle, float fontHeight);

    FontOptions withName (const juce::String& typefaceName) const;
    FontOptions withStyle (const juce::String& typefaceStyle) const;

    /** Lets juce::Font (FontOptions (...)) build the font, as JUCE 8's constructor does. */
    operator juce::Font() const;

private:
    juce::String name, style;
    float height;
};

#endif
