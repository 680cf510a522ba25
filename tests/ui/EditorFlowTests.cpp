/*
 * Drives the editor through whole user flows under googletest: tuning detection with its detect,
 * cancel and undo button, the custom tuning panel's create, edit, save, delete and cancel paths,
 * the reports that tell the host its state changed, and the self-test panel. Most tests use the
 * EditorFlows fixture, which owns the processor, the window and a test access object. Each test
 * opens the window and acts through button callbacks, combo-box choices or the processor directly.
 * It then calls tick() by hand, so timer-driven work runs at a known point. Results are read from
 * widgets, processor atomics, the detector snapshot, and the session and custom-tuning files under
 * the test's home folder.
 */
#include "CataloguePositions.h"
#include "EditorUnderTest.h"
#include "ProcessorDriving.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace editorChecks;
using namespace processorDriving;
using namespace settingsFilesOnDisk;
using Access = KorvelundEditorTestAccess;

namespace
{
// Note numbers with the lowest string first, on the scale rowNotes uses (note id + 12 × octave id
// − 1). On that scale 40 is E2 and 64 is E4.
const std::vector<int> standardE { 40, 45, 50, 55, 59, 64 };
// Differs from standardE on strings one, two and six: 38, 43 and 62 instead of 40, 45 and 64.
const std::vector<int> openG { 38, 43, 50, 55, 59, 62 };
// Positions in the built-in list for instrument 0 with six strings. The tuning box's item ids are
// these positions plus one, as the checks on getSelectedId show.
const int openGIndex = cataloguePositions::indexOf (0, 6, "Open G");
const int dropDIndex = cataloguePositions::indexOf (0, 6, "Drop D");
// Custom tunings for guitar with six strings are numbered from here. So tuningIndex ==
// guitar6BuiltIns selects the first custom entry, and guitar6BuiltIns + 1 the second.
const int guitar6BuiltIns = cataloguePositions::builtInCount (0, 6);

/** The session file's four settings for six guitar strings at A4 440, with this tuning selected. */
juce::String guitar6SessionWith (int tuningIndex)
{
    // Instrument, string count, tuning index and A4 with three decimals, in the form
    // describe(savedSession()) yields. For example, index 7 gives "0 6 7 440.000".
    return "0 6 " + juce::String (tuningIndex) + " 440.000";
}

/** A tuning of no built-in list, so a capture of it can only match a custom tuning. */
const std::vector<int> oddTuning { 40, 44, 50, 55, 60, 63 };

// Seeds entries whose short name is the literal "?". That is why combo text and saved lines for
// them read "Mine  ?" or "0|6|First|?|…" rather than a list of note names.
CustomTuningLibrary::Entry customEntry (int instrument, const juce::String& name, std::vector<int> notes)
{
    auto entry = entryOf (instrument, name, std::move (notes));
    entry.tuning.shortName = "?";
    return entry;
}

// Both boxes notify synchronously, so the panel's handlers have run before the next row is set or
// the panel is read back.
void setRow (CustomTuningEditor& panel, int row, int noteId, int octaveId)
{
    panel.rows[(size_t) row]->noteBox.setSelectedId (noteId, juce::sendNotificationSync);
    panel.rows[(size_t) row]->octaveBox.setSelectedId (octaveId, juce::sendNotificationSync);
}

// Rebuilds each row's note from its two boxes. For example, note id 8 with octave id 3 gives 8 +
// 36 − 1 = 43, which is G2.
std::vector<int> rowNotes (const CustomTuningEditor& panel)
{
    std::vector<int> notes;

    for (const auto& row : panel.rows)
        notes.push_back (row->noteBox.getSelectedId() + 12 * row->octaveBox.getSelectedId() - 1);

    return notes;
}

/** The processor's reports that its state beyond the parameters changed, which a host marks its project
    modified for: each with the state block the processor held when it reported, and whether it came on
    the message thread. */
class StateChangeReports : public juce::AudioProcessorListener
{
public:
    // Subscribes on construction and unsubscribes in the destructor, so only changes made while
    // the object lives are recorded. The watched processor must outlive it.
    explicit StateChangeReports (KorvelundProcessor& processorToWatch) : processor (processorToWatch)
    {
        processor.addListener (this);
    }

    ~StateChangeReports() override { processor.removeListener (this); }

    // Parameter changes are ignored: only reports of state beyond the parameters count.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Reports without the non-parameter flag, such as plain parameter updates, are not
        // recorded.
        if (! details.nonParameterStateChanged)
            return;

        juce::MemoryBlock state;
        // Takes the state at the moment of the report, so a test can tell whether the report came
        // before or after the change was complete.
        processor.getStateInformation (state);
        reportedStates.push_back (state);
        // Counts reports that arrived off the message thread, including any made while no
        // MessageManager exists at all.
        offMessageThread += juce::MessageManager::existsAndIsCurrentThread() ? 0 : 1;
    }

    // One block for each qualifying report, in arrival order.
    std::vector<juce::MemoryBlock> reportedStates;
    int offMessageThread = 0;

private:
    KorvelundProcessor& processor;
};

/** Public, so that the tables' actions can reach the editor through the fixture. */
struct EditorFlows : public ::testing::Test,
                     public EditorUnderTest
{
    // Prepares at 48 kHz with 512-sample blocks before every test, the same rate and block size
    // that play() and pluckedStrings use below.
    EditorFlows() { processor.prepareToPlay (48000.0, 512); }

    // The custom tuning panel held by the current window, reached through the access object.
    CustomTuningEditor& panel() { return access->customEditor(); }

    /** Presses the detect button, plucks the strings and lets the timer finish the capture. */
    void detect (const std::vector<int>& notes)
    {
        editor->onDetectButtonClicked();
        // Feeds the notes as finished detections. Some tests use play() instead, which runs
        // rendered audio through the processor.
        pluckByDetections (processor, notes);
        // One tick is enough for the timer to see the completed capture and apply its match;
        // callers check the state straight after.
        access->tick();
    }

    // Checks the text and the off-state text colour together. The button pairs DETECT TUNING with
    // the accent, CANCEL with red, and UNDO with green.
    void expectLabel (const char* text, juce::Colour colour)
    {
        EXPECT_EQ (access->detectButton().getButtonText(), text);
        EXPECT_EQ (access->detectButton().findColour (juce::TextButton::textColourOffId), colour);
    }
};
} // namespace

//==============================================================================
// Detection

TEST_F (EditorFlows, TheDetectButtonStartsAndCancelsACapture)
{
    // Seven strings, so the check on targetStrings shows that the capture's size follows the
    // processor's string count.
    processor.numStrings = 7;
    open();
    expectLabel ("DETECT TUNING", palette::accent);

    editor->onDetectButtonClicked();
    EXPECT_EQ (access->detectState(), KorvelundEditor::Detecting);
    expectLabel ("CANCEL", palette::red);
    auto snapshot = processor.tuningDetector.getSnapshot();
    EXPECT_TRUE (snapshot.active);
    EXPECT_EQ (snapshot.targetStrings, 7);

    pluckByDetections (processor, { 40 });
    // One of seven strings captured leaves the capture open, so the state stays Detecting.
    access->tick(); // incomplete: nothing happens
    EXPECT_EQ (processor.tuningDetector.getSnapshot().capturedCount, 1);
    EXPECT_EQ (access->detectState(), KorvelundEditor::Detecting);

    // A second click while Detecting cancels. The detector goes inactive and drops what it had
    // captured.
    editor->onDetectButtonClicked();
    EXPECT_EQ (access->detectState(), KorvelundEditor::Idle);
    expectLabel ("DETECT TUNING", palette::accent);
    snapshot = processor.tuningDetector.getSnapshot();
    EXPECT_FALSE (snapshot.active);
    EXPECT_TRUE (snapshot.captured.empty());
    // Starting and cancelling a capture changes no setting, so no session file is written.
    EXPECT_FALSE (sessionFile (home).exists());
}

TEST_F (EditorFlows, APluckedCaptureIsMatchedAppliedShownAndUndone)
{
    open();
    // Starts from Drop D, so the undo later has a non-default tuning to bring back.
    Access::choose (access->tuningBox(), dropDIndex + 1);

    editor->onDetectButtonClicked();
    // Full six-string Open G audio in 512-sample blocks, which must complete the capture without
    // any direct detections.
    play (processor, TestTones::pluckedStrings (openG, 48000.0), 512); // through the audio callback, as a host plays it
    access->tick();

    EXPECT_EQ (access->detectState(), KorvelundEditor::MatchApplied);
    expectLabel ("UNDO", palette::green);
    EXPECT_EQ (processor.tuningIndex.load(), openGIndex);
    EXPECT_TRUE (processor.detectionApplied.load());
    EXPECT_EQ (access->tuningBox().getSelectedId(), openGIndex + 1);
    // Applying the match saves the session with the matched index.
    EXPECT_EQ (describe (savedSession()), guitar6SessionWith (openGIndex));

    const auto& display = access->display();
    EXPECT_TRUE (display.bannerActive);
    EXPECT_EQ (display.bannerText, "Open G");
    EXPECT_GT (display.bannerConfidence, 0.6f);
    EXPECT_LE (display.bannerConfidence, 1.0f);
    // The banner countdown is read right after the match, before any time has passed, so it holds
    // its full 6000 ms.
    EXPECT_EQ (display.bannerRemainingMs, 6000);

    const auto snapshot = processor.tuningDetector.getSnapshot();
    // The detector is cleared once the match is applied. The next tick finds nothing complete and
    // applies nothing again.
    EXPECT_FALSE (snapshot.active || snapshot.complete);

    // The match is made once: later ticks leave everything as it is.
    access->tick();
    EXPECT_EQ (access->detectState(), KorvelundEditor::MatchApplied);

    // A restore under the open window moves instrument and strings; the undo brings back what the match replaced.
    restore (processor, stateBlock (1, 5, 2, 440.0));
    editor->onDetectButtonClicked();

    EXPECT_EQ (access->detectState(), KorvelundEditor::Idle);
    expectLabel ("DETECT TUNING", palette::accent);
    EXPECT_EQ (describe (savedSession()), guitar6SessionWith (dropDIndex));
    EXPECT_FALSE (processor.detectionApplied.load());
    EXPECT_EQ (access->instrumentBox().getText(), "GUITAR");
    EXPECT_EQ (access->stringCountBox().getText(), "6-STRING");
    EXPECT_EQ (access->tuningBox().getSelectedId(), dropDIndex + 1);
    // The list holds the guitar six-string built-ins plus two more items, showing the box was
    // rebuilt for the restored instrument and strings.
    EXPECT_EQ (describeItems (access->tuningBox()).size(), guitar6BuiltIns + 2);
}

TEST_F (EditorFlows, TheIconButtonsFollowWhetherTheMatchIsACustomTuning)
{
    // The library holds one custom tuning, so oddTuning can match only that entry.
    CustomTuningLibraryTestAccess::setEntries (*processor.customLibrary, { customEntry (0, "Odd", oddTuning) });
    open();

    detect (oddTuning);
    // Index guitar6BuiltIns is the first custom entry. Edit and delete appear only while a custom
    // tuning is selected.
    EXPECT_EQ (processor.tuningIndex.load(), guitar6BuiltIns);
    EXPECT_EQ (access->display().bannerText, "Odd");
    EXPECT_TRUE (access->editButton().isVisible());
    EXPECT_TRUE (access->deleteButton().isVisible());

    // Undo first, so the next capture starts from Idle rather than from an applied match.
    editor->onDetectButtonClicked(); // undo
    detect (standardE);
    EXPECT_EQ (processor.tuningIndex.load(), 0);
    EXPECT_FALSE (access->editButton().isVisible());
}

TEST_F (EditorFlows, ACustomTuningWhoseStringsDoNotRiseIsDetectedAndKeepsItsStringOrder)
{
    // The fourth string, 67, is higher than the fifth, 59. Sorting the notes would move it to the
    // end.
    const std::vector<int> highFourth { 40, 45, 50, 67, 59, 64 };
    CustomTuningLibraryTestAccess::setEntries (*processor.customLibrary, { customEntry (0, "High Fourth", highFourth) });
    open();

    detect (highFourth);

    EXPECT_EQ (processor.tuningIndex.load(), guitar6BuiltIns);
    EXPECT_EQ (access->display().bannerText, "High Fourth");
    EXPECT_GT (access->display().bannerConfidence, 0.9f);
    // The applied tuning keeps the order the entry was stored in.
    EXPECT_EQ (processor.getCurrentTuning().notes, highFourth);

    // The high G is still the fourth string.
    KorvelundProcessorTestAccess (processor).setPublished ((float) TestTones::hzOf (67), 0.95f, true, true);
    EXPECT_EQ (processor.getCurrentReading().stringIndex, 3);
}

TEST_F (EditorFlows, AfterAMatchOnlyAChangeOfTuningWithdrawsTheUndo)
{
    struct Case
    {
        const char* what;
        std::function<void (EditorFlows&)> change;
        bool undoStays;
    };

    // Only the A4 step keeps the undo. Every change of instrument, string count or tuning,
    // including saving or deleting a custom tuning, withdraws it.
    const Case cases[] = {
        { "A4 step", [] (EditorFlows& t)
          { t.access->a4Slider().setValue (441.0, juce::sendNotificationSync); },
          true },
        { "instrument", [] (EditorFlows& t)
          { Access::choose (t.access->instrumentBox(), 2); },
          false },
        { "string count", [] (EditorFlows& t)
          { Access::choose (t.access->stringCountBox(), 8); },
          false },
        { "tuning", [] (EditorFlows& t)
          { Access::choose (t.access->tuningBox(), 3); },
          false },
        { "new custom tuning", [] (EditorFlows& t)
          {
              // The save in the new-tuning panel both adds a tuning and selects it, which counts
              // as a change of tuning.
              Access::choose (t.access->tuningBox(), KorvelundEditor::newCustomTuningId);
              t.panel().saveButton.onClick();
          },
          false },
        { "custom tuning deleted", [] (EditorFlows& t)
          { t.editor->onDeleteButtonClicked(); },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Re-seeds the library and resets instrument and string count for each case, since earlier
        // cases changed them.
        CustomTuningLibraryTestAccess::setEntries (*processor.customLibrary, { customEntry (0, "Odd", oddTuning) });
        processor.instrument = 0;
        processor.numStrings = 6;
        open();
        detect (oddTuning);
        ASSERT_EQ (access->detectState(), KorvelundEditor::MatchApplied);

        c.change (*this);
        // Ticks so that any withdrawal driven by the timer has happened before the state is
        // checked.
        access->tick();

        EXPECT_EQ (access->detectState(), c.undoStays ? KorvelundEditor::MatchApplied : KorvelundEditor::Idle);
        EXPECT_EQ (access->detectButton().getButtonText(), c.undoStays ? "UNDO" : "DETECT TUNING");
        // Closes the window, so the next case opens it again from the reset settings.
        close();
    }
}

TEST_F (EditorFlows, ACaptureOfTheWrongStringCountAppliesNothing)
{
    open();
    editor->onDetectButtonClicked();
    // Changes the string count to seven after a capture was started for six.
    Access::choose (access->stringCountBox(), 7);
    // Backdated after the string-count change has saved, so only a later write of the session file
    // would be seen.
    backdate (home);

    // Six detections while seven strings are selected: the editor must return to Idle, apply
    // nothing and show no banner.
    pluckByDetections (processor, standardE);
    access->tick();

    EXPECT_EQ (access->detectState(), KorvelundEditor::Idle);
    expectLabel ("DETECT TUNING", palette::accent);
    EXPECT_EQ (processor.tuningIndex.load(), 0);
    EXPECT_FALSE (processor.detectionApplied.load());
    EXPECT_FALSE (access->display().bannerActive);
    EXPECT_FALSE (processor.tuningDetector.getSnapshot().complete);
    EXPECT_FALSE (writtenSinceBackdated (sessionFile (home)));
}

TEST_F (EditorFlows, AReopenedWindowTakesUpTheCaptureThatRanWhileItWasClosed)
{
    // The capture lives in the processor's detector, so closing the window neither cancels it nor
    // loses it.
    open();
    editor->onDetectButtonClicked();
    // Two of six strings, so the capture is still running when the window closes.
    pluckByDetections (processor, { 38, 43 });
    close();

    EXPECT_TRUE (processor.tuningDetector.getSnapshot().active); // closing cancels nothing
    open();
    EXPECT_EQ (access->detectState(), KorvelundEditor::Detecting);
    expectLabel ("CANCEL", palette::red);

    // Finished while the window was closed: the new window's first tick matches it.
    pluckByDetections (processor, { 50, 55, 59, 62 });
    close();
    open();
    // A new window shows Detecting until its first tick matches the finished capture.
    EXPECT_EQ (access->detectState(), KorvelundEditor::Detecting);
    access->tick();
    EXPECT_EQ (access->detectState(), KorvelundEditor::MatchApplied);
    EXPECT_EQ (processor.tuningIndex.load(), openGIndex);

    // An applied match is not offered for undo by a new window.
    close();
    open();
    EXPECT_EQ (access->detectState(), KorvelundEditor::Idle);
    expectLabel ("DETECT TUNING", palette::accent);
}

//==============================================================================
// Custom tunings

TEST (EditorCustomTunings, ACustomTuningIsCreatedEditedSavedReloadedAndDeleted)
{
    // Builds its own home, processor, editor and access object instead of using the fixture. This
    // lets it destroy them all and build them again to check what is read back from disk.
    TemporaryHome home;
    auto processor = std::make_unique<KorvelundProcessor>();
    auto editor = std::make_unique<KorvelundEditor> (*processor);
    auto access = std::make_unique<Access> (*editor);
    auto& panel = access->customEditor();

    // "+ New Custom Tuning..." opens the panel on the first built-in tuning and changes no setting.
    Access::choose (access->tuningBox(), KorvelundEditor::newCustomTuningId);
    // Choosing the new-tuning item opens the panel but puts the box back on the first built-in
    // tuning. It writes no session file.
    EXPECT_EQ (access->tuningBox().getSelectedId(), 1);
    EXPECT_FALSE (sessionFile (home).exists());
    EXPECT_TRUE (panel.isVisible());
    // The panel is the editor's last child, so it is drawn above everything else.
    EXPECT_EQ (editor->getChildren().getLast(), &panel);
    EXPECT_FALSE (panel.editingExisting);
    EXPECT_EQ (panel.nameEditor.getText(), "");
    EXPECT_FALSE (panel.deleteButton.isVisible());
    // A new panel starts from the rows of the selected tuning, here the first built-in one,
    // standard E.
    EXPECT_EQ (rowNotes (panel), standardE);

    // The surrounding spaces are trimmed on save: the stored name is "Open C".
    panel.nameEditor.setText ("  Open C  ");
    // Note 1 with octave 3 gives 1 + 36 − 1 = 36. Rows 1 and 2 give 43 and 48 the same way.
    setRow (panel, 0, 1, 3); // C2
    setRow (panel, 1, 8, 3); // G2
    setRow (panel, 2, 1, 4); // C3
    panel.saveButton.onClick();

    EXPECT_FALSE (panel.isVisible());
    // Saving a new tuning selects it, and it is the first custom entry, so the session now holds
    // index guitar6BuiltIns.
    EXPECT_EQ (describe (savedSession()), guitar6SessionWith (guitar6BuiltIns));
    // Saved as instrument | strings | name | note names | note numbers. The note names here are
    // derived from the notes, unlike the "?" of customEntry.
    EXPECT_EQ (savedCustomTunings(), "0|6|Open C|C G C G B E|36 43 48 55 59 64");
    EXPECT_EQ (access->tuningBox().getText(), "Open C  C G C G B E");
    EXPECT_TRUE (access->editButton().isVisible());

    // Editing replaces it in place: only the custom tunings file is written.
    editor->onEditButtonClicked();
    EXPECT_TRUE (panel.isVisible());
    EXPECT_TRUE (panel.editingExisting);
    EXPECT_EQ (panel.nameEditor.getText(), "Open C");
    EXPECT_TRUE (panel.deleteButton.isVisible());
    EXPECT_EQ (rowNotes (panel), (std::vector<int> { 36, 43, 48, 55, 59, 64 }));

    // Backdated before the edit, so the check after the save can show the session file was left
    // alone.
    backdate (home);
    panel.nameEditor.setText ("Open C Low");
    // Note 5 with octave 4 gives 5 + 48 − 1 = 52. The sixth string now sits below the fifth and
    // keeps its place in the saved list.
    setRow (panel, 5, 5, 4); // E3
    panel.saveButton.onClick();

    EXPECT_FALSE (panel.isVisible());
    EXPECT_EQ (savedCustomTunings(), "0|6|Open C Low|C G C G B E|36 43 48 55 59 52");
    EXPECT_FALSE (writtenSinceBackdated (sessionFile (home)));
    EXPECT_EQ (access->tuningBox().getText(), "Open C Low  C G C G B E");

    // A new instance reads both files back.
    access.reset();
    editor.reset();
    processor.reset();
    processor = std::make_unique<KorvelundProcessor>();
    editor = std::make_unique<KorvelundEditor> (*processor);
    access = std::make_unique<Access> (*editor);
    auto& reloadedPanel = access->customEditor();

    // The new processor reads the custom tunings file back. The selection, restored from the
    // session, shows the edited entry.
    EXPECT_EQ (describe (processor->customLibrary->getEntries()), "0|6|Open C Low|C G C G B E|36 43 48 55 59 52");
    EXPECT_EQ (access->tuningBox().getText(), "Open C Low  C G C G B E");
    EXPECT_TRUE (access->deleteButton().isVisible());

    // DELETE in the panel removes it, selects the first tuning and closes the panel.
    editor->onEditButtonClicked();
    // Deleting the selected custom tuning falls back to tuning index 0 and saves that in the
    // session.
    reloadedPanel.deleteButton.onClick();

    EXPECT_FALSE (reloadedPanel.isVisible());
    EXPECT_EQ (savedCustomTunings(), "");
    EXPECT_EQ (describe (savedSession()), "0 6 0 440.000");
    EXPECT_EQ (access->tuningBox().getSelectedId(), 1);
    EXPECT_FALSE (access->deleteButton().isVisible());
}

TEST_F (EditorFlows, ANewTuningIsAppendedNextToTheSelectedOneAndNamedByTheLibrarySize)
{
    // Two entries, one of them for instrument 1. "Mine" is the only guitar six-string entry and is
    // the one selected.
    CustomTuningLibraryTestAccess::setEntries (*processor.customLibrary, { customEntry (1, "Bass Thing", { 23, 28, 33, 38 }), customEntry (0, "Mine", oddTuning) });
    processor.tuningIndex = guitar6BuiltIns;
    open();
    const auto before = describe (processor.customLibrary->getEntries());

    Access::choose (access->tuningBox(), KorvelundEditor::newCustomTuningId);
    // Opening the new-tuning panel leaves the box on the current selection, the custom entry
    // "Mine".
    EXPECT_EQ (access->tuningBox().getSelectedId(), guitar6BuiltIns + 1);
    panel().saveButton.onClick();

    // Appended after both entries and named "Custom 3": the library already held two entries when
    // it was added.
    EXPECT_EQ (savedCustomTunings(), before + "\n0|6|Custom 3|E A D G B E|40 45 50 55 59 64");
    // Only "Mine" comes before it in this instrument's list, so the new entry's index is
    // guitar6BuiltIns + 1.
    EXPECT_EQ (processor.tuningIndex.load(), guitar6BuiltIns + 1);
    EXPECT_EQ (access->tuningBox().getText(), "Custom 3  E A D G B E");
}

TEST_F (EditorFlows, AnEditedTuningCanKeepAnEmptyName)
{
    CustomTuningLibraryTestAccess::setEntries (*processor.customLibrary, { customEntry (0, "Mine", oddTuning) });
    processor.tuningIndex = guitar6BuiltIns;
    open();

    editor->onEditButtonClicked();
    // A name of only spaces trims to empty. The edit keeps that empty name rather than refusing it
    // or inventing one.
    panel().nameEditor.setText ("   ");
    panel().saveButton.onClick();

    EXPECT_EQ (processor.customLibrary->getEntries().front().tuning.name, "");
    // With an empty name, the box text starts directly with its two-space separator and the note
    // names.
    EXPECT_TRUE (access->tuningBox().getText().startsWith ("  E G# D G C D#"));
    EXPECT_EQ (processor.tuningIndex.load(), guitar6BuiltIns);
    // Editing in place keeps the selected index, so no session file is written.
    EXPECT_FALSE (sessionFile (home).exists());
}

TEST_F (EditorFlows, TheHeaderDeleteRemovesTheSelectedTuningAtOnce)
{
    CustomTuningLibraryTestAccess::setEntries (*processor.customLibrary, { customEntry (0, "First", oddTuning), customEntry (0, "Second", standardE) });
    // Selects "Second", the second custom entry. The header delete removes it without opening the
    // panel.
    processor.tuningIndex = guitar6BuiltIns + 1;
    open();

    editor->onDeleteButtonClicked();

    EXPECT_EQ (savedCustomTunings(), "0|6|First|?|40 44 50 55 60 63");
    EXPECT_EQ (describe (savedSession()), "0 6 0 440.000");
    EXPECT_EQ (access->tuningBox().getSelectedId(), 1);
    EXPECT_FALSE (access->deleteButton().isVisible());
}

TEST_F (EditorFlows, CancelClosesThePanelAndChangesNothing)
{
    CustomTuningLibraryTestAccess::setEntries (*processor.customLibrary, { customEntry (0, "Mine", oddTuning) });
    processor.tuningIndex = guitar6BuiltIns;
    open();

    editor->onEditButtonClicked();
    panel().nameEditor.setText ("Renamed");
    // Cancel discards the rename, and neither file is created.
    panel().cancelButton.onClick();

    EXPECT_FALSE (panel().isVisible());
    EXPECT_EQ (processor.customLibrary->getEntries().front().tuning.name, "Mine");
    EXPECT_FALSE (sessionFile (home).exists());
    EXPECT_FALSE (customTuningsFile (home).exists());
}

TEST_F (EditorFlows, AnOpenPanelClosesWhenTheSelectionMovesUnderIt)
{
    struct Case
    {
        const char* what;
        std::function<void (EditorFlows&)> change;
    };

    // Each change moves the selection out from under the edit panel. The panel must close, and the
    // "Edited" name must never reach the library.
    const Case cases[] = {
        { "instrument", [] (EditorFlows& t)
          { Access::choose (t.access->instrumentBox(), 2); } },
        { "string count", [] (EditorFlows& t)
          { Access::choose (t.access->stringCountBox(), 7); } },
        { "tuning", [] (EditorFlows& t)
          { Access::choose (t.access->tuningBox(), 1); } },
        { "header delete", [] (EditorFlows& t)
          { t.editor->onDeleteButtonClicked(); } },
        { "detection applied", [] (EditorFlows& t)
          { t.detect (standardE); } },
        { "detection undone", [] (EditorFlows& t)
          { t.editor->onDetectButtonClicked(); } },
        { "host restore, noticed by the timer", [] (EditorFlows& t)
          {
              restore (t.processor, stateBlock (0, 7, 0, 440.0));
              t.access->tick();
          } },
        { "host restore, then SAVE before the timer noticed", [] (EditorFlows& t)
          {
              // A restore to another tuning while the timer has not yet run. SAVE and DELETE must
              // then not act on the entry the panel was opened for.
              restore (t.processor, stateBlock (0, 6, 3, 440.0));
              t.panel().saveButton.onClick();
          } },
        { "host restore, then DELETE before the timer noticed", [] (EditorFlows& t)
          {
              restore (t.processor, stateBlock (0, 6, 3, 440.0));
              t.panel().deleteButton.onClick();
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Two custom entries, with "Mine" selected, so the panel edits "Mine" and "Other" gives
        // the restores something else to land on.
        CustomTuningLibraryTestAccess::setEntries (*processor.customLibrary, { customEntry (0, "Mine", oddTuning), customEntry (0, "Other", openG) });
        processor.instrument = 0;
        processor.numStrings = 6;
        processor.tuningIndex = guitar6BuiltIns;
        open();

        // The undo case needs an applied match first. It selects a built-in, then detects
        // oddTuning, which lands on "Mine" with an undo pending.
        if (juce::String (c.what) == "detection undone")
        {
            Access::choose (access->tuningBox(), 1);
            detect (oddTuning);
            ASSERT_EQ (access->detectState(), KorvelundEditor::MatchApplied);
        }

        editor->onEditButtonClicked();
        panel().nameEditor.setText ("Edited");
        ASSERT_TRUE (panel().isVisible());

        c.change (*this);

        EXPECT_FALSE (panel().isVisible());

        // Whatever the user then does, the tuning that was being edited is still as it was.
        const auto entries = describe (processor.customLibrary->getEntries());
        EXPECT_FALSE (entries.contains ("Edited"));

        // The header delete removes "Mine" itself, so only the absence of "Edited" is checked in
        // that case.
        if (juce::String (c.what) != "header delete")
            EXPECT_TRUE (entries.contains ("0|6|Mine|?|40 44 50 55 60 63")) << entries;

        close();
    }
}

TEST_F (EditorFlows, AChangeThatCannotBeSavedKeepsThePanelOpenSayingWhatFailedAndWhere)
{
    // The failure messages name the folder relative to the home directory, and the lock file that
    // could not be used.
    const auto notSaved = "Could not save: ~/.config/Korvelund/custom_tunings.xml.lock is not a plain file";
    const auto notDeleted = "Could not delete: ~/.config/Korvelund/custom_tunings.xml.lock is not a plain file";

    struct Case
    {
        const char* what;
        // Puts the panel in the state the user left it in before the change; it does nothing in
        // the header-delete-only case.
        std::function<void (EditorFlows&)> open; // the panel as the user left it before the change, if any
        std::function<void (EditorFlows&)> change;
        const char* problem;
        const char* name; // in the panel while it says why
        // Whether the panel's DELETE button is shown while the failure line is up: only when an
        // existing tuning is being edited.
        bool deleteShown;
    };

    const auto newTuning = [] (EditorFlows& t)
    {
        Access::choose (t.access->tuningBox(), KorvelundEditor::newCustomTuningId);
        t.panel().nameEditor.setText ("New");
    };
    const auto editing = [] (EditorFlows& t)
    {
        t.editor->onEditButtonClicked();
        t.panel().nameEditor.setText ("Renamed");
    };
    const auto save = [] (EditorFlows& t)
    { t.panel().saveButton.onClick(); };
    const auto headerDelete = [] (EditorFlows& t)
    { t.editor->onDeleteButtonClicked(); };

    const Case cases[] = {
        { "SAVE of a new tuning", newTuning, save, notSaved, "New", false },
        { "SAVE of an edit", editing, save, notSaved, "Renamed", true },
        { "DELETE in the panel", editing, [] (EditorFlows& t)
          { t.panel().deleteButton.onClick(); },
          notDeleted,
          "Renamed",
          true },
        { "the header's delete, no panel open", [] (EditorFlows&) {}, headerDelete, notDeleted, "Mine", true },
        { "the header's delete, a new tuning's panel open", newTuning, headerDelete, notDeleted, "New", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CustomTuningLibraryTestAccess::setEntries (*processor.customLibrary, { customEntry (0, "Mine", oddTuning) });
        processor.tuningIndex = guitar6BuiltIns;
        open();
        c.open (*this);
        // A folder placed where the lock file goes makes every write of the custom tunings fail in
        // these cases.
        const auto lockFile = home.getSettingsFolder().getChildFile ("custom_tunings.xml.lock");
        ASSERT_TRUE (lockFile.createDirectory().wasOk());

        c.change (*this);
        // A tick after the failed change shows that the timer does not close the panel or clear
        // its message.
        access->tick();

        EXPECT_TRUE (panel().isVisible());
        EXPECT_TRUE (panel().problemLabel.isVisible());
        EXPECT_EQ (panel().problemLabel.getText(), c.problem);
        EXPECT_EQ (panel().nameEditor.getText(), c.name);
        EXPECT_EQ (panel().deleteButton.isVisible(), c.deleteShown);
        EXPECT_EQ (describe (processor.customLibrary->getEntries()), "0|6|Mine|?|40 44 50 55 60 63");
        // The library, the box, the selection and the session are all left as seeded: the failed
        // change applied nothing anywhere.
        EXPECT_EQ (access->tuningBox().getText(), "Mine  ?");
        EXPECT_EQ (processor.tuningIndex.load(), guitar6BuiltIns);
        EXPECT_FALSE (sessionFile (home).exists());

        // Once what stood in the way is gone, the same click goes through and closes the panel; the panel
        // opens again without the line.
        ASSERT_TRUE (lockFile.deleteRecursively());
        c.change (*this);
        access->tick();

        EXPECT_FALSE (panel().isVisible());
        EXPECT_NE (savedCustomTunings(), "0|6|Mine|?|40 44 50 55 60 63");
        // Reopening the panel must not bring back the previous failure message.
        Access::choose (access->tuningBox(), KorvelundEditor::newCustomTuningId);
        EXPECT_FALSE (panel().problemLabel.isVisible());

        close();

        // Removes the written files and the lock, so the next case again starts with no session
        // file, as its checks expect.
        for (const auto& file : { sessionFile (home), customTuningsFile (home), lockFile })
            file.deleteFile();
    }
}

TEST_F (EditorFlows, AnOpenPanelStaysWhileOnlyA4Changes)
{
    open();
    Access::choose (access->tuningBox(), KorvelundEditor::newCustomTuningId);

    // A4 is not part of the selection, so the open panel stays even after the timer runs.
    access->a4Slider().setValue (442.0, juce::sendNotificationSync);
    access->tick();

    EXPECT_TRUE (panel().isVisible());
}

TEST_F (EditorFlows, ThePanelOpensOnlyForOneToNineStrings)
{
    struct Case
    {
        int numStrings;
        bool opens;
    };

    // Zero, negative, ten and a very large count all leave the panel shut with no rows. One and
    // nine open it with one row per string.
    const Case cases[] = { { 0, false }, { -4, false }, { 10, false }, { 5000000, false }, { 1, true }, { 9, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.numStrings);
        processor.numStrings = c.numStrings;
        open();

        Access::choose (access->tuningBox(), KorvelundEditor::newCustomTuningId);

        EXPECT_EQ (panel().isVisible(), c.opens);
        EXPECT_EQ ((int) panel().rows.size(), c.opens ? c.numStrings : 0);
        close();
    }
}

TEST_F (EditorFlows, ThePanelsPrimaryButtonIsFilledInTheAccentInsideTheEditor)
{
    open();
    Access::choose (access->tuningBox(), KorvelundEditor::newCustomTuningId);

    const auto image = render();
    // The save button's bounds are in panel coordinates; adding the panel's position moves them
    // into the rendered editor image.
    const auto save = panel().saveButton.getBounds() + panel().getPosition();
    // More than half the button near the accent means the button is filled. The dark pixels show
    // that something is drawn over the fill.
    EXPECT_GT (rendering::countPixelsNear (image, save, palette::accent), save.getWidth() * save.getHeight() / 2);
    EXPECT_GT (rendering::countPixelsNear (image, save, juce::Colours::black), 10);
}

//==============================================================================
// Telling the host

TEST_F (EditorFlows, EveryChangeOfTheSettingsTellsTheHostOnceAndARestoreNever)
{
    using Action = std::function<void (EditorFlows&)>;

    struct Case
    {
        const char* what;
        Action before;
        Action change;
        size_t reports;
    };

    // Setup actions run before the recorder is attached, so nothing they report is counted.
    const Action nothing = [] (EditorFlows&) {};
    const Action captureRunning = [] (EditorFlows& t)
    { t.editor->onDetectButtonClicked(); };
    const Action matchApplied = [] (EditorFlows& t)
    { t.detect (standardE); };
    const Action builtInSelected = [] (EditorFlows& t)
    { Access::choose (t.access->tuningBox(), 1); };

    const Case cases[] = {
        { "instrument", nothing, [] (EditorFlows& t)
          { Access::choose (t.access->instrumentBox(), 2); },
          1 },
        { "string count", nothing, [] (EditorFlows& t)
          { Access::choose (t.access->stringCountBox(), 8); },
          1 },
        { "tuning", nothing, [] (EditorFlows& t)
          { Access::choose (t.access->tuningBox(), 3); },
          1 },
        { "A4 step", nothing, [] (EditorFlows& t)
          { t.access->a4Slider().setValue (440.3, juce::sendNotificationSync); },
          1 },
        { "detection applied", captureRunning, [] (EditorFlows& t)
          {
              pluckByDetections (t.processor, standardE);
              t.access->tick();
          },
          1 },
        { "detection undone", matchApplied, [] (EditorFlows& t)
          { t.editor->onDetectButtonClicked(); },
          1 },
        { "new custom tuning saved", nothing, [] (EditorFlows& t)
          {
              Access::choose (t.access->tuningBox(), KorvelundEditor::newCustomTuningId);
              t.panel().saveButton.onClick();
          },
          1 },
        { "custom tuning deleted from the header", nothing, [] (EditorFlows& t)
          { t.editor->onDeleteButtonClicked(); },
          1 },
        { "custom tuning deleted in the panel", nothing, [] (EditorFlows& t)
          {
              t.editor->onEditButtonClicked();
              t.panel().deleteButton.onClick();
          },
          1 },

        // The host's state is the same afterwards.
        { "window opened again", nothing, [] (EditorFlows& t)
          {
              t.close();
              t.open();
          },
          0 },
        { "custom tuning edited in place", nothing, [] (EditorFlows& t)
          {
              t.editor->onEditButtonClicked();
              t.panel().nameEditor.setText ("Renamed");
              t.panel().saveButton.onClick();
          },
          0 },
        { "panel cancelled", nothing, [] (EditorFlows& t)
          {
              Access::choose (t.access->tuningBox(), KorvelundEditor::newCustomTuningId);
              t.panel().cancelButton.onClick();
          },
          0 },
        { "capture started and cancelled", nothing, [] (EditorFlows& t)
          {
              t.editor->onDetectButtonClicked();
              t.editor->onDetectButtonClicked();
          },
          0 },
        { "capture completed by the audio, before the window applies it", captureRunning, [] (EditorFlows& t)
          { play (t.processor, TestTones::pluckedStrings (standardE, 48000.0), 512); },
          0 },
        { "self-test", nothing, [] (EditorFlows& t)
          { t.editor->onSelfTestButtonClicked(); },
          0 },
        { "undo with no match applied", nothing, [] (EditorFlows& t)
          { t.processor.undoDetectedTuning(); },
          0 },
        { "delete with a built-in tuning selected", builtInSelected, [] (EditorFlows& t)
          { t.processor.deleteCurrentCustomTuning(); },
          0 },
        { "replace with the selection past the custom tunings", nothing, [] (EditorFlows& t)
          {
              // Points the selection past the last custom entry, so replacing there is refused.
              // The index is then put back before the state is compared.
              t.processor.tuningIndex = guitar6BuiltIns + 5;
              t.processor.addOrUpdateCustomTuning ("Mine", standardE, true);
              t.processor.tuningIndex = guitar6BuiltIns;
          },
          0 },
        { "add refused for a wrong note count", nothing, [] (EditorFlows& t)
          { t.processor.addOrUpdateCustomTuning ("Short", { 40, 45 }, false); },
          0 },

        // The host's own restore, however much it changes.
        { "host restore", nothing, [] (EditorFlows& t)
          { restore (t.processor, stateBlock (1, 5, 2, 452.5)); },
          0 },
        { "host restore, shown by the open window", matchApplied, [] (EditorFlows& t)
          {
              // The window follows the restore over two ticks, and must still not report its own
              // display of the host's state.
              restore (t.processor, stateBlock (1, 4, 1, 415.0));
              t.access->tick();
              t.access->tick();
          },
          0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Resets every setting, the detection flag and the detector for each case, so one case's
        // change cannot show up in another's count.
        CustomTuningLibraryTestAccess::setEntries (*processor.customLibrary, { customEntry (0, "Mine", oddTuning) });
        processor.instrument = 0;
        processor.numStrings = 6;
        processor.tuningIndex = guitar6BuiltIns;
        processor.a4 = 440.0f;
        processor.detectionApplied = false;
        processor.tuningDetector.reset();
        open();
        c.before (*this);

        // Taken before the recorder exists, as the baseline each reported state must differ from.
        const auto stateBefore = stateOf (processor);
        const StateChangeReports reports (processor);
        c.change (*this);

        EXPECT_EQ (reports.reportedStates.size(), c.reports);
        // Every report must come on the message thread.
        EXPECT_EQ (reports.offMessageThread, 0);

        // Reported once the change was complete: the host that saves then saves all of it.
        for (const auto& reported : reports.reportedStates)
        {
            // Each report carries the processor's final state, so a host that saves when told
            // saves the whole change.
            EXPECT_EQ (reported, stateOf (processor));
            EXPECT_NE (reported, stateBefore);
        }

        close();
    }
}

//==============================================================================
// Self-test

TEST_F (EditorFlows, TheSelfTestShowsEighteenRowsOnTopAndCloses)
{
    open();
    // A capture is running before the self-test starts, to show the self-test leaves it alone.
    editor->onDetectButtonClicked();
    editor->onSelfTestButtonClicked();

    auto& panel = access->selfTestPanel();
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (editor->getChildren().getLast(), &panel);
    EXPECT_EQ (panel.summary.results.size(), 18u);
    EXPECT_TRUE (panel.summary.allPassed);

    // Every row's note name is drawn inside the panel, in white, in the Note column.
    const auto image = render();
    const auto origin = panel.getPosition();
    const auto rowsTop = 104.0f;
    // Subtracts the panel's fixed bands and the rows' top from its height, and shares the rest
    // among 18 rows. For example, a 400-pixel panel gives (400 − 40 − 6 − 20 − 104) / 18 ≈ 12.8
    // pixels per row.
    const auto rowHeight = (panel.getHeight() - 40.0f - 6.0f - 20.0f - rowsTop) / 18.0f;

    for (int row = 0; row < 18; ++row)
    {
        // An 80-pixel-wide cell, 20 pixels in from the panel's left edge. Its top is rounded up
        // and its height shortened by one, so it stays inside the row.
        const juce::Rectangle<int> cell (origin.x + 20, origin.y + (int) std::ceil (rowsTop + row * rowHeight), 80, (int) rowHeight - 1);
        // More than three pixels within tolerance 40 of white shows that the row's text was drawn.
        EXPECT_GT (rendering::countPixelsNear (image, cell, juce::Colours::white, 40), 3) << "row " << row + 1;
    }

    const auto close = panel.closeButton.getBounds() + origin;
    EXPECT_GT (rendering::countPixelsNear (image, close, palette::accent), close.getWidth() * close.getHeight() / 2);

    // Running it changed nothing else: the capture goes on.
    EXPECT_EQ (access->detectState(), KorvelundEditor::Detecting);
    EXPECT_TRUE (processor.tuningDetector.getSnapshot().active);

    panel.closeButton.onClick();
    EXPECT_FALSE (panel.isVisible());

    // Clearing the summary means the 18 results after reopening must come from running the
    // self-test again.
    panel.summary = {};
    editor->onSelfTestButtonClicked();
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.summary.results.size(), 18u);
}
