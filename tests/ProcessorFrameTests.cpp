/*
 * Checks the fixed frame KorvelundProcessor shows a host: its name, its MIDI and program answers,
 * its single input and output bus, and which bus layouts it accepts. Each test declares a
 * TemporaryHome before the processor, so the home is built first and destroyed last.
 */
#include "TemporaryHome.h"
#include "analysis/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Builds a layout with exactly one input and one output bus; the tests of a missing bus build
// their layouts by hand below.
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
    // No tail, and no MIDI in or out: the processor reads audio only.
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // An out-of-range program index and a rename are both accepted with no effect: the program
    // stays 0, and the name stays empty for any index asked.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), juce::String());
    EXPECT_EQ (processor.getProgramName (7), juce::String());
    // No parameters and no latency, so a host has nothing to automate or compensate.
    EXPECT_TRUE (processor.getParameters().isEmpty());
    EXPECT_EQ (processor.getLatencySamples(), 0);
}

TEST (ProcessorFrame, DeclaresStereoInputAndOutputBuses)
{
    const TemporaryHome home;
    KorvelundProcessor processor;

    // ASSERT rather than EXPECT, because the lines below dereference getBus (…, 0).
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

    // Only mono to mono and stereo to stereo pass. A mismatch, a disabled side, three or four
    // channels, or two discrete channels (a different set from stereo) all fail.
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

    // The channel-set descriptions name the failing case in the message.
    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (layoutOf (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();

    // A layout with a bus missing altogether, not merely disabled, must fail as well.
    juce::AudioProcessor::BusesLayout outputOnly;
    outputOnly.outputBuses.add (Set::stereo());
    EXPECT_FALSE (processor.checkBusesLayoutSupported (outputOnly));

    juce::AudioProcessor::BusesLayout inputOnly;
    inputOnly.inputBuses.add (Set::stereo());
    EXPECT_FALSE (processor.checkBusesLayoutSupported (inputOnly));
}
