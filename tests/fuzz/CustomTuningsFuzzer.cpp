// "custom_tunings.xml" as the library loads it at start-up: any content must load without a crash into
// entries that keep one note per string, survive the write of a change and a load unchanged, and whatever
// the loader could not read must be kept, byte for byte, before a write replaces the file.

#include "FuzzEnvironment.h"
#include "tunings/CustomTuningLibrary.h"

#include <cstdint>
#include <cstring>

namespace
{
bool sameEntries (const std::vector<CustomTuningLibrary::Entry>& a, const std::vector<CustomTuningLibrary::Entry>& b)
{
    return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const auto& x, const auto& y)
                       { return x.instrument == y.instrument && x.numStrings == y.numStrings && x.tuning.name == y.tuning.name
                                && x.tuning.shortName == y.tuning.shortName && x.tuning.numStrings == y.tuning.numStrings
                                && x.tuning.notes == y.tuning.notes; });
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto require = FuzzEnvironment::require;
    const auto folder = FuzzEnvironment::get().getSettingsFolder();
    const auto file = folder.getChildFile ("custom_tunings.xml");
    const auto backup = folder.getChildFile ("custom_tunings.xml.bak");
    backup.deleteFile();
    FuzzEnvironment::layFile (file, data, size);

    CustomTuningLibrary library;

    for (const auto& entry : library.getEntries())
        require (entry.numStrings >= 0 && static_cast<size_t> (entry.numStrings) == entry.tuning.notes.size()
                     && entry.tuning.numStrings == entry.numStrings,
                 "every entry holds one note per string");

    CustomTuningLibrary::Entry added;
    added.tuning.name = "Added";
    added.tuning.notes = { 40, 45, 50, 55, 59, 64 };
    require (library.add (added).wasOk(), "the change is saved");

    if (backup.existsAsFile())
    {
        juce::MemoryBlock kept;
        const auto read = backup.loadFileAsData (kept);
        const auto sameBytes = kept.getSize() == size && (size == 0 || std::memcmp (kept.getData(), data, size) == 0);
        require (read && sameBytes, "the copy holds the file as it was");
    }

    const CustomTuningLibrary reloaded;
    require (sameEntries (library.getEntries(), reloaded.getEntries()), "the entries survive a save and a load");
    return 0;
}
