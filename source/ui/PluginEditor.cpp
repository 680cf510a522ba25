/*
 * Implements the plugin window. It builds the header controls, paints the background and the
 * letter-spaced title, and lays out the display, the string row and two overlays. It keeps every
 * control in step with the processor's atomic settings. A user pick writes those atomics, saves
 * the session and rebuilds the dependent boxes through finishHeaderPick. A timer every 66 ms polls
 * the tuning detector, drops UNDO once detectionApplied is cleared, and refills the controls when
 * the settings changed behind the editor's back. The custom-tuning panel records a PanelSubject
 * when it opens and is closed as soon as the current subject differs.
 */
#include "ui/PluginEditor.h"

#include "tunings/Pitch.h"
#include "ui/FontOptionsCompat.h"
#include "ui/Palette.h"

#include <cmath>
#include <locale>
#include <optional>
#include <sstream>

namespace
{
const juce::Colour gradientTop { 0xFF2C2C30 };
const juce::Colour gradientBottom { 0xFF141416 };

constexpr int editorWidth = 920;
constexpr int editorHeight = 500;
constexpr int headerHeight = 52;
constexpr int detectionPollMs = 66;
constexpr int bannerDurationMs = 6000;

// The processor stores A4 as a float, so the default is converted once here for the clamps and
// fallbacks below.
constexpr auto defaultA4 = static_cast<float> (kDefaultA4);

/** The slider cannot show a value that is not a number, so such an A4 is shown as the default. */
float usableA4 (float a4)
{
    return std::isfinite (a4) ? a4 : defaultA4;
}

/** The value of an A4 entry that is one finite decimal number and nothing else, read in the C locale;
    a unit "Hz" after it and a decimal comma, as guitarists type them, are taken too. */
std::optional<double> parseFiniteNumber (const juce::String& text)
{
    auto number = text.trim();

    if (number.endsWithIgnoreCase ("hz"))
        number = number.dropLastCharacters (2).trimEnd();

    // A comma only becomes the point when no point is present. For example, "440,5 Hz" is trimmed,
    // loses its unit and becomes "440.5" (440.5). "1,440.5" keeps its comma: the stream stops
    // after 1, is not at the end, and the entry is rejected.
    if (! number.containsChar ('.'))
        number = number.replaceCharacter (',', '.');

    std::istringstream stream (number.toStdString());
    // With the classic locale, a host process's numeric locale cannot change what a point or a
    // comma means while parsing.
    stream.imbue (std::locale::classic());

    double value = 0.0;
    stream >> value;

    // fail() rejects text with no leading number, and !eof() rejects trailing text such as "440x".
    // The finite check lets only a value the slider can show through.
    if (stream.fail() || ! stream.eof() || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

juce::String tuningItemText (const Tuning& tuning)
{
    return tuning.name + "  " + tuning.shortName;
}
} // namespace

// libraryRevision is part of the choice, so an edit to the custom library counts as a change even
// when instrument, count and index are all the same.
bool KorvelundEditor::TuningChoice::operator== (const TuningChoice& other) const
{
    return instrument == other.instrument && numStrings == other.numStrings && tuningIndex == other.tuningIndex
           && libraryRevision == other.libraryRevision;
}

bool KorvelundEditor::PanelSubject::operator== (const PanelSubject& other) const
{
    // For a custom tuning, the name and notes are compared and the index is ignored. An index
    // shift from deleting an earlier custom tuning leaves the panel open, while a renamed or
    // retuned tuning closes it. For a built-in tuning, only the index counts.
    if (instrument != other.instrument || numStrings != other.numStrings || customTuning.has_value() != other.customTuning.has_value())
        return false;

    if (! customTuning.has_value())
        return tuningIndex == other.tuningIndex;

    return customTuning->name == other.customTuning->name && customTuning->notes == other.customTuning->notes;
}

bool KorvelundEditor::ShownSettings::operator== (const ShownSettings& other) const
{
    // NaN never equals itself, so without this test a stored NaN A4 would look changed on every
    // tick and refill the controls every 66 ms.
    const auto sameA4 = a4 == other.a4 || (std::isnan (a4) && std::isnan (other.a4));
    return tuningChoice == other.tuningChoice && sameA4;
}

KorvelundEditor::KorvelundEditor (KorvelundProcessor& p)
    : juce::AudioProcessorEditor (p),
      processorRef (p),
      display (p),
      stringRow (p)
{
    // Taken before any control reads the settings, so that a restore while they are filled shows at the first tick.
    shownSettings = currentSettings();

    setLookAndFeel (&tunerLookAndFeel);
    setSize (editorWidth, editorHeight);

    // The background covers the whole window: what lies behind it need never be painted.
    setOpaque (true);

    // Id 1 is guitar and id 2 is bass. selectCurrentInstrumentItem and onInstrumentChanged both
    // rely on this pairing.
    instrumentBox.addItem ("GUITAR", 1);
    instrumentBox.addItem ("BASS", 2);
    selectCurrentInstrumentItem();
    instrumentBox.onChange = [this]
    { onInstrumentChanged(); };
    addAndMakeVisible (instrumentBox);

    // rebuildStringCountBox uses each string count as its item id, so the selected id is the count
    // itself.
    addAndMakeVisible (stringCountBox);
    stringCountBox.onChange = [this]
    { onStringCountChanged(); };

    addAndMakeVisible (tuningBox);
    tuningBox.onChange = [this]
    { onTuningChanged(); };

    addAndMakeVisible (a4Label);
    a4Label.setText ("A4", juce::dontSendNotification);
    a4Label.setColour (juce::Label::textColourId, palette::grey);
    a4Label.setFont (juce::Font (FontOptions (12.0f).withStyle ("Bold")));
    a4Label.setJustificationType (juce::Justification::centredRight);

    addAndMakeVisible (a4Slider);
    a4Slider.setSliderStyle (juce::Slider::IncDecButtons);
    a4Slider.setRange (kLowestA4, kHighestA4, 0.1);
    // The slider is set without notification, so onA4Changed does not run and save the session
    // during construction.
    a4Slider.setValue ((double) usableA4 (processorRef.a4.load()), juce::dontSendNotification);
    a4Slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 56, 22);

    // An empty or mistyped entry keeps the value shown rather than reading as 0 and landing on 415 Hz.
    a4Slider.valueFromTextFunction = [this] (const juce::String& text)
    { return parseFiniteNumber (text).value_or (a4Slider.getValue()); };
    a4Slider.onValueChange = [this]
    { onA4Changed(); };

    addAndMakeVisible (detectButton);
    detectButton.setColour (juce::TextButton::buttonColourId, palette::button);
    detectButton.setColour (juce::TextButton::textColourOffId, palette::accent);
    detectButton.onClick = [this]
    { onDetectButtonClicked(); };

    addAndMakeVisible (selfTestButton);
    selfTestButton.setButtonText ("SELF-TEST");
    selfTestButton.setColour (juce::TextButton::buttonColourId, palette::button);
    selfTestButton.setColour (juce::TextButton::textColourOffId, palette::grey);
    selfTestButton.setTooltip ("Run offline accuracy test against pure sine waves");
    selfTestButton.onClick = [this]
    { onSelfTestButtonClicked(); };

    // addChildComponent adds the overlays and the icon buttons hidden. updateCustomTuningButtons
    // and the handlers decide when each one shows.
    addChildComponent (selfTestPanel);
    selfTestPanel.onClose = [this]
    { onSelfTestPanelClosed(); };

    addChildComponent (editButton);
    editButton.setColour (juce::TextButton::buttonColourId, palette::button);
    editButton.setColour (juce::TextButton::textColourOffId, palette::accent);
    editButton.setTooltip ("Edit this custom tuning");
    editButton.onClick = [this]
    { onEditButtonClicked(); };

    addChildComponent (deleteButton);
    deleteButton.setColour (juce::TextButton::buttonColourId, palette::button);
    deleteButton.setColour (juce::TextButton::textColourOffId, palette::red);
    deleteButton.setTooltip ("Delete this custom tuning");
    deleteButton.onClick = [this]
    { onDeleteButtonClicked(); };

    addAndMakeVisible (display);
    addAndMakeVisible (stringRow);

    addChildComponent (customEditor);
    customEditor.onSave = [this] (const juce::String& name, const std::vector<int>& notes)
    { onCustomTuningSaved (name, notes); };
    customEditor.onCancel = [this]
    { onCustomTuningCancelled(); };
    customEditor.onDelete = [this]
    { onCustomTuningDeleted(); };

    // A capture keeps running in the processor while the window is closed; a reopened window takes it
    // up again, so that the button offers CANCEL and a finished capture is still matched.
    const auto snapshot = processorRef.tuningDetector.getSnapshot();

    // A capture that completed while the window was closed also becomes Detecting, so the first
    // timer tick runs finishDetection on it.
    if (snapshot.active || snapshot.complete)
        detectState = Detecting;

    rebuildStringCountBox();
    rebuildTuningBox();
    updateDetectButtonLabel();
    // updateCustomTuningButtons also calls resized, so the header is laid out once the icons'
    // visibility is known.
    updateCustomTuningButtons();

    startTimer (detectionPollMs);
}

KorvelundEditor::~KorvelundEditor()
{
    setLookAndFeel (nullptr);
}

//==============================================================================
void KorvelundEditor::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    g.setGradientFill (juce::ColourGradient (gradientTop, width / 2.0f, 0.0f, gradientBottom, width / 2.0f, height, false));
    g.fillAll();

    g.setColour (palette::header);
    // The header band is capped at the window height, so a window shorter than 52 px is simply
    // filled.
    g.fillRect (0, 0, getWidth(), juce::jmin (getHeight(), headerHeight));

    g.setColour (palette::rule);
    g.drawHorizontalLine (headerHeight, 0.0f, width);

    paintTitle (g);
}

void KorvelundEditor::paintTitle (juce::Graphics& g) const
{
    const juce::Font font (FontOptions (19.0f).withStyle ("Bold"));
    // This centres the text vertically in the 52 px header. With a font height of 19, the baseline
    // lies 16.5 px plus the ascent from the top.
    const auto baseline = ((float) headerHeight - font.getHeight()) / 2.0f + font.getAscent();

    juce::GlyphArrangement glyphs;
    // The very wide limit means the title is never curtailed.
    glyphs.addCurtailedLineOfText (font, "KORVELUND", 16.0f, baseline, 1.0e10f, false);

    // Letter spacing by moving each glyph, so every gap grows by the same 2.6 pixels.
    for (int i = glyphs.getNumGlyphs() - 1; i >= 1; --i)
        glyphs.moveRangeOfGlyphs (i, 1, 2.6f * (float) i, 0.0f);

    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        // The first four glyphs are drawn in the accent colour and the rest in white.
        g.setColour (i < 4 ? palette::accent : juce::Colours::white);
        glyphs.getGlyph (i).draw (g);
    }
}

void KorvelundEditor::resized()
{
    auto content = getLocalBounds();
    // This leaves the header controls a row 32 px tall, with 12 px margins at the sides.
    auto row = content.removeFromTop (headerHeight).reduced (12, 10);

    row.removeFromLeft (130); // the painted title
    instrumentBox.setBounds (row.removeFromLeft (78));
    row.removeFromLeft (6);
    stringCountBox.setBounds (row.removeFromLeft (98));
    row.removeFromLeft (6);

    const auto visibleIcons = (editButton.isVisible() ? 1 : 0) + (deleteButton.isVisible() ? 1 : 0);
    // Each visible icon takes 32 px (a 4 px gap plus 28 px), so the tuning box shrinks by that
    // amount. With both icons it is 156 px, and the group stays 220 px wide.
    tuningBox.setBounds (row.removeFromLeft (220 - 32 * visibleIcons));

    for (auto* icon : { &editButton, &deleteButton })
    {
        if (icon->isVisible())
        {
            row.removeFromLeft (4);
            icon->setBounds (row.removeFromLeft (28));
        }
    }

    row.removeFromLeft (8);
    detectButton.setBounds (row.removeFromLeft (120));
    row.removeFromLeft (6);
    selfTestButton.setBounds (row.removeFromLeft (90));
    // The A4 slider and label are cut from the right end of what the left-side controls left over.
    a4Slider.setBounds (row.removeFromRight (100));
    a4Label.setBounds (row.removeFromRight (28));

    stringRow.setBounds (content.removeFromBottom (76).reduced (12, 6));
    // The display gets everything between the header and the 76 px string row.
    display.setBounds (content);

    // Both overlays share one area: below the header, inset 20 px at the sides and 10 px top and
    // bottom.
    const auto overlayBounds = getLocalBounds().withTrimmedTop (headerHeight).reduced (20, 10);
    customEditor.setBounds (overlayBounds);
    selfTestPanel.setBounds (overlayBounds);
}

//==============================================================================
void KorvelundEditor::updateCustomTuningButtons()
{
    const auto show = isExistingCustomTuningSelected();
    editButton.setVisible (show);
    deleteButton.setVisible (show);
    // The tuning box width depends on the icons' visibility, so the header must be laid out again
    // after every change.
    resized();
}

void KorvelundEditor::updateDetectButtonLabel()
{
    switch (detectState)
    {
        case Idle:
            detectButton.setButtonText ("DETECT TUNING");
            detectButton.setColour (juce::TextButton::textColourOffId, palette::accent);
            break;
        case Detecting:
            detectButton.setButtonText ("CANCEL");
            detectButton.setColour (juce::TextButton::textColourOffId, palette::red);
            break;
        case MatchApplied:
            detectButton.setButtonText ("UNDO");
            detectButton.setColour (juce::TextButton::textColourOffId, palette::green);
            break;
        default:
            break;
    }

    detectButton.repaint();
}

void KorvelundEditor::rebuildStringCountBox()
{
    stringCountBox.clear (juce::dontSendNotification);

    // Any nonzero stored instrument is read as bass.
    const auto instrument = processorRef.instrument.load() != 0 ? InstrumentType::Bass : InstrumentType::Guitar;

    for (const auto count : processorRef.tuningDatabase.getStringCounts (instrument))
        stringCountBox.addItem (juce::String (count) + "-STRING", count);

    stringCountBox.setSelectedId (processorRef.numStrings.load(), juce::dontSendNotification);
}

void KorvelundEditor::rebuildTuningBox()
{
    tuningBox.clear (juce::dontSendNotification);

    const auto choice = currentTuningChoice();
    const auto tunings = processorRef.getCombinedTunings ((InstrumentType) choice.instrument, choice.numStrings);
    const auto builtIn = processorRef.getBuiltInCount ((InstrumentType) choice.instrument, choice.numStrings);
    // Because of listedCount, a damaged library with too many custom tunings is cut off before the
    // action item's id.
    const auto listed = listedCount (tunings.size(), builtIn);

    for (size_t i = 0; i < listed; ++i)
    {
        // The separator and the "My Tunings" heading appear only if the list reaches past the
        // built-in tunings.
        if (i == builtIn)
        {
            tuningBox.addSeparator();
            tuningBox.addSectionHeading ("My Tunings");
        }

        // The item id is the tuning index plus 1, which onTuningChanged reverses with id - 1.
        tuningBox.addItem (tuningItemText (tunings[i]), (int) i + 1);
    }

    tuningBox.addSeparator();
    tuningBox.addItem ("+ New Custom Tuning...", newCustomTuningId);

    // The selection is set only after all items exist, and without notification, so rebuilding
    // never triggers onTuningChanged.
    selectCurrentTuningItem();
}

//==============================================================================
void KorvelundEditor::onInstrumentChanged()
{
    // Only id 1 means guitar; any other id stores bass.
    const auto guitar = instrumentBox.getSelectedId() == 1;

    processorRef.instrument.store ((int) (guitar ? InstrumentType::Guitar : InstrumentType::Bass));
    // The previous index may not exist for the new instrument, so each instrument restarts at its
    // default count (6 or 4) and its first tuning.
    processorRef.numStrings.store (guitar ? 6 : 4);
    processorRef.tuningIndex.store (0);
    finishHeaderPick (HeaderPick::instrument);
}

void KorvelundEditor::onStringCountChanged()
{
    const auto id = stringCountBox.getSelectedId();

    // An id of 0 or below means nothing is selected, and it is ignored so numStrings never becomes
    // 0.
    if (id <= 0)
        return;

    processorRef.numStrings.store (id);
    processorRef.tuningIndex.store (0);
    finishHeaderPick (HeaderPick::stringCount);
}

void KorvelundEditor::onTuningChanged()
{
    const auto id = tuningBox.getSelectedId();

    if (id == newCustomTuningId)
    {
        // The action item is not a tuning: it puts the shown selection back and opens an empty
        // panel instead of storing an index.
        onNewCustomTuningChosen();
        return;
    }

    if (id <= 0)
        return;

    processorRef.tuningIndex.store (id - 1);
    finishHeaderPick (HeaderPick::tuning);
}

void KorvelundEditor::finishHeaderPick (HeaderPick pick)
{
    // A manual pick ends the detected match. The timer sees the cleared flag at its next tick and
    // turns UNDO back into DETECT TUNING.
    processorRef.detectionApplied.store (false);
    processorRef.saveSession();

    // An instrument change can change the valid counts. Any pick other than a tuning can change
    // the list of tunings. A tuning pick leaves both boxes as they are.
    if (pick == HeaderPick::instrument)
        rebuildStringCountBox();

    if (pick != HeaderPick::tuning)
        rebuildTuningBox();

    updateDetectButtonLabel();
    updateCustomTuningButtons();

    if (pick == HeaderPick::tuning)
        repaint();

    closeCustomEditorIfSelectionMoved();
}

void KorvelundEditor::onA4Changed()
{
    const auto value = (float) a4Slider.getValue();
    // A non-finite value becomes the default, and anything else is clamped into the slider's range
    // before it reaches the processor.
    processorRef.a4.store (std::isfinite (value) ? juce::jlimit ((float) kLowestA4, (float) kHighestA4, value) : defaultA4);
    processorRef.saveSession();
}

//==============================================================================
void KorvelundEditor::onDetectButtonClicked()
{
    switch (detectState)
    {
        case Idle:
            // The capture is started with the current string count.
            processorRef.tuningDetector.start (processorRef.numStrings.load());
            detectState = Detecting;
            break;
        case Detecting:
            processorRef.tuningDetector.reset();
            detectState = Idle;
            break;
        case MatchApplied:
            // After the processor restores the previous settings, every header control is re-read
            // from it. The panel closes if the undo moved the selection.
            processorRef.undoDetectedTuning();
            selectCurrentTuningItem();
            selectCurrentInstrumentItem();
            rebuildStringCountBox();
            rebuildTuningBox();
            updateCustomTuningButtons();
            detectState = Idle;
            closeCustomEditorIfSelectionMoved();
            break;
        default:
            break;
    }

    updateDetectButtonLabel();
}

void KorvelundEditor::timerCallback()
{
    // Detection ends here, at the first tick after the detector reports a complete capture.
    if (detectState == Detecting && processorRef.tuningDetector.getSnapshot().complete)
        finishDetection();

    // Whatever cleared detectionApplied, the button drops its UNDO offer at this tick.
    if (detectState == MatchApplied && ! processorRef.detectionApplied.load())
    {
        detectState = Idle;
        updateDetectButtonLabel();
    }

    showSettingsIfChanged();

    // A host restore changes the settings without telling anyone; an open panel must not outlive them.
    closeCustomEditorIfSelectionMoved();
}

void KorvelundEditor::showSettingsIfChanged()
{
    const auto settings = currentSettings();

    if (settings == shownSettings)
        return;

    // Remembered before the controls read the settings again: a restore meanwhile shows at the next tick.
    // After the editor's own handlers this refills the controls with what they already show.
    shownSettings = settings;
    selectCurrentInstrumentItem();
    rebuildStringCountBox();
    rebuildTuningBox();
    a4Slider.setValue ((double) usableA4 (processorRef.a4.load()), juce::dontSendNotification);
    updateCustomTuningButtons();
}

void KorvelundEditor::finishDetection()
{
    const auto choice = currentTuningChoice();
    const auto candidates = processorRef.getCombinedTunings ((InstrumentType) choice.instrument, choice.numStrings);
    // The match is sought among the built-in and custom tunings for the current instrument and
    // count, at the current A4.
    const auto match = processorRef.tuningDetector.findBestMatch (candidates, processorRef.a4.load());
    // A reported match with a negative index is treated as no match and changes nothing.
    const auto matched = match.found && match.tuningIndex >= 0;

    if (matched)
        processorRef.applyDetectedTuning (match.tuningIndex);

    // The detector is reset on both paths, so the next tick does not see the same complete capture
    // and finish it twice.
    processorRef.tuningDetector.reset();

    if (matched)
    {
        display.bannerActive = true;
        display.bannerText = match.name;
        display.bannerConfidence = match.confidence;
        display.bannerRemainingMs = bannerDurationMs;
        selectCurrentTuningItem();
        updateCustomTuningButtons();
        detectState = MatchApplied;
        closeCustomEditorIfSelectionMoved();
    }
    else
    {
        detectState = Idle;
    }

    updateDetectButtonLabel();
}

//==============================================================================
void KorvelundEditor::onEditButtonClicked()
{
    // A button left showing by a host restore must not edit a tuning that is no longer there.
    if (! isExistingCustomTuningSelected())
    {
        updateCustomTuningButtons();
        return;
    }

    const auto current = processorRef.getCurrentTuning();
    // The panel opens prefilled with the current tuning's name and notes, in edit mode with its
    // DELETE shown.
    showCustomTuningEditor (true, current.name, current.notes);
}

void KorvelundEditor::onDeleteButtonClicked()
{
    if (! isExistingCustomTuningSelected())
    {
        updateCustomTuningButtons();
        return;
    }

    // The processor reports failure through a juce::Result. On failure the tuning stays, and the
    // list and icons are refreshed either way.
    const auto deleted = processorRef.deleteCurrentCustomTuning();
    rebuildTuningBox();
    updateCustomTuningButtons();

    // The header's delete has no panel of its own: the tuning that stays opens in one, which says why, unless
    // a panel is open already.
    if (deleted.failed())
    {
        if (! customEditor.isVisible())
            onEditButtonClicked();

        // This comes after opening the panel, because showCustomTuningEditor clears any problem
        // line when it builds the rows.
        customEditor.showProblem (notDeletedText (deleted));
    }

    closeCustomEditorIfSelectionMoved();
}

void KorvelundEditor::onNewCustomTuningChosen()
{
    // This puts back the tuning shown before, so the box does not stay on the action item.
    selectCurrentTuningItem();

    const auto choice = currentTuningChoice();
    const auto& builtIn = processorRef.tuningDatabase.getTunings ((InstrumentType) choice.instrument, choice.numStrings);
    // A new tuning starts from the first built-in tuning's notes. With no built-ins, the seed is
    // empty and buildRows presets every row to E2.
    const auto seed = builtIn.empty() ? std::vector<int>() : builtIn.front().notes;

    showCustomTuningEditor (false, {}, seed);
}

void KorvelundEditor::showCustomTuningEditor (bool editingExisting, const juce::String& name, const std::vector<int>& notes)
{
    const auto choice = currentTuningChoice();

    // A damaged string count must not turn into thousands of rows; no instrument has more than nine.
    if (choice.numStrings < 1 || choice.numStrings > CustomTuningEditor::maxRows)
        return;

    customEditor.instrument = choice.instrument;
    customEditor.numStrings = choice.numStrings;
    customEditor.editingExisting = editingExisting;
    customEditor.nameEditor.setText (name, false);
    customEditor.deleteButton.setVisible (editingExisting);
    customEditor.buildRows (choice.numStrings, notes);
    customEditor.showProblem ({});
    customEditor.resized();
    customEditor.setVisible (true);
    customEditor.toFront (true);
    // The subject is recorded after the rows are built. Every later save, delete or timer tick
    // compares against it.
    customEditorSubject = currentPanelSubject();

    resized();
}

void KorvelundEditor::onCustomTuningSaved (const juce::String& name, const std::vector<int>& notes)
{
    // Settings restored by the host since the last tick: the edit belongs to a selection that is gone.
    const auto saved = customEditorSelectionMoved() ? juce::Result::ok()
                                                    : processorRef.addOrUpdateCustomTuning (name, notes, customEditor.editingExisting);

    // The list is rebuilt even after a failed save, because the library may still have changed.
    rebuildTuningBox();
    updateCustomTuningButtons();
    closeCustomEditorUnless (saved, notSavedText (saved));
}

void KorvelundEditor::onCustomTuningCancelled()
{
    customEditor.setVisible (false);
}

void KorvelundEditor::onCustomTuningDeleted()
{
    // As with a save, a moved selection skips the delete and simply closes the panel.
    const auto deleted = customEditorSelectionMoved() ? juce::Result::ok() : processorRef.deleteCurrentCustomTuning();

    rebuildTuningBox();
    updateCustomTuningButtons();
    closeCustomEditorUnless (deleted, notDeletedText (deleted));
}

void KorvelundEditor::closeCustomEditorUnless (const juce::Result& change, const juce::String& problem)
{
    // A change that was not saved stays in the panel, with what stood in the way, to be saved again or cancelled.
    if (change.failed())
        customEditor.showProblem (problem);
    else
        customEditor.setVisible (false);
}

juce::String KorvelundEditor::notSavedText (const juce::Result& change)
{
    return "Could not save: " + change.getErrorMessage();
}

juce::String KorvelundEditor::notDeletedText (const juce::Result& change)
{
    return "Could not delete: " + change.getErrorMessage();
}

void KorvelundEditor::onSelfTestButtonClicked()
{
    // The self-test runs to completion here, on the message thread, at the processor's current
    // sample rate, before the panel is shown.
    selfTestPanel.summary = SelfTest::run (processorRef.sampleRate.load());
    selfTestPanel.setVisible (true);
    selfTestPanel.toFront (true);
    selfTestPanel.repaint();
}

void KorvelundEditor::onSelfTestPanelClosed()
{
    selfTestPanel.setVisible (false);
}

//==============================================================================
KorvelundEditor::TuningChoice KorvelundEditor::currentTuningChoice() const
{
    return { processorRef.instrument.load(),
             processorRef.numStrings.load(),
             processorRef.tuningIndex.load(),
             processorRef.customLibrary->getRevision() };
}

KorvelundEditor::PanelSubject KorvelundEditor::currentPanelSubject() const
{
    // The index is recorded even for a custom tuning. The comparison ignores it once customTuning
    // is set.
    PanelSubject subject { processorRef.instrument.load(), processorRef.numStrings.load(), processorRef.tuningIndex.load(), {} };

    if (isExistingCustomTuningSelected())
        subject.customTuning = processorRef.getCurrentTuning();

    return subject;
}

KorvelundEditor::ShownSettings KorvelundEditor::currentSettings() const
{
    return { currentTuningChoice(), processorRef.a4.load() };
}

size_t KorvelundEditor::listedCount (size_t combinedCount, size_t builtInCount)
{
    // The id of "+ New Custom Tuning..." never goes to a tuning, however many a damaged file holds, so only
    // the custom tunings with an item id below it are listed.
    const auto firstUnlistableIndex = juce::jmax (builtInCount, (size_t) newCustomTuningId - 1);
    return juce::jmin (combinedCount, firstUnlistableIndex);
}

KorvelundEditor::ListedTunings KorvelundEditor::listedTunings() const
{
    const auto choice = currentTuningChoice();
    const auto instrumentType = (InstrumentType) choice.instrument;
    const auto builtIn = processorRef.getBuiltInCount (instrumentType, choice.numStrings);
    const auto combined = processorRef.getCombinedTunings (instrumentType, choice.numStrings).size();
    return { (juce::int64) builtIn, (juce::int64) listedCount (combined, builtIn) };
}

bool KorvelundEditor::isExistingCustomTuningSelected() const
{
    const auto index = (juce::int64) processorRef.tuningIndex.load();
    const auto listed = listedTunings();
    // A custom tuning is selected only when the index falls in [builtIn, total). A negative index,
    // a built-in index or an index past the listed tunings does not count.
    return index >= listed.builtIn && index < listed.total;
}

void KorvelundEditor::selectCurrentTuningItem()
{
    // An index past the list (a host restore can set one) shows the last tuning, as the processor uses it.
    const auto index = processorRef.tuningIndex.load();
    const auto lastIndex = (int) listedTunings().total - 1;
    // A negative index shows the first item. For example, with 8 listed tunings an index of 12
    // selects id 8, the last one.
    tuningBox.setSelectedId (index < 0 ? 1 : juce::jmin (lastIndex, index) + 1, juce::dontSendNotification);
}

void KorvelundEditor::selectCurrentInstrumentItem()
{
    instrumentBox.setSelectedId (processorRef.instrument.load() == 0 ? 1 : 2, juce::dontSendNotification);
}

bool KorvelundEditor::customEditorSelectionMoved() const
{
    // The panel belongs to the subject captured when it opened. Any later difference, from a pick,
    // an undo or a host restore, counts as moved.
    return ! (currentPanelSubject() == customEditorSubject);
}

void KorvelundEditor::closeCustomEditorIfSelectionMoved()
{
    // The panel is closed through the same path as its CANCEL button, so nothing is saved.
    if (customEditor.isVisible() && customEditorSelectionMoved())
        onCustomTuningCancelled();
}
