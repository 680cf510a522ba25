/*
 * Checks the fixed outward face of KorvelundProcessor: its name, MIDI flags, single program, empty
 * parameter list and zero latency, and its one stereo input and one stereo output bus. It also
 * checks which bus layouts it accepts, that the factory function builds one, and the defaults a
 * new instance starts from. The last test checks that it still gives a stable reading on a mono
 * layout. Each test declares a TemporaryHome before the processor, so the processor's settings
 * folder is inside that home, and the home is destroyed after the processor when both go out of
 * scope.
 */
#include "KorvelundProcessorTestAccess.h"
#include "TemporaryHome.h"
#include "analysis/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Builds a layout with exactly one input bus and one output bus, which is the shape a host offers
// a plain effect. The tests vary only the two channel sets.
juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}
} // namespace

TEST (ProcessorFrame, ReportsItsFixedIdentity)
{
    const TemporaryHome home;
    KorvelundProcessor processor;

    EXPECT_EQ (processor.getName(), "Korvelund");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // With a single program these calls have no effect. The index stays 0, and renaming program 0
    // leaves its name empty, as does asking for a program that does not exist, such as 7.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), juce::String());
    EXPECT_EQ (processor.getProgramName (7), juce::String());
    EXPECT_TRUE (processor.getParameters().isEmpty());
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

TEST (ProcessorFrame, DeclaresStereoInputAndOutputBuses)
{
    const TemporaryHome home;
    KorvelundProcessor processor;

    // ASSERT rather than EXPECT, because getBus (…, 0) below would give a null pointer if a bus
    // were missing.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());
}

TEST (ProcessorFrame, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    const TemporaryHome home;
    KorvelundProcessor processor;
    using Set = juce::AudioChannelSet;

    struct Case
    {
        Set in, out;
        bool accepted;
    };

    // Only the first two rows pass. The others differ between input and output, are disabled, or
    // match on both sides but are neither mono nor stereo. Two discrete channels have the same
    // channel count as stereo and are still refused, so the check compares the sets themselves and
    // not the count.
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::disabled(), Set::disabled(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::discreteChannels (2), Set::discreteChannels (2), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (layoutOf (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();

    // A layout missing a whole side is refused, just as a disabled bus is.
    juce::AudioProcessor::BusesLayout outputOnly;
    outputOnly.outputBuses.add (Set::stereo());
    EXPECT_FALSE (processor.checkBusesLayoutSupported (outputOnly));

    juce::AudioProcessor::BusesLayout inputOnly;
    inputOnly.inputBuses.add (Set::stereo());
    EXPECT_FALSE (processor.checkBusesLayoutSupported (inputOnly));
}

TEST (ProcessorFrame, CreationFunctionMakesATuner)
{
    const TemporaryHome home;
    // The factory returns a pointer the caller owns, so the unique_ptr deletes the processor at
    // the end of the test.
    const std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());

    // The dynamic_cast checks the concrete type. ASSERT stops the test before created is used if
    // the type is wrong.
    ASSERT_NE (dynamic_cast<KorvelundProcessor*> (created.get()), nullptr);
    EXPECT_EQ (created->getName(), "Korvelund");
}

TEST (ProcessorFrame, FreshInstanceStartsFromDefaultsAndUnprepared)
{
    const TemporaryHome home;
    KorvelundProcessor processor;
    KorvelundProcessorTestAccess access (processor);

    EXPECT_EQ (processor.instrument.load(), 0);
    EXPECT_EQ (processor.numStrings.load(), 6);
    EXPECT_EQ (processor.tuningIndex.load(), 0);
    EXPECT_EQ (processor.a4.load(), 440.0f);
    EXPECT_FALSE (processor.detectionApplied.load());
    EXPECT_EQ (processor.previousInstrument.load(), 0);
    EXPECT_EQ (processor.previousNumStrings.load(), 6);
    EXPECT_EQ (processor.previousTuningIndex.load(), 0);

    const auto reading = processor.getCurrentReading();
    EXPECT_EQ (reading.frequency, 0.0f);
    EXPECT_FALSE (reading.signalPresent);
    EXPECT_FALSE (reading.stable);

    // Before prepareToPlay the sample rate reads 48000 and the ring buffer and analysis frame are
    // empty, so no analysis storage exists until the host prepares the processor.
    EXPECT_EQ (processor.sampleRate.load(), 48000.0);
    EXPECT_EQ (access.windowSize(), 4096);
    EXPECT_EQ (access.hopSize(), 1024);
    EXPECT_TRUE (access.ringBuffer().empty());
    EXPECT_TRUE (access.analysisFrame().empty());
    EXPECT_EQ (access.smoothingAlpha(), 0.35f);
    EXPECT_EQ (access.stableFramesRequired(), 4);

    // Building the processor alone writes neither settings file.
    EXPECT_FALSE (home.getSettingsFolder().getChildFile ("session.xml").exists());
    EXPECT_FALSE (home.getSettingsFolder().getChildFile ("custom_tunings.xml").exists());
}

TEST (ProcessorFrame, RejectsEqualSetsThatAreNotMonoOrStereo)
{
    const TemporaryHome home;
    KorvelundProcessor processor;
    using Set = juce::AudioChannelSet;

    struct Case
    {
        Set in, out;
    };

    const Case cases[] = {
        { Set::discreteChannels (1), Set::discreteChannels (1) }, // one channel, but not the centre channel
        { Set::mono(), Set::discreteChannels (1) },
        { Set::stereo(), Set::discreteChannels (2) },
        { Set::createLRS(), Set::createLRS() },
        { Set::create5point1(), Set::create5point1() },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (processor.checkBusesLayoutSupported (layoutOf (c.in, c.out)))
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

TEST (ProcessorFrame, RunsOnAMonoLayout)
{
    const TemporaryHome home;
    KorvelundProcessor processor;
    // setBusesLayout returns false for a refused layout, and the test would then run on the
    // default stereo buses.
    ASSERT_TRUE (processor.setBusesLayout (layoutOf (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    EXPECT_EQ (processor.getTotalNumInputChannels(), 1);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 1);

    // 441 samples at 44100 Hz is 10 ms per block, so 100 blocks feed exactly one second of signal:
    // 44100 samples.
    processor.prepareToPlay (44100.0, 441);
    juce::AudioBuffer<float> buffer (1, 441);
    juce::MidiBuffer midi;

    for (auto block = 0; block < 100; ++block)
    {
        // The phase is taken from the absolute sample position block * 441 + i, so the 110 Hz sine
        // of amplitude 0.5 continues without a jump between blocks. Starting each block again at 0
        // would put a discontinuity every 10 ms.
        for (auto i = 0; i < 441; ++i)
            buffer.setSample (0, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 110.0f * static_cast<float> (block * 441 + i) / 44100.0f));

        processor.processBlock (buffer, midi);
    }

    const auto reading = processor.getCurrentReading();
    // After a second of a steady tone the reading must have settled and lie within 0.1 Hz of 110.
    EXPECT_TRUE (reading.stable);
    EXPECT_NEAR (reading.frequency, 110.0f, 0.1f);
}
