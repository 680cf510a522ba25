// Plays audio files through a real KorvelundProcessor, in blocks of 256 samples at each file's own
// rate, and prints one line per analysis: the time of the newest sample the analysis used, the
// pitch detector's raw frequency, and the frequency and stable flag the processor published (0 for
// none). The tool for measuring the tuner's accuracy and latency on recordings:
//
//     KorvelundPitchTrace one.wav [more.wav ...] > trace.txt
//
// Each file starts a section with comment lines giving its path, rate and analysis window.

#include "KorvelundProcessorTestAccess.h"
#include "TemporaryHome.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace
{
constexpr int kBlockSize = 256;

/** The processor's own detector does not keep its raw result, so a second one, prepared and
    configured the same way, runs again on the window the processor has just analysed. */
MPMPitchDetector replicaOf (const MPMPitchDetector& original)
{
    MPMPitchDetector replica;
    replica.prepare (original.sampleRate, original.windowSize);
    replica.clarityThreshold = original.clarityThreshold;
    replica.minFrequency = original.minFrequency;
    replica.maxFrequency = original.maxFrequency;
    return replica;
}

/** What the processor itself takes as a detection: a valid result above 0 Hz; 0 otherwise, and for
    a window its level gate held back. */
float rawFrequency (MPMPitchDetector& replica, const KorvelundProcessorTestAccess& access)
{
    if (! access.publishedSignalPresent())
        return 0.0f;

    const auto& frame = access.analysisFrame();
    const auto result = replica.process (frame.data(), static_cast<int> (frame.size()));
    return result.valid && result.frequency > 0.0f ? result.frequency : 0.0f;
}

void trace (const juce::File& file, juce::AudioFormatReader& reader)
{
    const auto rate = reader.sampleRate;
    const auto numChannels = static_cast<int> (reader.numChannels);
    const auto length = reader.lengthInSamples;

    KorvelundProcessor processor;
    processor.prepareToPlay (rate, kBlockSize);
    KorvelundProcessorTestAccess access (processor);
    auto replica = replicaOf (access.pitchDetector());

    std::printf ("# file: %s\n# rate: %g\n# window: %d\n# time_s\traw_hz\tpublished_hz\tstable\n",
                 file.getFullPathName().toRawUTF8(),
                 rate,
                 access.windowSize());

    juce::AudioBuffer<float> block (numChannels, kBlockSize);
    juce::MidiBuffer midi;

    for (juce::int64 position = 0; position < length;)
    {
        // Every analysis ends a block, so that its results can be read right after it.
        const auto untilAnalysis = static_cast<juce::int64> (access.hopSize() - access.samplesSinceAnalysis());
        const auto numSamples = static_cast<int> (std::min ({ static_cast<juce::int64> (kBlockSize), untilAnalysis, length - position }));

        block.setSize (numChannels, numSamples, false, false, true);
        reader.read (&block, 0, numSamples, position, true, true);
        processor.processBlock (block, midi);
        position += numSamples;

        if (access.samplesSinceAnalysis() != 0)
            continue;

        const auto present = access.publishedSignalPresent();
        std::printf ("%.6f\t%.4f\t%.4f\t%d\n",
                     static_cast<double> (position - 1) / rate,
                     static_cast<double> (rawFrequency (replica, access)),
                     present ? static_cast<double> (access.publishedFrequency()) : 0.0,
                     access.publishedStable() ? 1 : 0);
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s file.wav [file.wav ...]\n", argv[0]);
        return 2;
    }

    // Each processor reads, and may create, its settings folder: keep that out of $HOME.
    const TemporaryHome home;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto status = 0;

    for (auto i = 1; i < argc; ++i)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]);
        const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        if (reader == nullptr || reader->sampleRate <= 0.0 || reader->numChannels == 0)
        {
            std::fprintf (stderr, "%s: not an audio file this build reads\n", argv[i]);
            status = 1;
            continue;
        }

        trace (file, *reader);
    }

    return status;
}
