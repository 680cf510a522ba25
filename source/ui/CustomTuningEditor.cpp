/*
 * Builds a translucent panel for editing one custom tuning: a name field, one row per string with
 * note and octave boxes and that note's frequency, and Save, Delete and Cancel buttons. buildRows
 * creates the rows from a string count and a list of MIDI notes. Each row stores its note as two
 * combo-box item ids, which midiNoteOfRow turns back into a MIDI note. Changing a box only
 * refreshes that row's frequency label. The buttons pass the trimmed name and the rows' notes to
 * the onSave, onDelete and onCancel callbacks, when those are set.
 */
#include "ui/CustomTuningEditor.h"

#include "tunings/Pitch.h"
#include "tunings/Tuning.h"
#include "ui/FontOptionsCompat.h"
#include "ui/NumberText.h"
#include "ui/Palette.h"
#include "ui/StorableTextFilter.h"
#include "ui/TunerLookAndFeel.h"

#include <cmath>

namespace
{
// Slightly translucent, which is why the constructor calls setOpaque (false).
const juce::Colour panelFill = palette::panel.withAlpha ((juce::uint8) 0xF0);

// Used for any row beyond the end of the notes passed to buildRows.
constexpr int defaultRowNote = 40; // E2
constexpr int octaveCount = 6;

/** The problem line left of the buttons: low enough for the label to keep its text on one line. */
constexpr int problemGap = 8;
constexpr int problemHeight = 20;

// Note box item id 1 to 12; midiNoteOfRow relies on this id being the pitch class plus one.
int noteIdOf (int midiNote)
{
    return pitchClassOf (midiNote) + 1;
}

/** Octave 0 to 5 by item id 1 to 6; notes outside that range keep their pitch class at the nearer end. */
int octaveIdOf (int midiNote)
{
    // Item id is midiNote / 12, so the label shown (id - 1) follows the E2 naming: MIDI 40 gives
    // id 3, shown as octave 2. Through midiNoteOfRow, notes below 12 come back raised into 12 to
    // 23, and notes of 84 and above come back lowered into 72 to 83.
    return juce::jlimit (1, octaveCount, midiNote / 12);
}

// Row 0 is the lowest string. With a single row, that row is marked "(lowest)" only.
juce::String stringLabelText (int rowIndex, int rowCount)
{
    auto text = "String " + juce::String (rowIndex + 1);

    if (rowIndex == 0)
        return text + " (lowest)";

    if (rowIndex == rowCount - 1)
        return text + " (highest)";

    return text;
}

// Takes the button's width and then a gap off the right of the strip, so calls place buttons right
// to left.
void placeButtonAtRight (juce::Rectangle<int>& strip, juce::Button& button)
{
    constexpr int buttonWidth = 100;
    constexpr int buttonGap = 8;

    button.setBounds (strip.removeFromRight (buttonWidth));
    strip.removeFromRight (buttonGap);
}
} // namespace

CustomTuningEditor::CustomTuningEditor()
{
    setOpaque (false);

    titleLabel.setText ("CUSTOM TUNING", juce::dontSendNotification);
    titleLabel.setColour (juce::Label::textColourId, palette::accent);
    titleLabel.setFont (juce::Font (FontOptions (20.0f).withStyle ("Bold")));
    titleLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (titleLabel);

    nameLabel.setText ("Name", juce::dontSendNotification);
    nameLabel.setColour (juce::Label::textColourId, palette::grey);
    nameLabel.setFont (juce::Font (FontOptions (13.0f).withStyle ("Bold")));
    addAndMakeVisible (nameLabel);

    nameEditor.setColour (juce::TextEditor::backgroundColourId, palette::button);
    nameEditor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    nameEditor.setColour (juce::TextEditor::outlineColourId, palette::rule);
    nameEditor.setColour (juce::TextEditor::focusedOutlineColourId, palette::accent);
    nameEditor.setFont (juce::Font (FontOptions (15.0f)));
    nameEditor.setTextToShowWhenEmpty ("My Custom Tuning", palette::grey.withAlpha ((juce::uint8) 0x99));
    nameEditor.setInputFilter (new StorableTextFilter(), true);
    addAndMakeVisible (nameEditor);

    noteHeaderLabel.setText ("Note", juce::dontSendNotification);
    octaveHeaderLabel.setText ("Octave", juce::dontSendNotification);
    frequencyHeaderLabel.setText ("Frequency", juce::dontSendNotification);
    styleColumnHeader (noteHeaderLabel, juce::Justification::centred);
    styleColumnHeader (octaveHeaderLabel, juce::Justification::centred);
    styleColumnHeader (frequencyHeaderLabel, juce::Justification::centredRight);
    addAndMakeVisible (noteHeaderLabel);
    addAndMakeVisible (octaveHeaderLabel);
    addAndMakeVisible (frequencyHeaderLabel);

    cancelButton.setColour (juce::TextButton::buttonColourId, palette::button);
    cancelButton.setColour (juce::TextButton::textColourOffId, palette::grey);
    cancelButton.onClick = [this]
    { onCancelButtonClicked(); };
    addAndMakeVisible (cancelButton);

    deleteButton.setColour (juce::TextButton::buttonColourId, palette::button);
    deleteButton.setColour (juce::TextButton::textColourOffId, palette::red);
    deleteButton.onClick = [this]
    { onDeleteButtonClicked(); };
    addAndMakeVisible (deleteButton);

    saveButton.setColour (juce::TextButton::buttonColourId, palette::accent);
    saveButton.setColour (juce::TextButton::textColourOffId, juce::Colours::black);
    TunerLookAndFeel::giveSolidFill (saveButton);
    saveButton.onClick = [this]
    { onSaveButtonClicked(); };
    addAndMakeVisible (saveButton);

    problemLabel.setColour (juce::Label::textColourId, palette::red);
    problemLabel.setFont (juce::Font (FontOptions (13.0f)));
    problemLabel.setJustificationType (juce::Justification::centredLeft);
    addChildComponent (problemLabel);
}

CustomTuningEditor::~CustomTuningEditor() = default;

void CustomTuningEditor::styleColumnHeader (juce::Label& label, juce::Justification justification)
{
    label.setColour (juce::Label::textColourId, palette::accent);
    label.setFont (juce::Font (FontOptions (11.0f).withStyle ("Bold")));
    label.setJustificationType (justification);
}

void CustomTuningEditor::buildRows (int stringCount, const std::vector<int>& notes)
{
    // Existing rows are cleared first, so each call replaces every row rather than adding to them.
    removeRows();

    // Surplus notes are ignored, and a count of zero or less leaves the editor with no rows.
    const auto rowCount = juce::jmin (stringCount, maxRows);

    if (rowCount <= 0)
        return;

    rows.reserve ((size_t) rowCount);

    for (int i = 0; i < rowCount; ++i)
    {
        const auto midiNote = (size_t) i < notes.size() ? notes[(size_t) i] : defaultRowNote;
        addRow (i, rowCount, midiNote);
    }
}

void CustomTuningEditor::removeRows()
{
    // Detaches each row's controls before the rows that own them are destroyed, so no child
    // pointer outlives its control.
    for (auto& row : rows)
    {
        removeChildComponent (&row->stringLabel);
        removeChildComponent (&row->noteBox);
        removeChildComponent (&row->octaveBox);
        removeChildComponent (&row->freqLabel);
    }

    rows.clear();
}

void CustomTuningEditor::addRow (int rowIndex, int rowCount, int midiNote)
{
    auto row = std::make_unique<RowControls>();

    row->stringLabel.setText (stringLabelText (rowIndex, rowCount), juce::dontSendNotification);
    row->stringLabel.setColour (juce::Label::textColourId, palette::light);
    row->stringLabel.setFont (juce::Font (FontOptions (13.0f)));
    addAndMakeVisible (row->stringLabel);

    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        row->noteBox.addItem (kNoteNames[pitchClass], pitchClass + 1);

    for (int octave = 0; octave < octaveCount; ++octave)
        row->octaveBox.addItem (juce::String (octave), octave + 1);

    // dontSendNotification keeps setting the initial selection from firing a row's change
    // handlers.
    row->noteBox.setSelectedId (noteIdOf (midiNote), juce::dontSendNotification);
    row->octaveBox.setSelectedId (octaveIdOf (midiNote), juce::dontSendNotification);
    // The captured index is only valid because buildRows always rebuilds every row in order.
    row->noteBox.onChange = [this, rowIndex]
    { onRowNoteChanged (rowIndex); };
    row->octaveBox.onChange = [this, rowIndex]
    { onRowOctaveChanged (rowIndex); };
    addAndMakeVisible (row->noteBox);
    addAndMakeVisible (row->octaveBox);

    row->freqLabel.setColour (juce::Label::textColourId, palette::grey);
    row->freqLabel.setFont (juce::Font (FontOptions ("Menlo", "Regular", 13.0f)));
    row->freqLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (row->freqLabel);

    rows.push_back (std::move (row));
    // Called only after push_back, because updateFreqLabel looks the row up by index in rows.
    updateFreqLabel (rowIndex);
}

int CustomTuningEditor::midiNoteOfRow (int rowIndex) const
{
    const auto& row = *rows[(size_t) rowIndex];
    // Inverse of noteIdOf and octaveIdOf. For note id 5 and octave id 3, this gives 5 + 36 - 1 =
    // 40.
    return row.noteBox.getSelectedId() + 12 * row.octaveBox.getSelectedId() - 1;
}

void CustomTuningEditor::updateFreqLabel (int rowIndex)
{
    if (rowIndex < 0 || rowIndex >= (int) rows.size())
        return;

    // Always uses the default A4 reference, whatever reference the tuner itself uses.
    const auto frequency = midiNoteToHz (midiNoteOfRow (rowIndex), static_cast<float> (kDefaultA4));
    rows[(size_t) rowIndex]->freqLabel.setText (NumberText::fixed ((double) frequency, 2) + " Hz",
                                                juce::dontSendNotification);
}

void CustomTuningEditor::showProblem (const juce::String& text)
{
    problemLabel.setText (text, juce::dontSendNotification);
    // Passing empty text hides the label altogether.
    problemLabel.setVisible (text.isNotEmpty());
}

void CustomTuningEditor::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    constexpr auto cornerSize = 10.0f;

    g.setColour (panelFill);
    g.fillRoundedRectangle (bounds, cornerSize);

    g.setColour (palette::accent);
    g.drawRoundedRectangle (bounds.reduced (0.5f), cornerSize, 2.0f);

    // Instrument 0 is guitar and every other value is bass, the same rule as the tuning catalogue.
    const auto subtitle = juce::String (instrument == 0 ? "GUITAR" : "BASS") + "   " + juce::String (numStrings)
                          + "-STRING";
    g.setColour (palette::grey);
    g.setFont (juce::Font (FontOptions (12.0f).withStyle ("Bold")));
    // The y of 80 falls in the 22-pixel gap that resized leaves below the name row: 14 + 26 + 8 +
    // 26 = 74 to 96.
    g.drawText (subtitle, 16, 80, juce::jmax (0, getWidth() - 32), 16, juce::Justification::centred, true);
}

void CustomTuningEditor::resized()
{
    auto area = getLocalBounds().reduced (20, 14);

    titleLabel.setBounds (area.removeFromTop (26));
    area.removeFromTop (8);

    auto nameRow = area.removeFromTop (26);
    nameLabel.setBounds (nameRow.removeFromLeft (60));
    nameEditor.setBounds (nameRow);
    area.removeFromTop (22);

    // Buttons are placed from the right: Save, then Delete (only while visible), then Cancel. The
    // problem label takes whatever width remains.
    auto buttonStrip = area.removeFromBottom (36).reduced (0, 4);
    placeButtonAtRight (buttonStrip, saveButton);

    // The layout depends on Delete's visibility, so resized must run again whenever that
    // visibility changes.
    if (deleteButton.isVisible())
        placeButtonAtRight (buttonStrip, deleteButton);

    cancelButton.setBounds (buttonStrip.removeFromRight (100));
    buttonStrip.removeFromRight (problemGap);
    problemLabel.setBounds (buttonStrip.withSizeKeepingCentre (buttonStrip.getWidth(), problemHeight));
    area.removeFromBottom (8);

    auto headerRow = area.removeFromTop (16);
    // These offsets (170 + 4, 76, 4, 58, 8) must match the column widths in layOutRows so the
    // headers sit over their columns.
    headerRow.removeFromLeft (174);
    noteHeaderLabel.setBounds (headerRow.removeFromLeft (76));
    headerRow.removeFromLeft (4);
    octaveHeaderLabel.setBounds (headerRow.removeFromLeft (58));
    headerRow.removeFromLeft (8);
    frequencyHeaderLabel.setBounds (headerRow);
    area.removeFromTop (4);

    layOutRows (area);
}

void CustomTuningEditor::layOutRows (juce::Rectangle<int> area)
{
    if (rows.empty())
        return;

    // Each row gets a share of the height, at least 22 and at most 34. For example, 200 pixels
    // over 6 rows gives 33 each, while 4 rows would get 50, capped to 34.
    const auto baseHeight = juce::jmax (22, area.getHeight() / (int) rows.size());

    for (auto& row : rows)
    {
        // removeFromTop never takes more than what remains, so when the rows' 22-pixel minimum
        // overflows the area, the last rows shrink, possibly to nothing.
        auto rowArea = area.removeFromTop (juce::jmin (baseHeight, 34));
        row->stringLabel.setBounds (rowArea.removeFromLeft (170));
        rowArea.removeFromLeft (4);
        row->noteBox.setBounds (rowArea.removeFromLeft (76));
        rowArea.removeFromLeft (4);
        row->octaveBox.setBounds (rowArea.removeFromLeft (58));
        rowArea.removeFromLeft (8);
        row->freqLabel.setBounds (rowArea);
    }
}

void CustomTuningEditor::onRowNoteChanged (int rowIndex)
{
    updateFreqLabel (rowIndex);
}

void CustomTuningEditor::onRowOctaveChanged (int rowIndex)
{
    updateFreqLabel (rowIndex);
}

void CustomTuningEditor::onSaveButtonClicked()
{
    std::vector<int> midiNotes;
    midiNotes.reserve (rows.size());

    for (int i = 0; i < (int) rows.size(); ++i)
        midiNotes.push_back (midiNoteOfRow (i));

    if (onSave)
        onSave (nameEditor.getText().trim(), midiNotes);
}

void CustomTuningEditor::onCancelButtonClicked()
{
    if (onCancel)
        onCancel();
}

void CustomTuningEditor::onDeleteButtonClicked()
{
    if (onDelete)
        onDelete();
}
