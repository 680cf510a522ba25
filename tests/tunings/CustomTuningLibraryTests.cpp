/*
 * Tests CustomTuningLibrary against real files in a temporary home: the exact CRLF XML it writes,
 * how each Tuning element is read or dropped, the ".bak" copy made before the first save replaces
 * a file that was not fully read, and the file-size bound. Several libraries on one file stand in
 * for several processes. Each change takes the lock file, reads the file back, applies the change
 * where the entry now stands, and reports to listeners once. Changes blocked by the lock, the
 * disk, permissions or odd file types are refused and rolled back. A freshly constructed library
 * reads the file again, so `CustomTuningLibrary().getEntries()` serves throughout as what the file
 * now holds.
 */
#include "ScopedFileSizeLimit.h"
#include "ScopedPermissionChecks.h"
#include "SettingsFilesOnDisk.h"
#include "Watchdog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using settingsFilesOnDisk::customTuningsFile;
using settingsFilesOnDisk::entryOf;
using settingsFilesOnDisk::fileNamesIn;
using settingsFilesOnDisk::TuningStringCount;

namespace
{
// Every line, the last one included, ends in CRLF, matching the layout the library writes.
juce::String crlfLines (std::initializer_list<const char*> lines)
{
    juce::String text;

    for (const auto* line : lines)
        text << line << "\r\n";

    return text;
}

juce::File backupFileIn (const TemporaryHome& home)
{
    return home.getSettingsFolder().getChildFile ("custom_tunings.xml.bak");
}

// The folder is created first because a fresh home may lack it. With asUnicode false, no
// byte-order mark and nullptr line endings, the text is written as UTF-8 with its own line endings
// unchanged. An ASSERT failure here returns only from this helper.
void writeStorageFile (const TemporaryHome& home, const juce::String& text)
{
    ASSERT_TRUE (home.getSettingsFolder().createDirectory().wasOk());
    ASSERT_TRUE (customTuningsFile (home).replaceWithText (text, false, false, nullptr));
}

/** With the tuning's own string count: the loader must set both. */
juce::String describe (const std::vector<CustomTuningLibrary::Entry>& entries)
{
    // The description string has the form instrument|numStrings|tuning's
    // numStrings|name|shortName|notes, one line per entry.
    return settingsFilesOnDisk::describe (entries, TuningStringCount::shown);
}

// The exact bytes two entries are saved as, wrapped before the notes attribute.
const juce::String exampleFile = crlfLines ({
    R"(<?xml version="1.0" encoding="UTF-8"?>)",
    "",
    "<CustomTunings>",
    R"(  <Tuning instrument="0" numStrings="6" name="Open D Custom" shortName="D A D F# A D")",
    R"(          notes="38,45,50,54,57,62"/>)",
    R"(  <Tuning instrument="1" numStrings="4" name="Custom 2" shortName="C G C F")",
    R"(          notes="24,31,36,41"/>)",
    "</CustomTunings>",
});

// A file that loads fully, used as the baseline where no backup copy should arise.
const juce::String goodFile = crlfLines ({
    R"(<?xml version="1.0" encoding="UTF-8"?>)",
    "",
    "<CustomTunings>",
    R"(  <Tuning instrument="0" numStrings="6" name="Mine" shortName="D A D G B E")",
    R"(          notes="38,45,50,55,59,64"/>)",
    "</CustomTunings>",
});
} // namespace

// Constructing the library with no file gives an empty list, creates the settings folder, and
// writes nothing into it.
TEST (CustomTuningLibrary, StartsEmptyWithoutAFileAndCreatesOnlyTheFolder)
{
    const TemporaryHome home;

    const CustomTuningLibrary library;

    EXPECT_TRUE (library.getEntries().empty());
    EXPECT_EQ (library.getStorageFile(), customTuningsFile (home));
    EXPECT_TRUE (home.getSettingsFolder().isDirectory());
    EXPECT_EQ (fileNamesIn (home), "");
}

TEST (CustomTuningLibrary, AnEmptyLibraryIsThreeLines)
{
    const TemporaryHome home;
    CustomTuningLibrary library;
    const auto only = entryOf (0, 1, "Only", "E", { 40 });
    library.add (only);

    // remove takes both a position and the entry as the caller last knew it, and only removes a
    // tuning that matches that entry.
    library.remove (0, only);

    // An empty library is still saved, as a self-closing root element.
    EXPECT_EQ (customTuningsFile (home).loadFileAsString(), crlfLines ({ R"(<?xml version="1.0" encoding="UTF-8"?>)", "", "<CustomTunings/>" }));
    EXPECT_TRUE (CustomTuningLibrary().getEntries().empty());
}

TEST (CustomTuningLibrary, TwoEntriesAreEightLinesWrappedBeforeTheNotes)
{
    const TemporaryHome home;
    CustomTuningLibrary library;
    library.add (entryOf (0, 6, "Open D Custom", "D A D F# A D", { 38, 45, 50, 54, 57, 62 }));
    library.add (entryOf (1, 4, "Custom 2", "C G C F", { 24, 31, 36, 41 }));

    EXPECT_EQ (customTuningsFile (home).loadFileAsString(), exampleFile);
    // Comparing a fresh load with the in-memory list checks that the file reads back as it was
    // written.
    EXPECT_EQ (describe (CustomTuningLibrary().getEntries()), describe (library.getEntries()));
}

// With the same 23-character name, a short name one byte longer pushes notes onto a third line, so
// where the wrap falls depends on line length. An entry with no strings and empty texts stays on
// one line, and a negative note is written as it stands.
TEST (CustomTuningLibrary, LongTextsMoveTheWrapAndAddASecondOne)
{
    const TemporaryHome home;
    CustomTuningLibrary library;
    library.add (entryOf (0, 2, "A name of 23 characters", "A note text of forty-eight bytes for two breaks!", { -1, 2 }));
    library.add (entryOf (0, 1, "A name of 23 characters", "A note text of forty-seven bytes for one break.", { 40 }));
    library.add (entryOf (0, 0, "", "", {}));

    EXPECT_EQ (customTuningsFile (home).loadFileAsString(),
               crlfLines ({
                   R"(<?xml version="1.0" encoding="UTF-8"?>)",
                   "",
                   "<CustomTunings>",
                   R"(  <Tuning instrument="0" numStrings="2" name="A name of 23 characters")",
                   R"(          shortName="A note text of forty-eight bytes for two breaks!")",
                   R"(          notes="-1,2"/>)",
                   R"(  <Tuning instrument="0" numStrings="1" name="A name of 23 characters")",
                   R"(          shortName="A note text of forty-seven bytes for one break." notes="40"/>)",
                   R"(  <Tuning instrument="0" numStrings="0" name="" shortName="" notes=""/>)",
                   "</CustomTunings>",
               }));
    EXPECT_EQ (describe (CustomTuningLibrary().getEntries()), describe (library.getEntries()));
}

TEST (CustomTuningLibrary, AnyTextSurvivesASaveAndALoad)
{
    const TemporaryHome home;
    const juce::String names[] = {
        "Say \"hi\" & <bye>",
        "it's ^ and ` and 100%",
        "tab\there\r\nnew line\x01\x1f\x7f",
        juce::String::fromUTF8 ("R\xc3\xa9sum\xc3\xa9 Stra\xc3\x9f"
                                "e \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb8"),
        "  spaced  ",
        "&amp; &#233; ]]> <!-- -->",
    };
    CustomTuningLibrary library;

    for (const auto& name : names)
        library.add (entryOf (0, 1, name, name, { 40 }));

    const auto written = customTuningsFile (home).loadFileAsString();
    // The allowed set lacks "^", "`", tab, control bytes and every non-ASCII character, so all of
    // them must reach the file as character references.
    EXPECT_TRUE (written.containsOnly (" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]_abcdefghijklmnopqrstuvwxyz{|}~\r\n"));
    EXPECT_TRUE (written.contains ("Say &quot;hi&quot; &amp; &lt;bye&gt;"));
    EXPECT_TRUE (written.contains ("it's &#94; and &#96; and 100%"));
    EXPECT_TRUE (written.contains ("tab&#9;here&#13;&#10;new line&#1;&#31;&#127;"));

    // Each name comes back unchanged after the escaping, including the control characters, the
    // non-ASCII text and the surrounding spaces.
    const auto loaded = CustomTuningLibrary().getEntries();
    ASSERT_EQ (loaded.size(), std::size (names));

    for (size_t i = 0; i < std::size (names); ++i)
    {
        EXPECT_EQ (loaded[i].tuning.name, names[i]);
        EXPECT_EQ (loaded[i].tuning.shortName, names[i]);
    }
}

TEST (CustomTuningLibrary, NamesWrittenAsUtf8LoadAsTheyStandAndSaveAsBefore)
{
    // As a hand editor leaves them: unescaped, one to four bytes a character, the edges of each length.
    const TemporaryHome home;
    const std::string name = "R\xc3\xa9sum\xc3\xa9 \xc2\x80 \xdf\xbf \xe0\xa0\x80 \xed\x9f\xbf \xee\x80\x80 \xef\xbf\xbf \xf0\x90\x80\x80 \xf4\x8f\xbf\xbf \xf0\x9f\x8e\xb8";
    const auto file = "<CustomTunings><Tuning numStrings=\"1\" name=\"" + name + "\" shortName=\"\xc3\xa9\" notes=\"40\"/></CustomTunings>";
    // fromUTF8 with an explicit length takes the hand-written bytes exactly as they stand.
    writeStorageFile (home, juce::String::fromUTF8 (file.data(), (int) file.size()));

    CustomTuningLibrary library;
    ASSERT_EQ (library.getEntries().size(), 1u);
    EXPECT_EQ (library.getEntries()[0].tuning.name.toStdString(), name);
    EXPECT_EQ (library.getEntries()[0].tuning.shortName.toStdString(), "\xc3\xa9");

    // The tuner writes them escaped, and reads its own file back to the same bytes.
    const auto added = entryOf (0, 1, "Added", "E", { 40 });
    library.add (added);
    juce::MemoryBlock saved;
    ASSERT_TRUE (customTuningsFile (home).loadFileAsData (saved));

    // Reloading, then removing and re-adding the same entry, must produce identical bytes. So the
    // escaped form of the hand-written names reads back to the same text, and saving is
    // repeatable.
    CustomTuningLibrary reloaded;
    ASSERT_EQ (reloaded.getEntries().size(), 2u);
    EXPECT_EQ (reloaded.getEntries()[0].tuning.name.toStdString(), name);
    reloaded.remove (1, added);
    reloaded.add (added);

    juce::MemoryBlock savedAgain;
    ASSERT_TRUE (customTuningsFile (home).loadFileAsData (savedAgain));
    EXPECT_EQ (savedAgain, saved);
    // No ".bak" file appears, because the hand-written file was read in full; the lock file stays
    // after the change.
    EXPECT_EQ (fileNamesIn (home), "custom_tunings.xml custom_tunings.xml.lock");
}

TEST (CustomTuningLibrary, ReadsEachTuningElementByTheLoaderRules)
{
    // The expectations show the loader's rules. A missing numStrings loads as 6, and an element
    // whose notes list does not hold exactly numStrings items is dropped. An empty item reads as
    // 0, and a note is read from its leading digits. A missing name reads as "Custom" while an
    // empty name stays empty. The element name is matched case-insensitively but attribute names
    // are not. Out-of-range numbers clamp to the int range, while an oversized or negative
    // numStrings drops the entry.
    const struct
    {
        const char* element;
        const char* loaded; // instrument|numStrings|tuning's numStrings|name|shortName|notes, or empty when dropped
    } cases[] = {
        { R"(<Tuning instrument="1" numStrings="4" name="N" shortName="S" notes="28,33,38,43"/>)", "1|4|4|N|S|28 33 38 43" },
        { R"(<Tuning numStrings="6" notes="40,45,50,55,59,64"/>)", "0|6|6|Custom||40 45 50 55 59 64" },
        { R"(<Tuning name="" notes="40,45,50,55,59,64"/>)", "0|6|6|||40 45 50 55 59 64" },
        { R"(<Tuning notes=" 40, 45 ,50,55,59,64"/>)", "0|6|6|Custom||40 45 50 55 59 64" },
        { R"(<Tuning notes="40,45,50,55,59,64,"/>)", "" },
        { R"(<Tuning numStrings="7" notes="40,45,50,55,59,64,"/>)", "0|7|7|Custom||40 45 50 55 59 64 0" },
        { R"(<Tuning notes="x,45,50,55,59,64"/>)", "0|6|6|Custom||0 45 50 55 59 64" },
        { R"(<Tuning numStrings="2" notes=","/>)", "0|2|2|Custom||0 0" },
        { R"(<Tuning numStrings="3" notes="+40,12abc,3.7"/>)", "0|3|3|Custom||40 12 3" },
        { R"(<Tuning numStrings="0"/>)", "0|0|0|Custom||" },
        { R"(<Tuning numStrings="0" notes=""/>)", "0|0|0|Custom||" },
        { R"(<Tuning/>)", "" },
        { R"(<Tuning numStrings="-1"/>)", "" },
        { R"(<tuning notes="40,45,50,55,59,64"/>)", "0|6|6|Custom||40 45 50 55 59 64" },
        { R"(<TUNING notes="40,45,50,55,59,64"/>)", "0|6|6|Custom||40 45 50 55 59 64" },
        { R"(<Tuning Name="Mine" NumStrings="4" notes="40,45,50,55,59,64"/>)", "0|6|6|Custom||40 45 50 55 59 64" },
        { R"(<Tuning instrument="5" numStrings="12" notes="1,2,3,4,5,6,7,8,9,10,11,12"/>)", "5|12|12|Custom||1 2 3 4 5 6 7 8 9 10 11 12" },
        { R"(<Tuning instrument="-99999999999" numStrings="2" notes="-99999999999,2147483648"/>)", "-2147483648|2|2|Custom||-2147483648 2147483647" },
        { R"(<Tuning numStrings="99999999999" notes="40"/>)", "" },
    };

    for (const auto& c : cases)
    {
        const TemporaryHome home;
        // Each element is wrapped in the root and read by a new library in its own home, so the
        // cases cannot affect one another.
        writeStorageFile (home, "<CustomTunings>" + juce::String (c.element) + "</CustomTunings>");

        EXPECT_EQ (describe (CustomTuningLibrary().getEntries()), c.loaded) << c.element;
    }
}

TEST (CustomTuningLibrary, KeepsFileOrderAndSkipsOtherChildren)
{
    const TemporaryHome home;
    // The root name is lower-cased, a Folder child and loose text sit among the tunings, and a
    // Tuning with a child element of its own still loads.
    writeStorageFile (home, R"(<customtunings>
        <Tuning name="First" numStrings="1" notes="40"/>
        <Folder name="Not a tuning" numStrings="1" notes="41"/>
        text between
        <Tuning name="Dropped" numStrings="2" notes="42"/>
        <Tuning name="Second" numStrings="1" notes="43"><Extra/></Tuning>
    </customtunings>)");

    EXPECT_EQ (describe (CustomTuningLibrary().getEntries()), "0|1|1|First||40\n0|1|1|Second||43");
}

TEST (CustomTuningLibrary, UnusableFilesLoadAsAnEmptyLibrary)
{
    // Unreadable files: an empty file, an unclosed root, a file cut off mid-attribute, a foreign
    // root, and a DOCTYPE whose entity is defined in terms of itself.
    const char* files[] = {
        "",
        "<CustomTunings><Tuning notes=\"40\" numStrings=\"1\"/>",
        "<CustomTunings><Tuning notes=\"40\" numStr",
        "<Session instrument=\"1\"/>",
        "<!DOCTYPE CustomTunings [<!ENTITY a \"x&a;\">]><CustomTunings>&a;</CustomTunings>",
    };

    for (const auto* file : files)
    {
        const TemporaryHome home;
        writeStorageFile (home, file);

        EXPECT_TRUE (CustomTuningLibrary().getEntries().empty()) << file;
    }

    const TemporaryHome home;
    const unsigned char binary[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0xff, 0xfe, '<' };
    // Writing empty text first makes sure the folder and file exist before the raw bytes replace
    // the file.
    writeStorageFile (home, {});
    ASSERT_TRUE (customTuningsFile (home).replaceWithData (binary, sizeof (binary)));
    EXPECT_TRUE (CustomTuningLibrary().getEntries().empty());
}

TEST (CustomTuningLibrary, KeepsACopyOfAnUnusableFileBeforeTheFirstSaveReplacesIt)
{
    // Each of these loads as nothing usable, so the first save must copy it aside: a cut-off file,
    // tunings nested inside a Group, a renamed root, and a root behind a DOCTYPE.
    const juce::String unusable[] = {
        "<CustomTunings><Tuning name=\"Cut off\" numStrings=\"1\" notes=\"40\"/><Tuning name=\"Mi",
        "<CustomTunings version=\"2\"><Group><Tuning name=\"Nested\" numStrings=\"1\" notes=\"40\"/></Group></CustomTunings>",
        "<CustomTuningLibrary><Tuning name=\"Renamed root\" numStrings=\"1\" notes=\"40\"/></CustomTuningLibrary>",
        "<!DOCTYPE CustomTunings><CustomTunings/>",
    };

    for (const auto& original : unusable)
    {
        const TemporaryHome home;
        writeStorageFile (home, original);
        CustomTuningLibrary library;

        library.add (entryOf (0, 1, "New", "E", { 40 }));

        // The copy holds the file's bytes exactly as they were found, before the new entry
        // replaced them.
        EXPECT_EQ (backupFileIn (home).loadFileAsString(), original);
        EXPECT_EQ (describe (CustomTuningLibrary().getEntries()), "0|1|1|New|E|40");

        // The copy is of the file as this library found it: later saves leave it alone.
        backupFileIn (home).replaceWithText ("copy kept");
        library.add (entryOf (0, 1, "Next", "F", { 41 }));
        EXPECT_EQ (backupFileIn (home).loadFileAsString(), "copy kept");
        EXPECT_EQ (describe (CustomTuningLibrary().getEntries()), "0|1|1|New|E|40\n0|1|1|Next|F|41");
        EXPECT_EQ (fileNamesIn (home), "custom_tunings.xml custom_tunings.xml.bak custom_tunings.xml.lock");
    }
}

// The second element declares three strings but lists two notes, so only Kept loads; dropping one
// entry is enough to make a copy.
TEST (CustomTuningLibrary, KeepsACopyWhenLoadingDroppedAnyEntry)
{
    const TemporaryHome home;
    const juce::String original = R"(<CustomTunings>
        <Tuning name="Kept" numStrings="1" notes="40"/>
        <Tuning name="Dropped" numStrings="3" notes="40,45"/>
    </CustomTunings>)";
    writeStorageFile (home, original);
    CustomTuningLibrary library;
    ASSERT_EQ (describe (library.getEntries()), "0|1|1|Kept||40");

    library.add (entryOf (0, 1, "New", "E", { 40 }));

    EXPECT_EQ (backupFileIn (home).loadFileAsString(), original);
    EXPECT_EQ (describe (CustomTuningLibrary().getEntries()), "0|1|1|Kept||40\n0|1|1|New|E|40");
}

TEST (CustomTuningLibrary, AnEntryDamagedOnItsOwnIsTheOnlyOneLostAndTheCopyKeepsIt)
{
    // Builds a notes list of count zeros joined by commas, to fill an entry with exactly that many
    // strings.
    const auto zeros = [] (int count)
    {
        juce::StringArray notes;

        for (int i = 0; i < count; ++i)
            notes.add ("0");

        return notes.joinIntoString (",");
    };
    // Seven entries, of which the expectation below keeps Before, After and Most. The entry named
    // with surrogate references, the one with a colour attribute, and the one with 257 strings are
    // dropped, so 256 is the most strings an entry may keep.
    const juce::String original = crlfLines ({
                                                 R"(<?xml version="1.0" encoding="UTF-8"?>)",
                                                 "",
                                                 "<CustomTunings>",
                                                 R"(  <Tuning instrument="0" numStrings="1" name="Before" shortName="E" notes="40"/>)",
                                                 // A name pasted as CESU-8, as the tuner once wrote it.
                                                 R"(  <Tuning instrument="0" numStrings="1" name="Smile &#55357;&#56832;" shortName="E" notes="40"/>)",
                                                 R"(  <Tuning instrument="0" numStrings="1" name="Coloured" shortName="E" notes="40" colour="red"/>)",
                                                 R"(  <Tuning instrument="1" numStrings="1" name="After" shortName="F" notes="41"/>)",
                                                 "</CustomTunings>",
                                             })
                                      .replace ("</CustomTunings>",
                                                "  <Tuning numStrings=\"256\" name=\"Most\" notes=\"" + zeros (256) + "\"/>\r\n"
                                                    + "  <Tuning numStrings=\"257\" name=\"Too many\" notes=\"" + zeros (257) + "\"/>\r\n</CustomTunings>");
    const TemporaryHome home;
    writeStorageFile (home, original);
    CustomTuningLibrary library;

    EXPECT_EQ (describe (library.getEntries()), "0|1|1|Before|E|40\n1|1|1|After|F|41\n0|256|256|Most||" + zeros (256).replace (",", " "));

    library.add (entryOf (0, 1, "New", "E", { 40 }));

    // One entry dropped on its own makes the whole original the copy, so the lost entries can
    // still be found there.
    EXPECT_EQ (backupFileIn (home).loadFileAsString(), original);
    EXPECT_EQ (describe (CustomTuningLibrary().getEntries()), describe (library.getEntries()));
    EXPECT_EQ (library.getEntries().size(), 4u);
}

TEST (CustomTuningLibrary, AFileBeyondItsBoundIsDamagedAndNoneIsEverWritten)
{
    // The good file, padded with a comment to the given size.
    const auto paddedTo = [] (juce::int64 size)
    {
        const auto padding = static_cast<int> (size - static_cast<juce::int64> (goodFile.getNumBytesAsUTF8()) - 7);
        return goodFile + "<!--" + juce::String::repeatedString ("x", padding) + "-->";
    };

    for (const auto size : { CustomTuningLibrary::maxFileBytes, CustomTuningLibrary::maxFileBytes + 1 })
    {
        SCOPED_TRACE (size);
        const TemporaryHome home;
        const auto original = paddedTo (size);
        writeStorageFile (home, original);
        ASSERT_EQ (customTuningsFile (home).getSize(), size);
        CustomTuningLibrary library;

        // A file of exactly maxFileBytes still loads. One byte more is treated as damaged: nothing
        // loads, and the first save copies the file aside.
        const auto readable = size <= CustomTuningLibrary::maxFileBytes;
        EXPECT_EQ (describe (library.getEntries()), readable ? "0|6|6|Mine|D A D G B E|38 45 50 55 59 64" : "");

        library.add (entryOf (0, 1, "New", "E", { 40 }));
        EXPECT_EQ (backupFileIn (home).existsAsFile(), ! readable);
        EXPECT_EQ (describe (CustomTuningLibrary().getEntries()), describe (library.getEntries()));
    }

    // Written, a name this long would make a file too large to read back: the file stays as it was.
    const TemporaryHome home;
    writeStorageFile (home, goodFile);
    CustomTuningLibrary library;
    // Written out, a name of maxFileBytes characters would make the file larger than the bound, so
    // add refuses it. The list, the file and the folder stay exactly as they were, with no copy.
    const auto added = library.add (entryOf (0, 1, juce::String::repeatedString ("x", (int) CustomTuningLibrary::maxFileBytes), "E", { 40 }));

    EXPECT_EQ (added.getErrorMessage(), "~/.config/Korvelund/custom_tunings.xml would grow past 4 MB");
    EXPECT_EQ (describe (library.getEntries()), describe (CustomTuningLibrary().getEntries()));
    EXPECT_EQ (customTuningsFile (home).loadFileAsString(), goodFile);
    EXPECT_EQ (fileNamesIn (home), "custom_tunings.xml custom_tunings.xml.lock");
}

TEST (CustomTuningLibrary, KeepsNoCopyOfAFullyReadFile)
{
    const TemporaryHome home;
    writeStorageFile (home, goodFile);
    CustomTuningLibrary library;

    // Removing the only entry of a fully read file writes the file again with no ".bak" copy.
    library.remove (0, library.getEntries().front());

    EXPECT_EQ (fileNamesIn (home), "custom_tunings.xml custom_tunings.xml.lock");
    EXPECT_TRUE (CustomTuningLibrary().getEntries().empty());
}

TEST (CustomTuningLibrary, DoesNotReplaceAnUnusableFileWhenNoCopyCanBeMade)
{
    const juce::String original = "<CustomTunings><Tuning name=\"Cut off\" numStrings=\"1\" notes=\"40\"/><Tu";

    {
        const TemporaryHome home;
        writeStorageFile (home, original);
        // A folder stands where the copy would go, so no copy can be made and the damaged file
        // must not be overwritten.
        ASSERT_TRUE (backupFileIn (home).createDirectory().wasOk());
        CustomTuningLibrary library;

        const auto added = library.add (entryOf (0, 1, "New", "E", { 40 }));

        EXPECT_EQ (added.getErrorMessage(), "~/.config/Korvelund/custom_tunings.xml.bak is not a plain file");
        EXPECT_EQ (customTuningsFile (home).loadFileAsString(), original);
        // The refused add is taken back in memory too, leaving the empty list that was loaded.
        EXPECT_TRUE (library.getEntries().empty());
        EXPECT_EQ (fileNamesIn (home), "custom_tunings.xml custom_tunings.xml.bak custom_tunings.xml.lock");
    }

    {
        const TemporaryHome home;
        writeStorageFile (home, original);
        CustomTuningLibrary library;

        {
            // A size limit one byte under the original's size stops the copy from being written in
            // full.
            const ScopedFileSizeLimit diskFull ((size_t) original.getNumBytesAsUTF8() - 1);
            EXPECT_EQ (library.add (entryOf (0, 1, "New", "E", { 40 })).getErrorMessage(), "the disk holding ~/.config/Korvelund is full");
        }

        EXPECT_EQ (customTuningsFile (home).loadFileAsString(), original);
        // The partly written copy is not left behind, and the original stays as it was.
        EXPECT_EQ (fileNamesIn (home), "custom_tunings.xml custom_tunings.xml.lock");

        // Once the copy can be made, the next save goes ahead; the change that could not be written was taken back.
        EXPECT_TRUE (library.add (entryOf (0, 1, "Next", "F", { 41 })).wasOk());
        EXPECT_EQ (backupFileIn (home).loadFileAsString(), original);
        EXPECT_EQ (describe (CustomTuningLibrary().getEntries()), "0|1|1|Next|F|41");
    }
}

// With mode 0 the file exists but cannot be read; the library must neither show it as empty and
// then save over it, nor lose it.
TEST (CustomTuningLibrary, NeverOverwritesAFileItCannotRead)
{
    const TemporaryHome home;
    writeStorageFile (home, goodFile);
    ASSERT_EQ (::chmod (customTuningsFile (home).getFullPathName().toRawUTF8(), 0), 0);

    {
        const ScopedPermissionChecks asOrdinaryUser;
        CustomTuningLibrary library;
        EXPECT_TRUE (library.getEntries().empty());
        // The add is refused because the file could not be read, not because it was empty.
        EXPECT_EQ (library.add (entryOf (0, 1, "New", "E", { 40 })).getErrorMessage(), "~/.config/Korvelund/custom_tunings.xml cannot be read");
        EXPECT_TRUE (library.getEntries().empty());
    }

    // Permissions are restored so the content can be compared and the home removed.
    ASSERT_EQ (::chmod (customTuningsFile (home).getFullPathName().toRawUTF8(), 0644), 0);
    EXPECT_EQ (customTuningsFile (home).loadFileAsString(), goodFile);
    EXPECT_EQ (fileNamesIn (home), "custom_tunings.xml custom_tunings.xml.lock");
}

//==============================================================================
// Several libraries on one file, as in several processes

TEST (CustomTuningLibrary, EachChangeIsMadeToTheFileAsAnotherLibraryLeftIt)
{
    // Entries compare by their whole content, so pRenamed and qRenamed count as different tunings
    // from P and Q.
    const auto p = entryOf (0, 1, "P", "E", { 40 });
    const auto q = entryOf (0, 1, "Q", "F", { 41 });
    const auto r = entryOf (1, 1, "R", "F#", { 42 });
    const auto x = entryOf (0, 2, "X", "G G#", { 43, 44 });
    const auto qRenamed = entryOf (0, 1, "Q renamed", "F", { 41 });
    const auto pRenamed = entryOf (0, 1, "P renamed", "E", { 40 });

    // Both libraries start from the file holding P, Q and R; the first makes its change, then the second.
    using Step = std::function<void (CustomTuningLibrary&)>;

    struct Case
    {
        const char* what;
        Step firstChange;
        Step secondChange;
        const char* file; // the names the file holds after both
        bool secondWrites;
    };

    using Entry = CustomTuningLibrary::Entry;
    const auto adding = [] (const Entry& entry) -> Step
    { return [entry] (CustomTuningLibrary& library)
      { library.add (entry); }; };
    const auto removing = [] (size_t position, const Entry& known) -> Step
    { return [position, known] (CustomTuningLibrary& library)
      { library.remove (position, known); }; };
    const auto replacing = [] (size_t position, const Entry& known, const Entry& replacement) -> Step
    { return [position, known, replacement] (CustomTuningLibrary& library)
      { library.replace (position, known, replacement); }; };

    // Positions are only hints. After P is removed, R is found at index 1 and Q at index 0. A
    // replace whose tuning is gone adds the replacement at the end. A remove of a tuning that was
    // removed or renamed, or of one whose known place another tuning now fills, changes nothing.
    const Case cases[] = {
        { "both add", adding (x), adding (qRenamed), "P Q R X Q renamed", true },
        { "a delete finds its tuning where the other's delete moved it", removing (0, p), removing (2, r), "Q", true },
        { "a replace finds its tuning where the other's delete moved it", removing (0, p), replacing (1, q, qRenamed), "Q renamed R", true },
        { "a replace of a tuning the other deleted adds it", removing (1, q), replacing (1, q, qRenamed), "P R Q renamed", true },
        { "a delete of a tuning the other deleted does nothing", removing (1, q), removing (1, q), "P R", false },
        { "a delete of a tuning the other renamed does nothing", replacing (0, p, pRenamed), removing (0, p), "P renamed Q R", false },
        { "a delete does not take the tuning that moved into the known place", removing (0, p), removing (0, p), "Q R", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const TemporaryHome home;

        {
            CustomTuningLibrary writer;

            for (const auto& entry : { p, q, r })
                writer.add (entry);
        }

        // Both libraries are built after the writer saved P, Q and R, so each starts from that
        // list before either changes it.
        CustomTuningLibrary first;
        CustomTuningLibrary second;

        c.firstChange (first);
        const auto afterFirst = customTuningsFile (home).loadFileAsString();
        // The modification time is set back to 2001 so that any write by the second library shows
        // as a later year.
        customTuningsFile (home).setLastModificationTime (juce::Time (2001, 0, 1, 0, 0));
        c.secondChange (second);

        juce::StringArray names;

        for (const auto& entry : CustomTuningLibrary().getEntries())
            names.add (entry.tuning.name);

        EXPECT_EQ (names.joinIntoString (" "), c.file);
        // Even when its change does nothing, the second library's list is the file's current
        // content.
        EXPECT_EQ (describe (second.getEntries()), describe (CustomTuningLibrary().getEntries())) << "the second knows the file as it left it";
        EXPECT_EQ (customTuningsFile (home).getLastModificationTime().getYear() > 2001, c.secondWrites);

        if (! c.secondWrites)
            EXPECT_EQ (customTuningsFile (home).loadFileAsString(), afterFirst);

        EXPECT_EQ (fileNamesIn (home), "custom_tunings.xml custom_tunings.xml.lock");
    }
}

TEST (CustomTuningLibrary, AFileChangedSinceItWasReadIsReadBackBeforeTheChange)
{
    const auto mine = entryOf (0, 1, "Mine", "E", { 40 });
    const auto added = entryOf (0, 1, "Added", "F", { 41 });

    struct Case
    {
        const char* what;
        // An empty text means the file is deleted instead of replaced.
        juce::String laidOnDisk; // after the library was loaded; empty for a file removed
        const char* file;
        bool copyKept;
    };

    // In memory the library holds only Mine, while the file now holds something else. The add goes
    // onto what the file holds, except that a damaged file leaves the tunings known here standing.
    // A copy is kept whenever what was read could not be read in full.
    const Case cases[] = {
        { "another list", crlfLines ({ "<CustomTunings>", R"(  <Tuning instrument="1" numStrings="1" name="Theirs" shortName="A" notes="33"/>)", "</CustomTunings>" }), "1|1|1|Theirs|A|33\n0|1|1|Added|F|41", false },
        { "a list of which a tuning cannot be read", R"(<CustomTunings><Tuning name="Theirs" numStrings="1" notes="33"/><Tuning name="Bad" numStrings="2" notes="1"/></CustomTunings>)", "0|1|1|Theirs||33\n0|1|1|Added|F|41", true },
        { "a damaged file: the tunings known here stand", "<CustomTunings><Tuning name=\"Cut", "0|1|1|Mine|E|40\n0|1|1|Added|F|41", true },
        { "no file any more", {}, "0|1|1|Added|F|41", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const TemporaryHome home;
        CustomTuningLibrary library;
        library.add (mine);

        if (c.laidOnDisk.isEmpty())
            customTuningsFile (home).deleteFile();
        else
            writeStorageFile (home, c.laidOnDisk);

        library.add (added);

        EXPECT_EQ (describe (CustomTuningLibrary().getEntries()), c.file);
        EXPECT_EQ (describe (library.getEntries()), c.file);
        EXPECT_EQ (backupFileIn (home).existsAsFile(), c.copyKept);

        // The copy holds the bytes laid on disk after the library loaded, not the ones it first
        // read.
        if (c.copyKept)
            EXPECT_EQ (backupFileIn (home).loadFileAsString(), c.laidOnDisk);
    }
}

namespace
{
/** Every change a library reports, as the names before and after it and what a replace made of what. */
struct ChangeLog : public CustomTuningLibrary::Listener
{
    // Each change is logged as "before > after", with "(replaced > replacement)" added when the
    // change is a replace.
    void customTuningsChanged (const CustomTuningLibrary::Change& change) override
    {
        const auto names = [] (const std::vector<CustomTuningLibrary::Entry>& entries)
        {
            juce::StringArray list;

            for (const auto& entry : entries)
                list.add (entry.tuning.name);

            return list.joinIntoString (",");
        };

        auto line = names (change.before) + " > " + names (change.after);

        // replacement is dereferenced without a check of its own, so this test depends on replaced
        // and replacement being set together.
        if (change.replaced.has_value())
            line << " (" << change.replaced->tuning.name << " > " << change.replacement->tuning.name << ")";

        lines.add (line);
    }

    juce::StringArray lines;
};
} // namespace

TEST (CustomTuningLibrary, TellsItsListenersOfEveryChangeOnceAndOfNothingElse)
{
    const TemporaryHome home;
    CustomTuningLibrary library;
    const auto a = entryOf (0, 1, "A", "E", { 40 });
    const auto b = entryOf (0, 1, "B", "F", { 41 });
    library.add (a);

    ChangeLog log;
    std::vector<CustomTuningLibrary::Entry> adopted;
    // addListener hands the callback the current entries at once, which is how adopted holds A
    // before any change is made.
    library.addListener (log, [&] (const auto& entries)
                         { adopted = entries; });
    EXPECT_EQ (describe (adopted), "0|1|1|A|E|40");
    const auto revision = library.getRevision();

    library.add (b);
    library.replace (0, a, entryOf (0, 1, "A2", "E", { 40 }));
    // A is no longer in the list after the replace, and B replaced by itself is the same, so
    // neither line produces a report or a new revision.
    library.remove (0, a); // gone already: no change
    library.replace (1, b, b); // the same again: no change

    // Another process deletes B; the next change here reads that back with its own.
    {
        CustomTuningLibrary otherProcess;
        otherProcess.remove (1, b);
    }

    // The change reads back the other process's deletion of B and adds A in a single report, so
    // before is A2,B and after is A2,A.
    library.add (a);

    EXPECT_EQ (log.lines.joinIntoString ("\n"), "A > A,B\n"
                                                "A,B > A2,B (A > A2)\n"
                                                "A2,B > A2,A");
    // Three reported changes, three revisions: the calls that did nothing did not count.
    EXPECT_EQ (library.getRevision(), revision + 3);

    library.removeListener (log);
    library.remove (1, a);
    // After removeListener, the remove still happens but nothing more is logged.
    EXPECT_EQ (log.lines.size(), 3);
}

//==============================================================================
// What stops a change: the change is not made, and nothing else is lost

namespace
{
juce::File lockFileIn (const TemporaryHome& home)
{
    return home.getSettingsFolder().getChildFile ("custom_tunings.xml.lock");
}

/** The type and permissions of what stands at the path itself, a link not followed; 0 for nothing. */
mode_t modeAt (const juce::File& path)
{
    struct stat status = {};
    // lstat examines the path itself, so a symbolic link reports as a link and not as what it
    // points at.
    return ::lstat (path.getFullPathName().toRawUTF8(), &status) == 0 ? status.st_mode : 0;
}

/** The file's bytes; none for anything but a file. As a string: JUCE's comparison of two empty blocks hands
    memcmp a null pointer. */
std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    // Anything that is not a readable file yields the empty string, including a directory or a
    // missing file.
    return bytes.getSize() == 0 ? std::string() : std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

/** Lets a change that hangs in opening a named pipe go on: a writer's arrival ends the reader's wait. */
void openForWriting (const juce::File& path)
{
    // Opened non-blocking for writing, a FIFO with no reader fails at once instead of waiting, so
    // this release never hangs itself.
    const auto descriptor = ::open (path.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);

    if (descriptor >= 0)
        ::close (descriptor);
}

const auto mine = entryOf (0, 1, "Mine", "E", { 40 });
const auto added = entryOf (0, 1, "Added", "F", { 41 });
} // namespace

TEST (CustomTuningLibrary, WhatStandsInTheLocksPlaceStopsTheChangeWithoutWaitingOrFollowingIt)
{
    const struct
    {
        const char* what;
        std::function<void (const juce::File& lock, const juce::File& elsewhere)> lay;
    } cases[] = {
        { "a named pipe", [] (const juce::File& lock, const juce::File&)
          { ASSERT_EQ (::mkfifo (lock.getFullPathName().toRawUTF8(), 0600), 0); } },
        { "a folder", [] (const juce::File& lock, const juce::File&)
          { ASSERT_TRUE (lock.createDirectory().wasOk()); } },
        { "a link to nothing", [] (const juce::File& lock, const juce::File& elsewhere)
          { ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), lock.getFullPathName().toRawUTF8()), 0); } },
        { "a link to a file", [] (const juce::File& lock, const juce::File& elsewhere)
          {
              ASSERT_TRUE (elsewhere.replaceWithText ("someone else's"));
              ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), lock.getFullPathName().toRawUTF8()), 0);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const TemporaryHome home;
        settingsFilesOnDisk::writeCustomTunings ({ mine });
        const auto lock = lockFileIn (home);
        const auto elsewhere = home.getFolder().getChildFile ("elsewhere");
        // The lay lambdas use ASSERT, which only returns from the lambda, so the fatal failure is
        // caught here to stop this case.
        ASSERT_NO_FATAL_FAILURE (c.lay (lock, elsewhere));
        const auto laid = modeAt (lock);
        const auto elsewhereBefore = elsewhere.loadFileAsString();
        const auto fileBefore = bytesOf (customTuningsFile (home));
        CustomTuningLibrary library;
        auto result = juce::Result::ok();

        // Should the library ever open the named pipe, the release opens it for writing so the
        // library's wait ends and the watchdog can report a hang.
        EXPECT_TRUE (watchdog::finishesUnaided ([&]
                                                { result = library.add (added); },
                                                [&]
                                                { openForWriting (lock); }));

        EXPECT_EQ (result.getErrorMessage(), "~/.config/Korvelund/custom_tunings.xml.lock is not a plain file");
        EXPECT_EQ (describe (library.getEntries()), "0|1|1|Mine|E|40");
        EXPECT_EQ (bytesOf (customTuningsFile (home)), fileBefore);
        // Whatever stood at the lock path is still there with the same type and permissions; the
        // library did not remove or replace it.
        EXPECT_EQ (modeAt (lock), laid);
        EXPECT_EQ (elsewhere.loadFileAsString(), elsewhereBefore);
        // For the link to nothing, the target must still not exist, so the library must not have
        // created a file through the link.
        EXPECT_EQ (elsewhere.existsAsFile(), elsewhereBefore.isNotEmpty());
    }
}

TEST (CustomTuningLibrary, TheLockFileIsForItsOwnerOnly)
{
    const struct
    {
        const char* what;
        mode_t laid; // 0 for no lock file before the change
    } cases[] = {
        { "made by the change", 0 },
        { "left readable by everyone", 0644 },
        { "left writable by everyone", 0666 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const TemporaryHome home;
        CustomTuningLibrary library;

        if (c.laid != 0)
        {
            ASSERT_TRUE (lockFileIn (home).create().wasOk());
            ASSERT_EQ (::chmod (lockFileIn (home).getFullPathName().toRawUTF8(), c.laid), 0);
        }

        EXPECT_TRUE (library.add (added).wasOk());

        // Whatever its mode before, after the change the lock is a regular file readable and
        // writable by its owner only.
        EXPECT_EQ (modeAt (lockFileIn (home)), (mode_t) (S_IFREG | 0600));
        EXPECT_EQ (describe (CustomTuningLibrary().getEntries()), "0|1|1|Added|F|41");
    }
}

TEST (CustomTuningLibrary, AChangeWaitsOnlyABoundedTimeForAnotherHolderOfTheLock)
{
    const TemporaryHome home;
    settingsFilesOnDisk::writeCustomTunings ({ mine });
    const auto fileBefore = bytesOf (customTuningsFile (home));
    CustomTuningLibrary library;

    // Another program that holds the lock and never lets go.
    const auto holder = ::open (lockFileIn (home).getFullPathName().toRawUTF8(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE (holder, 0);
    ASSERT_EQ (::flock (holder, LOCK_EX), 0);

    auto result = juce::Result::ok();

    // The library must give up on its own within the watchdog's minute; the unlock only frees a
    // library that never gave up.
    EXPECT_TRUE (watchdog::finishesUnaided ([&]
                                            { result = library.add (added); },
                                            [&]
                                            { ::flock (holder, LOCK_UN); }));
    ::close (holder);

    EXPECT_EQ (result.getErrorMessage(), "another program holds ~/.config/Korvelund/custom_tunings.xml.lock");
    EXPECT_EQ (describe (library.getEntries()), "0|1|1|Mine|E|40");
    EXPECT_EQ (bytesOf (customTuningsFile (home)), fileBefore);
}

TEST (CustomTuningLibrary, AChangeThatCannotBeWrittenIsTakenBackAndLeavesWhatTheFileHolds)
{
    struct Damage
    {
        const char* what;
        std::function<void (const TemporaryHome&)> lay;
        // meanwhile returns whatever must stay alive while the change runs, such as a size limit;
        // the shared_ptr<void> lets any such guard be held and then dropped at the end of the
        // scope.
        std::function<std::shared_ptr<void>()> meanwhile;
        const char* problem;
    };

    const auto nothingElse = []
    { return std::shared_ptr<void>(); };
    const auto asOrdinaryUser = []
    { return std::make_shared<ScopedPermissionChecks>(); };
    const auto readOnlyFolder = [] (const TemporaryHome& home)
    { ASSERT_TRUE (home.getSettingsFolder().setReadOnly (true)); };

    const Damage damages[] = {
        { "a full disk", [] (const TemporaryHome&) {}, []
          { return std::make_shared<ScopedFileSizeLimit> (40); },
          "the disk holding ~/.config/Korvelund is full" },
        { "a read-only folder", readOnlyFolder, asOrdinaryUser, "~/.config/Korvelund is read-only" },
        { "a read-only folder holding the lock", [&] (const TemporaryHome& home)
          {
              ASSERT_TRUE (lockFileIn (home).create().wasOk());
              readOnlyFolder (home);
          },
          asOrdinaryUser,
          "~/.config/Korvelund is read-only" },
        { "a folder where the file was", [] (const TemporaryHome& home)
          {
              ASSERT_TRUE (customTuningsFile (home).deleteFile());
              ASSERT_TRUE (customTuningsFile (home).getChildFile ("inside").create().wasOk());
          },
          nothingElse,
          "~/.config/Korvelund/custom_tunings.xml is not a plain file" },
        { "a file where the settings folder was", [] (const TemporaryHome& home)
          {
              ASSERT_TRUE (home.getSettingsFolder().deleteRecursively());
              ASSERT_TRUE (home.getSettingsFolder().replaceWithText ("not a folder"));
          },
          nothingElse,
          "~/.config/Korvelund is not a folder" },
    };

    using Step = std::function<juce::Result (CustomTuningLibrary&)>;
    const struct
    {
        const char* what;
        Step change;
    } changes[] = {
        { "add", [] (CustomTuningLibrary& library)
          { return library.add (added); } },
        { "rename", [] (CustomTuningLibrary& library)
          { return library.replace (0, mine, entryOf (0, 1, "Renamed", "E", { 40 })); } },
        { "delete", [] (CustomTuningLibrary& library)
          { return library.remove (0, mine); } },
    };

    for (const auto& damage : damages)
    {
        for (const auto& change : changes)
        {
            SCOPED_TRACE (juce::String (damage.what) + ", " + change.what);
            const TemporaryHome home;
            settingsFilesOnDisk::writeCustomTunings ({ mine });
            CustomTuningLibrary library;
            ChangeLog log;
            library.addListener (log, [] (const auto&) {});
            const auto revision = library.getRevision();
            ASSERT_NO_FATAL_FAILURE (damage.lay (home));

            const auto fileBefore = bytesOf (customTuningsFile (home));
            auto result = juce::Result::ok();

            {
                // The conditions are released when this scope closes, before the results are
                // checked.
                const auto conditions = damage.meanwhile();
                result = change.change (library);
            }

            EXPECT_EQ (result.getErrorMessage(), damage.problem);
            // A failed change is taken back completely: the list, the file's bytes and the
            // revision stay as they were, and no listener hears of it.
            EXPECT_EQ (describe (library.getEntries()), "0|1|1|Mine|E|40");
            EXPECT_EQ (bytesOf (customTuningsFile (home)), fileBefore);
            EXPECT_EQ (library.getRevision(), revision);
            EXPECT_TRUE (log.lines.isEmpty()) << log.lines.joinIntoString ("\n");
            library.removeListener (log);
            // The folder is made writable again so that the temporary home can be removed.
            home.getSettingsFolder().setReadOnly (false);
        }
    }
}

TEST (CustomTuningLibrary, AChangeThatFailedIsNeverDroppedUnseenByALaterOne)
{
    const TemporaryHome home;
    const auto a = entryOf (0, 1, "A", "E", { 40 });
    const auto b = entryOf (0, 1, "B", "F", { 41 });
    const auto c = entryOf (0, 1, "C", "F#", { 42 });
    CustomTuningLibrary first;

    {
        const ScopedFileSizeLimit diskFull (40);
        // The 40-byte limit stops the save, so A is taken back out of the list.
        EXPECT_EQ (first.add (a).getErrorMessage(), "the disk holding ~/.config/Korvelund is full");
    }

    // The window shows what the file holds: A never was in it.
    EXPECT_EQ (describe (first.getEntries()), "");

    {
        CustomTuningLibrary otherProcess;
        otherProcess.add (b);
    }

    // This add reads back B from the file and does not bring back the A that was never written.
    EXPECT_TRUE (first.add (c).wasOk());

    EXPECT_EQ (describe (first.getEntries()), "0|1|1|B|F|41\n0|1|1|C|F#|42");
    EXPECT_EQ (describe (CustomTuningLibrary().getEntries()), "0|1|1|B|F|41\n0|1|1|C|F#|42");
}

TEST (CustomTuningLibrary, TheCopyOfADamagedFileAndTheFileItselfKeepTheirPermissions)
{
    // Each mode grants different read bits to group and others, so the test can tell when a mode
    // is copied and when one is imposed.
    for (const mode_t permissions : { 0600, 0640, 0604, 0644 })
    {
        SCOPED_TRACE (permissions);
        const TemporaryHome home;
        const juce::String damaged = "<CustomTunings><Tuning name=\"Cut";
        writeStorageFile (home, damaged);
        ASSERT_EQ (::chmod (customTuningsFile (home).getFullPathName().toRawUTF8(), permissions), 0);
        CustomTuningLibrary library;

        EXPECT_TRUE (library.add (added).wasOk());

        ASSERT_EQ (backupFileIn (home).loadFileAsString(), damaged);
        // The copy gets the damaged file's mode, and the new file keeps it as well.
        EXPECT_EQ (modeAt (backupFileIn (home)), (mode_t) (S_IFREG | permissions));
        EXPECT_EQ (modeAt (customTuningsFile (home)), (mode_t) (S_IFREG | permissions));
    }
}

TEST (CustomTuningLibrary, ASaveRemovesTheTemporaryFilesThatASaveKilledMidwayLeftBehind)
{
    const TemporaryHome home;
    settingsFilesOnDisk::writeCustomTunings ({ mine });
    const auto folder = home.getSettingsFolder();

    // These names have the temporary-file form: the file's stem, "_temp", hexadecimal digits, then
    // the file's extension.
    for (const auto* leftover : { "custom_tunings_temp1a2b3c4d.xml", "custom_tunings_tempffffffff2.xml", "custom_tunings.xml_temp0.bak" })
        ASSERT_TRUE (folder.getChildFile (leftover).replaceWithText ("<CustomTunings><Tuning name=\"Half"));

    // Not this library's: another file's, someone's own, or no file.
    for (const auto* other : { "session_temp1a2b3c4d.xml", "custom_tunings_temp.xml", "custom_tunings_tempXY.xml", "custom_tunings_temp12.txt" })
        ASSERT_TRUE (folder.getChildFile (other).replaceWithText ("keep me"));

    // A directory with the temporary-file form of name is left in place, so only files are
    // removed.
    ASSERT_TRUE (folder.getChildFile ("custom_tunings_temp99.xml").createDirectory().wasOk());
    CustomTuningLibrary library;

    EXPECT_TRUE (library.add (added).wasOk());

    // The three leftovers are gone while everything the library did not write remains.
    EXPECT_EQ (fileNamesIn (home), "custom_tunings.xml custom_tunings.xml.lock custom_tunings_temp.xml custom_tunings_temp12.txt custom_tunings_temp99.xml custom_tunings_tempXY.xml session_temp1a2b3c4d.xml");
    EXPECT_EQ (describe (CustomTuningLibrary().getEntries()), "0|1|1|Mine|E|40\n0|1|1|Added|F|41");
}
