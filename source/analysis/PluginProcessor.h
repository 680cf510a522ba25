#pragma once

#include "analysis/MPMPitchDetector.h"
#include "analysis/PitchReading.h"
#include "analysis/TuningDetector.h"
#include "tunings/CustomTuningLibrary.h"
#include "tunings/SessionSettings.h"
#include "tunings/TuningDatabase.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <optional>
#include <vector>

/** The tuner's audio processor: passes audio through untouched, detects the pitch once per hop on
    the audio thread, publishes it through atomics, and holds the settings the editor works on. */
class KorvelundProcessor : public juce::AudioProcessor,
                           private CustomTuningLibrary::Listener
{
public:
    KorvelundProcessor();
    ~KorvelundProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The tunings listed for an instrument and string count: the built-in ones, then the custom ones
        stored for exactly these, in the order they were added. A tuning index counts into this list. */
    std::vector<Tuning> getCombinedTunings (InstrumentType forInstrument, int forNumStrings) const;

    /** How many built-in tunings lead the combined list: the index of its first custom tuning. */
    size_t getBuiltInCount (InstrumentType forInstrument, int forNumStrings) const;

    Tuning getCurrentTuning() const;
    PitchReading getCurrentReading() const;

    /** Writes the four settings to the session file and tells the host that its saved state changed:
        called once on the message thread after each change the user makes, never for a host restore. */
    void saveSession();

    void applyDetectedTuning (int matchedIndex);
    void undoDetectedTuning();
    /** The custom tuning edits: each fails, saying why (a FileProblem text), when the custom tunings file
        could not be changed; then the tunings, the selection and the session stay as they were, but for
        what following another process's changes read back meanwhile moved. */
    juce::Result deleteCurrentCustomTuning();
    juce::Result addOrUpdateCustomTuning (const juce::String& name, const std::vector<int>& notes, bool replaceSelected);

    std::atomic<double> sampleRate { 48000.0 };

private:
    /** The three settings that pick the current tuning, each loaded once. */
    struct Selection
    {
        InstrumentType instrument;
        int numStrings;
        int tuningIndex;
    };

    using CustomEntries = std::vector<CustomTuningLibrary::Entry>;

    void adoptLoadedSession (const CustomEntries& custom);
    void notifyHostOfStateChange();
    std::vector<Tuning> combinedTunings (const CustomEntries& custom, InstrumentType forInstrument, int forNumStrings) const;
    Selection loadSelection() const;
    juce::int64 customPositionOf (const Selection& selection) const;
    std::optional<size_t> findCustomEntry (const CustomEntries& custom, const Selection& selection, juce::int64 position) const;
    int tuningIndexOf (const CustomEntries& custom, const Selection& selection, size_t entryPosition) const;
    juce::Result replaceCustomTuning (const Selection& selection, juce::int64 position, const juce::String& name, const std::vector<int>& notes);
    juce::Result addCustomTuning (const Selection& selection, const juce::String& name, const std::vector<int>& notes);

    /** After an own add or delete that failed: the session is saved when following a change read back with
        it moved the selection, as the listener would have saved it. */
    juce::Result failedOwnCustomChange (const Selection& selection, const juce::Result& failure);

    /** The instances of a process share their custom tunings, so any instance's change, or one read back
        from the file, can move this instance's tunings within their list: its selection and its undo
        target follow them. */
    void customTuningsChanged (const CustomTuningLibrary::Change& change) override;
    int followedIndex (const Selection& selection, const CustomTuningLibrary::Change& change) const;

    void runAnalysis();
    float filterSample (float mono) noexcept;
    void unrollRingBuffer() noexcept;
    float measureLevel() const noexcept;
    void handleSilence() noexcept;
    void handleDetection (const MPMPitchDetector::Result& detection) noexcept;
    void handleNoDetection (const MPMPitchDetector::Result& detection) noexcept;
    void addToMedianHistory (float frequency) noexcept;
    float takeMedian() const noexcept;
    void clearPitchHistory() noexcept;
    void countStableFrame (float centsFromAverage) noexcept;
    void publish (float frequency, float clarity, bool stable) noexcept;

    int windowSize = 4096;
    int hopSize = 1024;
    int writePosition = 0;
    int samplesSinceAnalysis = 0;
    std::vector<float> ringBuffer;
    std::vector<float> analysisFrame;
    juce::dsp::IIR::Filter<float> highPassFilter;
    juce::dsp::IIR::Filter<float> lowPassFilter;
    MPMPitchDetector pitchDetector;
    float medianHistory[7] = {};
    int medianIndex = 0;
    int medianCount = 0;
    int stableCount = 0;
    float smoothedFrequency = 0.0f;
    float smoothingAlpha = 0.35f;
    int stableFramesRequired = 4;

public:
    TuningDetector tuningDetector;
    TuningDatabase tuningDatabase;

    /** One library for every instance in the process, loaded when the first one starts, so that no
        instance overwrites the file with a copy lacking what another instance saved. */
    juce::SharedResourcePointer<CustomTuningLibrary> customLibrary;

private:
    SessionSettings session;

    /** Set while this instance adds or deletes a custom tuning: that edit saves the session (and tells the
        host) once it has set the selection itself, so following its own change must not save it first. */
    bool savesAfterOwnCustomChange = false;

public:
    std::atomic<bool> detectionApplied { false };
    std::atomic<int> previousInstrument { 0 };
    std::atomic<int> previousNumStrings { 6 };
    std::atomic<int> previousTuningIndex { 0 };

private:
    std::atomic<float> currentFrequency { 0.0f };
    std::atomic<float> currentClarity { 0.0f };
    std::atomic<bool> signalPresent { false };
    std::atomic<bool> pitchStable { false };

public:
    std::atomic<int> instrument { 0 };
    std::atomic<int> numStrings { 6 };
    std::atomic<int> tuningIndex { 0 };
    std::atomic<float> a4 { static_cast<float> (kDefaultA4) };

private:
    friend struct KorvelundProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvelundProcessor)
};
