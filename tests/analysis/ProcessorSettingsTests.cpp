/*
 * Checks what KorvelundProcessor reads at start-up and writes afterwards. There are two files: the
 * session file, holding instrument, string count, tuning index and A4, and the custom tunings file
 * shared by all instances in a process. Start-up tests write the files first, then build a
 * processor and check the clamped values. The ProcessorEdits fixture rebuilds an instance on
 * chosen custom tunings and backdates the folder, so any later write can be seen. Edit tests drive
 * detection and undo, deleting, adding and replacing, and then check the library in memory, both
 * files and the selection. The last tests open several instances, a second CustomTuningLibrary or
 * another thread, and check that each instance's selection stays on the same tuning.
 */
#include "CataloguePositions.h"
#include "ProcessorDriving.h"
#include "ScopedFileSizeLimit.h"
#include "SettingsFilesOnDisk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <functional>
#include <memory>
#include <thread>

using namespace processorDriving;
using namespace settingsFilesOnDisk;

namespace
{
// The built-in count of each variant, which is also the index where that variant's custom tunings
// begin in the combined list.
const int guitarSixBuiltIns = cataloguePositions::builtInCount (0, 6);
const int guitarNineBuiltIns = cataloguePositions::builtInCount (0, 9);
const int bassFiveBuiltIns = cataloguePositions::builtInCount (1, 5);
const int bassFourBuiltIns = cataloguePositions::builtInCount (1, 4);

// Stores the three values without saving the session, so any write seen afterwards comes from the
// call under test.
void select (KorvelundProcessor& processor, int instrument, int numStrings, int tuningIndex)
{
    processor.instrument.store (instrument);
    processor.numStrings.store (numStrings);
    processor.tuningIndex.store (tuningIndex);
}

/** An instance whose settings folder starts with the given custom tunings and no session file. */
class ProcessorEdits : public ::testing::Test
{
protected:
    // The order matters. The session file goes first so the instance starts from defaults. The
    // tunings are written before the instance reads them at construction. Backdating comes last so
    // every file written here counts as old. make_unique builds the new instance before the old
    // one is released, so tests that must not overlap instances reset the pointer first.
    void startWith (const std::vector<CustomTuningLibrary::Entry>& entries)
    {
        sessionFile (home).deleteFile();
        writeCustomTunings (entries);
        processor = std::make_unique<KorvelundProcessor>();
        backdate (home);
    }

    // startWith deletes the session file, so if it exists it was written. The tunings file always
    // exists, so it is judged by whether it changed after backdating.
    bool sessionWritten() const { return sessionFile (home).existsAsFile(); }
    bool customTuningsWritten() const { return writtenSinceBackdated (customTuningsFile (home)); }
    juce::String entriesInMemory() const { return describe (processor->customLibrary->getEntries()); }

    TemporaryHome home;
    std::unique_ptr<KorvelundProcessor> processor;
};

// The guitar six-string customs are First, Second and Third, at guitarSixBuiltIns + 0, + 1 and +
// 2. The bass and seven-string entries lie between them in the file but belong to other lists.
const std::vector<CustomTuningLibrary::Entry> threeGuitarSixAndOthers {
    entryOf (0, "First", { 38, 45, 50, 55, 59, 64 }),
    entryOf (1, "Bass", { 28, 33, 38, 43 }),
    entryOf (0, "Second", { 36, 43, 50, 55, 59, 64 }),
    entryOf (0, "Seven", { 35, 40, 45, 50, 55, 59, 64 }),
    entryOf (0, "Third", { 40, 45, 50, 55, 59, 62 }),
};
} // namespace

//==============================================================================
// Start-up

TEST (ProcessorStartUp, ClampsTheLoadedIndexIntoTheCombinedListOfTheLoadedVariant)
{
    struct Case
    {
        const char* what;
        SessionSettings session;
        std::vector<CustomTuningLibrary::Entry> custom;
        int expectedIndex;
    };

    const std::vector<int> six { 38, 45, 50, 55, 59, 64 };
    const std::vector<int> four { 38, 45, 50, 55 };
    const std::vector<int> five { 23, 28, 33, 38, 43 };

    // In row two only a and b are guitar six-string, so 99 clamps to guitarSixBuiltIns + 1. Guitar
    // four-string has no built-ins, so with no customs there is no list to clamp into and 99
    // stays; with two customs it becomes 1. Instrument 2 with 5 strings lists the bass five-string
    // built-ins and then x, so 999 lands on x at bassFiveBuiltIns.
    const Case cases[] = {
        { "guitar 6 beyond the built-ins", sessionOf (0, 6, 99, 440.0f), {}, guitarSixBuiltIns - 1 },
        { "guitar 6 beyond the customs", sessionOf (0, 6, 99, 440.0f), { entryOf (0, "a", six), entryOf (1, "bass", six), entryOf (0, "b", six) }, guitarSixBuiltIns + 1 },
        { "guitar 6 on a custom", sessionOf (0, 6, guitarSixBuiltIns, 440.0f), { entryOf (0, "a", six) }, guitarSixBuiltIns },
        { "guitar 6 within", sessionOf (0, 6, 12, 440.0f), {}, 12 },
        { "guitar 4 has no list, so the index stays", sessionOf (0, 4, 99, 440.0f), {}, 99 },
        { "guitar 4 with two customs", sessionOf (0, 4, 99, 440.0f), { entryOf (0, "a", four), entryOf (0, "b", four) }, 1 },
        { "instrument 2 lists bass 5 then its own customs", sessionOf (2, 5, 999, 440.0f), { entryOf (2, "x", five), entryOf (1, "bass", five) }, bassFiveBuiltIns },
        { "string count 12 loads as 9", sessionOf (0, 12, 999, 440.0f), {}, guitarNineBuiltIns - 1 },
    };

    for (const auto& c : cases)
    {
        const TemporaryHome home;
        // Both files are written before the processor exists, because it reads them when it is
        // built.
        c.session.save();
        writeCustomTunings (c.custom);
        SCOPED_TRACE (c.what);

        const KorvelundProcessor processor;

        EXPECT_EQ (processor.instrument.load(), static_cast<int> (c.session.instrument));
        // The string count is held to 4..9, so the 12 in the last row loads as 9.
        EXPECT_EQ (processor.numStrings.load(), juce::jlimit (4, 9, c.session.numStrings));
        EXPECT_EQ (processor.tuningIndex.load(), c.expectedIndex);
    }
}

TEST (ProcessorStartUp, TakesEveryValueOfTheSessionFileAsItsLoaderClampsIt)
{
    const TemporaryHome home;
    ASSERT_TRUE (home.getSettingsFolder().createDirectory().wasOk());
    // Every value is out of range. Two strings load as 4, index -3 as 0 and an A4 of 500 as 466.
    ASSERT_TRUE (sessionFile (home).replaceWithText (R"(<Session instrument="1" numStrings="2" tuningIndex="-3" a4="500"/>)"));

    const KorvelundProcessor processor;

    EXPECT_EQ (describeSettings (processor), "1 4 0 466.000");
}

TEST (ProcessorStartUp, WritesNothingAtStartUpOrDestruction)
{
    const TemporaryHome home;
    sessionOf (0, 6, 99, 432.5f).save();
    // Dropped has a single note, so it is in no six-string list. The combined list is the
    // built-ins plus Mine, and 99 clamps to guitarSixBuiltIns.
    writeCustomTunings ({ entryOf (0, "Mine", { 38, 45, 50, 55, 59, 64 }), entryOf (0, "Dropped", { 40 }) });
    const auto sessionBefore = sessionFile (home).loadFileAsString();
    const auto customBefore = customTuningsFile (home).loadFileAsString();
    backdate (home);

    {
        KorvelundProcessor processor;
        EXPECT_EQ (processor.tuningIndex.load(), guitarSixBuiltIns) << "clamped in memory only";
        processor.prepareToPlay (48000.0, 512);
    }

    EXPECT_EQ (sessionFile (home).loadFileAsString(), sessionBefore);
    EXPECT_EQ (customTuningsFile (home).loadFileAsString(), customBefore);
    EXPECT_FALSE (writtenSinceBackdated (sessionFile (home)));
    EXPECT_FALSE (writtenSinceBackdated (customTuningsFile (home)));
    // Only the two files are in the folder. Neither prepareToPlay nor the destructor wrote
    // anything else.
    EXPECT_EQ (fileNamesIn (home), "custom_tunings.xml session.xml");
}

//==============================================================================
// Saving the session

TEST (ProcessorSession, SavesAllFourCurrentValues)
{
    const TemporaryHome home;
    KorvelundProcessor processor;
    select (processor, 1, 5, 7);
    processor.a4.store (441.5f);

    processor.saveSession();
    // saveSession writes all four values at once; describe lists instrument, string count, index
    // and A4.
    EXPECT_EQ (describe (savedSession()), "1 5 7 441.500");

    processor.a4.store (415.3f); // a change of one value rewrites the others too
    processor.saveSession();
    EXPECT_EQ (describe (savedSession()), "1 5 7 415.300");
    EXPECT_EQ (savedSession().a4, 415.3f);

    // A new instance reads every saved value back unchanged.
    const KorvelundProcessor next;
    EXPECT_EQ (describeSettings (next), "1 5 7 415.300");
}

//==============================================================================
// Detection undo

TEST_F (ProcessorEdits, ApplyingADetectionKeepsOneStepOfUndo)
{
    startWith ({});
    select (*processor, 0, 6, 2);
    processor->a4.store (445.0f);

    // applyDetectedTuning keeps the old instrument, string count and index as a single undo step
    // and saves the session at once.
    processor->applyDetectedTuning (19);

    EXPECT_EQ (describeSettings (*processor), "0 6 19 445.000");
    EXPECT_TRUE (processor->detectionApplied.load());
    EXPECT_EQ (processor->previousInstrument.load(), 0);
    EXPECT_EQ (processor->previousNumStrings.load(), 6);
    EXPECT_EQ (processor->previousTuningIndex.load(), 2);
    EXPECT_EQ (describe (savedSession()), "0 6 19 445.000");

    processor->a4.store (450.0f); // A4 is not part of the undo
    processor->undoDetectedTuning();

    EXPECT_EQ (describeSettings (*processor), "0 6 2 450.000");
    EXPECT_FALSE (processor->detectionApplied.load());
    EXPECT_EQ (describe (savedSession()), "0 6 2 450.000");

    // Backdated so that a session write by the second undo would show.
    backdate (home);
    processor->tuningIndex.store (5);
    processor->undoDetectedTuning();
    EXPECT_EQ (processor->tuningIndex.load(), 5) << "a second undo does nothing";
    EXPECT_FALSE (writtenSinceBackdated (sessionFile (home)));

    // A new detection captures the selection at that moment, 5, so the next undo returns to 5 and
    // not to 2.
    processor->applyDetectedTuning (8); // new previous values
    EXPECT_EQ (processor->previousTuningIndex.load(), 5);
    processor->undoDetectedTuning();
    EXPECT_EQ (processor->tuningIndex.load(), 5);
}

TEST_F (ProcessorEdits, UndoRestoresInstrumentAndStringCountChangedBehindIt)
{
    startWith ({});
    select (*processor, 1, 5, 3);
    processor->applyDetectedTuning (6);

    // A restored host state changes the settings but leaves the undo pending.
    select (*processor, 0, 7, 1);
    // Undo restores all three previous values, including the instrument and string count changed
    // after the detection.
    processor->undoDetectedTuning();

    EXPECT_EQ (describeSettings (*processor), "1 5 3 440.000");
    EXPECT_EQ (describe (savedSession()), "1 5 3 440.000");
}

//==============================================================================
// Deleting a custom tuning

TEST_F (ProcessorEdits, DeletingWithABuiltInSelectedChangesNothing)
{
    startWith (threeGuitarSixAndOthers);
    select (*processor, 0, 6, guitarSixBuiltIns - 1);
    processor->detectionApplied.store (true);

    // A built-in is selected, so there is nothing to delete: the detection flag, the library and
    // both files stay as they were.
    processor->deleteCurrentCustomTuning();

    EXPECT_EQ (processor->tuningIndex.load(), guitarSixBuiltIns - 1);
    EXPECT_TRUE (processor->detectionApplied.load());
    EXPECT_EQ (entriesInMemory(), describe (threeGuitarSixAndOthers));
    EXPECT_FALSE (sessionWritten());
    EXPECT_FALSE (customTuningsWritten());
}

TEST_F (ProcessorEdits, DeletesTheSelectedCustomTuningOfTheCurrentVariant)
{
    startWith (threeGuitarSixAndOthers);
    select (*processor, 0, 6, guitarSixBuiltIns + 1);
    processor->detectionApplied.store (true);

    // guitarSixBuiltIns + 1 is Second. It leaves memory and the file, the selection resets to 0,
    // the detection undo is dropped, and the session is saved.
    processor->deleteCurrentCustomTuning();

    const auto remaining = "0|6|First||38 45 50 55 59 64\n"
                           "1|4|Bass||28 33 38 43\n"
                           "0|7|Seven||35 40 45 50 55 59 64\n"
                           "0|6|Third||40 45 50 55 59 62";
    EXPECT_EQ (entriesInMemory(), remaining);
    EXPECT_EQ (savedCustomTunings(), remaining);
    EXPECT_EQ (processor->tuningIndex.load(), 0);
    EXPECT_FALSE (processor->detectionApplied.load());
    EXPECT_EQ (describe (savedSession()), "0 6 0 440.000");
}

TEST_F (ProcessorEdits, DeletingPastTheCustomTuningsErasesNothingButResetsTheSelection)
{
    startWith (threeGuitarSixAndOthers);
    select (*processor, 0, 6, guitarSixBuiltIns + 3);
    processor->detectionApplied.store (true);

    // guitarSixBuiltIns + 3 is one past Third, so no tuning is erased. The selection still resets
    // to 0 and the session is saved.
    processor->deleteCurrentCustomTuning();

    EXPECT_EQ (entriesInMemory(), describe (threeGuitarSixAndOthers));
    EXPECT_FALSE (customTuningsWritten());
    EXPECT_EQ (processor->tuningIndex.load(), 0);
    EXPECT_FALSE (processor->detectionApplied.load());
    EXPECT_EQ (describe (savedSession()), "0 6 0 440.000");
}

TEST_F (ProcessorEdits, TheCustomPositionNeverOverflowsWhateverTheIndex)
{
    startWith (threeGuitarSixAndOthers);

    // Subtracting a built-in count from these indices would overflow an int. A negative index
    // selects no custom, so delete leaves it alone, and the add with replace then has nothing to
    // replace and appends an x each pass: three in all.
    for (const auto index : { INT_MIN, INT_MIN + 1, -1 })
    {
        select (*processor, 0, 6, index);
        processor->deleteCurrentCustomTuning();
        EXPECT_EQ (processor->tuningIndex.load(), index) << "a negative index selects no custom tuning";
        processor->addOrUpdateCustomTuning ("x", { 40, 45, 50, 55, 59, 64 }, true);
    }

    // INT_MAX lies past every custom. Nothing is erased, the selection goes to 0, and the library
    // holds the five entries plus the three x.
    select (*processor, 0, 6, INT_MAX);
    processor->deleteCurrentCustomTuning();
    EXPECT_EQ (processor->tuningIndex.load(), 0);
    EXPECT_EQ (processor->customLibrary->getEntries().size(), threeGuitarSixAndOthers.size() + 3);
}

//==============================================================================
// Adding and replacing a custom tuning

TEST_F (ProcessorEdits, AddingNamesAnUnnamedTuningByTheWholeLibraryAndSelectsIt)
{
    // The guitar six-string customs here are a and c; d has seven notes and belongs to the
    // seven-string list.
    startWith ({ entryOf (0, "a", { 40, 45, 50, 55, 59, 64 }), entryOf (1, "b", { 28, 33, 38, 43 }), entryOf (0, "c", { 40, 45, 50, 55, 59, 62 }), entryOf (0, "d", { 40, 45, 50, 55, 59, 64, 69 }) });
    select (*processor, 0, 6, 3);
    processor->detectionApplied.store (true);

    // An empty name becomes Custom 5, counted over the whole library after the add (four entries
    // plus this one). The short name comes from the notes, with -1 read as B. The tuning becomes
    // the third six-string custom and is selected at guitarSixBuiltIns + 2.
    processor->addOrUpdateCustomTuning ("", { 38, 45, 50, 54, 57, -1 }, false);

    const auto added = "0|6|Custom 5|D A D F# A B|38 45 50 54 57 -1";
    EXPECT_EQ (entriesInMemory().fromLastOccurrenceOf ("\n", false, false), added);
    EXPECT_EQ (savedCustomTunings().fromLastOccurrenceOf ("\n", false, false), added);
    EXPECT_EQ (processor->tuningIndex.load(), guitarSixBuiltIns + 2);
    EXPECT_EQ (processor->getCurrentTuning().name, "Custom 5");
    EXPECT_FALSE (processor->detectionApplied.load());
    EXPECT_EQ (describe (savedSession()), "0 6 " + juce::String (guitarSixBuiltIns + 2) + " 440.000");

    // A given name is kept, and notes 1 to 6 give the short name C# D D# E F F#.
    processor->addOrUpdateCustomTuning ("Named", { 1, 2, 3, 4, 5, 6 }, false);
    EXPECT_EQ (processor->getCurrentTuning().name, "Named");
    EXPECT_EQ (processor->getCurrentTuning().shortName, "C# D D# E F F#");
    EXPECT_EQ (processor->tuningIndex.load(), guitarSixBuiltIns + 3);
}

TEST_F (ProcessorEdits, AddsToAVariantWithoutBuiltIns)
{
    startWith ({});
    // Guitar four-string has no built-ins, so the added tuning is index 0, whatever the
    // out-of-range 17 was.
    select (*processor, 0, 4, 17);

    processor->addOrUpdateCustomTuning ("Four", { 40, 45, 50, 55 }, false);

    EXPECT_EQ (processor->tuningIndex.load(), 0);
    EXPECT_EQ (savedCustomTunings(), "0|4|Four|E A D G|40 45 50 55");
}

TEST_F (ProcessorEdits, ReplacesTheSelectedCustomTuningInPlace)
{
    startWith (threeGuitarSixAndOthers);
    select (*processor, 0, 6, guitarSixBuiltIns + 1);
    processor->detectionApplied.store (true);

    // Second is replaced at its own place in the file, the third line. An empty name stays empty
    // here, because only a new tuning gets a made-up name. The index does not move, so the
    // detection flag stays and no session is written.
    processor->addOrUpdateCustomTuning ("", { 36, 43, 48, 55, 60, 64 }, true);

    const auto replaced = "0|6|First||38 45 50 55 59 64\n"
                          "1|4|Bass||28 33 38 43\n"
                          "0|6||C G C G C E|36 43 48 55 60 64\n"
                          "0|7|Seven||35 40 45 50 55 59 64\n"
                          "0|6|Third||40 45 50 55 59 62";
    EXPECT_EQ (entriesInMemory(), replaced);
    EXPECT_EQ (savedCustomTunings(), replaced);
    EXPECT_EQ (processor->tuningIndex.load(), guitarSixBuiltIns + 1);
    EXPECT_TRUE (processor->detectionApplied.load());
    EXPECT_FALSE (sessionWritten());
}

TEST_F (ProcessorEdits, WithoutReplaceOrWithoutACustomSelectionAddsANewTuning)
{
    struct Case
    {
        int tuningIndex;
        bool replaceSelected;
    };

    // guitarSixBuiltIns without replace adds a tuning. Index 5 is a built-in, so replace finds no
    // custom and adds as well. Each case appends New as the fourth six-string custom, selected at
    // guitarSixBuiltIns + 3.
    for (const auto c : { Case { guitarSixBuiltIns, false }, Case { 5, true }, Case { 5, false } })
    {
        startWith (threeGuitarSixAndOthers);
        select (*processor, 0, 6, c.tuningIndex);
        SCOPED_TRACE (testing::Message() << c.tuningIndex << (c.replaceSelected ? " replace" : " add"));

        processor->addOrUpdateCustomTuning ("New", { 40, 45, 50, 55, 59, 64 }, c.replaceSelected);

        EXPECT_EQ (entriesInMemory(), describe (threeGuitarSixAndOthers) + "\n0|6|New|E A D G B E|40 45 50 55 59 64");
        EXPECT_EQ (processor->tuningIndex.load(), guitarSixBuiltIns + 3);
        EXPECT_TRUE (customTuningsWritten());
        EXPECT_TRUE (sessionWritten());

        processor.reset(); // one instance at a time: instances in a process share their tunings
    }
}

TEST_F (ProcessorEdits, ReplacingPastTheCustomTuningsChangesNothing)
{
    startWith (threeGuitarSixAndOthers);
    select (*processor, 0, 6, guitarSixBuiltIns + 3);

    // Replacing at one past Third has no tuning to replace, so nothing is written and the index
    // stays.
    processor->addOrUpdateCustomTuning ("New", { 40, 45, 50, 55, 59, 64 }, true);

    EXPECT_EQ (entriesInMemory(), describe (threeGuitarSixAndOthers));
    EXPECT_EQ (processor->tuningIndex.load(), guitarSixBuiltIns + 3);
    EXPECT_FALSE (customTuningsWritten());
    EXPECT_FALSE (sessionWritten());
}

TEST_F (ProcessorEdits, RefusesNotesThatDoNotMatchTheStringCount)
{
    // The string count changed while the panel was open: storing such a tuning would lose it at the next start.
    startWith (threeGuitarSixAndOthers);

    // Lengths 0, 5 and 7 all differ from the six strings selected. Each is tried adding and
    // replacing, both on a built-in and on Second.
    const std::vector<int> wrongLengths[] = { {}, { 40, 45, 50, 55, 59 }, { 35, 40, 45, 50, 55, 59, 64 } };

    for (const auto& notes : wrongLengths)
        for (const auto replaceSelected : { false, true })
            for (const auto index : { 0, guitarSixBuiltIns + 1 })
            {
                select (*processor, 0, 6, index);
                processor->detectionApplied.store (true);
                processor->addOrUpdateCustomTuning ("Wrong", notes, replaceSelected);

                EXPECT_EQ (processor->tuningIndex.load(), index);
                EXPECT_TRUE (processor->detectionApplied.load());
            }

    EXPECT_EQ (entriesInMemory(), describe (threeGuitarSixAndOthers));
    EXPECT_FALSE (customTuningsWritten());
    EXPECT_FALSE (sessionWritten());

    // A string count of -1 is refused too, even with an empty note list.
    select (*processor, 0, -1, 0);
    processor->addOrUpdateCustomTuning ("Negative", {}, false);
    EXPECT_EQ (entriesInMemory(), describe (threeGuitarSixAndOthers));
}

TEST_F (ProcessorEdits, WhatIsSavedSurvivesTheNextStart)
{
    startWith ({});
    select (*processor, 1, 5, 0);
    processor->addOrUpdateCustomTuning ("Low", { 21, 28, 33, 38, 43 }, false);
    select (*processor, 0, 7, 0);
    processor->addOrUpdateCustomTuning ("", { 35, 40, 45, 50, 55, 59, 64 }, false);
    processor->addOrUpdateCustomTuning ("Edited", { 33, 40, 45, 50, 55, 59, 64 }, true);
    const auto inMemory = entriesInMemory();
    processor.reset();

    const KorvelundProcessor next;
    EXPECT_EQ (describe (next.customLibrary->getEntries()), inMemory);
    EXPECT_EQ (next.getCurrentTuning().name, "Edited");
}

TEST_F (ProcessorEdits, AnEditThatCannotBeSavedChangesNothingAndSaysWhy)
{
    const struct
    {
        const char* what;
        int tuningIndex;
        std::function<juce::Result (KorvelundProcessor&)> edit;
    } edits[] = {
        { "delete", guitarSixBuiltIns + 1, [] (KorvelundProcessor& p)
          { return p.deleteCurrentCustomTuning(); } },
        { "add", guitarSixBuiltIns + 1, [] (KorvelundProcessor& p)
          { return p.addOrUpdateCustomTuning ("New", { 40, 45, 50, 55, 59, 64 }, false); } },
        { "add with a built-in selected", 3, [] (KorvelundProcessor& p)
          { return p.addOrUpdateCustomTuning ("", { 40, 45, 50, 55, 59, 64 }, false); } },
        { "replace", guitarSixBuiltIns + 1, [] (KorvelundProcessor& p)
          { return p.addOrUpdateCustomTuning ("Renamed", { 36, 43, 48, 55, 60, 64 }, true); } },
    };

    for (const auto& e : edits)
    {
        SCOPED_TRACE (e.what);
        startWith (threeGuitarSixAndOthers);
        select (*processor, 0, 6, e.tuningIndex);
        processor->detectionApplied.store (true);
        // A directory where the lock file belongs makes every edit fail before anything is
        // changed.
        ASSERT_TRUE (customTuningsFile (home).getSiblingFile ("custom_tunings.xml.lock").createDirectory().wasOk());

        const auto result = e.edit (*processor);

        // The error names the lock path. The library, the index, the offered undo and both files
        // are unchanged.
        EXPECT_EQ (result.getErrorMessage(), "~/.config/Korvelund/custom_tunings.xml.lock is not a plain file");
        EXPECT_EQ (entriesInMemory(), describe (threeGuitarSixAndOthers));
        EXPECT_EQ (processor->tuningIndex.load(), e.tuningIndex);
        EXPECT_TRUE (processor->detectionApplied.load());
        EXPECT_FALSE (customTuningsWritten());
        EXPECT_FALSE (sessionWritten());

        processor.reset(); // one instance at a time: instances in a process share their tunings
        // Removes the directory so the next pass starts unlocked.
        customTuningsFile (home).getSiblingFile ("custom_tunings.xml.lock").deleteRecursively();
    }
}

TEST_F (ProcessorEdits, AnEditThatCannotBeWrittenStillFollowsWhatAnotherProcessChangedMeanwhile)
{
    // Another process deletes the tuning listed before the selected one; this instance reads that back
    // with its own change, which the disk, full but for a session file, then stops.
    for (const auto* edit : { "delete", "add" })
    {
        SCOPED_TRACE (edit);
        startWith (threeGuitarSixAndOthers);
        select (*processor, 0, 6, guitarSixBuiltIns + 1);

        {
            CustomTuningLibrary otherProcess;
            // A separate CustomTuningLibrary removes First from the file, so the file no longer
            // matches the list this instance holds.
            ASSERT_TRUE (otherProcess.remove (0, threeGuitarSixAndOthers[0]).wasOk());
        }

        // While this object lives, the tunings file cannot be written, but a session file still
        // can.
        const ScopedFileSizeLimit diskFull (200);
        const auto result = juce::String (edit) == "delete" ? processor->deleteCurrentCustomTuning()
                                                            : processor->addOrUpdateCustomTuning ("New", { 40, 45, 50, 55, 59, 64 }, false);

        EXPECT_EQ (result.getErrorMessage(), "the disk holding ~/.config/Korvelund is full");
        // The failed edit still reread the file without First. Second moved from guitarSixBuiltIns
        // + 1 to guitarSixBuiltIns, the selection followed it, and that index was saved.
        EXPECT_EQ (processor->getCurrentTuning().name, "Second");
        EXPECT_EQ (processor->tuningIndex.load(), guitarSixBuiltIns);
        EXPECT_EQ (describe (savedSession()), "0 6 " + juce::String (guitarSixBuiltIns) + " 440.000");

        processor.reset();
    }
}

TEST_F (ProcessorEdits, ANameIsStoredAsTheFileCanHoldItSoEveryTuningSurvivesTheNextStart)
{
    // Text copied from some programs reaches JUCE as CESU-8, which it decodes into surrogates.
    const auto pasted = [] (const std::string& bytes)
    { return juce::String::fromUTF8 (bytes.data(), (int) bytes.size()); };
    // The character stored in place of what the tunings file cannot hold.
    const auto replacement = juce::String::charToString (0xfffd);
    startWith (threeGuitarSixAndOthers);
    select (*processor, 0, 6, 0);

    // A complete surrogate pair is stored as the single character it encodes. A lone surrogate
    // becomes the replacement character.
    processor->addOrUpdateCustomTuning (pasted ("Smile \xed\xa0\xbd\xed\xb8\x80"), { 40, 45, 50, 55, 59, 64 }, false);
    processor->addOrUpdateCustomTuning (pasted ("Half \xed\xa0\xbd"), { 38, 45, 50, 55, 59, 64 }, false);
    select (*processor, 0, 6, guitarSixBuiltIns);
    // guitarSixBuiltIns selects First, so this replaces it at the head of the file. Its control
    // character becomes the replacement character.
    processor->addOrUpdateCustomTuning ("Bell\x07", { 38, 45, 50, 55, 59, 62 }, true);

    const auto stored = "0|6|Bell" + replacement + "|D A D G B D|38 45 50 55 59 62\n" + describe ({ threeGuitarSixAndOthers.begin() + 1, threeGuitarSixAndOthers.end() })
                        + "\n0|6|" + pasted ("Smile \xf0\x9f\x98\x80") + "|E A D G B E|40 45 50 55 59 64"
                        + "\n0|6|Half " + replacement + "|D A D G B E|38 45 50 55 59 64";
    EXPECT_EQ (entriesInMemory(), stored);
    processor.reset();

    // A new instance reads back exactly what was in memory, so every name survived the file.
    const KorvelundProcessor next;
    EXPECT_EQ (describe (next.customLibrary->getEntries()), stored);
}

//==============================================================================
// Instances in one process

TEST (ProcessorInstances, ShareOneCustomLibrarySoNoneErasesAnother)
{
    const TemporaryHome home;
    writeCustomTunings ({ entryOf (0, "On disk", { 38, 45, 50, 55, 59, 64 }) });

    KorvelundProcessor first;
    KorvelundProcessor second;
    select (first, 0, 6, 0);
    select (second, 1, 4, 0);

    // Both instances edit one shared library, so the second's add keeps the first's tuning in the
    // file.
    first.addOrUpdateCustomTuning ("From first", { 36, 43, 50, 55, 59, 64 }, false);
    second.addOrUpdateCustomTuning ("From second", { 26, 33, 38, 43 }, false);

    const auto all = "0|6|On disk||38 45 50 55 59 64\n"
                     "0|6|From first|C G D G B E|36 43 50 55 59 64\n"
                     "1|4|From second|D A D G|26 33 38 43";
    EXPECT_EQ (savedCustomTunings(), all);
    // The second instance sees the first's tuning at the end of the guitar six-string list without
    // rereading anything.
    EXPECT_EQ (second.getCombinedTunings (InstrumentType::Guitar, 6).back().name, "From first");
    EXPECT_EQ (first.getCurrentTuning().name, "From first");
    // From first comes after On disk, at guitarSixBuiltIns + 1.
    EXPECT_EQ (first.tuningIndex.load(), guitarSixBuiltIns + 1);

    // A third instance opened later shares the same tunings rather than reading its own copy.
    KorvelundProcessor third;
    third.instrument.store (0);
    third.numStrings.store (6);
    // guitarSixBuiltIns selects On disk. Deleting it moves From first down one place in every
    // instance's list.
    third.tuningIndex.store (guitarSixBuiltIns);
    third.deleteCurrentCustomTuning();

    EXPECT_EQ (savedCustomTunings(), "0|6|From first|C G D G B E|36 43 50 55 59 64\n"
                                     "1|4|From second|D A D G|26 33 38 43");
    EXPECT_EQ (first.getCurrentTuning().name, "From first");
    EXPECT_EQ (first.tuningIndex.load(), guitarSixBuiltIns) << "the shared list moved, and the selection with it";
}

TEST (ProcessorInstances, AnotherInstancesChangeKeepsTheSelectedCustomTuningAndTheUndoTarget)
{
    // The file order is A, B, Low, C, so the guitar six-string customs are A, B and C at
    // guitarSixBuiltIns + 0, + 1 and + 2.
    const auto a = entryOf (0, "A", { 38, 45, 50, 55, 59, 64 });
    const auto b = entryOf (0, "B", { 36, 43, 50, 55, 59, 64 });
    const auto low = entryOf (1, "Low", { 23, 28, 33, 38 });
    const auto c = entryOf (0, "C", { 40, 45, 50, 55, 59, 62 });

    struct Case
    {
        const char* what;
        int instrument, numStrings, tuningIndex; // what the other instance selects before its change
        std::function<void (KorvelundProcessor&)> change;
        size_t entriesAfter;
        const char* selectedAfter;
        const char* undoTargetAfter;
    };

    const auto deleteSelected = [] (KorvelundProcessor& other)
    { other.deleteCurrentCustomTuning(); };

    // entriesAfter: a delete leaves 3 of the 4, an add makes 5, and a rename keeps 4. Deleting A
    // shifts B and C down a place together. Deleting B leaves the undo on C. Deleting C moves the
    // selection to B, now last in the list.
    const Case cases[] = {
        { "deletes a tuning before both", 0, 6, guitarSixBuiltIns, deleteSelected, 3, "C", "B" },
        { "deletes the undo target: its place is held", 0, 6, guitarSixBuiltIns + 1, deleteSelected, 3, "C", "C" },
        { "deletes the selected tuning: its place is held to the list", 0, 6, guitarSixBuiltIns + 2, deleteSelected, 3, "B", "B" },
        { "deletes a tuning of another list", 1, 4, bassFourBuiltIns, deleteSelected, 3, "C", "B" },
        { "adds one to the same list", 0, 6, 0, [] (KorvelundProcessor& other)
          { other.addOrUpdateCustomTuning ("D", { 40, 45, 50, 55, 59, 63 }, false); },
          5,
          "C",
          "B" },
        { "renames the selected tuning", 0, 6, guitarSixBuiltIns + 2, [] (KorvelundProcessor& other)
          { other.addOrUpdateCustomTuning ("C renamed", { 40, 45, 50, 55, 59, 62 }, true); },
          4,
          "C renamed",
          "B" },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.what);
        const TemporaryHome home;
        writeCustomTunings ({ a, b, low, c });

        // The first instance moved from B to C by a detection, which it can undo.
        KorvelundProcessor first;
        select (first, 0, 6, guitarSixBuiltIns + 1);
        // The detection moves the first instance from B to C, so the undo target is B.
        first.applyDetectedTuning (guitarSixBuiltIns + 2);

        {
            // Built in its own block, so it is destroyed before the first instance is checked.
            KorvelundProcessor other;
            select (other, testCase.instrument, testCase.numStrings, testCase.tuningIndex);
            testCase.change (other);
        }

        // ASSERT, because the checks that follow only make sense with the right entry count.
        ASSERT_EQ (first.customLibrary->getEntries().size(), testCase.entriesAfter);
        EXPECT_EQ (first.getCurrentTuning().name, testCase.selectedAfter);
        EXPECT_TRUE (first.detectionApplied.load()) << "another instance's change leaves the undo offered";

        first.undoDetectedTuning();
        EXPECT_EQ (first.getCurrentTuning().name, testCase.undoTargetAfter);
    }
}

TEST (ProcessorInstances, AChangeReadBackFromTheFileMovesTheSelectionAndOnlyThenWritesTheSession)
{
    const TemporaryHome home;
    const auto a = entryOf (0, "A", { 38, 45, 50, 55, 59, 64 });
    writeCustomTunings ({ a, entryOf (0, "B", { 36, 43, 50, 55, 59, 64 }), entryOf (1, "Low", { 23, 28, 33, 38 }) });

    KorvelundProcessor first;
    KorvelundProcessor second;
    select (first, 0, 6, guitarSixBuiltIns + 1);
    select (second, 1, 4, bassFourBuiltIns);
    backdate (home);

    // Renaming another list's tuning moves nothing of the first instance's: no session is written.
    second.addOrUpdateCustomTuning ("Low renamed", { 23, 28, 33, 38 }, true);
    EXPECT_EQ (first.tuningIndex.load(), guitarSixBuiltIns + 1);
    EXPECT_FALSE (writtenSinceBackdated (sessionFile (home)));

    // Another process deletes A; the next change here reads that back, and B moves up in the first's list.
    CustomTuningLibrary().remove (0, a);
    second.addOrUpdateCustomTuning ("Low again", { 23, 28, 33, 38 }, true);

    // B moves from guitarSixBuiltIns + 1 to guitarSixBuiltIns, the first instance's index follows
    // it, and only this change writes the session.
    EXPECT_EQ (first.getCurrentTuning().name, "B");
    EXPECT_EQ (first.tuningIndex.load(), guitarSixBuiltIns);
    EXPECT_EQ (describe (savedSession()), "0 6 " + juce::String (guitarSixBuiltIns) + " 440.000");
    EXPECT_EQ (savedCustomTunings(), "0|6|B||36 43 50 55 59 64\n1|4|Low again|B E A D|23 28 33 38");
}

TEST (ProcessorInstances, AnInstanceOpenedOnAnotherThreadWhileTheTuningsChangeReadsWholeLists)
{
    // A host may open an instance on a thread of its own while the editor of another one changes the custom
    // tunings on the message thread. Every list any thread reads must be one the tunings went through.
    const TemporaryHome home;
    writeCustomTunings ({ entryOf (0, "Kept", { 38, 45, 50, 55, 59, 64 }) });
    KorvelundProcessor editing;
    select (editing, 0, 6, 0);

    std::atomic<bool> done { false };
    std::atomic<int> listsRead { 0 };
    // Only the host thread touches brokenLists until join, so it needs no lock.
    juce::StringArray brokenLists;

    // Each instance opened here reads the shared tunings while the main thread keeps changing
    // them.
    std::thread host ([&]
                      {
                          while (! done.load())
                          {
                              const KorvelundProcessor opened;
                              const auto custom = opened.getCombinedTunings (InstrumentType::Guitar, 6);
                              const auto names = juce::StringArray::fromTokens (describe (opened.customLibrary->getEntries()), "\n", {});
                              // A whole list has Kept right after the built-ins, at most one more
                              // custom, which must be an Added one, and a current tuning of six
                              // notes. A list caught halfway through a change fails one of these
                              // tests.
                              const auto whole = custom.size() >= guitarSixBuiltIns + 1 && custom.size() <= guitarSixBuiltIns + 2
                                                 && custom[guitarSixBuiltIns].name == "Kept"
                                                 && (names.size() == 1 || names[1].startsWith ("0|6|Added "))
                                                 && opened.getCurrentTuning().notes.size() == 6;

                              if (! whole)
                                  brokenLists.add (names.joinIntoString (" / "));

                              ++listsRead;
                          } });

    // Runs at least 200 rounds, and more until the host has opened 20 instances, so the two
    // threads overlap. Each round adds a tuning, which becomes selected, then deletes it, so the
    // list swings between one and two customs.
    for (int i = 0; i < 200 || listsRead.load() < 20; ++i)
    {
        editing.addOrUpdateCustomTuning ("Added " + juce::String (i), { 40, 45, 50, 55, 59, 64 }, false);
        editing.deleteCurrentCustomTuning();
    }

    // done ends the host loop, and join makes brokenLists safe to read.
    done = true;
    host.join();

    EXPECT_TRUE (brokenLists.isEmpty()) << brokenLists.joinIntoString ("\n");
    // Every added tuning was deleted again, so only Kept remains on disk.
    EXPECT_EQ (savedCustomTunings(), "0|6|Kept||38 45 50 55 59 64");
}
