#include "analysis/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
void processBlockOfSilence (benchmark::State& state)
{
    KorvelundProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;

    for (auto _ : state)
        processor.processBlock (buffer, midi);
}
} // namespace

BENCHMARK (processBlockOfSilence);
BENCHMARK_MAIN();
