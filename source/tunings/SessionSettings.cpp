#include "tunings/SessionSettings.h"

#include "tunings/Pitch.h"
#include "tunings/SettingsFile.h"

#include <cmath>

namespace
{
/** Clamped in double precision, where any text's value fits, before narrowing to float. A value that is
    not a number (JUCE's reader takes "nan" and "inf") counts as missing. */
float readA4 (const juce::XmlElement& element)
{
    const auto value = element.hasAttribute ("a4") ? SettingsFile::parseDecimal (element.getStringAttribute ("a4")) : kDefaultA4;
    return static_cast<float> (std::isfinite (value) ? juce::jlimit (kLowestA4, kHighestA4, value) : kDefaultA4);
}
} // namespace

juce::File SessionSettings::getStorageFile()
{
    return SettingsFile::locate ("session.xml");
}

void SessionSettings::save() const
{
    juce::XmlElement element ("Session");
    element.setAttribute ("instrument", static_cast<int> (instrument));
    element.setAttribute ("numStrings", numStrings);
    element.setAttribute ("tuningIndex", tuningIndex);
    // JUCE's double formatting is undefined for NaN; the reader would take any non-finite value as 440.
    element.setAttribute ("a4", std::isfinite (a4) ? static_cast<double> (a4) : kDefaultA4);
    SettingsFile::write (element, getStorageFile());
}

void SessionSettings::load()
{
    const auto file = getStorageFile();

    if (! file.existsAsFile())
        return;

    const auto root = SettingsFile::read (file, { maxFileBytes, maxAttributes, SettingsFile::maxNames });

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("Session"))
        return;

    instrument = static_cast<InstrumentType> (SettingsFile::integerAttribute (*root, "instrument", 0));
    numStrings = juce::jlimit (kFewestStrings, kMostStrings, SettingsFile::integerAttribute (*root, "numStrings", 6));
    tuningIndex = juce::jmax (0, SettingsFile::integerAttribute (*root, "tuningIndex", 0));
    a4 = readA4 (*root);
}
