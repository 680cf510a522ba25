#include "analysis/PluginProcessor.h"

KorvelundProcessor::KorvelundProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

KorvelundProcessor::~KorvelundProcessor() = default;

const juce::String KorvelundProcessor::getName() const
{
    return "Korvelund";
}

void KorvelundProcessor::prepareToPlay (double newSampleRate, int)
{
    sampleRate.store (newSampleRate);
}

void KorvelundProcessor::releaseResources() {}

void KorvelundProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}

double KorvelundProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool KorvelundProcessor::acceptsMidi() const
{
    return false;
}

bool KorvelundProcessor::producesMidi() const
{
    return false;
}

bool KorvelundProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* KorvelundProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool KorvelundProcessor::hasEditor() const
{
    return true;
}

int KorvelundProcessor::getNumPrograms()
{
    return 1;
}

int KorvelundProcessor::getCurrentProgram()
{
    return 0;
}

void KorvelundProcessor::setCurrentProgram (int) {}

const juce::String KorvelundProcessor::getProgramName (int)
{
    return {};
}

void KorvelundProcessor::changeProgramName (int, const juce::String&) {}

void KorvelundProcessor::getStateInformation (juce::MemoryBlock&) {}

void KorvelundProcessor::setStateInformation (const void*, int) {}

bool KorvelundProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    if (in.size() < 1 || out.size() < 1 || in != out)
        return false;

    return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KorvelundProcessor();
}
