/*
 * Renders the custom-tuning editor and the self-test panel under TunerLookAndFeel in several
 * states and saves each render as a PNG. The fixture owns the look-and-feel and both components,
 * attaches the look-and-feel in its constructor and detaches it in its destructor.
 * openCustomEditor writes the editor's fields directly, then rebuilds its rows, so each test
 * reuses the same components from one state to the next.
 */
#include "Rendering.h"
#include "SelfTestSummaries.h"
#include "ui/CustomTuningEditor.h"
#include "ui/SelfTestPanel.h"
#include "ui/TunerLookAndFeel.h"

#include <gtest/gtest.h>

// Writes the overlays as the editor shows them (880 by 428 over the editor's background) to
// "screenshots/" in the working directory, for a look by eye.
namespace
{
// Fill under each render, so transparent parts of the overlays come out over the colour they have
// in the editor.
const juce::Colour editorBackground { 0xFF202024 };

class UiScreenshots : public ::testing::Test
{
protected:
    UiScreenshots()
    {
        customEditor.setLookAndFeel (&lookAndFeel);
        selfTestPanel.setLookAndFeel (&lookAndFeel);
        customEditor.setBounds (20, 62, 880, 428);
        selfTestPanel.setBounds (20, 62, 880, 428);
    }

    ~UiScreenshots() override
    {
        // Detaches both components while the look-and-feel still exists, so neither keeps a
        // reference to it during teardown.
        customEditor.setLookAndFeel (nullptr);
        selfTestPanel.setLookAndFeel (nullptr);
    }

    // Sets the state the editor normally sets for itself, then calls buildRows and resized so that
    // the rows and layout match the new string count; the delete button shows only when an
    // existing tuning is being edited.
    void openCustomEditor (bool editingExisting, const juce::String& name, int instrument, const std::vector<int>& notes)
    {
        customEditor.instrument = instrument;
        customEditor.numStrings = (int) notes.size();
        customEditor.editingExisting = editingExisting;
        customEditor.nameEditor.setText (name, false);
        customEditor.deleteButton.setVisible (editingExisting);
        customEditor.buildRows ((int) notes.size(), notes);
        customEditor.resized();
    }

    static void expectSaved (juce::Component& component, const juce::String& name)
    {
        // Checks both the result of the save and that the file really exists under screenshots in
        // the working directory.
        EXPECT_TRUE (rendering::saveScreenshot (rendering::render (component, editorBackground), name));
        EXPECT_TRUE (juce::File::getCurrentWorkingDirectory().getChildFile ("screenshots/" + name + ".png").existsAsFile());
    }

    TunerLookAndFeel lookAndFeel;
    CustomTuningEditor customEditor;
    SelfTestPanel selfTestPanel;
};
} // namespace

TEST_F (UiScreenshots, CustomTuningEditorNewAndEditing)
{
    // A new six-string guitar tuning; the later calls replace its rows with nine guitar strings
    // and then four bass strings.
    openCustomEditor (false, {}, 0, { 40, 45, 50, 55, 59, 64 });
    expectSaved (customEditor, "custom-tuning-new-guitar-6");

    openCustomEditor (true, "Drop A Baritone", 0, { 21, 33, 38, 43, 47, 52, 57, 62, 67 });
    expectSaved (customEditor, "custom-tuning-editing-guitar-9");

    openCustomEditor (true, "Bass BEAD", 1, { 23, 28, 33, 38 });
    expectSaved (customEditor, "custom-tuning-editing-bass-4");
}

TEST_F (UiScreenshots, SelfTestPanelPassedAndFailed)
{
    // Each summary is rendered into a file of its own.
    selfTestPanel.summary = selfTestSummaries::allPassed();
    expectSaved (selfTestPanel, "self-test-all-passed");

    selfTestPanel.summary = selfTestSummaries::highestToneFailed();
    expectSaved (selfTestPanel, "self-test-highest-failed");
}
