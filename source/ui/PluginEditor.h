#pragma once

#include "analysis/PluginProcessor.h"
#include "ui/CustomTuningEditor.h"
#include "ui/SelfTestPanel.h"
#include "ui/StringRowComponent.h"
#include "ui/TunerDisplay.h"
#include "ui/TunerLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

/** The tuner's window, 920 by 500 pixels: a header row with the instrument, string-count and tuning
    selectors, the custom-tuning, detect and self-test buttons and the A4 control; the tuner display and
    the string row below it; and two overlays, the custom tuning editor and the self-test results.
    The selectors mirror the processor's settings: every handler writes the settings first, saves the
    session, then refreshes the boxes from the settings without notification. */
class KorvelundEditor : public juce::AudioProcessorEditor,
                        private juce::Timer
{
public:
    /** What the detect button offers; held in detectState as a plain int. */
    enum DetectState
    {
        Idle = 0,
        Detecting = 1,
        MatchApplied = 2
    };

    explicit KorvelundEditor (KorvelundProcessor& p);
    ~KorvelundEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Shows "✎" and "✕" exactly while an existing custom tuning is selected, then lays out again. */
    void updateCustomTuningButtons();

    /** The detect button's text and colour for detectState. */
    void updateDetectButtonLabel();

    void rebuildStringCountBox();
    void rebuildTuningBox();

    void onInstrumentChanged();
    void onStringCountChanged();
    void onTuningChanged();
    void onA4Changed();

    void onDetectButtonClicked();
    void onEditButtonClicked();
    void onDeleteButtonClicked();
    void showCustomTuningEditor (bool editingExisting, const juce::String& name, const std::vector<int>& notes);
    void onCustomTuningSaved (const juce::String& name, const std::vector<int>& notes);
    void onCustomTuningCancelled();
    void onCustomTuningDeleted();
    void onSelfTestButtonClicked();
    void onSelfTestPanelClosed();

    /** The id of the "+ New Custom Tuning..." item of the tuning box. */
    static constexpr int newCustomTuningId = 9999;

private:
    /** What picks the current tuning: the three settings, and the revision of the custom tunings (shared
        with the process's other instances) they index. */
    struct TuningChoice
    {
        int instrument = 0;
        int numStrings = 0;
        int tuningIndex = 0;
        int libraryRevision = 0;

        bool operator== (const TuningChoice& other) const;
    };

    /** What an open panel belongs to: the list of an instrument and string count, and the tuning selected in
        it. A custom tuning is known by what it is, not where it stands: another instance's edit of the shared
        custom tunings moves it within the list, and the processor's selection follows it. */
    struct PanelSubject
    {
        int instrument = 0;
        int numStrings = 0;
        int tuningIndex = 0;
        std::optional<Tuning> customTuning;

        bool operator== (const PanelSubject& other) const;
    };

    /** The four settings as the controls were last filled from them. */
    struct ShownSettings
    {
        TuningChoice tuningChoice;
        float a4 = 0.0f;

        bool operator== (const ShownSettings& other) const;
    };

    /** The header control a pick came from; each one's choice invalidates the boxes after it. */
    enum class HeaderPick
    {
        instrument,
        stringCount,
        tuning
    };

    void timerCallback() override;

    /** What every header pick does once it has stored its settings: it forgets an applied detection,
        saves the session, and brings the controls and an open panel up to date. */
    void finishHeaderPick (HeaderPick pick);

    void finishDetection();
    void onNewCustomTuningChosen();

    /** Closes the custom tuning panel after its change, or keeps it open showing the problem when the change
        failed. */
    void closeCustomEditorUnless (const juce::Result& change, const juce::String& problem);
    static juce::String notSavedText (const juce::Result& change);
    static juce::String notDeletedText (const juce::Result& change);

    TuningChoice currentTuningChoice() const;
    PanelSubject currentPanelSubject() const;
    ShownSettings currentSettings() const;

    /** A host restore changes the settings, and another instance the custom tunings, without telling
        anyone; the timer refills the boxes, the slider and the icon buttons from them, without
        notification, so that a pick applies to the list shown. */
    void showSettingsIfChanged();
    /** How many tunings of the processor's combined list the tuning box lists: the built-in ones first. */
    struct ListedTunings
    {
        juce::int64 builtIn = 0;
        juce::int64 total = 0;
    };

    static size_t listedCount (size_t combinedCount, size_t builtInCount);
    ListedTunings listedTunings() const;
    bool isExistingCustomTuningSelected() const;
    void selectCurrentTuningItem();
    void selectCurrentInstrumentItem();
    void paintTitle (juce::Graphics& g) const;

    /** The panel works on the list and the tuning that were selected when it opened; once the selection
        moves to another list or tuning (from the header, a detection, a host restore, or another instance
        changing or deleting that custom tuning) its SAVE or DELETE would act on another one, so it closes as
        CANCEL does. Other changes of the custom tunings leave it open. */
    bool customEditorSelectionMoved() const;
    void closeCustomEditorIfSelectionMoved();

    KorvelundProcessor& processorRef;
    TunerLookAndFeel tunerLookAndFeel;
    juce::ComboBox instrumentBox;
    juce::ComboBox stringCountBox;
    juce::ComboBox tuningBox;
    juce::Label a4Label;
    juce::Slider a4Slider;
    juce::TextButton detectButton;
    juce::TextButton selfTestButton;
    juce::TextButton editButton { juce::String (juce::CharPointer_UTF8 ("\xe2\x9c\x8e")) };
    juce::TextButton deleteButton { juce::String (juce::CharPointer_UTF8 ("\xe2\x9c\x95")) };
    TunerDisplay display;
    StringRowComponent stringRow;
    CustomTuningEditor customEditor;
    SelfTestPanel selfTestPanel;
    int detectState = Idle;
    PanelSubject customEditorSubject;
    ShownSettings shownSettings;

    friend struct KorvelundEditorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvelundEditor)
};
