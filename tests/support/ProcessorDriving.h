#pragma once

#include "KorvelundProcessorTestAccess.h"
#include "TemporaryHome.h"
#include "TestTones.h"

#include <algorithm>
#include <cmath>
#include <vector>

/** A processor driven as a host and its analysis drive it, and what it holds read back. */
namespace processorDriving
{
/** A prepared processor in a home of its own. */
struct PreparedProcessor
{
    explicit PreparedProcessor (double rate = 48000.0) { processor.prepareToPlay (rate, 512); }

    TemporaryHome home;
    KorvelundProcessor processor;
    KorvelundProcessorTestAccess access { processor };
};

/** Plays a mono signal in blocks, the same signal on every channel; what is left at the end plays as a
    shorter block. */
inline void play (KorvelundProcessor& processor, const std::vector<float>& signal, int blockSize, int numChannels = 2)
{
    juce::AudioBuffer<float> buffer (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (size_t start = 0; start < signal.size(); start += static_cast<size_t> (blockSize))
    {
        const auto length = static_cast<int> (std::min (signal.size() - start, static_cast<size_t> (blockSize)));
        buffer.setSize (numChannels, length, false, false, true);

        for (auto channel = 0; channel < numChannels; ++channel)
            buffer.copyFrom (channel, 0, signal.data() + start, length);

        processor.processBlock (buffer, midi);
    }
}

/** What the processor published after one analysis, and when: the time of the newest sample it used. */
struct PublishedReading
{
    double seconds;
    float frequency;
    bool stable;
};

/** Plays a mono signal in blocks of 256 samples, each analysis ending a block at the hops the processor
    uses at common rates, and keeps what each analysis published while the signal was present. */
inline std::vector<PublishedReading> publishedReadings (KorvelundProcessor& processor, const std::vector<float>& signal)
{
    KorvelundProcessorTestAccess access (processor);
    const auto rate = processor.sampleRate.load();
    std::vector<PublishedReading> readings;

    for (size_t start = 0; start + 256 <= signal.size(); start += 256)
    {
        play (processor, std::vector<float> (signal.begin() + (std::ptrdiff_t) start, signal.begin() + (std::ptrdiff_t) start + 256), 256, 1);

        if (access.samplesSinceAnalysis() == 0 && access.publishedSignalPresent())
            readings.push_back ({ static_cast<double> (start + 255) / rate, access.publishedFrequency(), access.publishedStable() });
    }

    return readings;
}

/** Open strings handed to the analysis as detections, without synthesising audio: each held long enough
    to be taken, then released by silence. */
inline void pluckByDetections (KorvelundProcessor& processor, const std::vector<int>& notes)
{
    KorvelundProcessorTestAccess analysis (processor);

    for (const auto note : notes)
    {
        for (int i = 0; i < 16; ++i)
            analysis.detect (static_cast<float> (TestTones::hzOf (note)));

        analysis.silence();
    }
}

/** A second-order section is stable when both poles lie inside the unit circle, judged in double
    precision, where the sum cannot round. */
inline bool isStable (const juce::dsp::IIR::Filter<float>& filter)
{
    const auto* c = filter.coefficients->getRawCoefficients(); // b0 b1 b2 a1 a2, normalised
    const auto a1 = static_cast<double> (c[3]);
    const auto a2 = static_cast<double> (c[4]);
    return std::abs (a2) < 1.0 && std::abs (a1) < 1.0 + a2;
}

/** The four current settings: instrument numStrings tuningIndex a4. */
inline juce::String describeSettings (const KorvelundProcessor& processor)
{
    return juce::String (processor.instrument.load()) + " " + juce::String (processor.numStrings.load()) + " "
           + juce::String (processor.tuningIndex.load()) + " " + juce::String (processor.a4.load(), 3);
}

/** The state block the host saves. */
inline juce::MemoryBlock stateOf (KorvelundProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

/** A host-state block holding these four settings, as a host would hand it back. */
inline juce::MemoryBlock stateBlock (int instrument, int numStrings, int tuningIndex, double a4)
{
    juce::XmlElement state ("KorvelundState");
    state.setAttribute ("instrument", instrument);
    state.setAttribute ("numStrings", numStrings);
    state.setAttribute ("tuningIndex", tuningIndex);
    state.setAttribute ("a4", a4);

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

inline void restore (KorvelundProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}
} // namespace processorDriving
