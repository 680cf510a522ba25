/*
 * Checks the plugin editor window through the EditorUnderTest fixture and the test access class,
 * which exposes the editor's controls, detect state and timer. A test sets fields on the
 * processor, calls open() to build the window from them, then drives the combo boxes, the A4
 * slider and its text box as a user would. It reads back the processor's fields and the session
 * file saved under a temporary home. Frame tests check size, child order, bounds, colours and
 * rendered pixels. Selector tests check item lists, clamping, saving, and how tick() picks up host
 * restores and edits made by another instance.
 */
#include "CataloguePositions.h"
#include "EditorUnderTest.h"
#include "ProcessorDriving.h"
#include "ui/FontOptionsCompat.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace cataloguePositions;
using namespace editorChecks;
using Access = KorvelundEditorTestAccess;
using namespace processorDriving;
using namespace settingsFilesOnDisk;

namespace
{
// Empty fixtures that give frame tests and selector tests their own group names while sharing the
// EditorUnderTest setup.
class EditorFrame : public ::testing::Test,
                    protected EditorUnderTest
{
};

class EditorSelectors : public ::testing::Test,
                        protected EditorUnderTest
{
};

// Number of built-in tunings for instrument 0 with six strings. Tuning box ids start at 1, so this
// is both the id of the last built-in item and the tuning index of the first custom tuning.
const int guitar6BuiltIns = builtInCount (0, 6);

// Wraps entryOf and sets the short name, which the tuning box shows after the name, separated by
// two spaces.
CustomTuningLibrary::Entry customEntry (int instrument, const juce::String& name, const juce::String& shortName, std::vector<int> notes)
{
    auto entry = entryOf (instrument, name, std::move (notes));
    entry.tuning.shortName = shortName;
    return entry;
}

// Returns the first Label child, which is the slider's editable text box, or nullptr when it has
// none.
juce::Label* textBoxOf (juce::Slider& slider)
{
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}

/** Types into the slider's text box and presses return, as the user does. */
void type (juce::Slider& slider, const juce::String& text)
{
    auto* textBox = textBoxOf (slider);
    // ASSERT_NE stops this helper, not the calling test, when the text box is missing. The caller
    // then goes on to its next checks.
    ASSERT_NE (textBox, nullptr);
    // A synchronous notification makes the slider parse the text and run its value handlers before
    // this returns, so the caller can check the result at once.
    textBox->setText (text, juce::sendNotificationSync);
}

// Joins count items starting at start, or every item up to the end when count is negative.
// Example: {"a", "b", "c"} with start 1 gives "b | c". This matches the " | " form the tests use
// for describeItems.
juce::String joined (const juce::StringArray& items, int start, int count = -1)
{
    juce::StringArray part;

    // jmin keeps a count that runs past the end from reading beyond the array.
    for (int i = start; i < (count < 0 ? items.size() : juce::jmin (items.size(), start + count)); ++i)
        part.add (items[i]);

    return part.joinIntoString (" | ");
}
} // namespace

//==============================================================================
// Frame

TEST (EditorWindow, TheHostGetsTheTunerWindowAndClosesIt)
{
    // Gives the session and custom-tunings files a temporary location that sessionFile and
    // customTuningsFile can check.
    TemporaryHome home;
    KorvelundProcessor processor;

    auto* created = processor.createEditorIfNeeded();
    // The dynamic_cast checks that the host receives the editor class itself and not some other
    // component.
    auto* editor = dynamic_cast<KorvelundEditor*> (created);
    ASSERT_NE (editor, nullptr);

    Access access (*editor);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 920, 500));
    EXPECT_FALSE (editor->isResizable());
    EXPECT_EQ (&editor->getLookAndFeel(), &access.lookAndFeel());
    EXPECT_EQ (&access.display().getLookAndFeel(), &access.lookAndFeel());
    EXPECT_TRUE (access.isTimerRunning());
    EXPECT_EQ (access.timerInterval(), 66);
    EXPECT_EQ (access.detectState(), KorvelundEditor::Idle);

    // The processor is told first, as a host does, and only then is the window deleted.
    processor.editorBeingDeleted (editor);
    delete editor;

    // Creating and closing a window with no user action must not write either settings file.
    EXPECT_FALSE (sessionFile (home).exists());
    EXPECT_FALSE (customTuningsFile (home).exists());
}

TEST_F (EditorFrame, OpeningShowsTheSettingsWithinTheControlsAndWritesNothing)
{
    processor.instrument = 7; // any value but 0 is a bass
    processor.numStrings = 5;
    processor.tuningIndex = 2;
    processor.a4 = 500.0f;
    open();

    EXPECT_EQ (access->instrumentBox().getSelectedId(), 2);
    EXPECT_EQ (access->instrumentBox().getText(), "BASS");
    EXPECT_EQ (access->stringCountBox().getText(), "5-STRING");
    const auto& third = processor.tuningDatabase.getTunings (InstrumentType::Bass, 5)[2];
    EXPECT_EQ (access->tuningBox().getText(), third.name + "  " + third.shortName);
    // A stored 500 is above the slider's 466 top, so the slider shows 466. The following checks
    // show that the processor keeps 500 and nothing is saved.
    EXPECT_DOUBLE_EQ (access->a4Slider().getValue(), 466.0);

    EXPECT_EQ (processor.instrument.load(), 7);
    EXPECT_EQ (processor.a4.load(), 500.0f);
    EXPECT_FALSE (sessionFile (home).exists());
    EXPECT_FALSE (customTuningsFile (home).exists());
}

TEST_F (EditorFrame, ChildrenStackInTheirOrderWithOverlaysAndIconButtonsHidden)
{
    open();
    auto& a = *access;

    // getChildren lists children in the order they were added, which is also their stacking order.
    // The custom tuning editor comes last, so it sits above every other child when shown.
    const juce::Array<juce::Component*> expected { &a.instrumentBox(), &a.stringCountBox(), &a.tuningBox(), &a.a4Label(), &a.a4Slider(), &a.detectButton(), &a.selfTestButton(), &a.selfTestPanel(), &a.editButton(), &a.deleteButton(), &a.display(), &a.stringRow(), &a.customEditor() };
    EXPECT_EQ (editor->getChildren(), expected);

    for (auto* child : expected)
    {
        // Only the two overlays and the two icon buttons start hidden. The icon buttons appear
        // only while a custom tuning is selected.
        const auto hidden = child == &a.selfTestPanel() || child == &a.editButton() || child == &a.deleteButton()
                            || child == &a.customEditor();
        EXPECT_EQ (child->isVisible(), ! hidden) << child->getName();
    }
}

TEST_F (EditorFrame, LaysOutTheHeaderRowTheViewsAndTheOverlays)
{
    using R = juce::Rectangle<int>;

    struct Case
    {
        const char* what;
        bool customSelected;
        R tuningBox;
    };

    // Selecting a custom tuning narrows the box from 220 to 156. The edit button then sits at 490
    // (330 + 156 + 4) and the delete button at 522, ending at 550, which is exactly where the wide
    // box ended.
    const Case cases[] = {
        { "a built-in tuning", false, { 330, 10, 220, 32 } },
        { "a custom tuning", true, { 330, 10, 156, 32 } },
    };

    CustomTuningLibraryTestAccess::setEntries (*processor.customLibrary, { customEntry (0, "Mine", "D A D G A D", { 38, 45, 50, 55, 57, 62 }) });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // guitar6BuiltIns is the index of the first custom tuning, as set up just above.
        processor.tuningIndex = c.customSelected ? guitar6BuiltIns : 0;
        open();
        auto& a = *access;

        EXPECT_EQ (a.instrumentBox().getBounds(), R (142, 10, 78, 32));
        EXPECT_EQ (a.stringCountBox().getBounds(), R (226, 10, 98, 32));
        EXPECT_EQ (a.tuningBox().getBounds(), c.tuningBox);
        EXPECT_EQ (a.editButton().isVisible(), c.customSelected);
        EXPECT_EQ (a.deleteButton().isVisible(), c.customSelected);

        if (c.customSelected)
        {
            EXPECT_EQ (a.editButton().getBounds(), R (490, 10, 28, 32));
            EXPECT_EQ (a.deleteButton().getBounds(), R (522, 10, 28, 32));
        }

        EXPECT_EQ (a.detectButton().getBounds(), R (558, 10, 120, 32));
        EXPECT_EQ (a.selfTestButton().getBounds(), R (684, 10, 90, 32));
        EXPECT_EQ (a.a4Label().getBounds(), R (780, 10, 28, 32));
        EXPECT_EQ (a.a4Slider().getBounds(), R (808, 10, 100, 32));
        EXPECT_EQ (a.display().getBounds(), R (0, 52, 920, 372));
        EXPECT_EQ (a.stringRow().getBounds(), R (12, 430, 896, 64));
        EXPECT_EQ (a.customEditor().getBounds(), R (20, 62, 880, 428));
        EXPECT_EQ (a.selfTestPanel().getBounds(), R (20, 62, 880, 428));
        // Each case closes its window so that the next open() builds the layout from the new
        // tuning index.
        close();
    }
}

TEST_F (EditorFrame, ControlsCarryTheirTextsColoursAndTooltips)
{
    open();
    auto& a = *access;
    const auto textColour = [] (juce::Component& c)
    { return c.findColour (juce::TextButton::textColourOffId); };

    // describeItems lists each item as its id and text, so the instrument ids are 1 and 2.
    EXPECT_EQ (describeItems (a.instrumentBox()).joinIntoString (" | "), "1 GUITAR | 2 BASS");

    EXPECT_EQ (a.a4Label().getText(), "A4");
    EXPECT_EQ (a.a4Label().findColour (juce::Label::textColourId), palette::grey);
    EXPECT_EQ (a.a4Label().getJustificationType(), juce::Justification::centredRight);
    EXPECT_EQ (a.a4Label().getFont().getHeight(), 12.0f);
    EXPECT_TRUE (a.a4Label().getFont().isBold());

    auto& slider = a.a4Slider();
    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::IncDecButtons);
    EXPECT_EQ (slider.getRange(), juce::Range<double> (415.0, 466.0));
    EXPECT_DOUBLE_EQ (slider.getInterval(), 0.1);
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxLeft);
    EXPECT_TRUE (slider.isTextBoxEditable());
    EXPECT_EQ (slider.getTextBoxWidth(), 56);
    EXPECT_EQ (slider.getTextBoxHeight(), 22);
    // The slider's 0.1 interval gives values one decimal place in the text box.
    EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "440.0");

    EXPECT_EQ (a.detectButton().getButtonText(), "DETECT TUNING");
    EXPECT_EQ (textColour (a.detectButton()), palette::accent);
    EXPECT_EQ (a.selfTestButton().getButtonText(), "SELF-TEST");
    EXPECT_EQ (textColour (a.selfTestButton()), palette::grey);
    EXPECT_EQ (a.selfTestButton().getTooltip(), "Run offline accuracy test against pure sine waves");
    // The edit and delete labels are single symbols built from UTF-8 bytes. The edit button's name
    // equals its label.
    EXPECT_EQ (a.editButton().getButtonText(), juce::String (juce::CharPointer_UTF8 ("\xe2\x9c\x8e")));
    EXPECT_EQ (a.editButton().getName(), a.editButton().getButtonText());
    EXPECT_EQ (textColour (a.editButton()), palette::accent);
    EXPECT_EQ (a.editButton().getTooltip(), "Edit this custom tuning");
    EXPECT_EQ (a.deleteButton().getButtonText(), juce::String (juce::CharPointer_UTF8 ("\xe2\x9c\x95")));
    EXPECT_EQ (textColour (a.deleteButton()), palette::red);
    EXPECT_EQ (a.deleteButton().getTooltip(), "Delete this custom tuning");

    for (auto* button : { &a.detectButton(), &a.selfTestButton(), &a.editButton(), &a.deleteButton() })
        EXPECT_EQ (button->findColour (juce::TextButton::buttonColourId), palette::button);
}

TEST_F (EditorFrame, PaintsTheHeaderBandRuleGradientAndTwoColourTitle)
{
    open();
    const auto image = render();

    // Samples two corners of the header band and both ends of the one-pixel rule at y 52. Each
    // must be within 1 of the palette colour.
    EXPECT_TRUE (rendering::isNear (image.getPixelAt (460, 4), palette::header, 1));
    EXPECT_TRUE (rendering::isNear (image.getPixelAt (915, 48), palette::header, 1));
    EXPECT_TRUE (rendering::isNear (image.getPixelAt (2, 52), palette::rule, 1));
    EXPECT_TRUE (rendering::isNear (image.getPixelAt (917, 52), palette::rule, 1));

    // Linear from top to bottom: at the far left the colour depends on y alone.
    const juce::ColourGradient gradient (juce::Colour (0xFF2C2C30), 460.0f, 0.0f, juce::Colour (0xFF141416), 460.0f, 500.0f, false);

    // These rows lie below the display, which ends at y 424, so only the background gradient shows
    // there. Example: y 497 is sampled at position 0.994. The tolerance of 2 absorbs rounding in
    // the gradient.
    for (const auto y : { 426, 428, 497 })
        EXPECT_TRUE (rendering::isNear (image.getPixelAt (2, y), gradient.getColourAtPosition (y / 500.0), 2)) << y;

    // "KORV" in the accent, "ELUND" in white, each gap widened by 2.6 pixels.
    const juce::Rectangle<int> titleArea (0, 0, 142, 52);
    // The title's ink is searched only in the 142×52 corner to the left of the instrument box, so
    // no control's text can be counted.
    const auto accentInk = rendering::inkBounds (image, titleArea, palette::accent);
    const auto whiteInk = rendering::inkBounds (image, titleArea, juce::Colours::white);
    ASSERT_FALSE (accentInk.isEmpty());
    ASSERT_FALSE (whiteInk.isEmpty());
    // The accent part must end before the white part starts, which shows the split falls between
    // the two colours.
    EXPECT_LT (accentInk.getRight(), whiteInk.getX());
    EXPECT_NEAR (accentInk.getX(), 16, 3);

    const juce::Font titleFont (FontOptions (19.0f).withStyle ("Bold"));
    // Width of the spaced title: the plain text width plus 20.8 pixels for the eight widened gaps,
    // with 3 pixels of tolerance for glyph edges.
    const auto spacedWidth = titleFont.getStringWidthFloat ("KORVELUND") + 8 * 2.6f;
    EXPECT_NEAR ((float) (whiteInk.getRight() - accentInk.getX()), spacedWidth, 3.0f);
}

TEST_F (EditorFrame, TheDetectButtonShowsEachStateInItsColour)
{
    struct Case
    {
        int state;
        const char* text;
        juce::Colour colour;
    };

    const Case cases[] = {
        { KorvelundEditor::Idle, "DETECT TUNING", palette::accent },
        { KorvelundEditor::Detecting, "CANCEL", palette::red },
        { KorvelundEditor::MatchApplied, "UNDO", palette::green },
    };

    open();
    const auto buttonArea = access->detectButton().getBounds();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // The state is written directly and the label is refreshed by hand, so each state is
        // checked without any click.
        access->detectState() = c.state;
        editor->updateDetectButtonLabel();

        EXPECT_EQ (access->detectButton().getButtonText(), c.text);
        EXPECT_EQ (access->detectButton().findColour (juce::TextButton::textColourOffId), c.colour);

        const auto image = render();

        for (const auto& other : cases)
            EXPECT_EQ (rendering::countPixelsNear (image, buttonArea, other.colour) > 20, other.colour == c.colour);
    }

    // A state outside the three leaves the label as it was.
    access->detectState() = 7;
    // The state is left at 7 after this, which lies outside the three cases above.
    editor->updateDetectButtonLabel();
    EXPECT_EQ (access->detectButton().getButtonText(), "UNDO");
    EXPECT_EQ (access->detectButton().findColour (juce::TextButton::textColourOffId), palette::green);
}

TEST_F (EditorFrame, TheIconAndSelfTestButtonsAreDrawnInTheirColours)
{
    // A custom tuning is selected so that the edit and delete buttons are visible and painted.
    CustomTuningLibraryTestAccess::setEntries (*processor.customLibrary, { customEntry (0, "Mine", "D A D G A D", { 38, 45, 50, 55, 57, 62 }) });
    processor.tuningIndex = guitar6BuiltIns;
    open();
    const auto image = render();

    struct Case
    {
        const char* what;
        juce::Component& component;
        juce::Colour ink;
    };

    const Case cases[] = {
        { "edit", access->editButton(), palette::accent },
        { "delete", access->deleteButton(), palette::red },
        { "self-test", access->selfTestButton(), palette::grey },
        { "A4", access->a4Label(), palette::grey },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Within each control's bounds, pixels are sorted into header background, the expected ink
        // colour and any other colour. More than 10 ink pixels and no third colour means the label
        // is drawn in its colour alone.
        const auto ink = rendering::countInkOf (image, c.component.getBounds(), palette::header, c.ink);
        EXPECT_GT (ink.inked, 10);
        EXPECT_EQ (ink.otherColours, 0);
    }
}

TEST_F (EditorFrame, TheTitleAndTheDetectLabelFitTheirPlaces)
{
    open();

    // The title stays clear of the instrument box and its text.
    const auto image = render();
    const juce::Rectangle<int> header (0, 0, 920, 52);
    const auto titleInk = rendering::inkBounds (image, header.withWidth (142), juce::Colours::white);
    const auto instrumentInk = rendering::inkBounds (image, access->instrumentBox().getBounds(), palette::grey);
    ASSERT_FALSE (instrumentInk.isEmpty());
    // The title's white ink must end by x 142 and leave at least 4 pixels before the instrument
    // box's own grey text starts.
    EXPECT_LE (titleInk.getRight(), 142);
    EXPECT_GE (instrumentInk.getX() - titleInk.getRight(), 4);

    access->instrumentBox().setVisible (false);
    const auto withoutBox = render();
    // With the box hidden, the strip from 142 to 226, where the string count box begins, must be
    // plain header. This shows that the title itself paints nothing there.
    EXPECT_EQ (rendering::countPixelsNotNear (withoutBox, { 142, 0, 84, 52 }, palette::header, 2), 0);
    access->instrumentBox().setVisible (true);

    // "DETECT TUNING" stands on one line inside its button, at close to its natural width.
    const auto& button = access->detectButton();
    const auto labelInk = rendering::inkBounds (image, button.getBounds(), palette::accent);
    // The font the look and feel picks for the detect button's height also bounds the self-test
    // label below. An ink height no taller than the font means one line, and at least 90% of the
    // natural width means the label was hardly squeezed.
    const auto font = access->lookAndFeel().getTextButtonFont (access->detectButton(), button.getHeight());
    EXPECT_GE (labelInk.getX(), button.getX() + 2);
    EXPECT_LE (labelInk.getRight(), button.getRight() - 2);
    EXPECT_LE ((float) labelInk.getHeight(), font.getHeight());
    EXPECT_GE ((float) labelInk.getWidth(), 0.9f * font.getStringWidthFloat ("DETECT TUNING"));

    const auto selfTestInk = rendering::inkBounds (image, access->selfTestButton().getBounds(), palette::grey);
    EXPECT_LE ((float) selfTestInk.getHeight(), font.getHeight());
    EXPECT_GE ((float) selfTestInk.getWidth(), 0.9f * font.getStringWidthFloat ("SELF-TEST"));
}

//==============================================================================
// Selectors

TEST_F (EditorSelectors, TheStringCountBoxListsTheCountsOfTheInstrument)
{
    struct Case
    {
        int instrument, numStrings;
        const char* items;
        int selectedId;
    };

    // Item ids equal string counts. Instrument 2 gets the bass counts, like instrument 1. A guitar
    // with 4 strings matches no item, so the selected id is 0.
    const Case cases[] = {
        { 0, 7, "6 6-STRING | 7 7-STRING | 8 8-STRING | 9 9-STRING", 7 },
        { 1, 5, "4 4-STRING | 5 5-STRING | 6 6-STRING", 5 },
        { 2, 4, "4 4-STRING | 5 5-STRING | 6 6-STRING", 4 },
        { 0, 4, "6 6-STRING | 7 7-STRING | 8 8-STRING | 9 9-STRING", 0 }, // guitar with 4 strings: no selection
    };

    open();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.instrument) + " " + juce::String (c.numStrings));
        processor.instrument = c.instrument;
        processor.numStrings = c.numStrings;
        // Rebuilding by hand, without reopening, checks that the box follows the processor's
        // current fields.
        editor->rebuildStringCountBox();

        EXPECT_EQ (describeItems (access->stringCountBox()).joinIntoString (" | "), c.items);
        EXPECT_EQ (access->stringCountBox().getSelectedId(), c.selectedId);
    }
}

TEST_F (EditorSelectors, TheTuningBoxListsBuiltInThenMyTuningsThenNew)
{
    // Two guitar entries (Alpha and Beta), one for instrument 1 and one for instrument 2. The last
    // two have four strings.
    CustomTuningLibraryTestAccess::setEntries (*processor.customLibrary, { customEntry (0, "Alpha", "D A D G A D", { 38, 45, 50, 55, 57, 62 }), customEntry (1, "Bass One", "B E A D", { 23, 28, 33, 38 }), customEntry (0, "Beta", "C G D G B D", { 36, 43, 50, 55, 59, 62 }), customEntry (2, "Odd", "C F A# D#", { 24, 29, 34, 39 }) });
    open();
    auto items = describeItems (access->tuningBox());

    // The six extra items are: separator, the "[My Tunings]" heading, the two guitar entries, a
    // second separator, and the new-tuning item with id 9999.
    EXPECT_EQ (items.size(), guitar6BuiltIns + 6);
    EXPECT_EQ (items[0], "1 E Standard  E A D G B E");
    // Custom ids continue straight after the built-ins, so Alpha's id is guitar6BuiltIns + 1.
    EXPECT_EQ (joined (items, guitar6BuiltIns), "--- | [My Tunings] | " + juce::String (guitar6BuiltIns + 1) + " Alpha  D A D G A D | " + juce::String (guitar6BuiltIns + 2) + " Beta  C G D G B D | --- | 9999 + New Custom Tuning...");

    struct Case
    {
        int instrument, numStrings;
        const char* customItem;
    };

    const Case cases[] = {
        { 1, 4, "Bass One  B E A D" },
        { 2, 4, "Odd  C F A# D#" }, // listed only for the exact instrument value it was stored with
        { 0, 7, nullptr },
        { 0, 4, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.instrument) + " " + juce::String (c.numStrings));
        processor.instrument = c.instrument;
        processor.numStrings = c.numStrings;
        editor->rebuildTuningBox();
        items = describeItems (access->tuningBox());
        // The expected suffix below starts at the first item after the built-ins. Example: with
        // neither built-ins nor customs, the list is just "9999 + New Custom Tuning...".
        const auto builtIns = builtInCount (c.instrument, c.numStrings);

        // A menu never starts with a separator, so one with no tunings holds only the last item.
        const juce::String expected = c.customItem != nullptr
                                          ? "--- | [My Tunings] | " + juce::String (builtIns + 1) + " " + c.customItem + " | --- | "
                                          : (builtIns > 0 ? "--- | " : "");
        ASSERT_GE (items.size(), builtIns);
        EXPECT_EQ (joined (items, builtIns), expected + "9999 + New Custom Tuning...");

        if (builtIns > 0)
        {
            const auto& first = processor.tuningDatabase.getTunings ((InstrumentType) c.instrument, c.numStrings).front();
            EXPECT_EQ (items[0], "1 " + first.name + "  " + first.shortName);
        }
    }

    // The last case, a guitar with 4 strings, leaves only the new-tuning item and no selection.
    EXPECT_EQ (items.size(), 1);
    EXPECT_EQ (access->tuningBox().getSelectedId(), 0); // guitar with 4 strings and no tunings of its own
}

TEST_F (EditorSelectors, TheTuningBoxShowsTheSettingClampedAndIconButtonsOnlyForAnExistingCustomTuning)
{
    struct Case
    {
        int tuningIndex;
        int customCount;
        int selectedId;
        bool iconButtons;
    };

    // A negative index selects the first item, and an index past the end selects the last. A
    // custom index past the last custom tuning shows that tuning but hides the icon buttons. With
    // 9990 customs, index 9997 takes id 9998, and index 9998 is held there too, because its own id
    // would be 9999, the new-tuning item's id.
    const Case cases[] = {
        { -3, 0, 1, false },
        { guitar6BuiltIns - 1, 0, guitar6BuiltIns, false },
        { 500, 0, guitar6BuiltIns, false }, // past the end: the last item, and nothing to edit
        { guitar6BuiltIns, 2, guitar6BuiltIns + 1, true },
        { guitar6BuiltIns + 1, 2, guitar6BuiltIns + 2, true },
        { guitar6BuiltIns + 2, 2, guitar6BuiltIns + 2, false }, // shows the last custom tuning, but the setting names none
        { std::numeric_limits<int>::max(), 2, guitar6BuiltIns + 2, false },
        { 9997, 9990, 9998, true }, // the last tuning that gets an item of its own
        { 9998, 9990, 9998, false }, // its id would be the one of "+ New Custom Tuning..."
    };

    const auto entry = customEntry (0, "Alpha", "D A D G A D", { 38, 45, 50, 55, 57, 62 });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tuningIndex) + " with " + juce::String (c.customCount) + " custom");
        // The library is filled with customCount copies of one entry, so only the count matters.
        CustomTuningLibraryTestAccess::setEntries (*processor.customLibrary, std::vector<CustomTuningLibrary::Entry> ((size_t) c.customCount, entry));
        processor.tuningIndex = c.tuningIndex;
        open();

        EXPECT_EQ (access->tuningBox().getSelectedId(), c.selectedId);
        EXPECT_EQ (access->editButton().isVisible(), c.iconButtons);
        EXPECT_EQ (access->deleteButton().isVisible(), c.iconButtons);
        // The box is narrowed exactly when the icon buttons show, which leaves room for them.
        EXPECT_EQ (access->tuningBox().getWidth(), c.iconButtons ? 156 : 220);

        // "+ New Custom Tuning..." puts the box back on the item it showed.
        Access::choose (access->tuningBox(), KorvelundEditor::newCustomTuningId);
        // Picking the new-tuning item must neither change the selection shown nor write a tuning
        // index.
        EXPECT_EQ (access->tuningBox().getSelectedId(), c.selectedId);
        EXPECT_EQ (processor.tuningIndex.load(), c.tuningIndex);
        close();
    }
}

TEST_F (EditorSelectors, ChoosingAnInstrumentResetsStringsAndTuningAndSaves)
{
    processor.numStrings = 7;
    processor.tuningIndex = 3;
    processor.detectionApplied = true;
    open();

    Access::choose (access->instrumentBox(), 2);
    // describe lists instrument, strings, tuning index and A4. Choosing id 2 stores instrument 1
    // with 4 strings and tuning 0, and clears the detection flag.
    EXPECT_EQ (describe (savedSession()), "1 4 0 440.000");
    EXPECT_FALSE (processor.detectionApplied.load());
    EXPECT_EQ (access->stringCountBox().getText(), "4-STRING");
    EXPECT_EQ (access->tuningBox().getText(), "E Standard  E A D G");

    processor.detectionApplied = true;
    // Choosing the guitar again resets it to 6 strings and the first tuning in the same way.
    Access::choose (access->instrumentBox(), 1);
    EXPECT_EQ (describe (savedSession()), "0 6 0 440.000");
    EXPECT_FALSE (processor.detectionApplied.load());
    EXPECT_EQ (access->stringCountBox().getText(), "6-STRING");
    EXPECT_EQ (access->tuningBox().getText(), "E Standard  E A D G B E");
}

TEST_F (EditorSelectors, ChoosingAStringCountSelectsItsFirstTuningAndSaves)
{
    processor.tuningIndex = 5;
    processor.detectionApplied = true;
    open();

    Access::choose (access->stringCountBox(), 7);
    EXPECT_EQ (describe (savedSession()), "0 7 0 440.000");
    EXPECT_FALSE (processor.detectionApplied.load());
    EXPECT_EQ (access->stringCountBox().getText(), "7-STRING");

    const auto items = describeItems (access->tuningBox());
    // With no custom tunings, the list holds the built-ins plus one separator and the new-tuning
    // item.
    EXPECT_EQ (items.size(), builtInCount (0, 7) + 2);
    EXPECT_EQ (access->tuningBox().getSelectedId(), 1);
}

TEST_F (EditorSelectors, ChoosingATuningWritesItsIndexAndTheIconButtonsFollow)
{
    CustomTuningLibraryTestAccess::setEntries (*processor.customLibrary, { customEntry (0, "Alpha", "D A D G A D", { 38, 45, 50, 55, 57, 62 }) });
    open();

    Access::choose (access->tuningBox(), guitar6BuiltIns + 1);
    // The stored index is the item id minus 1, so the first custom tuning's id writes
    // guitar6BuiltIns.
    EXPECT_EQ (describe (savedSession()), "0 6 " + juce::String (guitar6BuiltIns) + " 440.000");
    EXPECT_TRUE (access->editButton().isVisible());
    EXPECT_TRUE (access->deleteButton().isVisible());
    EXPECT_EQ (access->tuningBox().getWidth(), 156);

    processor.detectionApplied = true;
    Access::choose (access->tuningBox(), 2);
    EXPECT_EQ (describe (savedSession()), "0 6 1 440.000");
    EXPECT_FALSE (processor.detectionApplied.load());
    EXPECT_FALSE (access->editButton().isVisible());
    EXPECT_EQ (access->tuningBox().getWidth(), 220);
}

TEST_F (EditorSelectors, PickingWhatIsAlreadyShownWritesNothing)
{
    open();

    Access::choose (access->instrumentBox(), 1);
    Access::choose (access->stringCountBox(), 6);
    Access::choose (access->tuningBox(), 1);
    access->a4Slider().setValue (440.0, juce::sendNotificationSync);

    // Each pick repeats what is already shown, so no handler saves and the session file never
    // appears.
    EXPECT_FALSE (sessionFile (home).exists());
}

TEST_F (EditorSelectors, TheA4SliderStoresAndSavesItsValue)
{
    open();

    access->a4Slider().setValue (432.0, juce::sendNotificationSync);
    EXPECT_EQ (processor.a4.load(), 432.0f);
    EXPECT_EQ (describe (savedSession()), "0 6 0 432.000");

    // 445.26 is rounded to the slider's 0.1 step and stored as 445.3.
    type (access->a4Slider(), "445.26");
    EXPECT_NEAR (processor.a4.load(), 445.3f, 1.0e-4f);

    // A value below the range is clamped to the 415 minimum and saved.
    type (access->a4Slider(), "12"); // a number, held to the range
    EXPECT_EQ (processor.a4.load(), 415.0f);
    EXPECT_EQ (describe (savedSession()), "0 6 0 415.000");

    // As guitarists type it: with the unit, or with a decimal comma.
    for (const auto& [text, expected] : { std::pair { "442 Hz", 442.0f }, { "441,5", 441.5f }, { " 440.5hz ", 440.5f } })
    {
        SCOPED_TRACE (text);
        type (access->a4Slider(), text);
        EXPECT_NEAR (processor.a4.load(), expected, 1.0e-4f);
    }
}

TEST_F (EditorSelectors, AnA4EntryThatIsNoFiniteNumberKeepsTheValueShown)
{
    processor.a4 = 432.0f;
    open();

    // Empty, non-numeric, non-finite, out-of-float-range and malformed entries each leave the
    // value, the text and the processor as they were.
    for (const auto* text : { "", "   ", "abc", "nan", "inf", "-inf", "1e999", "4 40", "432.0x", "Hz", "442 Hz Hz", "4,4,2" })
    {
        SCOPED_TRACE (text);
        type (access->a4Slider(), text);

        EXPECT_DOUBLE_EQ (access->a4Slider().getValue(), 432.0);
        EXPECT_EQ (textBoxOf (access->a4Slider())->getText(), "432.0");
        EXPECT_EQ (processor.a4.load(), 432.0f);
    }

    // No rejected entry saves anything.
    EXPECT_FALSE (sessionFile (home).exists());
}

TEST_F (EditorSelectors, AnA4ThatIsNotANumberIsShownAs440)
{
    processor.a4 = std::numeric_limits<float>::quiet_NaN();
    open();

    EXPECT_DOUBLE_EQ (access->a4Slider().getValue(), 440.0);
    EXPECT_EQ (textBoxOf (access->a4Slider())->getText(), "440.0");
    // The slider shows 440 without writing it back, so the processor still holds NaN until the
    // user sets a value.
    EXPECT_TRUE (std::isnan (processor.a4.load())); // opening writes nothing

    access->a4Slider().setValue (440.1, juce::sendNotificationSync);
    EXPECT_NEAR (processor.a4.load(), 440.1f, 1.0e-4f);
}

TEST_F (EditorSelectors, AHostRestoreUnderTheOpenWindowIsShownAtTheNextTickWithoutAnyHandler)
{
    const auto bass5BuiltIns = builtInCount (1, 5);
    CustomTuningLibraryTestAccess::setEntries (*processor.customLibrary, { customEntry (1, "Low B", "B E A D G", { 23, 28, 33, 38, 43 }) });
    // The flag stays true only if no selection handler runs while the window follows the restores.
    processor.detectionApplied = true; // every handler would clear it
    open();
    const auto guitarItems = describeItems (access->tuningBox());

    struct Case
    {
        const char* what;
        int instrument, numStrings, tuningIndex;
        double a4;
        int instrumentId;
        const char* stringCountText;
        int tuningId;
        bool iconButtons;
    };

    const Case cases[] = {
        { "bass, 5 strings, its custom tuning", 1, 5, bass5BuiltIns, 432.0, 2, "5-STRING", bass5BuiltIns + 1, true },
        { "the same variant, a built-in tuning", 1, 5, 2, 432.0, 2, "5-STRING", 3, false },
        { "A4 alone", 1, 5, 2, 445.5, 2, "5-STRING", 3, false },
        { "back to guitar, past the end of its list", 0, 7, 500, 440.0, 1, "7-STRING", builtInCount (0, 7), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The host restores state behind the open window. tick() runs the timer's refresh, which
        // must rebuild both lists and set every control from the new fields.
        restore (processor, stateBlock (c.instrument, c.numStrings, c.tuningIndex, c.a4));
        access->tick();

        EXPECT_EQ (access->instrumentBox().getSelectedId(), c.instrumentId);
        EXPECT_EQ (access->stringCountBox().getText(), c.stringCountText);
        EXPECT_EQ (describeItems (access->stringCountBox()).joinIntoString (" | "),
                   c.instrument == 0 ? "6 6-STRING | 7 7-STRING | 8 8-STRING | 9 9-STRING" : "4 4-STRING | 5 5-STRING | 6 6-STRING");
        EXPECT_EQ (access->tuningBox().getSelectedId(), c.tuningId);
        // Bass with 5 strings has its one custom tuning, which adds separator, heading, entry,
        // separator and new item (five items). Other variants add only a separator and the new
        // item.
        EXPECT_EQ (describeItems (access->tuningBox()).size(), builtInCount (c.instrument, c.numStrings) + (c.instrument == 1 && c.numStrings == 5 ? 5 : 2));
        EXPECT_DOUBLE_EQ (access->a4Slider().getValue(), c.a4);
        EXPECT_EQ (access->editButton().isVisible(), c.iconButtons);
        EXPECT_EQ (access->deleteButton().isVisible(), c.iconButtons);
        EXPECT_EQ (access->tuningBox().getWidth(), c.iconButtons ? 156 : 220);
    }

    EXPECT_NE (describeItems (access->tuningBox()), guitarItems);
    EXPECT_TRUE (processor.detectionApplied.load());
    // Following restores changes the list but must not save anything or clear the detection flag.
    EXPECT_FALSE (sessionFile (home).exists());

    // A pick now applies to the list the box shows: the restored variant's second tuning.
    restore (processor, stateBlock (1, 5, 0, 432.0));
    access->tick();
    // Id 2 now refers to the restored bass list, so the second built-in bass tuning is written as
    // index 1.
    Access::choose (access->tuningBox(), 2);
    EXPECT_EQ (describe (savedSession()), "1 5 1 432.000");
    EXPECT_EQ (access->tuningBox().getText(), access->tuningBox().getItemText (1));
}

TEST_F (EditorSelectors, AnotherInstancesEditOfTheCustomTuningsClosesAnOpenPanelOnlyWhenItTakesItsTuning)
{
    const auto builtIns = builtInCount (0, 6);
    const auto first = customEntry (0, "First", "D A D G A D", { 38, 45, 50, 55, 57, 62 });
    const auto second = customEntry (0, "Second", "C G D G A D", { 36, 43, 50, 55, 57, 62 });
    const auto low = customEntry (1, "Low", "B E A D", { 23, 28, 33, 38 });

    // The other instance of the process, which shares the custom tunings, selects and changes one of them.
    struct Case
    {
        const char* what;
        int instrument, numStrings, tuningIndex;
        std::function<void (KorvelundProcessor&)> change;
        bool panelStays;
        // An asterisk marks the custom tuning that the window's processor has selected.
        const char* listedAfter; // the custom tunings of the window's list, the selected one marked
    };

    const auto deleteSelected = [] (KorvelundProcessor& other)
    { other.deleteCurrentCustomTuning(); };
    const auto replaceSelected = [] (KorvelundProcessor& other)
    { other.addOrUpdateCustomTuning ("Renamed", other.getCurrentTuning().notes, true); };

    const Case cases[] = {
        { "deletes the tuning before it", 0, 6, builtIns, deleteSelected, true, "*Second" },
        { "deletes a tuning of another list", 1, 4, builtInCount (1, 4), deleteSelected, true, "First *Second" },
        { "adds one to another list", 1, 4, 0, [] (KorvelundProcessor& other)
          { other.addOrUpdateCustomTuning ("Added", { 28, 33, 38, 43 }, false); },
          true,
          "First *Second" },
        { "adds one to the same list", 0, 6, 0, [] (KorvelundProcessor& other)
          { other.addOrUpdateCustomTuning ("Added", { 40, 45, 50, 55, 59, 64 }, false); },
          true,
          "First *Second Added" },
        { "renames the tuning before it", 0, 6, builtIns, replaceSelected, true, "Renamed *Second" },
        { "renames the edited tuning", 0, 6, builtIns + 1, replaceSelected, false, "First *Renamed" },
        { "deletes the edited tuning", 0, 6, builtIns + 1, deleteSelected, false, "*First" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CustomTuningLibraryTestAccess::setEntries (*processor.customLibrary, { first, second, low });
        // The panel is opened on Second, the second custom guitar tuning.
        processor.tuningIndex = builtIns + 1;
        open().onEditButtonClicked();
        access->customEditor().nameEditor.setText ("Edited");
        access->tick();
        // The first tick, before any outside change, must leave the panel open with its unsaved
        // name.
        ASSERT_TRUE (access->customEditor().isVisible()); // nothing changed yet: the open panel stays

        {
            // The other processor exists only inside this block, so the window sees only what that
            // instance left behind.
            KorvelundProcessor other;
            other.instrument = c.instrument;
            other.numStrings = c.numStrings;
            other.tuningIndex = c.tuningIndex;
            c.change (other);
        }

        // The panel stays open unless the outside change replaces or deletes the tuning it was
        // opened on. When an earlier tuning is removed, the selected index moves with Second.
        access->tick();
        EXPECT_EQ (access->customEditor().isVisible(), c.panelStays);

        juce::StringArray listed;
        const auto custom = processor.getCombinedTunings (InstrumentType::Guitar, 6);

        // Lists the custom part of the combined list, marking the entry at the processor's current
        // index.
        for (auto i = (size_t) builtIns; i < custom.size(); ++i)
            listed.add (((int) i == processor.tuningIndex.load() ? "*" : "") + custom[i].name);

        EXPECT_EQ (listed.joinIntoString (" "), c.listedAfter);
        // The box selects the processor's index plus one, wherever the outside change moved it.
        EXPECT_EQ (access->tuningBox().getSelectedId(), processor.tuningIndex.load() + 1);

        // SAVE in a panel that stayed open replaces the tuning it was opened on, wherever that stands now.
        if (c.panelStays)
        {
            // Saving the open panel renames the tuning it was opened on to "Edited", so "Second"
            // is gone from the library.
            access->customEditor().saveButton.onClick();
            EXPECT_EQ (processor.getCurrentTuning().name, "Edited");
            EXPECT_FALSE (describe (processor.customLibrary->getEntries()).contains ("Second"));
        }

        close();
    }
}
