#include "analysis/PluginProcessor.h"
#include "analysis/SelfTest.h"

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

/** The self-test blocks the message thread for this long. */
void selfTestRun (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (SelfTest::run (static_cast<double> (state.range (0))));
}

/** What each of the views' timers pays per call, about 90 times a second. */
void currentReading (benchmark::State& state)
{
    KorvelundProcessor processor;
    processor.prepareToPlay (48000.0, 24000);
    juce::AudioBuffer<float> tone (2, 24000);
    juce::MidiBuffer midi;

    for (auto i = 0; i < tone.getNumSamples(); ++i)
        for (auto channel = 0; channel < 2; ++channel)
            tone.setSample (channel, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 110.0f * static_cast<float> (i) / 48000.0f));

    processor.processBlock (tone, midi); // a pitch to place against the tuning

    for (auto _ : state)
        benchmark::DoNotOptimize (processor.getCurrentReading());
}
} // namespace

BENCHMARK (processBlockOfSilence);
BENCHMARK (selfTestRun)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond);
BENCHMARK (currentReading);
BENCHMARK_MAIN();
