#pragma once

#include "tunings/Tuning.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

/** The user's own tunings for every instrument and string count, kept in "custom_tunings.xml" in the
    settings folder. Read on construction. Every change is made to the file as it stands on disk, under a
    lock that other processes take too, so that no process writes over what another one saved: the file
    is read again when it changed since this library last read or wrote it, the one change is applied to
    what it holds, and the result replaces it. A change that cannot be made so (the lock cannot be had, or
    the file not written) is not made at all: the entries stay what the file holds, and the change says
    why it failed (a FileProblem text).
    The entries may be read on any thread while another one changes them. */
class CustomTuningLibrary
{
public:
    struct Entry
    {
        InstrumentType instrument = InstrumentType::Guitar;
        int numStrings = 6;
        Tuning tuning;

        bool operator== (const Entry& other) const;
    };

    /** One change of the entries, as what indexes them needs to know it. */
    struct Change
    {
        std::vector<Entry> before;
        std::vector<Entry> after;

        /** Set by a replace: the entry as it was known and what it became, so that a selection can follow it. */
        std::optional<Entry> replaced;
        std::optional<Entry> replacement;
    };

    /** Told of every change of the entries, one change at a time, on the thread that made it. A listener must
        not change the library from there. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void customTuningsChanged (const Change& change) = 0;
    };

    /** A user's file holds a few kB. A larger one is damaged, and the library never writes one. */
    static constexpr juce::int64 maxFileBytes = 4 * 1024 * 1024;

    /** A "Tuning" element has five attributes; one with more is a damaged entry, and so is one of more notes
        than any instrument has strings. */
    static constexpr size_t maxAttributes = 5;
    static constexpr size_t maxNotes = 256;

    CustomTuningLibrary();

    juce::File getStorageFile() const;

    /** A copy of the entries in file order. */
    std::vector<Entry> getEntries() const;

    /** Counts the changes of the entries: a view showing them can tell that an instance sharing this
        library, or a change read back from the file, changed them. */
    int getRevision() const noexcept { return revision.load(); }

    /** Appends the entry after what the file holds. */
    juce::Result add (const Entry& entry);

    /** Replaces the entry known as this one (at this position, when it is still there) with the replacement;
        when the file no longer holds it, the replacement is added. */
    juce::Result replace (size_t knownPosition, const Entry& known, const Entry& replacement);

    /** Removes the entry known as this one (at this position, when it is still there); when the file no
        longer holds it, nothing is removed. */
    juce::Result remove (size_t knownPosition, const Entry& known);

    /** Registers the listener and, before any change can reach it, hands the current entries to adopt. */
    void addListener (Listener& listener, const std::function<void (const std::vector<Entry>&)>& adopt);
    void removeListener (Listener& listener);

    /** The same tuning as far as the user can tell them apart: instrument, string count, name and notes. */
    static bool isSameTuning (const Entry& a, const Entry& b);

    /** The position of the entry that is the same tuning as the known one: the known position when the entry
        there is, else the first such entry. */
    static std::optional<size_t> findTuning (const std::vector<Entry>& entries, size_t knownPosition, const Entry& known);

private:
    /** The file as this library last read or wrote it: whether anything stood at its path, and the bytes of
        the plain file there. */
    struct FileState
    {
        bool exists = false;
        std::optional<juce::MemoryBlock> bytes;

        bool operator== (const FileState& other) const;
    };

    static FileState stateOf (const juce::File& file);

    void load();
    juce::Result change (const std::function<bool (std::vector<Entry>&)>& edit, Change change);
    std::vector<Entry> readBackIfChanged (const juce::File& file, const std::vector<Entry>& inMemory);
    juce::Result write (const std::vector<Entry>& updated, const juce::File& file);
    void publish (const Change& change);

    /** Held by a change from reading the file to telling the listeners, and while listeners come and go. */
    std::mutex changeLock;
    std::vector<Listener*> listeners;
    FileState knownFile;

    /** Set when the file as last read could not be used or lost part of it: before a write replaces that
        file, a copy of it is kept beside it. */
    bool keepCopyBeforeSaving = false;

    mutable std::mutex entriesLock;
    std::vector<Entry> entries;
    std::atomic<int> revision { 0 };

    friend struct CustomTuningLibraryTestAccess;
};
