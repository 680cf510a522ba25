#include "analysis/PluginProcessor.h"

#include "tunings/Pitch.h"
#include "tunings/SettingsFile.h"
#include "tunings/TextEncoding.h"
#include "ui/PluginEditor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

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
constexpr float kSameNoteCents = 50.0f;
constexpr int kMedianLength = 7;

/** The framing of juce::AudioProcessor::copyXmlToBinary: "VC2!", the text length, the text, a zero. */
constexpr juce::uint32 kStateMagic = 0x21324356;
constexpr int kStateHeaderBytes = 8;

/** The state's text is about 115 bytes and can never reach 200; anything far longer is not ours. */
constexpr int kLongestStateText = 1024;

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

/** A second-order section designed in double precision and rounded to float. JUCE's float design of the
    20 Hz high-pass puts its poles outside the unit circle from about 384 kHz on (their distance from 1
    falls below float resolution there), and the filter diverges. The rounded double design keeps them
    inside; where rounding alone would not, a1 steps toward zero by as many floats as that takes. */
juce::dsp::IIR::Coefficients<float>::Ptr inSinglePrecision (const juce::dsp::IIR::Coefficients<double>& design)
{
    const auto* c = design.getRawCoefficients(); // b0 b1 b2 a1 a2, normalised
    const auto a2 = static_cast<float> (c[4]);
    auto a1 = static_cast<float> (c[3]);

    while (std::abs (static_cast<double> (a1)) >= 1.0 + static_cast<double> (a2) && a1 != 0.0f)
        a1 = std::nextafter (a1, 0.0f);

    return new juce::dsp::IIR::Coefficients<float> (static_cast<float> (c[0]), static_cast<float> (c[1]), static_cast<float> (c[2]), 1.0f, a1, a2);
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

/** a - b, saturated to the range of int. */
int saturatedDifference (int a, int b) noexcept
{
    const auto difference = static_cast<juce::int64> (a) - b;
    return static_cast<int> (juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), difference));
}

/** "E A D G B E" for 40 45 50 55 59 64: pitch classes only. */
juce::String noteNamesOf (const std::vector<int>& notes)
{
    juce::StringArray names;

    for (const auto note : notes)
        names.add (noteNameOf (note));

    return names.joinIntoString (" ");
}

bool holdsOneNotePerString (const std::vector<int>& notes, int numStrings) noexcept
{
    return numStrings >= 0 && notes.size() == static_cast<size_t> (numStrings);
}

/** Whether the custom tuning is listed for this instrument and string count: only for exactly these. */
bool belongsTo (const CustomTuningLibrary::Entry& entry, InstrumentType instrument, int numStrings) noexcept
{
    return entry.instrument == instrument && entry.numStrings == numStrings;
}

/** The index held to a combined list of this size; with an empty list it stays as it is, since custom
    tunings added later may fit it. */
int clampedIntoList (int index, size_t listSize) noexcept
{
    return listSize > 0 ? juce::jlimit (0, static_cast<int> (listSize) - 1, index) : index;
}

/** A4 as the host may hand it back: clamped in double precision, where any text's value fits, before
    narrowing; one that is missing or not finite is the default. */
float restoredA4 (const juce::ValueTree& state)
{
    const auto value = state.hasProperty ("a4") ? SettingsFile::parseDecimal (state["a4"].toString()) : kDefaultA4;
    return static_cast<float> (std::isfinite (value) ? juce::jlimit (kLowestA4, kHighestA4, value) : kDefaultA4);
}

int restoredInteger (const juce::ValueTree& state, const juce::Identifier& name, int fallback)
{
    return state.hasProperty (name) ? SettingsFile::parseInteger (state[name].toString()) : fallback;
}

/** The element of a state block, or nullptr for anything that is not a plausible state of ours. Project
    files travel between users, so the block is outside input: an oversized text, broken UTF-8 and
    markup the state never holds (a DTD, entities, deep nesting) are refused before any parser sees them. */
std::unique_ptr<juce::XmlElement> readStateElement (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= kStateHeaderBytes)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != kStateMagic)
        return nullptr;

    const auto declaredLength = static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4));

    if (declaredLength <= 0)
        return nullptr;

    // The text ends at its first zero byte or at the end of what the block holds, whichever comes first;
    // the search stops just past the longest text accepted.
    const auto* text = bytes + kStateHeaderBytes;
    const auto searched = std::min ({ declaredLength, sizeInBytes - kStateHeaderBytes, kLongestStateText + 1 });
    const auto length = static_cast<int> (std::find (text, text + searched, '\0') - text);

    if (length > kLongestStateText)
        return nullptr;

    return SettingsFile::parse (text, static_cast<size_t> (length));
}
} // namespace

KorvelundProcessor::KorvelundProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    session.load();

    // Under the library's lock, so that no change can slip in between the entries the index is clamped
    // against and the first change this instance is told of.
    customLibrary->addListener (*this, [this] (const CustomEntries& custom)
                                { adoptLoadedSession (custom); });
}

KorvelundProcessor::~KorvelundProcessor()
{
    customLibrary->removeListener (*this);
}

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
    using Design = juce::dsp::IIR::Coefficients<double>;
    const auto lowPassHz = std::min (static_cast<double> (kLowPassHz), kHighestCornerFraction * rate);
    highPassFilter.coefficients = inSinglePrecision (*Design::makeHighPass (rate, kHighPassHz, kFilterQ));
    lowPassFilter.coefficients = inSinglePrecision (*Design::makeLowPass (rate, lowPassHz, kFilterQ));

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
    tuningDetector.processFrame (0.0f, false);
}

void KorvelundProcessor::handleDetection (const MPMPitchDetector::Result& detection) noexcept
{
    addToMedianHistory (detection.frequency);
    const auto median = takeMedian();

    // Within a note the average keeps the needle calm; a median on another note is published at once,
    // since gliding there would name the notes in between, which nobody played.
    const auto startsAfresh = smoothedFrequency <= 0.0f || ! (std::abs (centsFrom (smoothedFrequency, median)) <= kSameNoteCents);
    smoothedFrequency = startsAfresh ? median : median * smoothingAlpha + smoothedFrequency * (1.0f - smoothingAlpha);

    countStableFrame (std::abs (centsFrom (smoothedFrequency, detection.frequency)));

    const auto stable = stableCount >= stableFramesRequired;
    publish (smoothedFrequency, detection.clarity, stable);
    tuningDetector.processFrame (smoothedFrequency, stable);
}

void KorvelundProcessor::handleNoDetection (const MPMPitchDetector::Result& detection) noexcept
{
    // The history and the average are kept, so a single aperiodic frame does not restart the smoothing.
    stableCount = 0;
    publish (0.0f, detection.clarity, false);
    tuningDetector.processFrame (0.0f, false);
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
    return new KorvelundEditor (*this);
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

void KorvelundProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state ("KorvelundState");
    state.setProperty ("instrument", instrument.load(), nullptr);
    state.setProperty ("numStrings", numStrings.load(), nullptr);
    state.setProperty ("tuningIndex", tuningIndex.load(), nullptr);

    // JUCE's double formatting is undefined for a value that is not a number; a restore reads 440 for it.
    const auto reference = static_cast<double> (a4.load());
    state.setProperty ("a4", std::isfinite (reference) ? reference : kDefaultA4, nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void KorvelundProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto element = readStateElement (data, sizeInBytes);

    if (element == nullptr)
        return;

    // The state is the element's attributes; children, text ones included, carry nothing.
    element->deleteAllChildElements();
    const auto state = juce::ValueTree::fromXml (*element);

    if (! state.isValid())
        return;

    // Held to the session file's limits, so that no reader meets a value it cannot draw or compute with.
    instrument.store (restoredInteger (state, "instrument", 0));
    numStrings.store (juce::jlimit (kFewestStrings, kMostStrings, restoredInteger (state, "numStrings", 6)));
    tuningIndex.store (juce::jmax (0, restoredInteger (state, "tuningIndex", 0)));
    a4.store (restoredA4 (state));
}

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
    return combinedTunings (customLibrary->getEntries(), forInstrument, forNumStrings);
}

std::vector<Tuning> KorvelundProcessor::combinedTunings (const CustomEntries& custom, InstrumentType forInstrument, int forNumStrings) const
{
    auto combined = tuningDatabase.getTunings (forInstrument, forNumStrings);

    for (const auto& entry : custom)
        if (belongsTo (entry, forInstrument, forNumStrings))
            combined.push_back (entry.tuning);

    return combined;
}

size_t KorvelundProcessor::getBuiltInCount (InstrumentType forInstrument, int forNumStrings) const
{
    return tuningDatabase.getTunings (forInstrument, forNumStrings).size();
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
    const auto note = hzToFractionalMidiNote (reading.frequency, reference);

    // An infinite frequency or an A4 that is 0, negative or not a number (say from a damaged host state)
    // gives no note rather than an undefined int conversion.
    if (! std::isfinite (note))
        return reading;

    reading.midiNote = static_cast<int> (std::round (note));
    reading.cents = centsFromNote (note, reading.midiNote);

    const auto tuning = getCurrentTuning();

    if (tuning.notes.empty())
        return reading;

    reading.stringIndex = nearestString (tuning.notes, note);
    reading.targetMidi = tuning.notes[static_cast<size_t> (reading.stringIndex)];

    // A custom note can be any int, so the differences are taken beyond the range of int.
    reading.centsFromTarget = centsFrom (midiNoteToHz (reading.targetMidi, reference), reading.frequency);
    reading.semitoneOffset = saturatedDifference (reading.midiNote, reading.targetMidi);
    return reading;
}

void KorvelundProcessor::adoptLoadedSession (const CustomEntries& custom)
{
    instrument.store (static_cast<int> (session.instrument));
    numStrings.store (session.numStrings);
    tuningIndex.store (session.tuningIndex);
    a4.store (session.a4);

    const auto combined = combinedTunings (custom, session.instrument, session.numStrings);
    tuningIndex.store (clampedIntoList (session.tuningIndex, combined.size()));
}

void KorvelundProcessor::saveSession()
{
    SessionSettings current;
    current.instrument = static_cast<InstrumentType> (instrument.load());
    current.numStrings = numStrings.load();
    current.tuningIndex = tuningIndex.load();
    current.a4 = a4.load();
    current.save();
    notifyHostOfStateChange();
}

void KorvelundProcessor::notifyHostOfStateChange()
{
    // The settings are no parameters, so this is the host's only sign that its project is out of date; a
    // host that is not told neither marks the project modified nor asks to save it on quitting.
    JUCE_ASSERT_MESSAGE_THREAD
    updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
}

void KorvelundProcessor::applyDetectedTuning (int matchedIndex)
{
    previousInstrument.store (instrument.load());
    previousNumStrings.store (numStrings.load());
    previousTuningIndex.store (tuningIndex.load());
    tuningIndex.store (matchedIndex);
    detectionApplied.store (true);
    saveSession();
}

void KorvelundProcessor::undoDetectedTuning()
{
    if (! detectionApplied.load())
        return;

    instrument.store (previousInstrument.load());
    numStrings.store (previousNumStrings.load());
    tuningIndex.store (previousTuningIndex.load());
    detectionApplied.store (false);
    saveSession();
}

juce::Result KorvelundProcessor::deleteCurrentCustomTuning()
{
    const auto selection = loadSelection();
    const auto position = customPositionOf (selection);

    if (position < 0)
        return juce::Result::ok();

    // An index past the custom tunings (from a restored state) erases nothing but still resets the selection.
    const auto custom = customLibrary->getEntries();

    if (const auto entry = findCustomEntry (custom, selection, position))
    {
        const juce::ScopedValueSetter<bool> savedBelow (savesAfterOwnCustomChange, true);

        if (const auto removed = customLibrary->remove (*entry, custom[*entry]); removed.failed())
            return failedOwnCustomChange (selection, removed);
    }

    tuningIndex.store (0);
    detectionApplied.store (false);
    saveSession();
    return juce::Result::ok();
}

juce::Result KorvelundProcessor::addOrUpdateCustomTuning (const juce::String& name, const std::vector<int>& notes, bool replaceSelected)
{
    const auto selection = loadSelection();

    // The loader drops a tuning whose note count differs from its string count, so storing one would
    // lose it silently at the next start.
    if (! holdsOneNotePerString (notes, selection.numStrings))
        return juce::Result::ok();

    const auto position = customPositionOf (selection);

    if (replaceSelected && position >= 0)
        return replaceCustomTuning (selection, position, name, notes);

    return addCustomTuning (selection, name, notes);
}

juce::Result KorvelundProcessor::replaceCustomTuning (const Selection& selection, juce::int64 position, const juce::String& name, const std::vector<int>& notes)
{
    const auto custom = customLibrary->getEntries();
    const auto entry = findCustomEntry (custom, selection, position);

    if (! entry.has_value())
        return juce::Result::ok();

    auto replacement = custom[*entry];
    replacement.tuning.name = TextEncoding::withXmlCharactersOnly (name);
    replacement.tuning.notes = notes;
    replacement.tuning.numStrings = selection.numStrings;
    replacement.tuning.shortName = noteNamesOf (notes);
    return customLibrary->replace (*entry, custom[*entry], replacement);
}

juce::Result KorvelundProcessor::addCustomTuning (const Selection& selection, const juce::String& name, const std::vector<int>& notes)
{
    const auto librarySize = customLibrary->getEntries().size();

    CustomTuningLibrary::Entry entry;
    entry.instrument = selection.instrument;
    entry.numStrings = selection.numStrings;
    entry.tuning.name = name.isNotEmpty() ? TextEncoding::withXmlCharactersOnly (name) : "Custom " + juce::String (static_cast<juce::uint64> (librarySize) + 1);
    entry.tuning.shortName = noteNamesOf (notes);
    entry.tuning.numStrings = selection.numStrings;
    entry.tuning.notes = notes;

    {
        const juce::ScopedValueSetter<bool> savedBelow (savesAfterOwnCustomChange, true);

        if (const auto added = customLibrary->add (entry); added.failed())
            return failedOwnCustomChange (selection, added);
    }

    // The new tuning is the last of its combined list.
    const auto combined = getCombinedTunings (selection.instrument, selection.numStrings);
    tuningIndex.store (static_cast<int> (combined.size()) - 1);
    detectionApplied.store (false);
    saveSession();
    return juce::Result::ok();
}

juce::Result KorvelundProcessor::failedOwnCustomChange (const Selection& selection, const juce::Result& failure)
{
    if (tuningIndex.load() != selection.tuningIndex)
        saveSession();

    return failure;
}

KorvelundProcessor::Selection KorvelundProcessor::loadSelection() const
{
    const auto index = tuningIndex.load();
    return { static_cast<InstrumentType> (instrument.load()), numStrings.load(), index };
}

juce::int64 KorvelundProcessor::customPositionOf (const Selection& selection) const
{
    return static_cast<juce::int64> (selection.tuningIndex) - static_cast<juce::int64> (getBuiltInCount (selection.instrument, selection.numStrings));
}

std::optional<size_t> KorvelundProcessor::findCustomEntry (const CustomEntries& custom, const Selection& selection, juce::int64 position) const
{
    auto remaining = position;

    for (size_t i = 0; i < custom.size(); ++i)
        if (belongsTo (custom[i], selection.instrument, selection.numStrings) && remaining-- == 0)
            return i;

    return std::nullopt;
}

int KorvelundProcessor::tuningIndexOf (const CustomEntries& custom, const Selection& selection, size_t entryPosition) const
{
    const auto listedBefore = std::count_if (custom.begin(),
                                             custom.begin() + static_cast<std::ptrdiff_t> (entryPosition),
                                             [&] (const CustomTuningLibrary::Entry& entry)
                                             { return belongsTo (entry, selection.instrument, selection.numStrings); });

    return static_cast<int> (getBuiltInCount (selection.instrument, selection.numStrings) + static_cast<size_t> (listedBefore));
}

void KorvelundProcessor::customTuningsChanged (const CustomTuningLibrary::Change& change)
{
    const auto selection = loadSelection();
    auto expectedIndex = selection.tuningIndex;
    const auto followed = followedIndex (selection, change);

    // Written, and saved, only when it moved; a host restoring its state meanwhile keeps what it set.
    if (followed != expectedIndex && tuningIndex.compare_exchange_strong (expectedIndex, followed) && ! savesAfterOwnCustomChange)
        saveSession();

    const Selection undoTarget { static_cast<InstrumentType> (previousInstrument.load()), previousNumStrings.load(), previousTuningIndex.load() };
    previousTuningIndex.store (followedIndex (undoTarget, change));
}

int KorvelundProcessor::followedIndex (const Selection& selection, const CustomTuningLibrary::Change& change) const
{
    // A built-in tuning, or an index past the custom tunings (from a restored state), names nothing that moves.
    const auto before = findCustomEntry (change.before, selection, customPositionOf (selection));

    if (! before.has_value())
        return selection.tuningIndex;

    auto selected = change.before[*before];

    if (change.replaced.has_value() && CustomTuningLibrary::isSameTuning (selected, *change.replaced))
        selected = *change.replacement;

    if (const auto after = CustomTuningLibrary::findTuning (change.after, *before, selected))
        return tuningIndexOf (change.after, selection, *after);

    // Deleted: the index is held to the list as it now stands.
    return clampedIntoList (selection.tuningIndex, combinedTunings (change.after, selection.instrument, selection.numStrings).size());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KorvelundProcessor();
}
