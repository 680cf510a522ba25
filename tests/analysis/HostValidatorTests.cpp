// What a strict plug-in validator does to an instance, and what a damaged or hostile project hands
// it: every case must pass without a crash, a JUCE assertion or a sanitizer report, with every output
// sample equal to its input sample, every published value finite and no heap allocation on the audio
// thread once prepared.
//
// Covered by the tests of their own area rather than repeated here:
// - each case of the bus-layout rule: ProcessorFrameTests;
// - the state's framing, lengths of 0, negative or beyond the data, a wrong magic number, and the limits
//   restored values are held to: HostStateTests;
// - single non-finite or overflowing samples, rendering before preparation: AudioPathTests;
// - settings files that are damaged, read-only or stand where a folder should: SettingsFileTests,
//   SessionSettingsTests, CustomTuningLibraryTests, and at start-up HostileSettingsFileTests.

#include "AllocationCounter.h"
#include "AssertionLogger.h"
#include "EditorUnderTest.h"
#include "HostileTexts.h"
#include "ProcessorDriving.h"
#include "StringRowComponentTestAccess.h"
#include "TunerDisplayTestAccess.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <thread>

using namespace editorChecks;
using namespace processorDriving;
using namespace settingsFilesOnDisk;

namespace
{
using ProcessorAccess = KorvelundProcessorTestAccess;
// Non-finite samples that the hostile-input test feeds in.
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr auto infinite = std::numeric_limits<float>::infinity();

//==============================================================================
/** What the validator notes while it plays audio through an instance. */
struct PlayReport
{
    // Counts over every block a Player plays: blocks processed, blocks whose output differs from
    // their input, blocks after which a published value was not finite, and heap allocations
    // inside processBlock.
    int blocks = 0;
    int alteredBlocks = 0;
    int nonFinitePublished = 0;
    std::size_t allocations = 0;

    void expectClean (const juce::String& where) const
    {
        // Requiring at least one block keeps an empty run from passing.
        EXPECT_GT (blocks, 0) << where;
        EXPECT_EQ (alteredBlocks, 0) << where;
        EXPECT_EQ (nonFinitePublished, 0) << where;
        EXPECT_EQ (allocations, 0u) << where;
    }
};

/** Plays a signal through the processor in blocks of the given size, every channel the same, as a host's
    audio thread does, and checks each block on its way out. */
class Player
{
public:
    // Both buffers are sized for the largest block up front, so later resizing within that size
    // reuses their storage.
    Player (KorvelundProcessor& p, int maximumBlockSize, int channels = 2)
        : processor (p),
          access (p),
          numChannels (channels),
          buffer (channels, maximumBlockSize),
          copy (channels, maximumBlockSize)
    {
    }

    void play (const std::vector<float>& signal, int blockSize)
    {
        // Plays whole blocks and then a shorter last one: 1000 samples in blocks of 512 give
        // blocks of 512 and 488.
        for (size_t start = 0; start < signal.size(); start += static_cast<size_t> (blockSize))
        {
            const auto length = static_cast<int> (std::min (signal.size() - start, static_cast<size_t> (blockSize)));
            // The last argument keeps the existing storage when the buffer shrinks, so resizing
            // between blocks does not reallocate.
            buffer.setSize (numChannels, length, false, false, true);

            // Every channel gets the same samples.
            for (auto channel = 0; channel < numChannels; ++channel)
                buffer.copyFrom (channel, 0, signal.data() + start, length);

            playBlock();
        }
    }

    /** The buffer as it stands: the caller may have sized or filled it in any way. */
    void playBlock()
    {
        // Taken before processing, again keeping its storage; each channel's output is compared
        // with this copy.
        copy.makeCopyOf (buffer, true);

        {
            // The counter covers only processBlock, so the test's own copying and checks are not
            // counted.
            const AllocationCounter counter;
            processor.processBlock (buffer, midi);
            report.allocations += counter.getAllocations();
        }

        ++report.blocks;

        for (auto channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            // memcmp compares bit patterns, so NaN passed through unchanged compares equal where
            // == would not, and even a flipped sign of zero counts as an alteration.
            if (std::memcmp (buffer.getReadPointer (channel), copy.getReadPointer (channel), sizeof (float) * static_cast<size_t> (buffer.getNumSamples())) != 0)
            {
                ++report.alteredBlocks;
                // One altered channel marks the whole block; the other channels are not checked.
                break;
            }
        }

        // Checked after every block, so a non-finite value that a later block replaces is still
        // counted.
        if (! std::isfinite (access.publishedFrequency()) || ! std::isfinite (access.publishedClarity()))
            ++report.nonFinitePublished;
    }

    // Lets a caller give the buffer any shape before calling playBlock.
    juce::AudioBuffer<float>& getBuffer() { return buffer; }

    PlayReport report;

private:
    // Only a reference is kept, so the processor must outlive the Player.
    KorvelundProcessor& processor;
    ProcessorAccess access;
    int numChannels;
    juce::AudioBuffer<float> buffer, copy;
    // An empty MIDI buffer, passed with every block.
    juce::MidiBuffer midi;
};

std::vector<float> constant (int numSamples, float value)
{
    return std::vector<float> (static_cast<size_t> (numSamples), value);
}

std::vector<float> square (double frequency, double rate, int numSamples, float amplitude)
{
    std::vector<float> signal (static_cast<size_t> (numSamples));

    // The phase i × frequency / rate wraps at 1, and the first half of each period is positive: at
    // 110 Hz and 48000 Hz a period is about 436 samples, of which about the first 218 are
    // +amplitude.
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = std::fmod (static_cast<double> (i) * frequency / rate, 1.0) < 0.5 ? amplitude : -amplitude;

    return signal;
}

/** The values in turn, over and over. */
std::vector<float> cycleOf (std::initializer_list<float> values, int numSamples)
{
    std::vector<float> signal (static_cast<size_t> (numSamples));

    // Sample i takes value i modulo the count: with four values, sample 5 takes the second.
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = values.begin()[i % values.size()];

    return signal;
}

/** The most recent raw detection of the analysis, 0 when its history is empty. */
float lastDetection (const ProcessorAccess& access)
{
    if (access.medianCount() == 0)
        return 0.0f;

    // Reads the slot before medianIndex in the seven-slot history; adding 6 modulo 7 steps one
    // back without going negative, so index 0 reads slot 6.
    return access.medianHistory()[(access.medianIndex() + 6) % 7];
}

bool readingIsFinite (const PitchReading& reading)
{
    // All four fields are checked, including the two cents values derived from the frequency.
    return std::isfinite (reading.frequency) && std::isfinite (reading.clarity) && std::isfinite (reading.cents)
           && std::isfinite (reading.centsFromTarget);
}

void setSettings (KorvelundProcessor& processor, int instrument, int numStrings, int tuningIndex, float a4)
{
    processor.instrument = instrument;
    processor.numStrings = numStrings;
    processor.tuningIndex = tuningIndex;
    processor.a4 = a4;
}

juce::MemoryBlock framed (const std::string& text)
{
    juce::MemoryBlock block ("VC2!", 4);
    const auto length = static_cast<juce::uint32> (text.size());
    const char lengthField[] = { static_cast<char> (length & 0xff), static_cast<char> ((length >> 8) & 0xff), static_cast<char> ((length >> 16) & 0xff), static_cast<char> (length >> 24) };
    block.append (lengthField, 4);
    block.append (text.data(), text.size());
    // The length counts the text without this zero, so a 100-byte text gives a 109-byte block.
    block.append ("", 1);
    return block;
}

/** One step of each of the window's timers (the editor's, the display's and the string row's), then a paint. */
void runTimersAndPaint (KorvelundEditor& editor)
{
    // Each timer callback is stepped directly, so the test decides when they run instead of a
    // message loop.
    KorvelundEditorTestAccess access (editor);
    access.tick();
    TunerDisplayTestAccess (access.display()).tick();
    StringRowComponentTestAccess (access.stringRow()).tick();
    rendering::render (editor);
}

/** Opens the editor as a host does, runs its timers a few times while it is painted, and closes it again. */
void openAndCloseEditor (KorvelundProcessor& processor, int timerSteps = 2)
{
    // The cast gives null if the processor makes another kind of editor, which the assertion then
    // reports.
    auto* editor = dynamic_cast<KorvelundEditor*> (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);

    for (auto step = 0; step < timerSteps; ++step)
        runTimersAndPaint (*editor);

    // Called before the delete, as a JUCE host does, so the processor drops its pointer to the
    // editor; later checks expect getActiveEditor to be null.
    processor.editorBeingDeleted (editor);
    delete editor;
}
} // namespace

//==============================================================================
// Lifetime

TEST (Validator, InstancesAreCreatedAndDestroyedColdWarmAndOverlapping)
{
    const TemporaryHome home;
    sessionOf (1, 5, 2, 442.0f).save();
    writeCustomTunings ({ entryOf (1, "Mine", { 23, 28, 33, 38, 43 }) });
    backdate (home);
    // Contents taken before any instance runs and compared at the end, to show no instance wrote
    // either file.
    const auto sessionBefore = sessionFile (home).loadFileAsString();
    const auto tuningsBefore = customTuningsFile (home).loadFileAsString();

    // Eight instances created and destroyed without ever being prepared.
    for (auto round = 0; round < 8; ++round)
    {
        const std::unique_ptr<juce::AudioProcessor> cold (createPluginFilter());
        ASSERT_NE (cold, nullptr);
    }

    PlayReport warmReport;

    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        const std::unique_ptr<juce::AudioProcessor> warm (createPluginFilter());
        auto& processor = dynamic_cast<KorvelundProcessor&> (*warm);
        // Each warm instance starts from the saved session.
        EXPECT_EQ (describeSettings (processor), "1 5 2 442.000");

        processor.prepareToPlay (rate, 512);
        Player player (processor, 512);
        // Half a second of a 110 Hz sine at each rate, in blocks of 512.
        player.play (TestTones::sine (110.0, rate, static_cast<int> (rate / 2)), 512);
        openAndCloseEditor (processor);
        processor.releaseResources();
        // Summing each player's counts lets one check below cover all three rates.
        warmReport.blocks += player.report.blocks;
        warmReport.alteredBlocks += player.report.alteredBlocks;
        warmReport.nonFinitePublished += player.report.nonFinitePublished;
        warmReport.allocations += player.report.allocations;
    }

    warmReport.expectClean ("warm instances");

    // Several alive at once share one custom library; they end in the order they began, not the reverse.
    std::vector<std::unique_ptr<KorvelundProcessor>> alive;

    for (auto i = 0; i < 6; ++i)
    {
        alive.push_back (std::make_unique<KorvelundProcessor>());
        alive.back()->prepareToPlay (48000.0, 256);
        // Each new instance sees the one custom entry written above.
        EXPECT_EQ (describe (alive.back()->customLibrary->getEntries()), "1|5|Mine||23 28 33 38 43");
    }

    // Erasing from the front destroys the oldest instance first.
    while (! alive.empty())
        alive.erase (alive.begin());

    EXPECT_EQ (sessionFile (home).loadFileAsString(), sessionBefore);
    EXPECT_EQ (customTuningsFile (home).loadFileAsString(), tuningsBefore);
    EXPECT_FALSE (writtenSinceBackdated (sessionFile (home)));
    EXPECT_FALSE (writtenSinceBackdated (customTuningsFile (home)));
}

TEST (Validator, TheEditorOpensAndClosesRepeatedlyWhateverTheInstanceWentThrough)
{
    struct Case
    {
        const char* what;
        std::function<void (KorvelundProcessor&)> before;
    };

    // The instance is left unprepared, prepared with a rate of 0, a negative rate or a NaN rate,
    // or taken through a whole prepare, play and release cycle.
    const Case cases[] = {
        { "never prepared", [] (KorvelundProcessor&) {} },
        { "prepared with sample rate 0 and block size 0", [] (KorvelundProcessor& p)
          { p.prepareToPlay (0.0, 0); } },
        { "prepared with a negative rate and block size", [] (KorvelundProcessor& p)
          { p.prepareToPlay (-44100.0, -1); } },
        { "prepared with a rate that is not a number", [] (KorvelundProcessor& p)
          { p.prepareToPlay (std::numeric_limits<double>::quiet_NaN(), 512); } },
        { "prepared, played and released", [] (KorvelundProcessor& p)
          {
              p.prepareToPlay (44100.0, 512);
              Player (p, 512).play (TestTones::sine (82.41, 44100.0, 44100), 512);
              p.releaseResources();
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const TemporaryHome home;
        KorvelundProcessor processor;
        c.before (processor);

        for (auto round = 0; round < 10; ++round)
            openAndCloseEditor (processor);

        // After ten rounds no editor remains attached.
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
        // Whatever prepareToPlay was given, the stored rate ends finite and positive.
        EXPECT_TRUE (std::isfinite (processor.sampleRate.load()));
        EXPECT_GT (processor.sampleRate.load(), 0.0);

        // The host may render right after any of these: the audio passes untouched.
        Player player (processor, 512);
        // 4096 samples of noise from seed 3.
        player.play (TestTones::noise (4096, 3), 512);
        player.report.expectClean (c.what);
    }
}

TEST (Validator, TheSelfTestRunsOnAnInstancePreparedWithRateAndBlockSizeZero)
{
    EditorUnderTest t;
    t.processor.prepareToPlay (0.0, 0);
    t.open();

    // Calls the button's onClick handler directly, as a click would.
    t.access->selfTestButton().onClick();

    EXPECT_TRUE (t.access->selfTestPanel().isVisible());
    // Even at a rate of 0 the panel holds 18 results and a finite worst error.
    EXPECT_EQ (t.access->selfTestPanel().summary.results.size(), 18u);
    EXPECT_TRUE (std::isfinite (t.access->selfTestPanel().summary.maxAbsErrorCents));
}

//==============================================================================
// Sample rates and block sizes

TEST (Validator, EveryRateAndBlockSizePassesNoiseSilenceSineAndOversizedBlocksUntouched)
{
    // Nine rates by ten block sizes give 90 preparations of the same instance.
    const double rates[] = { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 };
    const int blockSizes[] = { 1, 7, 32, 64, 128, 256, 512, 1024, 4096, 8192 };

    const TemporaryHome home;
    KorvelundProcessor processor;
    ProcessorAccess access (processor);
    // Room for the oversized block below at the largest size: 4 × 8192 + 3 = 32771 samples.
    constexpr int largestBlock = 4 * 8192 + 3;

    for (const auto rate : rates)
    {
        for (const auto blockSize : blockSizes)
        {
            const auto where = juce::String (rate) + " Hz, blocks of " + juce::String (blockSize);
            SCOPED_TRACE (where);

            // Releases before each prepare; the next test prepares without releasing.
            processor.releaseResources();
            processor.prepareToPlay (rate, blockSize);
            // The rate is stored exactly as given.
            ASSERT_EQ (processor.sampleRate.load(), rate);

            // Both filters must be stable at every rate before any audio is played.
            ASSERT_TRUE (isStable (access.highPassFilter()));
            ASSERT_TRUE (isStable (access.lowPassFilter()));

            // One hop and a block of each signal at least, so that each reaches an analysis; the silence
            // fills a whole window.
            const auto length = access.hopSize() + blockSize;
            Player player (processor, largestBlock);
            // The block size seeds the noise, so each combination plays different noise.
            player.play (TestTones::noise (length, static_cast<unsigned> (blockSize)), blockSize);
            player.play (constant (access.windowSize() + length, 0.0f), blockSize);
            // After more than a window of silence, no signal may be reported.
            EXPECT_FALSE (access.publishedSignalPresent());
            player.play (TestTones::sine (196.0, rate, length), blockSize);
            player.play (TestTones::noise (4 * blockSize + 3, 17), 4 * blockSize + 3); // more than the host announced

            player.report.expectClean (where);
            EXPECT_TRUE (readingIsFinite (processor.getCurrentReading()));
        }
    }
}

TEST (Validator, ChangingTheRateWithoutReleasingFollowsTheNewRate)
{
    const TemporaryHome home;
    KorvelundProcessor processor;
    ProcessorAccess access (processor);

    // 768000 Hz goes beyond every rate of the previous test, and each prepare follows the last
    // without releaseResources.
    for (const auto rate : { 44100.0, 96000.0, 8000.0, 384000.0, 22050.0, 768000.0, 176400.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        processor.prepareToPlay (rate, 1024);

        Player player (processor, 1024);
        player.play (TestTones::sine (146.83, rate, static_cast<int> (rate / 2)), 1024);

        player.report.expectClean (juce::String (rate) + " Hz");
        EXPECT_TRUE (access.publishedStable());
        // A stable reading within 1 cent of the tone shows the analysis follows the new rate.
        EXPECT_NEAR (TestTones::centsBetween (access.publishedFrequency(), 146.83), 0.0, 1.0);
    }
}

//==============================================================================
// Hostile input

TEST (Validator, HostileInputPassesUntouchedAndLeavesNothingPoisoned)
{
    // One second at 48000 Hz for each hostile case.
    constexpr double rate = 48000.0;
    constexpr int length = 48000;

    struct Case
    {
        const char* what;
        std::vector<float> signal;
    };

    auto toneWithHoles = TestTones::sine (220.0, rate, length);

    // Every 97th sample becomes a hole; 97 is odd, so the holes alternate: sample 0 is NaN, 97
    // minus infinity, 194 NaN.
    for (size_t i = 0; i < toneWithHoles.size(); i += 97)
        toneWithHoles[i] = i % 2 == 0 ? notANumber : -infinite;

    // Sums and squares of the largest floats overflow a float, and each value in the denormal
    // cycle lies below FLT_MIN.
    const Case cases[] = {
        { "not a number", constant (length, notANumber) },
        { "infinity", constant (length, infinite) },
        { "minus infinity", constant (length, -infinite) },
        { "alternating infinities and not a number", cycleOf ({ infinite, -infinite, notANumber, 0.0f }, length) },
        { "a tone with holes of not a number and infinity", toneWithHoles },
        { "denormals", cycleOf ({ FLT_TRUE_MIN, -FLT_TRUE_MIN, FLT_MIN / 2.0f, -FLT_MIN / 3.0f }, length) },
        { "a full-scale square wave", square (110.0, rate, length, 1.0f) },
        { "a square wave of the largest floats", square (110.0, rate, length, FLT_MAX) },
        { "DC at full scale", constant (length, 1.0f) },
        { "DC at minus full scale", constant (length, -1.0f) },
        { "DC of the largest float", constant (length, FLT_MAX) },
        { "alternating largest floats", cycleOf ({ FLT_MAX, -FLT_MAX }, length) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const TemporaryHome home;
        KorvelundProcessor processor;
        ProcessorAccess access (processor);
        processor.prepareToPlay (rate, 512);
        // The tuning detector also runs through the hostile input, so its captured frequencies are
        // checked below.
        processor.tuningDetector.start (6);

        Player player (processor, 512);
        // Half a second of a clean tone first, so the analysis has state that the hostile signal
        // could poison.
        player.play (TestTones::sine (330.0, rate, length / 2), 512);
        player.play (c.signal, 512);

        EXPECT_TRUE (readingIsFinite (processor.getCurrentReading()));
        const auto snapshot = processor.tuningDetector.getSnapshot();
        EXPECT_TRUE (std::all_of (snapshot.captured.begin(), snapshot.captured.end(), [] (float hz)
                                  { return std::isfinite (hz); }));

        // Within one window (and the hop that starts its next analysis) the clean tone is detected again.
        player.play (TestTones::sine (146.83, rate, access.windowSize() + access.hopSize()), 512);
        EXPECT_TRUE (access.publishedSignalPresent());
        // The latest raw detection, not the smoothed published value, must already be within 5
        // cents.
        EXPECT_NEAR (TestTones::centsBetween (lastDetection (access), 146.83), 0.0, 5.0);
        // No hostile sample may remain in the analysis buffer once the clean window has passed.
        EXPECT_TRUE (std::all_of (access.ringBuffer().begin(), access.ringBuffer().end(), [] (float s)
                                  { return std::isfinite (s); }));

        // A further second of the clean tone must settle to a stable reading within 1 cent.
        player.play (TestTones::sine (146.83, rate, length), 512);
        EXPECT_TRUE (access.publishedStable());
        EXPECT_NEAR (TestTones::centsBetween (access.publishedFrequency(), 146.83), 0.0, 1.0);
        EXPECT_TRUE (readingIsFinite (processor.getCurrentReading()));
        player.report.expectClean (c.what);
    }
}

//==============================================================================
// Buses and buffers

TEST (Validator, EveryLayoutTheRuleRejectsIsRefusedAndEveryAcceptedOneProcesses)
{
    using Set = juce::AudioChannelSet;
    // Fourteen sets, as input and as output, give 196 layouts; only mono to mono and stereo to
    // stereo are expected.
    const Set sets[] = { Set::disabled(), Set::mono(), Set::stereo(), Set::createLCR(), Set::createLRS(), Set::createLCRS(), Set::quadraphonic(), Set::create5point0(), Set::create5point1(), Set::create7point1(), Set::ambisonic (1), Set::discreteChannels (1), Set::discreteChannels (2), Set::discreteChannels (8) };

    const TemporaryHome home;
    KorvelundProcessor processor;
    ProcessorAccess access (processor);
    auto accepted = 0;

    for (const auto& in : sets)
    {
        for (const auto& out : sets)
        {
            const auto where = in.getDescription() + " -> " + out.getDescription();
            SCOPED_TRACE (where);
            // The layout before each attempt, which a refused layout must leave in place.
            const auto previous = processor.getBusesLayout();

            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (in);
            layout.outputBuses.add (out);
            const auto expected = in == out && (in == Set::mono() || in == Set::stereo());

            EXPECT_EQ (processor.checkBusesLayoutSupported (layout), expected);
            EXPECT_EQ (processor.setBusesLayout (layout), expected);

            if (! expected)
            {
                EXPECT_EQ (processor.getBusesLayout(), previous);
                continue;
            }

            ++accepted;
            EXPECT_EQ (processor.getTotalNumInputChannels(), in.size());
            EXPECT_EQ (processor.getTotalNumOutputChannels(), out.size());

            // Each accepted layout is prepared and played with as many channels as it has; half a
            // second of 98 Hz must be detected within 1 cent.
            processor.prepareToPlay (48000.0, 480);
            Player player (processor, 480, in.size());
            player.play (TestTones::sine (98.0, 48000.0, 24000), 480);
            player.report.expectClean (where);
            EXPECT_TRUE (access.publishedStable());
            EXPECT_NEAR (TestTones::centsBetween (access.publishedFrequency(), 98.0), 0.0, 1.0);
        }
    }

    EXPECT_EQ (accepted, 2);
}

TEST (Validator, BuffersOfAnyShapePassUntouched)
{
    struct Case
    {
        const char* what;
        int channels, samples;
    };

    const Case cases[] = {
        { "no channels", 0, 512 },
        { "no samples", 2, 0 },
        { "neither", 0, 0 },
        { "one channel on a stereo layout", 1, 512 },
        { "more channels than the buses", 8, 512 },
        { "one sample", 2, 1 },
    };

    // Each shape is tried on an instance that was never prepared and on one prepared at 48000 Hz
    // with blocks of 512.
    for (const auto prepared : { false, true })
    {
        for (const auto& c : cases)
        {
            const auto where = juce::String (c.what) + (prepared ? ", prepared" : ", never prepared");
            SCOPED_TRACE (where);
            const TemporaryHome home;
            KorvelundProcessor processor;
            ProcessorAccess access (processor);

            if (prepared)
                processor.prepareToPlay (48000.0, 512);

            // Built with at least one channel and one sample; setSize then shrinks the buffer to
            // each case's shape within the storage it already has.
            Player player (processor, std::max (c.samples, 1), std::max (c.channels, 1));
            auto& buffer = player.getBuffer();
            const auto tone = TestTones::sine (110.0, 48000.0, std::max (c.samples, 1));

            // Enough blocks for several analyses, even of one sample each.
            for (auto block = 0; block < 600; ++block)
            {
                buffer.setSize (c.channels, c.samples, false, false, true);

                for (auto channel = 0; channel < c.channels; ++channel)
                    buffer.copyFrom (channel, 0, tone.data(), c.samples);

                player.playBlock();
            }

            EXPECT_EQ (player.report.alteredBlocks, 0);
            EXPECT_EQ (player.report.nonFinitePublished, 0);
            EXPECT_EQ (player.report.allocations, 0u);

            // A block without channels feeds silence: once the window has passed, nothing is heard.
            if (prepared && c.channels == 0 && c.samples > 0)
                EXPECT_FALSE (access.publishedSignalPresent());
        }
    }
}

//==============================================================================
// Host state

TEST (Validator, SavingAndRestoringRoundTripsByteForByte)
{
    struct Case
    {
        int instrument, numStrings, tuningIndex;
        float a4;
    };

    // The cases cover both instruments, string counts from 4 to 9, tuning indices up to 40, and a4
    // at both limits and in between.
    const Case cases[] = { { 0, 6, 0, 440.0f }, { 1, 5, 3, 450.0f }, { 0, 9, 40, 415.0f }, { 1, 4, 0, 466.0f }, { 0, 7, 2, 440.1f }, { 1, 6, 12, 432.25f } };

    const TemporaryHome home;
    KorvelundProcessor saved, restored;

    for (const auto& c : cases)
    {
        setSettings (saved, c.instrument, c.numStrings, c.tuningIndex, c.a4);
        // Values that no case holds, so a refused block shows as a mismatch.
        setSettings (restored, 1 - c.instrument, 8, 99, 421.0f);
        const auto block = stateOf (saved);

        restored.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

        EXPECT_EQ (describeSettings (restored), describeSettings (saved));
        EXPECT_EQ (restored.a4.load(), c.a4);
        // Saving the restored instance gives the same bytes back.
        EXPECT_EQ (stateOf (restored), block);
    }
}

TEST (Validator, EveryTruncationOfAValidBlockRestoresAllOrNothing)
{
    const TemporaryHome home;
    KorvelundProcessor saved, restored;
    setSettings (saved, 1, 5, 3, 450.0f);
    const auto block = stateOf (saved);

    // For a block of N bytes, sizes N and N − 1 restore, while sizes 0 to N − 2 leave 0 7 2 432.
    for (size_t size = 0; size <= block.getSize(); ++size)
    {
        SCOPED_TRACE (size);
        setSettings (restored, 0, 7, 2, 432.0f);
        restored.setStateInformation (block.getData(), static_cast<int> (size));

        // Only the closing zero may go: the text then ends with the data.
        EXPECT_EQ (describeSettings (restored), size + 1 >= block.getSize() ? "1 5 3 450.000" : "0 7 2 432.000");
    }
}

TEST (Validator, RandomBlocksChangeNothing)
{
    const TemporaryHome home;
    KorvelundProcessor processor;
    setSettings (processor, 1, 5, 3, 450.0f);
    // A fixed seed makes the lengths, and so any failure, repeat from run to run.
    std::mt19937 random (23);

    for (unsigned seed = 0; seed < 3000; ++seed)
    {
        // Up to 400 bytes from hostileTexts for each seed.
        auto block = hostileTexts::randomBytes (seed, 400);

        // Most blocks carry the right magic number and a plausible length, so that the text itself is read.
        if (seed % 4 != 0 && block.getSize() >= 8)
        {
            // Three seeds in four get the magic; of those, seeds divisible by 3 take a full 32-bit
            // random length, and the rest a length below the block's size.
            std::memcpy (block.getData(), "VC2!", 4);
            const auto length = static_cast<juce::uint32> (seed % 3 == 0 ? random() : random() % block.getSize());
            // Writes the length at offset 4 in the machine's own byte order.
            block.copyFrom (&length, 4, 4);
        }

        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        // ASSERT stops at the first failing seed, which the message names.
        ASSERT_EQ (describeSettings (processor), "1 5 3 450.000") << "seed " << seed;
    }
}

TEST (Validator, XmlAttacksInAStateChangeNothing)
{
    const TemporaryHome home;
    KorvelundProcessor processor;

    // Each attack carries a name, its bytes and whether it should read as a state.
    for (const auto& attack : hostileTexts::attacks ("KorvelundState", R"(instrument="0" numStrings="7" tuningIndex="2" a4="445")"))
    {
        SCOPED_TRACE (attack.name);
        setSettings (processor, 1, 5, 3, 450.0f);
        // framed adds nine bytes, and the limit below is compared with this framed size.
        const auto block = framed (attack.bytes);

        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

        // No state this plug-in writes comes near 1 KB, so the long ones are refused unread.
        const auto restores = attack.readable && block.getSize() < 1024;
        EXPECT_EQ (describeSettings (processor), restores ? "0 7 2 445.000" : "1 5 3 450.000");
    }
}

//==============================================================================
// Threads: the host's audio thread, the message thread and a thread the host restores state on

TEST (ValidatorThreads, TheEditorOpensAndClosesWhileAnotherThreadProcesses)
{
    const TemporaryHome home;
    KorvelundProcessor processor;
    processor.prepareToPlay (48000.0, 256);

    // Half a second of sawtooth followed by half a second of noise.
    auto signal = TestTones::sawtooth (82.41, 48000.0, 24000, 4000.0);
    const auto noisePart = TestTones::noise (24000, 5);
    signal.insert (signal.end(), noisePart.begin(), noisePart.end());

    // stop ends the audio loop; passesPlayed counts whole passes through the signal, so the
    // message thread can wait for progress.
    std::atomic<bool> stop { false };
    std::atomic<long> passesPlayed { 0 };
    PlayReport audioReport;

    std::thread audioThread ([&]
                             {
                                 Player player (processor, 256);

                                 while (! stop.load())
                                 {
                                     player.play (signal, 256);
                                     ++passesPlayed;
                                 }

                                 // Copied out after the loop; the join below makes the copy
                                 // visible before it is read.
                                 audioReport = player.report; });

    for (auto round = 0; round < 20; ++round)
    {
        // First a plain open and close with one timer step, then an editor that stays open below.
        openAndCloseEditor (processor, 1);

        // The next window stays open, its timers running, until the audio thread has played on: however
        // fast or slow either thread runs, the two overlap.
        auto* editor = dynamic_cast<KorvelundEditor*> (processor.createEditorIfNeeded());

        if (editor == nullptr)
        {
            ADD_FAILURE() << "no editor";
            break;
        }

        // until is fixed once, at one pass beyond the count when the wait began.
        for (const auto until = passesPlayed.load() + 1; passesPlayed.load() < until;)
            runTimersAndPaint (*editor);

        processor.editorBeingDeleted (editor);
        delete editor;
    }

    // Setting stop before join lets the audio loop end; otherwise join would wait forever.
    stop = true;
    audioThread.join();

    audioReport.expectClean ("audio thread");
    EXPECT_TRUE (readingIsFinite (processor.getCurrentReading()));
}

TEST (ValidatorThreads, RestoringFromAnotherThreadWhileTheEditorIsOpenShowsTheLastStateAndSavesNothing)
{
    EditorUnderTest t;
    t.processor.prepareToPlay (48000.0, 512);
    // The custom entry is set on the library directly, not read from a file.
    CustomTuningLibraryTestAccess::setEntries (*t.processor.customLibrary, { entryOf (1, "Mine", { 23, 28, 33, 38, 43 }) });
    t.open();

    std::atomic<bool> hostDone { false };
    std::atomic<bool> stopAudio { false };
    PlayReport audioReport;

    std::thread audioThread ([&]
                             {
                                 Player player (t.processor, 512);
                                 const auto tone = TestTones::sine (110.0, 48000.0, 24000);

                                 while (! stopAudio.load())
                                     player.play (tone, 512);

                                 audioReport = player.report; });

    std::thread hostThread ([&]
                            {
                                std::mt19937 random (31);
                                const auto attacks = hostileTexts::attacks ("KorvelundState", R"(instrument="1")");

                                for (auto i = 0; i < 400; ++i)
                                {
                                    // Every tenth iteration (i = 9, 19, …) feeds an attack,
                                    // cycling through the list by i / 10; the others restore a
                                    // random state.
                                    if (i % 10 == 9)
                                    {
                                        const auto block = framed (attacks[static_cast<size_t> (i / 10) % attacks.size()].bytes);
                                        t.processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
                                    }
                                    else
                                    {
                                        // Instrument 0 or 1, 3 to 10 strings, tuning index −5 to
                                        // 54 and a4 from 400 to 479, many of them outside the
                                        // limits that a restore holds values to.
                                        restore (t.processor, stateBlock (static_cast<int> (random() % 2), 3 + static_cast<int> (random() % 8),
                                                                          static_cast<int> (random() % 60) - 5, 400.0 + random() % 80));
                                    }

                                    // Reads the state back after each restore, as a host saving in
                                    // between would.
                                    stateOf (t.processor);
                                    std::this_thread::yield();
                                }

                                // The index one past the built-in Bass 5-string tunings, which the
                                // checks below expect the editor to show as the custom entry
                                // "Mine".
                                restore (t.processor, stateBlock (1, 5, (int) t.processor.tuningDatabase.getTunings (InstrumentType::Bass, 5).size(), 433.0));
                                hostDone = true; });

    // The main thread ticks and paints the editor for as long as the host thread restores.
    while (! hostDone.load())
        runTimersAndPaint (*t.editor);

    // The host thread is joined before the audio thread stops, so audio runs under every restore.
    hostThread.join();
    stopAudio = true;
    audioThread.join();
    // One more tick lets the editor show the last restore.
    t.access->tick();

    EXPECT_EQ (describeSettings (t.processor), "1 5 " + juce::String (t.processor.tuningDatabase.getTunings (InstrumentType::Bass, 5).size()) + " 433.000");
    // Id 2 in the instrument box is the restored instrument 1.
    EXPECT_EQ (t.access->instrumentBox().getSelectedId(), 2);
    EXPECT_EQ (t.access->stringCountBox().getText(), "5-STRING");
    EXPECT_EQ (t.access->tuningBox().getText(), "Mine  ");
    EXPECT_DOUBLE_EQ (t.access->a4Slider().getValue(), 433.0);
    EXPECT_TRUE (t.access->editButton().isVisible());

    // No handler ran under all those restores: none would leave the session file unwritten.
    EXPECT_FALSE (sessionFile (t.home).exists());
    EXPECT_FALSE (customTuningsFile (t.home).exists());
    audioReport.expectClean ("audio thread");
}

//==============================================================================
// The validator's own guard

TEST (Validator, ALoggedJuceAssertionFailsTheTest)
{
    if (! AssertionLogger::assertionsAreLogged)
        GTEST_SKIP() << "JUCE's assertions are compiled out of this build";

    // Passes only if jassertfalse produces a non-fatal gtest failure containing that text, showing
    // that the logger turns a JUCE assertion into a failure the other tests would catch.
    EXPECT_NONFATAL_FAILURE (jassertfalse, "JUCE Assertion failure");
}
