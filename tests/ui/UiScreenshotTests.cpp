#include "CachedBackdropTestAccess.h"
#include "CataloguePositions.h"
#include "CustomTuningLibraryTestAccess.h"
#include "KorvelundEditorTestAccess.h"
#include "ProcessorDriving.h"
#include "Rendering.h"
#include "ScaledWindow.h"
#include "SelfTestSummaries.h"
#include "SettingsFilesOnDisk.h"
#include "StringRowComponentTestAccess.h"
#include "TemporaryHome.h"
#include "TunerDisplayTestAccess.h"
#include "TunerReadings.h"
#include "ui/CustomTuningEditor.h"
#include "ui/Palette.h"
#include "ui/SelfTestPanel.h"
#include "ui/TunerLookAndFeel.h"

#include <gtest/gtest.h>

// Writes the overlays and the tuner views as the editor shows them (880 by 428 over the editor's background) to
// the build's "screenshots" folder, for a look by eye, and holds each pixel for pixel to the committed one.
namespace
{
const juce::Colour editorBackground { 0xFF202024 };

/** Saves the render of the component and compares it with the committed reference of that name; then
    the repaint of each view's area alone, as the window repaints a view on the view's own tick, must
    show the same pixels there. Both again once the views have repainted long enough for the parts that
    hold still to be drawn from their backdrops. */
void expectAsReference (juce::Component& component,
                        const juce::String& name,
                        juce::Colour backdrop,
                        std::initializer_list<juce::Component*> views = {})
{
    for (const auto* when : { "at once", "once settled" })
    {
        const auto image = rendering::render (component, backdrop);
        EXPECT_TRUE (rendering::saveScreenshot (image, name));
        EXPECT_EQ (rendering::pixelsDifferingFromReference (image, name, image.getBounds()), 0)
            << name << " " << when << ": if the new look is meant, copy " << KORVELUND_SCREENSHOT_FOLDER << "/" << name
            << ".png into the repository's screenshots folder";

        for (auto* view : views)
        {
            const auto area = component.getLocalArea (view, view->getLocalBounds());
            EXPECT_EQ (rendering::pixelsDifferingFromReference (rendering::renderArea (component, area, backdrop), name, area), 0)
                << name << " " << when << ", repainting " << area.toString();

            for (int tick = 0; tick < 40; ++tick)
                rendering::renderArea (component, area, backdrop);
        }
    }
}

/** Desktops scaled to 100 % to 200 %, and a host scaling the editor to 175 %, in its plug-in window and in a
    plain window with a border, where the editor lands between pixels. */
const WindowScale windowScales[] = {
    { "at 100 %", 1.0f },
    { "at 125 %", 1.25f },
    { "at 150 %", 1.5f },
    { "at 175 %", 1.75f },
    { "at 200 %", 2.0f },
    { "scaled to 175 % by the host", 1.0f, 1.75f },
    { "scaled to 175 % by the host, in a bordered window", 1.0f, 1.75f, true },
};

/** In a window at every scale, whole and repainting each view's area, the tuner views show what they show
    drawn without their cached backdrops. */
void expectAsWithoutTheCacheInEveryWindow (juce::Component& content, TunerDisplay& display, StringRowComponent& row, const juce::String& name)
{
    const juce::Component* const views[] = { &display, &row };
    CachedBackdrop* const backdrops[] = { &TunerDisplayTestAccess (display).backdrop(), &StringRowComponentTestAccess (row).backdrop() };
    const auto withoutTheCache = [&backdrops] (auto&& render)
    {
        for (auto* backdrop : backdrops)
            CachedBackdropTestAccess::setCaching (*backdrop, false);

        const auto image = render();

        for (auto* backdrop : backdrops)
            CachedBackdropTestAccess::setCaching (*backdrop, true);

        return image;
    };
    const auto expectSame = [&name] (const juce::Image& drawn, const juce::Image& uncached, const juce::String& how)
    {
        const auto difference = rendering::differenceBetween (drawn, uncached);
        EXPECT_EQ (difference.pixels, 0) << name << " " << how << ": the largest difference " << difference.largest;
    };

    for (const auto& scale : windowScales)
    {
        ScaledWindow window (content, scale);
        expectSame (window.render(), withoutTheCache ([&window]
                                                      { return window.render(); }),
                    scale.name);

        for (const auto* view : views)
            expectSame (window.renderArea (*view),
                        withoutTheCache ([&window, view]
                                         { return window.renderArea (*view); }),
                        scale.name + ", repainting " + view->getBounds().toString());
    }
}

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
        customEditor.setLookAndFeel (nullptr);
        selfTestPanel.setLookAndFeel (nullptr);
    }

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
        expectAsReference (component, name, editorBackground);
    }

    TunerLookAndFeel lookAndFeel;
    CustomTuningEditor customEditor;
    SelfTestPanel selfTestPanel;
};
} // namespace

TEST_F (UiScreenshots, CustomTuningEditorNewAndEditing)
{
    openCustomEditor (false, {}, 0, { 40, 45, 50, 55, 59, 64 });
    expectSaved (customEditor, "custom-tuning-new-guitar-6");

    openCustomEditor (true, "Drop A Baritone", 0, { 21, 33, 38, 43, 47, 52, 57, 62, 67 });
    expectSaved (customEditor, "custom-tuning-editing-guitar-9");

    openCustomEditor (true, "Bass BEAD", 1, { 23, 28, 33, 38 });
    expectSaved (customEditor, "custom-tuning-editing-bass-4");

    openCustomEditor (true, "Open C Major", 0, { 36, 43, 48, 55, 60, 64 });
    customEditor.showProblem ("Could not save: ~/.config/Korvelund is read-only");
    expectSaved (customEditor, "custom-tuning-editing-not-saved");
    customEditor.showProblem ({});
}

TEST_F (UiScreenshots, SelfTestPanelPassedAndFailed)
{
    selfTestPanel.summary = selfTestSummaries::allPassed();
    expectSaved (selfTestPanel, "self-test-all-passed");

    selfTestPanel.summary = selfTestSummaries::highestToneFailed();
    expectSaved (selfTestPanel, "self-test-highest-failed");
}

namespace
{
/** The editor's window around the tuner views: its background and header band, the display below the
    header and the string row at the bottom, at the editor's fixed size. */
class TunerStage : public juce::Component
{
public:
    TunerStage (TunerDisplay& display, StringRowComponent& row)
    {
        addAndMakeVisible (display);
        addAndMakeVisible (row);
        display.setBounds (0, 52, 920, 372);
        row.setBounds (12, 430, 896, 64);
        setSize (920, 500);
    }

    void paint (juce::Graphics& g) override
    {
        g.setGradientFill ({ juce::Colour (0xFF2C2C30), 460.0f, 0.0f, juce::Colour (0xFF141416), 460.0f, 500.0f, false });
        g.fillAll();
        g.setColour (palette::header);
        g.fillRect (0, 0, 920, 52);
        g.setColour (palette::rule);
        g.drawHorizontalLine (52, 0.0f, 920.0f);
    }
};

using tunerReadings::pitch;

class TunerScreenshots : public ::testing::Test
{
protected:
    /** Ticks both views on the same reading until they have settled, then puts the pulse at its peak. */
    void settle (const PitchReading& reading, const TuningDetector::Snapshot& snapshot = {}, int displayTicks = 90)
    {
        const auto tuning = processor.getCurrentTuning();

        for (int i = 0; i < displayTicks; ++i)
        {
            displayAccess.update (reading, snapshot);

            if (i % 2 == 0)
                rowAccess.update (tuning, reading);
        }

        displayAccess.pulsePhase() = juce::MathConstants<float>::halfPi;
    }

    /** A detection running on six strings, this many of them captured. */
    static TuningDetector::Snapshot detecting (int capturedCount)
    {
        TuningDetector::Snapshot snapshot;
        snapshot.active = true;
        snapshot.targetStrings = 6;
        snapshot.capturedCount = capturedCount;
        return snapshot;
    }

    /** The result banner as the editor hands it to the display after a match. */
    void showBanner (const juce::String& text, float confidence, int remainingMs)
    {
        display.bannerActive = true;
        display.bannerText = text;
        display.bannerConfidence = confidence;
        display.bannerRemainingMs = remainingMs;
    }

    void expectSaved (const juce::String& name)
    {
        expectAsReference (stage, name, juce::Colours::black, { &display, &row });
        expectAsWithoutTheCacheInEveryWindow (stage, display, row, name);
    }

    /** The stage rendered into ARGB pixels, as into a window's image, shows the reference's colours. */
    void expectSameInAWindowsImage (const juce::String& name)
    {
        const auto image = rendering::render (stage, juce::Colours::black, juce::Image::ARGB);
        EXPECT_EQ (rendering::pixelsDifferingFromReference (image, name, image.getBounds()), 0) << name << " in ARGB";
    }

    /** As expectSaved, at two physical pixels per logical one, as on a high-density screen. */
    void expectSavedAtTwiceThePixels (const juce::String& name)
    {
        for (const auto* when : { "at once", "once settled" })
        {
            const auto image = rendering::renderScaled (stage, 2);
            EXPECT_TRUE (rendering::saveScreenshot (image, name));
            EXPECT_EQ (rendering::pixelsDifferingFromReference (image, name, image.getBounds()), 0) << name << " " << when;

            for (int paint = 0; paint < 40; ++paint)
                rendering::renderScaled (stage, 2);
        }

        expectAsWithoutTheCacheInEveryWindow (stage, display, row, name);
    }

    TemporaryHome home;
    KorvelundProcessor processor;
    TunerDisplay display { processor };
    StringRowComponent row { processor };
    TunerStage stage { display, row };
    TunerDisplayTestAccess displayAccess { display };
    StringRowComponentTestAccess rowAccess { row };
};
} // namespace

TEST_F (TunerScreenshots, IdleInTuneAndOutOfTune)
{
    settle ({});
    displayAccess.pulsePhase() = 0.0f;
    expectSaved ("tuner-idle");

    settle (pitch (-0.4f, 0, 0, 40));
    settle (pitch (0.4f, 0, 1, 45));
    expectSaved ("tuner-in-tune");

    settle (pitch (-20.0f, 0, 2, 50), {}, 40);
    expectSaved ("tuner-out-of-tune-flat");

    settle (pitch (7.3f, 0, 4, 59), {}, 40);
    expectSaved ("tuner-out-of-tune-sharp");

    settle (pitch (207.0f, 2, 3, 55), {}, 40);
    expectSaved ("tuner-semitones-off");
}

// Sizes other than the editor's: so narrow that the meter has no room, so low that the note reaches
// the meter's centre marker, and a little lower than the editor's.
TEST_F (TunerScreenshots, OtherDisplaySizes)
{
    display.setBounds (0, 52, 300, 372);
    settle (pitch (-20.0f, 0, 2, 50), {}, 40);
    expectSaved ("tuner-narrow-300");

    display.setBounds (0, 52, 920, 150);
    settle (pitch (0.4f, 0, 0, 40));
    expectSaved ("tuner-low-150");

    display.setBounds (0, 52, 920, 340);
    settle (pitch (7.3f, 0, 4, 59), {}, 40);
    expectSaved ("tuner-low-340");
}

TEST_F (TunerScreenshots, AtTwiceThePixels)
{
    settle (pitch (-20.0f, 0, 2, 50), {}, 40);
    expectSavedAtTwiceThePixels ("tuner-flat-scale-2");
}

TEST_F (TunerScreenshots, DetectingAndBanner)
{
    settle ({}, detecting (2));
    expectSaved ("tuner-detecting");

    processor.tuningIndex.store (cataloguePositions::indexOf (0, 6, "Drop D")); // as a match would have applied it
    showBanner ("Drop D", 0.87f, 6000);
    settle (pitch (1.2f, 0, 0, 38), {}, 20);
    expectSaved ("tuner-banner-confident");

    showBanner ("Open D / Vestapol (DADF#AD)", 0.55f, 6000);
    settle ({}, {}, 20);
    expectSaved ("tuner-banner-unsure");
}

// The overlays over the parts that move while a string plays under them: the note, the cents text, the
// needle, a lit column, the rows and the lamp; at twice the pixels too, and with part of a view repainted.
TEST_F (TunerScreenshots, OverlaysOverAPlayingString)
{
    const auto snapshot = detecting (3);
    settle (pitch (-20.0f, 0, 2, 50), snapshot, 40);
    expectSaved ("tuner-detecting-flat");
    expectSameInAWindowsImage ("tuner-detecting-flat");

    // Parts reaching the right of the stage: JUCE fills the last column of a clip that cuts a shape with
    // less than full coverage, so a part ending inside the overlay differs there by itself.
    for (const auto part : { juce::Rectangle<int> (433, 150, 487, 97), juce::Rectangle<int> (0, 52, 920, 40), juce::Rectangle<int> (150, 380, 770, 60) })
        EXPECT_EQ (rendering::pixelsDifferingFromReference (rendering::renderArea (stage, part), "tuner-detecting-flat", part), 0)
            << part.toString();

    settle (pitch (0.4f, 0, 1, 45), snapshot);
    expectSavedAtTwiceThePixels ("tuner-detecting-in-tune-scale-2");

    showBanner ("Drop D", 0.87f, 60000);
    settle ({}, {}, 40);
    expectSavedAtTwiceThePixels ("tuner-banner-scale-2");

    // A string that has just stopped: the lamp fades while the note joins the backdrop under the overlay.
    display.bannerActive = false;
    settle (pitch (0.4f, 0, 1, 45), snapshot);

    for (int tick = 0; tick < 3; ++tick)
        displayAccess.update ({}, snapshot);

    expectSaved ("tuner-detecting-string-stopped");
    expectSameInAWindowsImage ("tuner-detecting-string-stopped");

    // Parts ending inside the overlay, with the pulsing prompt in them: only their last column may differ.
    for (const auto part : { juce::Rectangle<int> (380, 312, 220, 40), juce::Rectangle<int> (300, 300, 301, 60), juce::Rectangle<int> (20, 360, 499, 10) })
        EXPECT_EQ (rendering::pixelsDifferingFromReference (rendering::renderArea (stage, part), "tuner-detecting-string-stopped", part.withTrimmedRight (1)), 0)
            << part.toString();
}

namespace
{
/** The whole editor on a fresh processor, rendered as the host window would show it. */
class EditorScreenshots : public ::testing::Test
{
protected:
    EditorScreenshots() { processor.prepareToPlay (48000.0, 512); }

    /** Lets the views take one step of their timers first, as the window would have by then. */
    void expectSaved (const juce::String& name)
    {
        TunerDisplayTestAccess (access.display()).tick();
        StringRowComponentTestAccess (access.stringRow()).tick();
        expectAsReference (editor, name, juce::Colours::black, { &access.display(), &access.stringRow() });
        expectAsWithoutTheCacheInEveryWindow (editor, access.display(), access.stringRow(), name);
    }

    /** A string heard for a while, cents from the note: the views follow it on their own timers. */
    void hold (int midiNote, float cents, int displayTicks)
    {
        KorvelundProcessorTestAccess (processor).setPublished (440.0f * std::exp2 ((float) (midiNote - 69) / 12.0f + cents / 1200.0f), 0.95f, true, true);
        TunerDisplayTestAccess display (access.display());
        StringRowComponentTestAccess row (access.stringRow());

        for (int i = 0; i < displayTicks; ++i)
        {
            display.tick();

            if (i % 2 == 0)
                row.tick();
        }
    }

    TemporaryHome home;
    KorvelundProcessor processor;
    KorvelundEditor editor { processor };
    KorvelundEditorTestAccess access { editor };
};
} // namespace

TEST_F (EditorScreenshots, HeaderStatesAndOverlays)
{
    expectSaved ("editor-idle");

    // A custom tuning selected: the icon buttons beside a narrower tuning box; a capture two strings in.
    auto openC = settingsFilesOnDisk::entryOf (0, "Open C Major", { 36, 43, 48, 55, 60, 64 });
    openC.tuning.shortName = "C G C G C E";
    CustomTuningLibraryTestAccess::setEntries (*processor.customLibrary, { openC });
    editor.rebuildTuningBox();
    KorvelundEditorTestAccess::choose (access.tuningBox(), cataloguePositions::builtInCount (0, 6) + 1);
    editor.onDetectButtonClicked();
    processorDriving::pluckByDetections (processor, { 38, 43 });
    expectSaved ("editor-custom-selected-detecting");

    // The rest of Open G: matched, applied, UNDO in green and the banner.
    processorDriving::pluckByDetections (processor, { 50, 55, 59, 62 });
    access.tick();
    expectSaved ("editor-match-applied");
}

TEST_F (EditorScreenshots, TuningTheStrings)
{
    // The low E and the A string tuned, the D string 12 cents flat: the picture at the top of the README.
    hold (40, -0.4f, 60);
    hold (45, 0.3f, 60);
    hold (50, -12.0f, 60);
    expectSaved ("editor-tuning");
}

TEST_F (EditorScreenshots, CustomTuningEditorAndSelfTestInTheEditor)
{
    KorvelundEditorTestAccess::choose (access.tuningBox(), KorvelundEditor::newCustomTuningId);
    expectSaved ("editor-custom-tuning-new");

    editor.onCustomTuningSaved ("Open C Major", { 36, 43, 48, 55, 60, 64 });
    editor.onEditButtonClicked();
    expectSaved ("editor-custom-tuning-editing");
    editor.onCustomTuningCancelled();

    editor.onSelfTestButtonClicked();
    expectSaved ("editor-self-test");
}
