/*
 * Drives a CustomTuningEditor directly through its public controls and callbacks, with no host
 * editor around it. The fixture gives the panel the tuner look and feel and bounds of 880 by 428
 * at (20, 62), and records whatever onSave reports. open sets the panel's fields, then calls
 * buildRows before resized, so every new row is laid out when a test reads it. Tests check control
 * texts, colours, fonts and exact bounds derived from that 880 by 428, which callbacks each button
 * fires, and pixels of images from the rendering helpers. They also cover notes, string counts and
 * names that fall outside what the controls can show.
 */
#include "Rendering.h"
#include "ui/CustomTuningEditor.h"
#include "ui/FontOptionsCompat.h"
#include "ui/Palette.h"
#include "ui/TunerLookAndFeel.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// MIDI numbers for E2 A2 D3 G3 B3 E4, the six rows BuildsOneRowPerStringPresetFromTheNotes
// expects.
const std::vector<int> standardGuitar { 40, 45, 50, 55, 59, 64 };

// The four visible texts of one row, compared as a whole so a failure prints every column through
// operator<<.
struct RowTexts
{
    juce::String string, note, octave, frequency;

    bool operator== (const RowTexts& other) const
    {
        return string == other.string && note == other.note && octave == other.octave && frequency == other.frequency;
    }

    friend std::ostream& operator<< (std::ostream& os, const RowTexts& r)
    {
        return os << r.string << " | " << r.note << " | " << r.octave << " | " << r.frequency;
    }
};

// The note and octave boxes give the text of their selected item, so a row is read exactly as it
// is shown.
RowTexts textsOf (const CustomTuningEditor::RowControls& row)
{
    return { row.stringLabel.getText(), row.noteBox.getText(), row.octaveBox.getText(), row.freqLabel.getText() };
}

class CustomTuningEditorTest : public ::testing::Test
{
protected:
    CustomTuningEditorTest()
    {
        panel.setLookAndFeel (&lookAndFeel);
        panel.setBounds (20, 62, 880, 428);
        panel.setVisible (true);
        // onSave copies the name and notes and counts its calls, so tests can read back what the
        // last save reported and how often it fired.
        panel.onSave = [this] (const juce::String& name, const std::vector<int>& notes)
        {
            savedName = name;
            savedNotes = notes;
            ++saveCount;
        };
    }

    // Clears the panel's pointer to lookAndFeel before the members are destroyed, since JUCE
    // asserts when a LookAndFeel is deleted while a component still uses it.
    ~CustomTuningEditorTest() override { panel.setLookAndFeel (nullptr); }

    /** Opens the panel the way the editor does. */
    void open (bool editingExisting, const juce::String& name, int numStrings, const std::vector<int>& notes, int instrument = 0)
    {
        // These fields are set before buildRows and resized, so the rows, the subtitle and the
        // Delete button's place all use this instrument, string count and editing state.
        panel.instrument = instrument;
        panel.numStrings = numStrings;
        panel.editingExisting = editingExisting;
        panel.nameEditor.setText (name, false);
        panel.deleteButton.setVisible (editingExisting);
        panel.buildRows (numStrings, notes);
        panel.resized();
    }

    // Calls the Save button's handler directly instead of simulating a click. If onSave does not
    // run, the notes returned are those of the previous save.
    std::vector<int> save()
    {
        panel.saveButton.onClick();
        return savedNotes;
    }

    /** The panel fill over black, where nothing else is drawn. */
    juce::Colour panelBackground (const juce::Image& image) const { return image.getPixelAt (10, 200); }

    TunerLookAndFeel lookAndFeel;
    CustomTuningEditor panel;
    juce::String savedName;
    std::vector<int> savedNotes;
    int saveCount = 0;
};
} // namespace

TEST_F (CustomTuningEditorTest, BuildsItsFixedControls)
{
    // Before any open call, the panel has its fixed controls but no rows. It is not opaque, so its
    // rounded corners can leave what lies behind it showing.
    EXPECT_FALSE (panel.isOpaque());

    EXPECT_EQ (panel.titleLabel.getText(), "CUSTOM TUNING");
    EXPECT_EQ (panel.titleLabel.findColour (juce::Label::textColourId), palette::accent);
    EXPECT_FLOAT_EQ (panel.titleLabel.getFont().getHeight(), 20.0f);
    EXPECT_TRUE (panel.titleLabel.getFont().isBold());
    EXPECT_EQ (panel.titleLabel.getJustificationType(), juce::Justification::centred);

    EXPECT_EQ (panel.nameLabel.getText(), "Name");
    EXPECT_EQ (panel.nameLabel.findColour (juce::Label::textColourId), palette::grey);
    EXPECT_FLOAT_EQ (panel.nameLabel.getFont().getHeight(), 13.0f);
    EXPECT_TRUE (panel.nameLabel.getFont().isBold());
    EXPECT_EQ (panel.nameLabel.getJustificationType(), juce::Justification::centredLeft);

    EXPECT_EQ (panel.nameEditor.getText(), "");
    EXPECT_EQ (panel.nameEditor.getTextToShowWhenEmpty(), "My Custom Tuning");
    EXPECT_FALSE (panel.nameEditor.isMultiLine());
    EXPECT_FLOAT_EQ (panel.nameEditor.getFont().getHeight(), 15.0f);
    EXPECT_FALSE (panel.nameEditor.getFont().isBold());
    EXPECT_EQ (panel.nameEditor.findColour (juce::TextEditor::backgroundColourId).getARGB(), palette::button.getARGB());
    EXPECT_EQ (panel.nameEditor.findColour (juce::TextEditor::textColourId).getARGB(), 0xFFFFFFFFu);
    EXPECT_EQ (panel.nameEditor.findColour (juce::TextEditor::outlineColourId).getARGB(), palette::rule.getARGB());
    EXPECT_EQ (panel.nameEditor.findColour (juce::TextEditor::focusedOutlineColourId), palette::accent);

    const struct
    {
        juce::Label& label;
        const char* text;
        juce::Justification justification;
    } headers[] = {
        { panel.noteHeaderLabel, "Note", juce::Justification::centred },
        { panel.octaveHeaderLabel, "Octave", juce::Justification::centred },
        { panel.frequencyHeaderLabel, "Frequency", juce::Justification::centredRight },
    };

    for (const auto& h : headers)
    {
        EXPECT_EQ (h.label.getText(), h.text);
        EXPECT_EQ (h.label.findColour (juce::Label::textColourId), palette::accent);
        EXPECT_FLOAT_EQ (h.label.getFont().getHeight(), 11.0f);
        EXPECT_TRUE (h.label.getFont().isBold());
        EXPECT_EQ (h.label.getJustificationType(), h.justification);
    }

    // solidFill is what the look and feel reports for each button; only Save is drawn filled. All
    // three buttons are visible before any open call, and it is open that hides Delete when not
    // editing.
    const struct
    {
        juce::TextButton& button;
        const char* text;
        juce::uint32 buttonColour, textColour;
        bool solidFill;
    } buttons[] = {
        { panel.saveButton, "SAVE", palette::accent.getARGB(), 0xFF000000, true },
        { panel.cancelButton, "CANCEL", palette::button.getARGB(), palette::grey.getARGB(), false },
        { panel.deleteButton, "DELETE", palette::button.getARGB(), palette::red.getARGB(), false },
    };

    for (const auto& b : buttons)
    {
        EXPECT_EQ (b.button.getButtonText(), b.text);
        EXPECT_EQ (b.button.findColour (juce::TextButton::buttonColourId).getARGB(), b.buttonColour) << b.text;
        EXPECT_EQ (b.button.findColour (juce::TextButton::textColourOffId).getARGB(), b.textColour) << b.text;
        EXPECT_EQ (TunerLookAndFeel::hasSolidFill (b.button), b.solidFill) << b.text;
        EXPECT_TRUE (b.button.isVisible()) << b.text;
    }

    EXPECT_TRUE (panel.rows.empty());
}

TEST_F (CustomTuningEditorTest, BuildsOneRowPerStringPresetFromTheNotes)
{
    // Frequencies are at A4 = 440 Hz with two decimals. For example, E2 (MIDI 40) is 440 * 2^((40
    // - 69) / 12) = 82.41 Hz. The first label names the lowest string and the last the highest.
    open (false, {}, 6, standardGuitar);

    const RowTexts expected[] = {
        { "String 1 (lowest)", "E", "2", "82.41 Hz" },
        { "String 2", "A", "2", "110.00 Hz" },
        { "String 3", "D", "3", "146.83 Hz" },
        { "String 4", "G", "3", "196.00 Hz" },
        { "String 5", "B", "3", "246.94 Hz" },
        { "String 6 (highest)", "E", "4", "329.63 Hz" },
    };

    ASSERT_EQ (panel.rows.size(), std::size (expected));

    for (size_t i = 0; i < panel.rows.size(); ++i)
        EXPECT_EQ (textsOf (*panel.rows[i]), expected[i]) << "row " << i;

    // Saving without changes gives back the same notes, so every in-range note survives the trip
    // through the selectors.
    EXPECT_EQ (save(), standardGuitar);
}

TEST_F (CustomTuningEditorTest, RowsStyleTheirControls)
{
    open (false, {}, 2, { 40, 45 });
    const auto& row = *panel.rows.front();

    EXPECT_EQ (row.stringLabel.findColour (juce::Label::textColourId), palette::light);
    EXPECT_FLOAT_EQ (row.stringLabel.getFont().getHeight(), 13.0f);
    EXPECT_FALSE (row.stringLabel.getFont().isBold());

    EXPECT_EQ (row.freqLabel.findColour (juce::Label::textColourId), palette::grey);
    EXPECT_FLOAT_EQ (row.freqLabel.getFont().getHeight(), 13.0f);
    EXPECT_EQ (row.freqLabel.getJustificationType(), juce::Justification::centredRight);
    // The typeface is compared by name against one built from the same FontOptions, so the check
    // holds for whichever face that request resolves to on the machine.
    EXPECT_EQ (row.freqLabel.getFont().getTypefacePtr()->getName(),
               juce::Font (FontOptions ("Menlo", "Regular", 13.0f)).getTypefacePtr()->getName());

    // Twelve sharp note names with ids 1 to 12, and octaves 0 to 5 with ids 1 to 6. Each id is one
    // above its index because JUCE treats id 0 as no selection.
    ASSERT_EQ (row.noteBox.getNumItems(), 12);
    ASSERT_EQ (row.octaveBox.getNumItems(), 6);

    const char* noteNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (row.noteBox.getItemText (i), noteNames[i]);
        EXPECT_EQ (row.noteBox.getItemId (i), i + 1);
    }

    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (row.octaveBox.getItemText (i), juce::String (i));
        EXPECT_EQ (row.octaveBox.getItemId (i), i + 1);
    }

    for (auto* control : std::initializer_list<const juce::Component*> { &row.stringLabel, &row.noteBox, &row.octaveBox, &row.freqLabel })
    {
        EXPECT_EQ (control->getParentComponent(), &panel);
        EXPECT_TRUE (control->isVisible());
    }
}

TEST_F (CustomTuningEditorTest, RowsBeyondTheGivenNotesStartAtE2)
{
    // A row beyond the given notes starts at E2 (MIDI 40), and only the last row is marked
    // highest. Four rows opened with no notes therefore all save as 40.
    open (false, {}, 7, standardGuitar);

    ASSERT_EQ (panel.rows.size(), 7u);
    EXPECT_EQ (textsOf (*panel.rows[5]), (RowTexts { "String 6", "E", "4", "329.63 Hz" }));
    EXPECT_EQ (textsOf (*panel.rows[6]), (RowTexts { "String 7 (highest)", "E", "2", "82.41 Hz" }));

    open (false, {}, 4, {});
    EXPECT_EQ (save(), (std::vector<int> { 40, 40, 40, 40 }));
}

TEST_F (CustomTuningEditorTest, SingleRowIsTheLowestString)
{
    // With a single string, the one row takes the lowest label rather than the highest.
    open (false, {}, 1, { 45 });

    ASSERT_EQ (panel.rows.size(), 1u);
    EXPECT_EQ (textsOf (*panel.rows[0]), (RowTexts { "String 1 (lowest)", "A", "2", "110.00 Hz" }));
}

TEST_F (CustomTuningEditorTest, NotesOutsideTheSelectorsKeepTheirPitchClassAtTheNearerEnd)
{
    // Octaves 0 to 5 cover MIDI 12 (C0) to 83 (B5). A note outside keeps its pitch class and takes
    // the nearer end octave: 11 becomes B0 = 23, 96 (C6) becomes C5 = 72, -14 (pitch class 10, A#)
    // becomes A#0 = 22, and 127 (G9) becomes G5 = 79. Save reports what the selectors show, not
    // the note that was given.
    const struct
    {
        int midi;
        const char *note, *octave, *frequency;
        int saved;
    } cases[] = {
        { 12, "C", "0", "16.35 Hz", 12 },
        { 83, "B", "5", "987.77 Hz", 83 },
        { 11, "B", "0", "30.87 Hz", 23 },
        { 96, "C", "5", "523.25 Hz", 72 },
        { -1, "B", "0", "30.87 Hz", 23 },
        { -14, "A#", "0", "29.14 Hz", 22 },
        { 69, "A", "4", "440.00 Hz", 69 },
        { 127, "G", "5", "783.99 Hz", 79 },
    };

    for (const auto& c : cases)
    {
        open (false, {}, 1, { c.midi });
        SCOPED_TRACE (testing::Message() << "MIDI " << c.midi);

        EXPECT_EQ (textsOf (*panel.rows[0]), (RowTexts { "String 1 (lowest)", c.note, c.octave, c.frequency }));
        EXPECT_EQ (save(), std::vector<int> { c.saved });
    }
}

TEST_F (CustomTuningEditorTest, FrequencyFollowsTheRowsSelectionAt440)
{
    open (false, {}, 6, standardGuitar);
    auto& row = *panel.rows[2];

    // Selecting id 10 (A) in the third row gives A3 = 220 Hz, and id 5 (octave 4) then gives A4 =
    // 440 Hz, saved as 69. Each change updates only its own row's label, as index 1 still showing
    // 110 Hz confirms.
    row.noteBox.setSelectedId (10, juce::sendNotificationSync); // A
    EXPECT_EQ (row.freqLabel.getText(), "220.00 Hz");

    row.octaveBox.setSelectedId (5, juce::sendNotificationSync); // octave 4
    EXPECT_EQ (row.freqLabel.getText(), "440.00 Hz");

    EXPECT_EQ (panel.rows[1]->freqLabel.getText(), "110.00 Hz");
    EXPECT_EQ (save(), (std::vector<int> { 40, 45, 69, 55, 59, 64 }));
}

TEST_F (CustomTuningEditorTest, UpdateFreqLabelIgnoresIndicesOutsideTheRows)
{
    open (false, {}, 2, { 40, 45 });
    panel.rows[1]->freqLabel.setText ("unchanged", juce::dontSendNotification);

    // Indices -1 and 2 lie outside a two-row panel and must leave every label alone. A valid index
    // rewrites its row's label from that row's selection, replacing the marker text.
    panel.updateFreqLabel (-1);
    panel.updateFreqLabel (2);
    EXPECT_EQ (panel.rows[1]->freqLabel.getText(), "unchanged");

    panel.updateFreqLabel (1);
    EXPECT_EQ (panel.rows[1]->freqLabel.getText(), "110.00 Hz");
}

TEST_F (CustomTuningEditorTest, SaveReportsTheTrimmedName)
{
    // Leading and trailing spaces and tabs are trimmed, and a blank or whitespace-only name still
    // reaches onSave as an empty string. Each press fires onSave once, and the panel stays visible
    // afterwards.
    const struct
    {
        const char *typed, *reported;
    } cases[] = {
        { "  Drop D  ", "Drop D" },
        { "\tOpen G\t", "Open G" },
        { "   ", "" },
        { "", "" },
    };

    open (true, "Old", 6, standardGuitar);

    for (const auto& c : cases)
    {
        panel.nameEditor.setText (c.typed, false);
        save();
        EXPECT_EQ (savedName, c.reported) << "typed '" << c.typed << "'";
    }

    EXPECT_EQ (saveCount, (int) std::size (cases));
    EXPECT_TRUE (panel.isVisible()) << "the panel never hides itself";
}

TEST_F (CustomTuningEditorTest, TheNameFieldTakesOnlyWhatTheSettingsFileCanHold)
{
    // Per the cases, text entering the name field is cleaned on arrival. A pasted CESU-8 pair
    // becomes the one character it encodes, while lone surrogates and control characters become
    // U+FFFD. Letters beyond ASCII stay as typed, and the saved name equals the shown text.
    const juce::String replacement = juce::String::charToString (0xfffd);
    const struct
    {
        const char* what;
        std::string entered;
        juce::String shown;
    } cases[] = {
        { "U+1F600 pasted as CESU-8", "Smile \xed\xa0\xbd\xed\xb8\x80", juce::String::fromUTF8 ("Smile \xf0\x9f\x98\x80") },
        { "a lone surrogate pasted as CESU-8", "Half \xed\xa0\xbd", "Half " + replacement },
        { "a control character", "Drop\x01"
                                 "D",
          "Drop" + replacement + "D" },
        { "letters beyond ASCII", "R\xc3\xa9sum\xc3\xa9 \xf0\x9f\x8e\xb8", juce::String::fromUTF8 ("R\xc3\xa9sum\xc3\xa9 \xf0\x9f\x8e\xb8") },
    };

    open (false, {}, 6, standardGuitar);

    for (const auto& c : cases)
    {
        panel.nameEditor.clear();
        // The bytes are decoded by fromUTF8 first, then inserted through insertTextAtCaret rather
        // than setText, so the cleaning shown in the expectations happens on the way in.
        panel.nameEditor.insertTextAtCaret (juce::String::fromUTF8 (c.entered.data(), (int) c.entered.size()));
        EXPECT_EQ (panel.nameEditor.getText(), c.shown) << c.what;

        save();
        EXPECT_EQ (savedName, c.shown) << c.what;
    }
}

TEST_F (CustomTuningEditorTest, CountsOfZeroOrLessLeaveNoRows)
{
    // Each pass opens with six rows first, so a count of zero or less must also remove rows that
    // already exist, leaving only the fixed children. Save then reports no notes but still reports
    // the name.
    const auto fixedChildren = panel.getNumChildComponents();

    for (const auto count : { 0, -3 })
    {
        open (false, "Empty", 6, standardGuitar);
        open (false, "Empty", count, standardGuitar);

        EXPECT_TRUE (panel.rows.empty());
        EXPECT_EQ (panel.getNumChildComponents(), fixedChildren);
        EXPECT_TRUE (save().empty());
        EXPECT_EQ (savedName, "Empty");
    }
}

TEST_F (CustomTuningEditorTest, RebuildingRemovesThePreviousRows)
{
    const auto fixedChildren = panel.getNumChildComponents();
    open (false, {}, 6, standardGuitar);
    // Each row adds four children (string label, note box, octave box, frequency label). Six rows
    // add 24, and rebuilding with four must leave 16 rather than 40.
    EXPECT_EQ (panel.getNumChildComponents(), fixedChildren + 6 * 4);

    open (false, {}, 4, { 28, 33, 38, 43 });
    EXPECT_EQ (panel.getNumChildComponents(), fixedChildren + 4 * 4);
    ASSERT_EQ (panel.rows.size(), 4u);
    EXPECT_EQ (textsOf (*panel.rows[3]), (RowTexts { "String 4 (highest)", "G", "2", "98.00 Hz" }));
}

TEST_F (CustomTuningEditorTest, NeverBuildsMoreThanNineRows)
{
    // Counts above nine, up to INT_MAX, are capped at nine rows, the last marked highest, and Save
    // then reports nine notes.
    for (const auto count : { 10, 1000000, std::numeric_limits<int>::max() })
    {
        open (false, {}, count, standardGuitar);

        ASSERT_EQ (panel.rows.size(), 9u) << count;
        EXPECT_EQ (panel.rows.back()->stringLabel.getText(), "String 9 (highest)");
        EXPECT_EQ (save().size(), 9u);
    }
}

TEST_F (CustomTuningEditorTest, ButtonsCallOnlyTheCallbacksThatAreSet)
{
    int cancelled = 0, deleted = 0;
    open (true, "Mine", 6, standardGuitar);

    // First every callback is empty: onSave is cleared and onCancel and onDelete were never set,
    // and the three presses must not fail. Then each set callback must fire only for its own
    // button.
    panel.onSave = nullptr;
    panel.saveButton.onClick();
    panel.cancelButton.onClick();
    panel.deleteButton.onClick();

    panel.onCancel = [&]
    { ++cancelled; };
    panel.onDelete = [&]
    { ++deleted; };
    panel.cancelButton.onClick();
    EXPECT_EQ (cancelled, 1);
    EXPECT_EQ (deleted, 0);
    panel.deleteButton.onClick();
    EXPECT_EQ (cancelled, 1);
    EXPECT_EQ (deleted, 1);
}

TEST_F (CustomTuningEditorTest, LaysOutItsControlsAtTheEditorsSize)
{
    open (false, {}, 6, standardGuitar);

    // The bounds follow from the 880 by 428 panel with 20-pixel side margins. The title spans 880
    // - 40 = 840. Save is 100 by 28 at x = 880 - 20 - 100 = 760, with its bottom at 410, and
    // Cancel sits 8 pixels to its left at 652.
    const struct
    {
        juce::Component& component;
        juce::Rectangle<int> bounds;
    } cases[] = {
        { panel.titleLabel, { 20, 14, 840, 26 } },
        { panel.nameLabel, { 20, 48, 60, 26 } },
        { panel.nameEditor, { 80, 48, 780, 26 } },
        { panel.noteHeaderLabel, { 194, 96, 76, 16 } },
        { panel.octaveHeaderLabel, { 274, 96, 58, 16 } },
        { panel.frequencyHeaderLabel, { 340, 96, 520, 16 } },
        { panel.saveButton, { 760, 382, 100, 28 } },
        { panel.cancelButton, { 652, 382, 100, 28 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.component.getBounds(), c.bounds) << c.component.getName();
}

TEST_F (CustomTuningEditorTest, DeleteSitsBetweenCancelAndSaveOnlyWhenShown)
{
    open (false, {}, 6, standardGuitar);
    // Without Delete, Cancel and Save are 8 pixels apart. With it, Delete takes Cancel's place at
    // 652, and Cancel moves one button width plus the gap further left, to 544.
    EXPECT_EQ (panel.cancelButton.getRight() + 8, panel.saveButton.getX());

    open (true, "Mine", 6, standardGuitar);
    EXPECT_EQ (panel.saveButton.getBounds(), juce::Rectangle<int> (760, 382, 100, 28));
    EXPECT_EQ (panel.deleteButton.getBounds(), juce::Rectangle<int> (652, 382, 100, 28));
    EXPECT_EQ (panel.cancelButton.getBounds(), juce::Rectangle<int> (544, 382, 100, 28));
}

TEST_F (CustomTuningEditorTest, RowsShareTheTableUpToTheirHeightLimits)
{
    // Rows start at y = 116 and stack without gaps. Their height stays at 34 up to seven rows,
    // then shrinks to 31 for eight and 28 for nine, so nine rows end at 116 + 9 * 28 = 368, above
    // Save's top at 382.
    const struct
    {
        int strings, rowHeight;
    } cases[] = { { 4, 34 }, { 5, 34 }, { 6, 34 }, { 7, 34 }, { 8, 31 }, { 9, 28 } };

    for (const auto& c : cases)
    {
        open (false, {}, c.strings, {});
        SCOPED_TRACE (testing::Message() << c.strings << " strings");

        for (int i = 0; i < c.strings; ++i)
        {
            const auto& row = *panel.rows[(size_t) i];
            const auto y = 116 + i * c.rowHeight;
            EXPECT_EQ (row.stringLabel.getBounds(), juce::Rectangle<int> (20, y, 170, c.rowHeight));
            EXPECT_EQ (row.noteBox.getBounds(), juce::Rectangle<int> (194, y, 76, c.rowHeight));
            EXPECT_EQ (row.octaveBox.getBounds(), juce::Rectangle<int> (274, y, 58, c.rowHeight));
            EXPECT_EQ (row.freqLabel.getBounds(), juce::Rectangle<int> (340, y, 520, c.rowHeight));
        }

        EXPECT_LE (panel.rows.back()->stringLabel.getBottom(), panel.saveButton.getY());
    }
}

TEST_F (CustomTuningEditorTest, PanelSmallerThanItsMarginsGivesEveryControlNoSize)
{
    // At 30 by 20 and at zero size, every child gets empty bounds and the panel still renders. For
    // the zero-size panel the rendered image is expected to be one pixel wide.
    for (const auto& size : { juce::Rectangle<int> (0, 0, 30, 20), juce::Rectangle<int> (0, 0, 0, 0) })
    {
        panel.setBounds (size);
        open (true, "Mine", 6, standardGuitar);

        for (auto* child : panel.getChildren())
            EXPECT_TRUE (child->getBounds().isEmpty()) << child->getBounds().toString();

        EXPECT_EQ (rendering::render (panel).getWidth(), juce::jmax (1, size.getWidth()));
    }
}

TEST_F (CustomTuningEditorTest, PaintsFillFrameAndSubtitle)
{
    const struct
    {
        int instrument, strings;
        const char* subtitle;
    } cases[] = {
        { 0, 6, "GUITAR   6-STRING" },
        { 1, 5, "BASS   5-STRING" },
        { 7, 4, "BASS   4-STRING" },
    };

    // The captions of instruments 1 and 7 both read BASS, so only 0 is captioned GUITAR. The
    // subtitle must match, pixel for pixel, text drawn in grey and centred in (16, 80, 848, 16).
    const juce::Font subtitleFont (FontOptions (12.0f).withStyle ("Bold"));

    for (const auto& c : cases)
    {
        open (false, {}, c.strings, {}, c.instrument);
        const auto image = rendering::render (panel);
        const auto background = panelBackground (image);
        SCOPED_TRACE (c.subtitle);

        // The expected fill is the panel colour at alpha 0xF0 over black. The four edge midpoints
        // near the accent show the frame, and the top-left corner must stay black.
        EXPECT_TRUE (rendering::isNear (background, juce::Colours::black.overlaidWith (palette::panel.withAlpha ((juce::uint8) 0xF0)), 1));
        EXPECT_TRUE (rendering::isNear (image.getPixelAt (440, 0), palette::accent, 40));
        EXPECT_TRUE (rendering::isNear (image.getPixelAt (0, 214), palette::accent, 40));
        EXPECT_TRUE (rendering::isNear (image.getPixelAt (879, 214), palette::accent, 40));
        EXPECT_TRUE (rendering::isNear (image.getPixelAt (440, 427), palette::accent, 40));
        EXPECT_TRUE (rendering::isNear (image.getPixelAt (0, 0), juce::Colours::black, 2)) << "corners are rounded";

        EXPECT_EQ (rendering::pixelsDifferingFromText (
                       image, { 16, 80, 848, 16 }, c.subtitle, subtitleFont, palette::grey, background, juce::Justification::centred),
                   0);
    }
}

TEST_F (CustomTuningEditorTest, SaveShowsItsBlackLabelOnAnAccentFill)
{
    open (true, "Mine", 6, standardGuitar);
    const auto image = rendering::render (panel);
    const auto background = panelBackground (image);

    const auto saveArea = panel.saveButton.getBounds().reduced (2);
    // More than three quarters of Save's inset area must be the accent fill, with some black label
    // pixels. Cancel must show no accent, mostly the panel background and a grey label, and Delete
    // must show red label pixels.
    EXPECT_GT (rendering::countPixelsNear (image, saveArea, palette::accent, 2), saveArea.getWidth() * saveArea.getHeight() * 3 / 4);
    EXPECT_GT (rendering::countPixelsNear (image, saveArea, juce::Colours::black, 40), 20) << "the label";

    const auto cancel = panel.cancelButton.getBounds();
    EXPECT_EQ (rendering::countPixelsNear (image, cancel, palette::accent, 40), 0);
    EXPECT_GT (rendering::countPixelsNear (image, cancel, background, 2), cancel.getWidth() * cancel.getHeight() * 3 / 4);
    EXPECT_GT (rendering::countPixelsNear (image, cancel, palette::grey, 24), 10) << "the label";

    EXPECT_GT (rendering::countPixelsNear (image, panel.deleteButton.getBounds(), palette::red, 24), 10);
}

TEST_F (CustomTuningEditorTest, SaysWhyAChangeWasNotSavedOnOneLineLeftOfTheButtons)
{
    // The problem text sits on the button row, 8 pixels left of the leftmost button. When not
    // editing it ends at 644, before Cancel at 652; with Delete shown it ends at 536, before
    // Cancel at 544. The second message is far too long for either width.
    const struct
    {
        bool editingExisting;
        juce::Rectangle<int> bounds;
    } layouts[] = {
        { false, { 20, 386, 624, 20 } },
        { true, { 20, 386, 516, 20 } },
    };

    const juce::String problems[] = {
        "Could not save: ~/.config/Korvelund is read-only",
        "Could not delete: another program holds /media/a-shared-drive-with-a-long-name/settings/of/every/user/.config/Korvelund/custom_tunings.xml.lock",
    };

    for (const auto& layout : layouts)
    {
        for (const auto& problem : problems)
        {
            SCOPED_TRACE (problem);
            open (layout.editingExisting, "Mine", 6, standardGuitar);
            EXPECT_FALSE (panel.problemLabel.isVisible());
            // This rendering, taken before showProblem, is the reference for finding which pixels
            // the message changes.
            const auto atRest = rendering::render (panel);

            panel.showProblem (problem);

            EXPECT_TRUE (panel.problemLabel.isVisible());
            EXPECT_EQ (panel.problemLabel.getText(), problem);
            EXPECT_EQ (panel.problemLabel.getBounds(), layout.bounds);
            EXPECT_EQ (panel.problemLabel.findColour (juce::Label::textColourId), palette::red);
            EXPECT_FLOAT_EQ (panel.problemLabel.getFont().getHeight(), 13.0f);
            EXPECT_FALSE (panel.problemLabel.getFont().isBold());
            EXPECT_EQ (panel.problemLabel.getJustificationType(), juce::Justification::centredLeft);

            // One line of red inside its place, cut short rather than wrapped; nothing else changes.
            const auto image = rendering::render (panel);
            // The bounding box of every pixel that differs from the rendering at rest.
            juce::Rectangle<int> changed;

            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (image.getPixelAt (x, y) != atRest.getPixelAt (x, y))
                        changed = changed.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : changed.getUnion ({ x, y, 1, 1 });

            // Every change must lie inside the label's bounds and be under 16 pixels tall, so a
            // long message stays on one cut line instead of wrapping or spilling onto other
            // controls.
            EXPECT_TRUE (layout.bounds.contains (changed)) << changed.toString();
            EXPECT_LT (changed.getHeight(), 16) << changed.toString();
            EXPECT_GT (rendering::countPixelsNear (image, layout.bounds, palette::red, 24), 40);

            // Passing an empty message hides the label again.
            panel.showProblem ({});
            EXPECT_FALSE (panel.problemLabel.isVisible());
        }
    }
}
