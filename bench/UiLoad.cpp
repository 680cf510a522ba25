#include "TemporaryHome.h"
#include "analysis/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

// Shows the tuner's editor in a desktop window, as a host does, until it is ended (or for --seconds);
// with --tone HZ a thread plays a tone of that pitch through the processor in real time, as an audio
// device would; --scale S sets JUCE's global scale factor, as a desktop scaled to S would, and --host-scale S
// scales the editor itself, as a plug-in host does (AudioProcessorEditor::setScaleFactor).
// bench/measure_ui_cpu.sh reads what the process costs meanwhile. For comparison on the
// machine at hand, --stand-in shows a plain window of the editor's size instead, --plain-repaints one
// that repaints the display's and the string row's areas on their cadence with a plain fill, and
// --empty-repaints one that repaints them and paints nothing: what the window system and JUCE charge for
// the repaints alone, however little the views draw.
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** The audio device: blocks of a tone with two harmonics, handed to the processor at the pace they play.
    The tone is read from one period in a table, so that making it costs next to nothing beside the tuner. */
class TonePlayer
{
public:
    TonePlayer (KorvelundProcessor& p, double hz) : processor (p), periodsPerSample (hz / sampleRate)
    {
        for (size_t i = 0; i < period.size(); ++i)
        {
            const auto phase = juce::MathConstants<double>::twoPi * (double) i / (double) (period.size() - 1);
            period[i] = (float) (0.3 * std::sin (phase) + 0.15 * std::sin (2.0 * phase) + 0.07 * std::sin (3.0 * phase));
        }

        thread = std::thread ([this]
                              { play(); });
    }

    ~TonePlayer()
    {
        stopping = true;
        thread.join();
    }

private:
    float next()
    {
        const auto position = periodPosition * (double) (period.size() - 1);
        const auto index = (size_t) position;
        const auto fraction = (float) (position - (double) index);
        periodPosition += periodsPerSample;
        periodPosition -= std::floor (periodPosition);
        return period[index] + fraction * (period[index + 1] - period[index]);
    }

    void play()
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        const auto blockDuration = std::chrono::duration_cast<std::chrono::steady_clock::duration> (
            std::chrono::duration<double> (blockSize / sampleRate));
        auto due = std::chrono::steady_clock::now();

        while (! stopping)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto value = next();
                block.setSample (0, i, value);
                block.setSample (1, i, value);
            }

            processor.processBlock (block, midi);
            due += blockDuration;
            std::this_thread::sleep_until (due);
        }
    }

    KorvelundProcessor& processor;
    const double periodsPerSample;
    std::array<float, 4097> period {};
    double periodPosition = 0.0;
    std::atomic<bool> stopping { false };
    std::thread thread;
};

/** In place of the editor: an opaque area of its size, which repaints the display's area every 16 ms and
    the string row's every 33 ms when ticking, and paints a plain fill or nothing. */
class StandIn : public juce::Component
{
public:
    StandIn (bool ticking, bool filling) : fills (filling)
    {
        setOpaque (true);
        setSize (920, 500);

        if (ticking)
        {
            displayTicks.startTimer (16);
            rowTicks.startTimer (33);
        }
    }

    void paint (juce::Graphics& g) override
    {
        if (fills)
            g.fillAll (juce::Colour (0xFF202024));
    }

private:
    struct Ticks : public juce::Timer
    {
        Ticks (juce::Component& c, juce::Rectangle<int> a) : owner (c), area (a) {}
        void timerCallback() override { owner.repaint (area); }

        juce::Component& owner;
        const juce::Rectangle<int> area;
    };

    const bool fills;
    Ticks displayTicks { *this, { 0, 52, 920, 372 } };
    Ticks rowTicks { *this, { 12, 430, 896, 64 } };
};

double argumentAfter (const juce::StringArray& arguments, const juce::String& name, double otherwise)
{
    const auto index = arguments.indexOf (name);
    return index >= 0 && index + 1 < arguments.size() ? arguments[index + 1].getDoubleValue() : otherwise;
}

/** The editor as JUCE's plug-in wrappers hold it when the host scales it: at the top left, scaled, in an
    area of its scaled size. */
class HostScaledEditor : public juce::Component
{
public:
    HostScaledEditor (juce::AudioProcessorEditor& e, float scale) : editor (e)
    {
        setOpaque (true);
        editor.setScaleFactor (scale);
        addAndMakeVisible (editor);
        editor.setTopLeftPosition (0, 0);
        const auto scaledBounds = getLocalArea (&editor, editor.getLocalBounds());
        setSize (scaledBounds.getWidth(), scaledBounds.getHeight());
    }

    ~HostScaledEditor() override { removeChildComponent (&editor); }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

private:
    juce::AudioProcessorEditor& editor;
};

class UiLoad : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "KorvelundUiLoad"; }
    const juce::String getApplicationVersion() override { return "1.0"; }

    void initialise (const juce::String&) override
    {
        const auto arguments = getCommandLineParameterArray();

        if (arguments.contains ("--help"))
        {
            std::puts ("usage: KorvelundUiLoad [--tone HZ | --stand-in | --plain-repaints | --empty-repaints] [--scale S] [--host-scale S] [--seconds S]");
            quit();
            return;
        }

        home = std::make_unique<TemporaryHome>();
        processor = std::make_unique<KorvelundProcessor>();
        processor->prepareToPlay (sampleRate, blockSize);

        if (const auto toneHz = argumentAfter (arguments, "--tone", 0.0); toneHz > 0.0)
            tone = std::make_unique<TonePlayer> (*processor, toneHz);

        if (const auto scale = argumentAfter (arguments, "--scale", 0.0); scale > 0.0)
            juce::Desktop::getInstance().setGlobalScaleFactor ((float) scale);

        window = std::make_unique<juce::DocumentWindow> ("Korvelund", juce::Colours::black, juce::DocumentWindow::closeButton);
        window->setUsingNativeTitleBar (true);

        const auto emptyRepaints = arguments.contains ("--empty-repaints");

        if (arguments.contains ("--stand-in") || arguments.contains ("--plain-repaints") || emptyRepaints)
            window->setContentOwned (new StandIn (! arguments.contains ("--stand-in"), ! emptyRepaints), true);
        else if (const auto hostScale = argumentAfter (arguments, "--host-scale", 0.0); hostScale > 0.0)
            window->setContentOwned (new HostScaledEditor (*processor->createEditorIfNeeded(), (float) hostScale), true);
        else
            window->setContentNonOwned (processor->createEditorIfNeeded(), true);

        window->centreWithSize (window->getWidth(), window->getHeight());
        window->setVisible (true);

        if (const auto seconds = argumentAfter (arguments, "--seconds", 0.0); seconds > 0.0)
            juce::Timer::callAfterDelay ((int) (seconds * 1000.0), [this]
                                         { quit(); });
    }

    void shutdown() override
    {
        if (auto* editor = processor != nullptr ? processor->getActiveEditor() : nullptr)
        {
            window->clearContentComponent();
            processor->editorBeingDeleted (editor);
            delete editor;
        }

        window.reset();
        tone.reset();
        processor.reset();
        home.reset();
    }

private:
    std::unique_ptr<TemporaryHome> home;
    std::unique_ptr<KorvelundProcessor> processor;
    std::unique_ptr<TonePlayer> tone;
    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace

// A JUCE application of its own, as the standalone app is (the plug-in's shared code has no main).
int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
    { return new UiLoad(); };
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
