#include "tunings/CustomTuningLibrary.h"

#include "tunings/SettingsFile.h"

#include <optional>

namespace
{
/** Cuts at every comma; empty pieces count, so "40,,45" gives three notes and a trailing comma one more. */
std::vector<int> parseNotes (const juce::String& text)
{
    std::vector<int> notes;

    if (text.isEmpty())
        return notes;

    auto pieceStart = text.getCharPointer();

    for (auto character = pieceStart;; ++character)
    {
        if (*character == ',' || character.isEmpty())
        {
            notes.push_back (SettingsFile::parseInteger (juce::String (pieceStart, character).trim()));

            if (character.isEmpty())
                return notes;

            pieceStart = character + 1;
        }
    }
}

juce::String joinNotes (const std::vector<int>& notes)
{
    juce::StringArray texts;

    for (const auto note : notes)
        texts.add (juce::String (note));

    return texts.joinIntoString (",");
}

std::optional<CustomTuningLibrary::Entry> readEntry (const juce::XmlElement& element)
{
    CustomTuningLibrary::Entry entry;
    entry.instrument = static_cast<InstrumentType> (SettingsFile::integerAttribute (element, "instrument", 0));
    entry.numStrings = SettingsFile::integerAttribute (element, "numStrings", 6);
    entry.tuning.name = element.getStringAttribute ("name", "Custom");
    entry.tuning.shortName = element.getStringAttribute ("shortName");
    entry.tuning.numStrings = entry.numStrings;
    entry.tuning.notes = parseNotes (element.getStringAttribute ("notes"));

    if (entry.numStrings < 0 || static_cast<size_t> (entry.numStrings) != entry.tuning.notes.size())
        return std::nullopt;

    return entry;
}

juce::XmlElement createDocument (const std::vector<CustomTuningLibrary::Entry>& entries)
{
    juce::XmlElement root ("CustomTunings");

    for (const auto& entry : entries)
    {
        auto* element = root.createNewChildElement ("Tuning");
        element->setAttribute ("instrument", static_cast<int> (entry.instrument));
        element->setAttribute ("numStrings", entry.numStrings);
        element->setAttribute ("name", entry.tuning.name);
        element->setAttribute ("shortName", entry.tuning.shortName);
        element->setAttribute ("notes", joinNotes (entry.tuning.notes));
    }

    return root;
}

juce::File backupOf (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + ".bak");
}
} // namespace

CustomTuningLibrary::CustomTuningLibrary()
{
    load();
}

juce::File CustomTuningLibrary::getStorageFile() const
{
    return SettingsFile::locate ("custom_tunings.xml");
}

void CustomTuningLibrary::load()
{
    const auto file = getStorageFile();

    if (! file.existsAsFile())
        return;

    const auto root = SettingsFile::read (file);

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("CustomTunings"))
    {
        keepCopyBeforeSaving = true;
        return;
    }

    for (const auto* child : root->getChildIterator())
    {
        if (child->isTextElement())
            continue;

        auto entry = child->getTagName().equalsIgnoreCase ("Tuning") ? readEntry (*child) : std::nullopt;

        if (entry.has_value())
            entries.push_back (std::move (*entry));
        else
            keepCopyBeforeSaving = true;
    }
}

void CustomTuningLibrary::save()
{
    ++revision;
    const auto file = getStorageFile();

    // What this library could not read must survive the rewrite: the user's tunings may be in it.
    if (keepCopyBeforeSaving && file.existsAsFile() && ! SettingsFile::copy (file, backupOf (file)))
        return;

    keepCopyBeforeSaving = false;
    SettingsFile::write (createDocument (entries), file);
}
