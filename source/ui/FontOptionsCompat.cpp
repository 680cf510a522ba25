#include "ui/FontOptionsCompat.h"

#if JUCE_MAJOR_VERSION < 8

namespace
{
const juce::String interfaceFamily { "DejaVu Sans" };
const juce::String interfacePlainStyle { "Condensed" };
const juce::String interfaceBoldStyle { "Condensed Bold" };
const juce::String numberFamily { "Menlo" };

bool isBoldStyle (const juce::String& style)
{
    // Matching a whole word without case means "Condensed Bold" and "bold" both count as bold,
    // while a style such as "Boldface" does not.
    return style.containsWholeWordIgnoreCase ("Bold");
}

/** The families installed here, looked up once: fonts are built on every paint. */
class InstalledFaces
{
public:
    InstalledFaces()
        : families (juce::Font::findAllTypefaceNames()),
          hasCondensedInterface (hasStyles (interfaceFamily, { interfacePlainStyle, interfaceBoldStyle }))
    {
    }

    juce::Font resolve (const juce::String& name, const juce::String& style, float height) const
    {
        // An installed family keeps the requested style untouched, even if that family lacks the
        // style.
        if (families.contains (name))
            return { name, style, height };

        if (name == numberFamily)
            return { juce::Font::getDefaultMonospacedFontName(), style, height };

        return interfaceFont (style, height);
    }

private:
    juce::Font interfaceFont (const juce::String& style, float height) const
    {
        const auto bold = isBoldStyle (style);

        if (hasCondensedInterface)
            return { interfaceFamily, bold ? interfaceBoldStyle : interfacePlainStyle, height };

        // Without both condensed styles, the default typeface is used, and only boldness survives
        // from the requested style.
        return { height, bold ? juce::Font::bold : juce::Font::plain };
    }

    static bool hasStyles (const juce::String& family, const juce::StringArray& styles)
    {
        const auto installed = juce::Font::findAllTypefaceStyles (family);

        // Every requested style must be present: one missing style makes the whole condensed pair
        // unusable.
        for (const auto& style : styles)
            if (! installed.contains (style))
                return false;

        return true;
    }

    const juce::StringArray families;
    const bool hasCondensedInterface;
};
} // namespace

FontOptions::FontOptions (float fontHeight)
    : height (fontHeight)
{
}

FontOptions::FontOptions (const juce::String& typefaceName, const juce::String& typefaceStyle, float fontHeight)
    : name (typefaceName),
      style (typefaceStyle),
      height (fontHeight)
{
}

FontOptions FontOptions::withName (const juce::String& typefaceName) const
{
    auto copy = *this;
    copy.name = typefaceName;
    return copy;
}

FontOptions FontOptions::withStyle (const juce::String& typefaceStyle) const
{
    auto copy = *this;
    copy.style = typefaceStyle;
    return copy;
}

FontOptions::operator juce::Font() const
{
    // A function-local static is built on the first conversion only, and its initialisation is
    // thread-safe under C++11. Every later font reuses the same scan.
    static const InstalledFaces installedFaces;
    return installedFaces.resolve (name, style, height);
}

#endif
