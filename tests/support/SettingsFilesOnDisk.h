#pragma once

#include "TemporaryHome.h"
#include "tunings/CustomTuningLibrary.h"
#include "tunings/SessionSettings.h"

#include <vector>

/** The two settings files of a temporary home, as a test prepares and inspects them. */
namespace settingsFilesOnDisk
{
inline juce::File sessionFile (const TemporaryHome& home)
{
    return home.getSettingsFolder().getChildFile ("session.xml");
}

inline juce::File customTuningsFile (const TemporaryHome& home)
{
    return home.getSettingsFolder().getChildFile ("custom_tunings.xml");
}

inline SessionSettings sessionOf (int instrument, int numStrings, int tuningIndex, float a4)
{
    SessionSettings settings;
    settings.instrument = static_cast<InstrumentType> (instrument);
    settings.numStrings = numStrings;
    settings.tuningIndex = tuningIndex;
    settings.a4 = a4;
    return settings;
}

/** An entry as the library holds one, with a string count that need not match the notes. */
inline CustomTuningLibrary::Entry entryOf (int instrument, int numStrings, const juce::String& name, const juce::String& shortName, std::vector<int> notes)
{
    CustomTuningLibrary::Entry entry;
    entry.instrument = static_cast<InstrumentType> (instrument);
    entry.numStrings = numStrings;
    entry.tuning.name = name;
    entry.tuning.shortName = shortName;
    entry.tuning.numStrings = numStrings;
    entry.tuning.notes = std::move (notes);
    return entry;
}

inline CustomTuningLibrary::Entry entryOf (int instrument, const juce::String& name, std::vector<int> notes)
{
    const auto numStrings = static_cast<int> (notes.size());
    return entryOf (instrument, numStrings, name, {}, std::move (notes));
}

/** Replaces the custom tunings file by one holding these entries (none at all for an empty list). The lock
    file the writes leave behind goes too, so that the folder holds what the test then checks for. */
inline void writeCustomTunings (const std::vector<CustomTuningLibrary::Entry>& entries)
{
    CustomTuningLibrary library;
    const auto file = library.getStorageFile();
    file.deleteFile();

    for (const auto& entry : entries)
        library.add (entry);

    file.getSiblingFile ("custom_tunings.xml.lock").deleteFile();
}

/** The session file as a new instance would load it. */
inline SessionSettings savedSession()
{
    SessionSettings settings;
    settings.load();
    return settings;
}

inline juce::String describe (const SessionSettings& settings)
{
    return juce::String (static_cast<int> (settings.instrument)) + " " + juce::String (settings.numStrings) + " "
           + juce::String (settings.tuningIndex) + " " + juce::String (settings.a4, 3);
}

/** Whether describe() shows the tuning's own string count beside the entry's. */
enum class TuningStringCount
{
    leftOut,
    shown
};

/** One line per entry: instrument|numStrings|name|shortName|notes, or with the tuning's own string count
    after the entry's when asked: instrument|numStrings|tuning's numStrings|name|shortName|notes. */
inline juce::String describe (const std::vector<CustomTuningLibrary::Entry>& entries, TuningStringCount tuningStringCount = TuningStringCount::leftOut)
{
    juce::StringArray lines;

    for (const auto& entry : entries)
    {
        juce::StringArray notes;

        for (const auto note : entry.tuning.notes)
            notes.add (juce::String (note));

        const auto counts = juce::String (entry.numStrings)
                            + (tuningStringCount == TuningStringCount::shown ? "|" + juce::String (entry.tuning.numStrings) : juce::String());
        lines.add (juce::String (static_cast<int> (entry.instrument)) + "|" + counts + "|" + entry.tuning.name + "|"
                   + entry.tuning.shortName + "|" + notes.joinIntoString (" "));
    }

    return lines.joinIntoString ("\n");
}

/** The custom tunings file as a new process would load it. */
inline juce::String savedCustomTunings()
{
    return describe (CustomTuningLibrary().getEntries());
}

/** Every name in the folder, hidden ones included, sorted and joined by spaces. */
inline juce::String fileNamesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (file.getFileName());

    names.sort (false);
    return names.joinIntoString (" ");
}

/** Every name in the settings folder. */
inline juce::String fileNamesIn (const TemporaryHome& home)
{
    return fileNamesIn (home.getSettingsFolder());
}

/** Dates the existing settings files far back, so that any later write shows in their modification time. */
inline void backdate (const TemporaryHome& home)
{
    const juce::Time longAgo (2001, 0, 1, 0, 0);

    for (const auto& file : { sessionFile (home), customTuningsFile (home) })
        if (file.existsAsFile())
            file.setLastModificationTime (longAgo);
}

inline bool writtenSinceBackdated (const juce::File& file)
{
    return file.exists() && file.getLastModificationTime().getYear() > 2001;
}
} // namespace settingsFilesOnDisk
