#include "analysis/PluginProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr double kFallbackRate = 48000.0;
constexpr double kLowestUsableRate = 1000.0;
constexpr double kHighestUsableRate = 768000.0;
constexpr double kWindowSeconds = 0.085;
constexpr float kHighPassHz = 20.0f;
constexpr float kLowPassHz = 4000.0f;
constexpr float kFilterQ = 0.707f;
constexpr double kHighestCornerFraction = 0.45;
constexpr float kLowestDetectedHz = 15.0f;
constexpr float kHighestDetectedHz = 5000.0f;
constexpr float kSilenceLevel = 0.003f;
constexpr float kStableCentsLimit = 15.0f;
constexpr int kMedianLength = 7;

/** The rate the analysis runs at: the host's, unless it lies outside anything an audio host runs at
    (0, negative, not a number, infinite, absurdly high), in which case the analysis assumes 48 kHz. */
double analysisRateFor (double hostRate) noexcept
{
    return hostRate >= kLowestUsableRate && hostRate <= kHighestUsableRate ? hostRate : kFallbackRate;
}

/** The smallest power of two holding 85 ms at this rate. */
int windowSizeFor (double rate) noexcept
{
    return juce::nextPowerOfTwo (static_cast<int> (kWindowSeconds * rate));
}

/** The index of the note nearest to a fractional note; on a tie the lower index wins. */
int nearestString (const std::vector<int>& notes, float note) noexcept
{
    auto nearest = 0;

    for (size_t i = 1; i < notes.size(); ++i)
        if (std::abs (note - static_cast<float> (notes[i])) < std::abs (note - static_cast<float> (notes[static_cast<size_t> (nearest)])))
            nearest = static_cast<int> (i);

    return nearest;
}
} // namespace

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
    const auto rate = analysisRateFor (newSampleRate);
    sampleRate.store (rate);

    windowSize = windowSizeFor (rate);
    hopSize = windowSize / 4;

    ringBuffer.assign (static_cast<size_t> (windowSize), 0.0f);
    analysisFrame.assign (static_cast<size_t> (windowSize), 0.0f);
    writePosition = 0;
    samplesSinceAnalysis = 0;

    pitchDetector.prepare (rate, windowSize);
    pitchDetector.minFrequency = kLowestDetectedHz;
    pitchDetector.maxFrequency = kHighestDetectedHz;

    clearPitchHistory();

    // A 4 kHz corner at or above Nyquist makes the bilinear design unstable, so below 8.9 kHz the corner
    // is held at 0.45 times the rate.
    const auto lowPassHz = std::min (kLowPassHz, static_cast<float> (kHighestCornerFraction * rate));
    highPassFilter.coefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (rate, kHighPassHz, kFilterQ);
    lowPassFilter.coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (rate, lowPassHz, kFilterQ);

    // Resetting after the new coefficients also sizes the filter state here rather than on the audio thread.
    highPassFilter.reset();
    lowPassFilter.reset();
}

void KorvelundProcessor::releaseResources() {}

void KorvelundProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();

    // A host other than an Audio Unit one may render before preparing; the audio still passes untouched.
    if (numSamples <= 0 || ringBuffer.empty())
        return;

    const auto numChannels = buffer.getNumChannels();
    const auto* const* channels = buffer.getArrayOfReadPointers();
    const auto channelScale = numChannels > 0 ? 1.0f / static_cast<float> (numChannels) : 0.0f;

    for (auto i = 0; i < numSamples; ++i)
    {
        auto sum = 0.0f;

        for (auto channel = 0; channel < numChannels; ++channel)
            sum += channels[channel][i];

        ringBuffer[static_cast<size_t> (writePosition)] = filterSample (sum * channelScale);
        writePosition = (writePosition + 1) % windowSize;

        if (++samplesSinceAnalysis >= hopSize)
        {
            samplesSinceAnalysis = 0;
            runAnalysis();
        }
    }
}

float KorvelundProcessor::filterSample (float mono) noexcept
{
    // A non-finite value would stay in the filter state for good and silence the tuner, so none goes in,
    // and a state that overflows anyway is cleared.
    const auto input = std::isfinite (mono) ? mono : 0.0f;
    const auto output = lowPassFilter.processSample (highPassFilter.processSample (input));

    if (std::isfinite (output))
        return output;

    highPassFilter.reset();
    lowPassFilter.reset();
    return 0.0f;
}

void KorvelundProcessor::runAnalysis()
{
    unrollRingBuffer();

    // Not above the gate, a level that is not a number included, is silence.
    if (! (measureLevel() > kSilenceLevel))
    {
        handleSilence();
        return;
    }

    const auto detection = pitchDetector.process (analysisFrame.data(), windowSize);

    if (detection.valid && detection.frequency > 0.0f)
        handleDetection (detection);
    else
        handleNoDetection (detection);
}

void KorvelundProcessor::unrollRingBuffer() noexcept
{
    const auto split = ringBuffer.begin() + writePosition;
    const auto next = std::copy (split, ringBuffer.end(), analysisFrame.begin());
    std::copy (ringBuffer.begin(), split, next);
}

float KorvelundProcessor::measureLevel() const noexcept
{
    auto sum = 0.0;

    for (const auto sample : analysisFrame)
        sum += static_cast<double> (sample * sample);

    return static_cast<float> (std::sqrt (sum / static_cast<double> (analysisFrame.size())));
}

void KorvelundProcessor::handleSilence() noexcept
{
    // The last frequency and clarity stay published; the cleared flags mark them as stale.
    signalPresent.store (false);
    pitchStable.store (false);
    clearPitchHistory();
}

void KorvelundProcessor::handleDetection (const MPMPitchDetector::Result& detection) noexcept
{
    addToMedianHistory (detection.frequency);
    const auto median = takeMedian();

    smoothedFrequency = smoothedFrequency <= 0.0f
                            ? median
                            : median * smoothingAlpha + smoothedFrequency * (1.0f - smoothingAlpha);

    countStableFrame (std::abs (1200.0f * std::log2 (detection.frequency / smoothedFrequency)));
    publish (smoothedFrequency, detection.clarity, stableCount >= stableFramesRequired);
}

void KorvelundProcessor::handleNoDetection (const MPMPitchDetector::Result& detection) noexcept
{
    // The history and the average are kept, so a single aperiodic frame does not restart the smoothing.
    stableCount = 0;
    publish (0.0f, detection.clarity, false);
}

void KorvelundProcessor::addToMedianHistory (float frequency) noexcept
{
    medianHistory[medianIndex] = frequency;
    medianIndex = (medianIndex + 1) % kMedianLength;
    medianCount = std::min (medianCount + 1, kMedianLength);
}

float KorvelundProcessor::takeMedian() const noexcept
{
    // Index and count are always cleared together, so the first medianCount slots are the filled ones.
    // An even count takes the upper middle value.
    std::array<float, kMedianLength> ordered;
    std::copy (std::begin (medianHistory), std::end (medianHistory), ordered.begin());
    const auto middle = ordered.begin() + medianCount / 2;
    std::nth_element (ordered.begin(), middle, ordered.begin() + medianCount);
    return *middle;
}

void KorvelundProcessor::clearPitchHistory() noexcept
{
    std::fill (std::begin (medianHistory), std::end (medianHistory), 0.0f);
    medianIndex = 0;
    medianCount = 0;
    stableCount = 0;
    smoothedFrequency = 0.0f;
}

void KorvelundProcessor::countStableFrame (float centsFromAverage) noexcept
{
    // Not below the limit, not a number included, breaks the run.
    stableCount = centsFromAverage < kStableCentsLimit ? stableCount + 1 : 0;
}

void KorvelundProcessor::publish (float frequency, float clarity, bool stable) noexcept
{
    // Readers load these one by one; the flags go last so that they never run ahead of the values.
    currentFrequency.store (frequency);
    currentClarity.store (clarity);
    signalPresent.store (true);
    pitchStable.store (stable);
}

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

std::vector<Tuning> KorvelundProcessor::getCombinedTunings (InstrumentType forInstrument, int forNumStrings) const
{
    auto combined = tuningDatabase.getTunings (forInstrument, forNumStrings);

    for (const auto& entry : customLibrary.entries)
        if (entry.instrument == forInstrument && entry.numStrings == forNumStrings)
            combined.push_back (entry.tuning);

    return combined;
}

Tuning KorvelundProcessor::getCurrentTuning() const
{
    const auto combined = getCombinedTunings (static_cast<InstrumentType> (instrument.load()), numStrings.load());

    if (combined.empty())
        return {};

    const auto index = juce::jlimit (0, static_cast<int> (combined.size()) - 1, tuningIndex.load());
    return combined[static_cast<size_t> (index)];
}

PitchReading KorvelundProcessor::getCurrentReading() const
{
    PitchReading reading;
    reading.frequency = currentFrequency.load();
    reading.clarity = currentClarity.load();
    reading.signalPresent = signalPresent.load();
    reading.stable = pitchStable.load();

    if (! (reading.frequency > 0.0f))
        return reading;

    const auto reference = a4.load();
    const auto note = 12.0f * std::log2 (reading.frequency / reference) + 69.0f;

    // An infinite frequency or an A4 that is 0, negative or not a number (say from a damaged host state)
    // gives no note rather than an undefined int conversion.
    if (! std::isfinite (note))
        return reading;

    reading.midiNote = static_cast<int> (std::round (note));
    reading.cents = (note - static_cast<float> (reading.midiNote)) * 100.0f;

    const auto tuning = getCurrentTuning();

    if (tuning.notes.empty())
        return reading;

    reading.stringIndex = nearestString (tuning.notes, note);
    reading.targetMidi = tuning.notes[static_cast<size_t> (reading.stringIndex)];

    const auto targetHz = reference * std::exp2 (static_cast<float> (reading.targetMidi - 69) / 12.0f);
    reading.centsFromTarget = 1200.0f * std::log2 (reading.frequency / targetHz);
    reading.semitoneOffset = reading.midiNote - reading.targetMidi;
    return reading;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KorvelundProcessor();
}
