/*
 * Wraps a processor by reference and opens up its analysis members. Getters read the buffers,
 * filters, median history, smoothing and stability fields, and the published atomics are read with
 * load. Forwarding methods run single analysis steps directly, and setPublished writes all four
 * published values at once.
 */
#pragma once

#include "analysis/PluginProcessor.h"

/** The tests' way into the processor's analysis state and steps, so the exact rules of the median,
    the smoothing, the stability count and publishing can be driven without crafting signals. */
struct KorvelundProcessorTestAccess
{
    /* Holds only a reference, so the processor must outlive this object. */
    explicit KorvelundProcessorTestAccess (KorvelundProcessor& p) : processor (p) {}

    int windowSize() const { return processor.windowSize; }
    int hopSize() const { return processor.hopSize; }
    int writePosition() const { return processor.writePosition; }
    int samplesSinceAnalysis() const { return processor.samplesSinceAnalysis; }
    std::vector<float>& ringBuffer() { return processor.ringBuffer; }
    const std::vector<float>& analysisFrame() const { return processor.analysisFrame; }
    const MPMPitchDetector& pitchDetector() const { return processor.pitchDetector; }
    juce::dsp::IIR::Filter<float>& highPassFilter() { return processor.highPassFilter; }
    juce::dsp::IIR::Filter<float>& lowPassFilter() { return processor.lowPassFilter; }

    /* A pointer into the processor's own history, so later steps change what it shows. */
    const float* medianHistory() const { return processor.medianHistory; }
    int medianIndex() const { return processor.medianIndex; }
    int medianCount() const { return processor.medianCount; }
    int stableCount() const { return processor.stableCount; }
    float smoothedFrequency() const { return processor.smoothedFrequency; }
    float smoothingAlpha() const { return processor.smoothingAlpha; }
    int stableFramesRequired() const { return processor.stableFramesRequired; }

    /* Each value is loaded on its own, so the four need not come from the same analysis if one
       runs in between. */
    float publishedFrequency() const { return processor.currentFrequency.load(); }
    float publishedClarity() const { return processor.currentClarity.load(); }
    bool publishedSignalPresent() const { return processor.signalPresent.load(); }
    bool publishedStable() const { return processor.pitchStable.load(); }

    void runAnalysis() { processor.runAnalysis(); }
    void silence() { processor.handleSilence(); }
    /* Builds a result with this frequency, this clarity and true, so the detector is never run. */
    void detect (float frequency, float clarity = 0.95f) { processor.handleDetection ({ frequency, clarity, true }); }
    void noDetection (MPMPitchDetector::Result result = {}) { processor.handleNoDetection (result); }
    void addToMedianHistory (float frequency) { processor.addToMedianHistory (frequency); }
    float takeMedian() const { return processor.takeMedian(); }
    void countStableFrame (float cents) { processor.countStableFrame (cents); }
    void publish (float frequency, float clarity, bool stable) { processor.publish (frequency, clarity, stable); }

    /** Sets the published reading directly, as an analysis would leave it. */
    void setPublished (float frequency, float clarity, bool present, bool stable)
    {
        /* The stores are separate, so a reader between them can see a mix of old and new values. */
        processor.currentFrequency.store (frequency);
        processor.currentClarity.store (clarity);
        processor.signalPresent.store (present);
        processor.pitchStable.store (stable);
    }

    KorvelundProcessor& processor;
};
