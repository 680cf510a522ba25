#include "KorvelundEditorTestAccess.h"
#include "StringRowComponentTestAccess.h"
#include "TemporaryHome.h"
#include "TunerDisplayTestAccess.h"
#include "TunerReadings.h"
#include "analysis/FftAutocorrelation.h"
#include "analysis/PluginProcessor.h"
#include "analysis/SelfTest.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include <sys/resource.h>

namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

/** The time this thread has spent on a processor: unlike the wall clock, it stops while the thread
    is preempted, so it shows the worst call's own cost on a busy machine. */
double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

/** One second of a plucked-string-like tone (110 Hz with two harmonics), loud enough to pass the
    analysis' level gate so that every hop runs a full pitch detection. A second holds a whole number
    of periods at every integer rate, so reading it round and round plays a seamless tone; the
    blocks are views into it, so the timed loop copies no audio. */
class LoopedTone
{
public:
    LoopedTone (double rate, int maximumBlockSize)
        : length ((int) rate), audio (2, (int) rate + maximumBlockSize)
    {
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto phase = juce::MathConstants<double>::twoPi * 110.0 * (i % length) / rate;
            const auto value = (float) (0.3 * std::sin (phase) + 0.15 * std::sin (2.0 * phase) + 0.07 * std::sin (3.0 * phase));

            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
                audio.setSample (channel, i, value);
        }
    }

    /** The next numSamples of the tone. */
    juce::AudioBuffer<float> next (int numSamples)
    {
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), position, numSamples);
        position = (position + numSamples) % length;
        return block;
    }

private:
    int length;
    juce::AudioBuffer<float> audio;
    int position = 0;
};

/** The processor analyses once per hop, a quarter of its window, which is the power of two at or
    above 85 ms of audio. */
int hopSizeFor (double rate)
{
    return juce::nextPowerOfTwo ((int) (0.085 * rate)) / 4;
}

/** A prepared stereo processor that has already heard about a second of the tone in whole blocks,
    so that its window is full and the measured calls see the steady state. */
struct PlayingProcessor
{
    PlayingProcessor (double rate, int blockSize) : tone (rate, blockSize)
    {
        processor.prepareToPlay (rate, blockSize);

        while (played < (juce::int64) rate)
            play (blockSize);
    }

    void play (int numSamples)
    {
        auto block = tone.next (numSamples);
        processor.processBlock (block, midi);
        played += numSamples;
    }

    KorvelundProcessor processor;
    LoopedTone tone;
    juce::MidiBuffer midi;
    juce::int64 played = 0;
};

/** The middle of a set of durations (reordered in place). */
double median (std::vector<double>& durations)
{
    if (durations.empty())
        return 0.0;

    const auto middle = durations.begin() + (std::ptrdiff_t) (durations.size() / 2);
    std::nth_element (durations.begin(), middle, durations.end());
    return *middle;
}

/** Every processBlock call timed on its own, as a fraction of the block's duration: the mean is
    the tuner's share of the host's audio thread, and the worst call is what decides a dropout,
    since the whole analysis runs inside the one block that completes a hop. The worst call by the
    wall clock also catches whatever the machine does meanwhile (preemption, interrupts), so the
    worst by this thread's processor time and the median of the calls that carry an analysis (the
    typical worst block) are reported beside it. */
void processBlock (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto blockSize = (int) state.range (1);
    const auto hopSize = hopSizeFor (rate);
    PlayingProcessor playing (rate, blockSize);

    std::vector<double> analysisBlocks;
    analysisBlocks.reserve ((size_t) state.max_iterations / (size_t) std::max (1, hopSize / blockSize) + 2);
    double busy = 0.0;
    double worst = 0.0;
    double worstOnProcessor = 0.0;

    for (auto _ : state)
    {
        const auto processorStart = threadSeconds();
        const auto start = Clock::now();
        playing.play (blockSize);
        const auto seconds = secondsSince (start);
        worstOnProcessor = std::max (worstOnProcessor, threadSeconds() - processorStart);

        state.SetIterationTime (seconds);
        busy += seconds;
        worst = std::max (worst, seconds);

        // The hop count runs across blocks from the first sample the processor heard.
        if (playing.played / hopSize != (playing.played - blockSize) / hopSize)
            analysisBlocks.push_back (seconds);
    }

    const auto blockSeconds = blockSize / rate;
    state.counters["fraction_of_block"] = busy / ((double) state.iterations() * blockSeconds);
    state.counters["typical_worst"] = median (analysisBlocks) / blockSeconds;
    state.counters["worst"] = worst / blockSeconds;
    state.counters["worst_on_cpu"] = worstOnProcessor / blockSeconds;
}

/** Cost of one analysis (the pitch detection that runs once per hop inside processBlock), as a
    fraction of the hop's duration. The processor is warmed up in whole hops; each iteration then
    plays all but the last sample of a hop untimed and times the one-sample block that completes
    the hop and so runs the analysis. */
void runAnalysis (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto hopSize = hopSizeFor (rate);
    PlayingProcessor playing (rate, hopSize);
    double busy = 0.0;
    double worst = 0.0;

    for (auto _ : state)
    {
        playing.play (hopSize - 1);

        const auto start = Clock::now();
        playing.play (1);
        const auto seconds = secondsSince (start);

        state.SetIterationTime (seconds);
        busy += seconds;
        worst = std::max (worst, seconds);
    }

    const auto hopSeconds = hopSize / rate;
    state.counters["hop_size"] = hopSize;
    state.counters["fraction_of_hop"] = busy / ((double) state.iterations() * hopSeconds);
    state.counters["worst_fraction_of_hop"] = worst / hopSeconds;
}

/** One forward and one inverse real-only transform of juce::dsp::FFT, to compare its engines (FFTW
    or JUCE's own): a random window zero-padded to twice its length, and the power spectrum in
    between (untimed; it does not depend on the engine). */
void fftPair (benchmark::State& state)
{
    const auto order = (int) state.range (0);
    const auto size = 1 << order;
    juce::dsp::FFT fft (order);

    std::vector<float> window ((size_t) 2 * (size_t) size, 0.0f);
    juce::Random random (42);

    for (int i = 0; i < size / 2; ++i)
        window[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;

    std::vector<float> data (window.size());

    for (auto _ : state)
    {
        std::copy (window.begin(), window.end(), data.begin());

        const auto forwardStart = Clock::now();
        fft.performRealOnlyForwardTransform (data.data());
        auto seconds = secondsSince (forwardStart);

        for (int bin = 0; bin < size; ++bin)
        {
            auto& re = data[(size_t) (2 * bin)];
            auto& im = data[(size_t) (2 * bin + 1)];
            re = re * re + im * im;
            im = 0.0f;
        }

        const auto inverseStart = Clock::now();
        fft.performRealOnlyInverseTransform (data.data());
        seconds += secondsSince (inverseStart);

        benchmark::DoNotOptimize (data.data());
        state.SetIterationTime (seconds);
    }

#if JUCE_DSP_USE_STATIC_FFTW || JUCE_DSP_USE_SHARED_FFTW
    state.SetLabel ("FFTW");
#else
    state.SetLabel ("JUCE fallback");
#endif
}

/** The pitch detector's autocorrelation of a window half the transform's size, with the engine the
    build uses: FFTW's real transforms run directly, or JUCE's own complex transform. */
void autocorrelation (benchmark::State& state)
{
    const auto order = (int) state.range (0);
    const auto windowSize = 1 << (order - 1);
    FftAutocorrelation transform;
    transform.prepare (windowSize, order);

    std::vector<float> window ((size_t) windowSize);
    juce::Random random (42);

    for (auto& sample : window)
        sample = random.nextFloat() * 2.0f - 1.0f;

    for (auto _ : state)
        benchmark::DoNotOptimize (transform.process (window.data()));

#if JUCE_DSP_USE_STATIC_FFTW
    state.SetLabel ("FFTW real transforms");
#else
    state.SetLabel ("juce::dsp::FFT complex transforms");
#endif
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

/** What the player sees, for timing the views' paints. */
enum class Scene
{
    idle,
    inTune,
    flat,
    detecting,
    banner
};

/** A fresh editor whose views have settled on a scene, as they would after a second of their timers. */
struct EditorShowing
{
    explicit EditorShowing (Scene scene)
    {
        TuningDetector::Snapshot snapshot;
        PitchReading reading;

        if (scene == Scene::inTune)
            reading = tunerReadings::pitch (0.4f, 0, 1, 45);
        else if (scene == Scene::flat)
            reading = tunerReadings::pitch (-20.0f, 0, 2, 50);
        else if (scene == Scene::detecting)
            snapshot = { true, false, 6, 2, { 82.4f, 110.0f } };

        auto& display = access.display();
        display.bannerActive = scene == Scene::banner;
        display.bannerText = "Drop D";
        display.bannerConfidence = 0.87f;
        display.bannerRemainingMs = 60000;

        TunerDisplayTestAccess displayAccess (display);
        StringRowComponentTestAccess rowAccess (access.stringRow());
        const auto tuning = processor.getCurrentTuning();

        for (int tick = 0; tick < 60; ++tick)
        {
            displayAccess.update (reading, snapshot);
            rowAccess.update (tuning, reading);
        }
    }

    KorvelundProcessor processor;
    KorvelundEditor editor { processor };
    KorvelundEditorTestAccess access { editor };
};

juce::Component& displayOf (EditorShowing& showing)
{
    return showing.access.display();
}

juce::Component& stringRowOf (EditorShowing& showing)
{
    return showing.access.stringRow();
}

/** One repaint of a view as the window makes it on every tick of the view's timer: the window's
    content (here the editor) painted into an image of the view's area, clipped to it, so that whatever
    shows through the view is painted too. The image is ARGB, as the window's is on X11 with shared
    memory. The window is scaled by the second argument, in percent (125 on a desktop scaled to 125 %):
    the area is then the smallest one of whole pixels holding the view. */
void viewRepaint (benchmark::State& state, juce::Component& (*viewOf) (EditorShowing&) )
{
    EditorShowing showing ((Scene) state.range (0));
    const auto scale = (float) state.range (1) / 100.0f;
    const auto area = viewOf (showing).getBounds() * scale;
    juce::Image image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);

    for (auto _ : state)
    {
        juce::LowLevelGraphicsSoftwareRenderer context (image, -area.getPosition(), area.withZeroOrigin());
        juce::Graphics g (context);
        g.addTransform (juce::AffineTransform::scale (scale));
        showing.editor.paintEntireComponent (g, true);
    }
}

/** The settings folder of the home the benchmark runs in, made when missing. */
juce::File settingsFolder()
{
    return SessionSettings::getStorageFile().getParentDirectory();
}

/** Lays the settings file afresh, with no copy of an earlier one beside it. */
void layFile (const juce::String& name, const juce::String& text)
{
    const auto file = settingsFolder().getChildFile (name);
    file.getSiblingFile (name + ".bak").deleteFile();
    file.replaceWithText (text, false, false, nullptr);
}

/** A session file as a damaged disk or another program may leave it: its one element carries this many
    attributes beside its own four. Their names are new to the process in every run (JUCE pools attribute
    names process-wide, and a name it holds already costs less) and come in no order, as in a damaged file. */
juce::String sessionWithAttributes (int count, int run)
{
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Session instrument=\"0\" numStrings=\"6\" tuningIndex=\"0\" a4=\"440.0\"";

    // Multiplying by an odd number is one-to-one modulo 2^24: every name differs.
    for (juce::uint32 i = 0; i < (juce::uint32) count; ++i)
        text << " a" << juce::String::toHexString ((int) (((i + (juce::uint32) run * 0x632be5u) * 0x9e3779b1u) & 0xffffffu)) << "=\"1\"";

    text << "/>\r\n";
    return text.toString();
}

/** A custom tunings file of this many tunings laid out as the tuner writes them. */
juce::String customTuningsFileOf (int count)
{
    juce::MemoryOutputStream text;
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<CustomTunings>\r\n";

    for (int i = 0; i < count; ++i)
        text << "  <Tuning instrument=\"0\" numStrings=\"6\" name=\"Hand-made tuning " << i << "\"\r\n"
             << "          shortName=\"E A D G B E\" notes=\"40,45,50,55,59,64\"/>\r\n";

    text << "</CustomTunings>\r\n";
    return text.toString();
}

/** Creating the plug-in over a session file of the given number of extra attributes: the host waits this long. */
void startOverALargeSessionFile (benchmark::State& state)
{
    auto run = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto text = sessionWithAttributes ((int) state.range (0), run++);
        layFile ("session.xml", text);
        state.counters["file_bytes"] = (double) text.getNumBytesAsUTF8();
        state.ResumeTiming();

        KorvelundProcessor processor;
        benchmark::DoNotOptimize (processor.numStrings.load());
    }
}

/** Adding one tuning from the editor over a custom tunings file of the given number of tunings. */
void addOverALargeCustomTuningsFile (benchmark::State& state)
{
    const auto text = customTuningsFileOf ((int) state.range (0));
    state.counters["file_bytes"] = (double) text.getNumBytesAsUTF8();

    for (auto _ : state)
    {
        state.PauseTiming();
        layFile ("custom_tunings.xml", text);
        KorvelundProcessor processor;
        state.ResumeTiming();

        processor.addOrUpdateCustomTuning ("Added", { 40, 45, 50, 55, 59, 64 }, false);
    }
}

/** Creating the plug-in over a custom tunings file of the given number of tunings. */
void startOverALargeCustomTuningsFile (benchmark::State& state)
{
    const auto text = customTuningsFileOf ((int) state.range (0));
    state.counters["file_bytes"] = (double) text.getNumBytesAsUTF8();

    for (auto _ : state)
    {
        state.PauseTiming();
        layFile ("custom_tunings.xml", text);
        state.ResumeTiming();

        KorvelundProcessor processor;
        benchmark::DoNotOptimize (processor.numStrings.load());
    }
}

/** Creating the plug-in over a custom tunings file of one tuning with the given number of notes, and adding a
    tuning over it. The file is written straight to disk, so that the process's peak resident memory,
    reported too, is what reading and rewriting it took: run this benchmark in a process of its own. */
void addOverOneTuningOfManyNotes (benchmark::State& state)
{
    const auto count = (juce::int64) state.range (0);

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto file = settingsFolder().getChildFile ("custom_tunings.xml");
        file.getSiblingFile ("custom_tunings.xml.bak").deleteFile();
        file.deleteFile();

        {
            juce::FileOutputStream out (file);
            out << "<CustomTunings>\r\n  <Tuning instrument=\"0\" numStrings=\"" << count << "\" name=\"Long\" notes=\"40";

            for (juce::int64 i = 1; i < count; ++i)
                out << ",40";

            out << "\"/>\r\n</CustomTunings>\r\n";
        }

        state.counters["file_bytes"] = (double) file.getSize();
        state.ResumeTiming();

        KorvelundProcessor processor;
        processor.addOrUpdateCustomTuning ("Added", { 40, 45, 50, 55, 59, 64 }, false);
    }

    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = (double) usage.ru_maxrss / 1024.0;
}

} // namespace

BENCHMARK (processBlock)
    ->ArgNames ({ "rate", "block" })
    ->ArgsProduct ({ { 44100, 48000, 96000, 192000 }, { 32, 64, 128, 1024 } })
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (runAnalysis)->ArgName ("rate")->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000)->UseManualTime()->Unit (benchmark::kMicrosecond);

BENCHMARK (fftPair)->ArgName ("order")->DenseRange (13, 15)->UseManualTime()->Unit (benchmark::kMicrosecond);

BENCHMARK (autocorrelation)->ArgName ("order")->DenseRange (13, 15)->Unit (benchmark::kMicrosecond);

BENCHMARK (selfTestRun)->ArgName ("rate")->Arg (44100)->Arg (48000)->Arg (96000)->Arg (192000)->Unit (benchmark::kMillisecond);

BENCHMARK (currentReading);

// Scenes: 0 idle, 1 in tune, 2 flat, 3 detecting, 4 result banner; the window at 100 % and at 125 %.
BENCHMARK_CAPTURE (viewRepaint, display, displayOf)
    ->ArgNames ({ "scene", "percent" })
    ->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 100, 125 } })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (viewRepaint, stringRow, stringRowOf)
    ->ArgNames ({ "scene", "percent" })
    ->ArgsProduct ({ { 0, 1, 2 }, { 100, 125 } })
    ->Unit (benchmark::kMicrosecond);

// Damaged settings files: one run each, since the slowest took minutes before reading and writing were
// bounded and linear.
BENCHMARK (startOverALargeSessionFile)->ArgName ("attributes")->Arg (50000)->Arg (100000)->Arg (400000)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (startOverALargeCustomTuningsFile)->ArgName ("tunings")->Arg (10000)->Arg (25000)->Arg (50000)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (addOverALargeCustomTuningsFile)->ArgName ("tunings")->Arg (10000)->Arg (25000)->Arg (50000)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (addOverOneTuningOfManyNotes)->ArgName ("notes")->Arg (1000000)->Arg (16700000)->Iterations (1)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // Constructing a processor reads and may create its settings folder; keep that out of $HOME.
    const TemporaryHome home;
    const juce::ScopedJuceInitialiser_GUI juceForTheViews;

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
