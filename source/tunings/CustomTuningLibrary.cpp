#include "tunings/CustomTuningLibrary.h"

#include "tunings/ExclusiveFileLock.h"
#include "tunings/FileProblem.h"
#include "tunings/SettingsFile.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace
{
/** Cuts at every comma; empty pieces count, so "40,,45" gives three notes and a trailing comma one more.
    Nothing when there are more notes than a tuning may have. */
std::optional<std::vector<int>> parseNotes (const juce::String& text)
{
    std::vector<int> notes;

    if (text.isEmpty())
        return notes;

    auto pieceStart = text.getCharPointer();

    for (auto character = pieceStart;; ++character)
    {
        if (*character == ',' || character.isEmpty())
        {
            if (notes.size() == CustomTuningLibrary::maxNotes)
                return std::nullopt;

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
    auto notes = parseNotes (element.getStringAttribute ("notes"));

    if (! notes.has_value() || entry.numStrings < 0 || static_cast<size_t> (entry.numStrings) != notes->size())
        return std::nullopt;

    entry.tuning.notes = std::move (*notes);

    return entry;
}

juce::XmlElement createDocument (const std::vector<CustomTuningLibrary::Entry>& entries)
{
    static const juce::Identifier tuningTag ("Tuning"), instrument ("instrument"), numStrings ("numStrings"),
        name ("name"), shortName ("shortName"), notes ("notes");
    juce::XmlElement root ("CustomTunings");

    // Each put first, last entry first: JUCE appends a child by walking all the children before it.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
    {
        auto element = std::make_unique<juce::XmlElement> (tuningTag);
        element->setAttribute (instrument, static_cast<int> (entry->instrument));
        element->setAttribute (numStrings, entry->numStrings);
        element->setAttribute (name, entry->tuning.name);
        element->setAttribute (shortName, entry->tuning.shortName);
        element->setAttribute (notes, joinNotes (entry->tuning.notes));
        root.prependChildElement (element.release());
    }

    return root;
}

juce::File backupOf (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + ".bak");
}

/** JUCE's own comparison hands memcmp a null pointer for two empty blocks. */
bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.getSize() == 0 || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}

/** Beside the file, the lock every process holds while it reads the file back, changes and replaces it. */
juce::File lockFileOf (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + ".lock");
}

/** What a file's document gave: its tunings, and whether any of its elements could not be read as one. */
struct ReadTunings
{
    std::vector<CustomTuningLibrary::Entry> entries;
    bool droppedAny = false;
};

/** Nothing when the bytes are no library at all. */
std::optional<ReadTunings> readTunings (const juce::MemoryBlock& bytes)
{
    const auto document = SettingsFile::parseEntries (bytes, { CustomTuningLibrary::maxFileBytes, CustomTuningLibrary::maxAttributes, SettingsFile::maxNames });
    const auto& root = document.root;

    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("CustomTunings"))
        return std::nullopt;

    ReadTunings read;
    read.droppedAny = document.entriesCut;

    for (const auto* child : root->getChildIterator())
    {
        if (child->isTextElement())
            continue;

        auto entry = child->getTagName().equalsIgnoreCase ("Tuning") ? readEntry (*child) : std::nullopt;

        if (entry.has_value())
            read.entries.push_back (std::move (*entry));
        else
            read.droppedAny = true;
    }

    return read;
}
} // namespace

bool CustomTuningLibrary::Entry::operator== (const Entry& other) const
{
    return isSameTuning (*this, other) && tuning.shortName == other.tuning.shortName && tuning.numStrings == other.tuning.numStrings;
}

bool CustomTuningLibrary::FileState::operator== (const FileState& other) const
{
    if (exists != other.exists || bytes.has_value() != other.bytes.has_value())
        return false;

    return ! bytes.has_value() || sameBytes (*bytes, *other.bytes);
}

CustomTuningLibrary::CustomTuningLibrary()
{
    load();
}

juce::File CustomTuningLibrary::getStorageFile() const
{
    return SettingsFile::locate ("custom_tunings.xml");
}

std::vector<CustomTuningLibrary::Entry> CustomTuningLibrary::getEntries() const
{
    const std::lock_guard<std::mutex> reading (entriesLock);
    return entries;
}

void CustomTuningLibrary::load()
{
    // Only the constructor calls this, before any other thread can reach the library.
    entries = readBackIfChanged (getStorageFile(), {});
}

juce::Result CustomTuningLibrary::add (const Entry& entry)
{
    return change ([&] (std::vector<Entry>& updated)
                   {
                updated.push_back (entry);
                return true; },
                   {});
}

juce::Result CustomTuningLibrary::replace (size_t knownPosition, const Entry& known, const Entry& replacement)
{
    Change replacing;
    replacing.replaced = known;
    replacing.replacement = replacement;

    return change ([&] (std::vector<Entry>& updated)
                   {
                if (const auto position = findTuning (updated, knownPosition, known))
                    updated[*position] = replacement;
                else
                    updated.push_back (replacement);

                return true; },
                   std::move (replacing));
}

juce::Result CustomTuningLibrary::remove (size_t knownPosition, const Entry& known)
{
    return change ([&] (std::vector<Entry>& updated)
                   {
                const auto position = findTuning (updated, knownPosition, known);

                if (position.has_value())
                    updated.erase (updated.begin() + static_cast<std::ptrdiff_t> (*position));

                return position.has_value(); },
                   {});
}

juce::Result CustomTuningLibrary::change (const std::function<bool (std::vector<Entry>&)>& edit, Change change)
{
    const std::lock_guard<std::mutex> oneChangeAtATime (changeLock);
    change.before = getEntries();
    auto saved = juce::Result::ok();

    {
        const auto file = getStorageFile();
        const ExclusiveFileLock noOtherProcessWrites (lockFileOf (file));

        // Unguarded, the change could overwrite what another process saves meanwhile.
        if (noOtherProcessWrites.getOutcome().failed())
            return noOtherProcessWrites.getOutcome();

        // Under the lock, no other process is replacing these files: a temporary file is a killed save's.
        SettingsFile::removeLeftoverTemporaries (file);
        SettingsFile::removeLeftoverTemporaries (backupOf (file));

        change.after = readBackIfChanged (file, change.before);
        auto edited = change.after;

        if (edit (edited))
            saved = write (edited, file);

        // A change that could not be written is taken back: the entries stay what the file holds.
        if (saved.wasOk())
            change.after = std::move (edited);
        else
            change.replaced = change.replacement = std::nullopt;
    }

    publish (change);
    return saved;
}

std::vector<CustomTuningLibrary::Entry> CustomTuningLibrary::readBackIfChanged (const juce::File& file, const std::vector<Entry>& inMemory)
{
    auto found = stateOf (file);

    // What this library last read or wrote: the entries in memory hold it, with any change whose write failed.
    if (found == knownFile)
        return inMemory;

    knownFile = std::move (found);

    // Removed since: nothing is on disk.
    if (! knownFile.exists)
    {
        keepCopyBeforeSaving = false;
        return {};
    }

    auto read = knownFile.bytes.has_value() ? readTunings (*knownFile.bytes) : std::nullopt;

    // What this library could not read must survive the rewrite: the user's tunings may be in it. Where
    // none of the file could be read, the change goes to the tunings this library knows.
    keepCopyBeforeSaving = ! read.has_value() || read->droppedAny;
    return read.has_value() ? std::move (read->entries) : inMemory;
}

juce::Result CustomTuningLibrary::write (const std::vector<Entry>& updated, const juce::File& file)
{
    const auto bytes = SettingsFile::format (createDocument (updated));

    // A file the reader would refuse is never written: the file stays as it was.
    if (static_cast<juce::int64> (bytes.getSize()) > maxFileBytes)
        return juce::Result::fail (FileProblem::tooLarge (file, maxFileBytes));

    if (keepCopyBeforeSaving && file.existsAsFile())
        if (const auto copied = SettingsFile::copy (file, backupOf (file)); copied.failed())
            return copied;

    keepCopyBeforeSaving = false;
    const auto replaced = SettingsFile::replace (file, bytes);

    if (replaced.wasOk())
        knownFile = { true, bytes };

    return replaced;
}

void CustomTuningLibrary::publish (const Change& change)
{
    if (change.after == change.before)
        return;

    {
        const std::lock_guard<std::mutex> writing (entriesLock);
        entries = change.after;
        ++revision;
    }

    for (auto* listener : listeners)
        listener->customTuningsChanged (change);
}

CustomTuningLibrary::FileState CustomTuningLibrary::stateOf (const juce::File& file)
{
    // A folder or anything else standing in the file's place is a file that cannot be read, not a removed one.
    const auto exists = file.exists();
    return { exists, exists ? SettingsFile::readBytes (file) : std::nullopt };
}

void CustomTuningLibrary::addListener (Listener& listener, const std::function<void (const std::vector<Entry>&)>& adopt)
{
    const std::lock_guard<std::mutex> noChangeMeanwhile (changeLock);
    listeners.push_back (&listener);
    adopt (getEntries());
}

void CustomTuningLibrary::removeListener (Listener& listener)
{
    const std::lock_guard<std::mutex> noChangeMeanwhile (changeLock);
    listeners.erase (std::remove (listeners.begin(), listeners.end(), &listener), listeners.end());
}

bool CustomTuningLibrary::isSameTuning (const Entry& a, const Entry& b)
{
    return a.instrument == b.instrument && a.numStrings == b.numStrings && a.tuning.name == b.tuning.name && a.tuning.notes == b.tuning.notes;
}

std::optional<size_t> CustomTuningLibrary::findTuning (const std::vector<Entry>& entries, size_t knownPosition, const Entry& known)
{
    if (knownPosition < entries.size() && isSameTuning (entries[knownPosition], known))
        return knownPosition;

    const auto found = std::find_if (entries.begin(), entries.end(), [&] (const Entry& entry)
                                     { return isSameTuning (entry, known); });

    if (found == entries.end())
        return std::nullopt;

    return static_cast<size_t> (found - entries.begin());
}
