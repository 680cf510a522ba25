#pragma once

#include "tunings/Tuning.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** The overlay in which the user composes a new custom tuning or edits one: a name, one row per string
    with note and octave selectors and the resulting frequency, and SAVE, CANCEL and DELETE.
    It checks and stores nothing: SAVE hands the trimmed name and one MIDI note per row to onSave.
    It never hides itself; its owner does, from the callbacks, and keeps it open with a line saying what
    failed when a change could not be saved. */
class CustomTuningEditor : public juce::Component
{
public:
    /** The controls of one string row; they are children of the panel. */
    struct RowControls
    {
        juce::Label stringLabel;
        juce::ComboBox noteBox;
        juce::ComboBox octaveBox;
        juce::Label freqLabel;
    };

    /** More rows than any instrument has strings are never built, whatever count arrives. */
    static constexpr int maxRows = kMostStrings;

    CustomTuningEditor();
    ~CustomTuningEditor() override;

    /** Replaces all rows by stringCount rows (at most maxRows), row i preset to notes[i] or, past the end
        of notes, to E2. The owner lays them out with resized() afterwards. */
    void buildRows (int stringCount, const std::vector<int>& notes);

    /** Shows the frequency of the row's selection at A4 = 440 Hz; ignores an index outside the rows. */
    void updateFreqLabel (int rowIndex);

    /** One line beside the buttons saying why the last change was not saved; an empty text hides it. */
    void showProblem (const juce::String& text);

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<void (const juce::String& name, const std::vector<int>& midiNotes)> onSave;
    std::function<void()> onCancel;
    std::function<void()> onDelete;

    int instrument = 0;
    int numStrings = 6;
    bool editingExisting = false;

    juce::Label titleLabel;
    juce::Label nameLabel;
    juce::TextEditor nameEditor;
    juce::Label noteHeaderLabel;
    juce::Label octaveHeaderLabel;
    juce::Label frequencyHeaderLabel;
    std::vector<std::unique_ptr<RowControls>> rows;
    juce::TextButton saveButton { "SAVE" };
    juce::TextButton cancelButton { "CANCEL" };
    juce::TextButton deleteButton { "DELETE" };
    juce::Label problemLabel;

private:
    static void styleColumnHeader (juce::Label& label, juce::Justification justification);

    void removeRows();
    void addRow (int rowIndex, int rowCount, int midiNote);
    int midiNoteOfRow (int rowIndex) const;
    void layOutRows (juce::Rectangle<int> area);

    void onRowNoteChanged (int rowIndex);
    void onRowOctaveChanged (int rowIndex);
    void onSaveButtonClicked();
    void onCancelButtonClicked();
    void onDeleteButtonClicked();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomTuningEditor)
};
