#include "TemporaryHome.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
/** Whether DISPLAY names a display; read as bytes, since JUCE builds its text from them unchecked. */
bool hasDisplay()
{
    const auto* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != '\0';
}

/** One built plug-in format as a host finds it: the format's name, the built bundle, the
    identifier the format looks the plug-in up by (LV2 finds bundles by folder, then plug-ins by
    URI), and the channel counts the format lets a host pick (an LV2 plug-in's ports are fixed). */
struct BuiltFormat
{
    const char* formatName;
    const char* bundle;
    const char* identifier;
    std::vector<int> channelCounts;
};

std::ostream& operator<< (std::ostream& stream, const BuiltFormat& format)
{
    return stream << format.formatName;
}

juce::AudioChannelSet layoutWith (int channels)
{
    return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}

/** A test signal: white noise with different samples on every channel (so a swapped or mixed
    channel shows), or a sine with a different pitch per channel, loud enough to be analysed. */
class TestSignal
{
public:
    enum class Kind
    {
        noise,
        sine
    };

    TestSignal (Kind kindToUse, double sampleRateToUse) : kind (kindToUse), sampleRate (sampleRateToUse) {}

    void fill (juce::AudioBuffer<float>& buffer, int numSamples)
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        {
            auto* samples = buffer.getWritePointer (channel);

            for (int i = 0; i < numSamples; ++i)
                samples[i] = sampleAt (channel, position + i);
        }

        position += numSamples;
    }

private:
    float sampleAt (int channel, juce::int64 index)
    {
        if (kind == Kind::noise)
            return random.nextFloat() * 1.6f - 0.8f;

        const auto frequency = 110.0 * (channel + 1);
        return (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * frequency * (double) index / sampleRate));
    }

    Kind kind;
    double sampleRate;
    juce::int64 position = 0;
    juce::Random random { 0x4b76 };
};

/** A session file with settings that differ from every default, so that a state which carries
    the settings cannot equal the state of a fresh instance by accident. */
void writeNonDefaultSession (const TemporaryHome& home)
{
    juce::XmlElement session ("Session");
    session.setAttribute ("instrument", 1);
    session.setAttribute ("numStrings", 5);
    session.setAttribute ("tuningIndex", 3);
    session.setAttribute ("a4", 432.0);

    const auto folder = home.getSettingsFolder();
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (session.writeTo (folder.getChildFile ("session.xml")));
}

/** Counts, from the time it listens, what a host marks its project modified for: the plug-in's reports that
    its state beyond the parameters changed. */
class ModifiedStateCounter : public juce::AudioProcessorListener
{
public:
    explicit ModifiedStateCounter (juce::AudioProcessor& processorToWatch) : processor (processorToWatch)
    {
        processor.addListener (this);
    }

    ~ModifiedStateCounter() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++reports;
    }

    std::atomic<int> reports { 0 };

private:
    juce::AudioProcessor& processor;
};

/** What a host does while a plug-in's window is open: it runs its message loop and plays blocks of
    audio (an LV2 plug-in reports a change of its state in the next block it plays). */
class RunningHost
{
public:
    explicit RunningHost (juce::AudioPluginInstance& pluginToRun) : plugin (pluginToRun)
    {
        plugin.prepareToPlay (48000.0, blockSize);
    }

    ~RunningHost() { plugin.releaseResources(); }

    /** Runs until the condition holds, for the given time at the most; says whether it held. */
    bool runUntil (const std::function<bool()>& condition, int milliseconds)
    {
        for (auto elapsed = 0; elapsed < milliseconds; elapsed += sliceMs)
        {
            if (condition())
                return true;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (sliceMs);
            buffer.clear();
            plugin.processBlock (buffer, midi);
        }

        return condition();
    }

    void runFor (int milliseconds)
    {
        runUntil ([]
                  { return false; },
                  milliseconds);
    }

private:
    static constexpr int blockSize = 512;
    static constexpr int sliceMs = 20;

    juce::AudioPluginInstance& plugin;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    juce::MidiBuffer midi;
};

/** A4 as the plug-in last saved it in its session file; 0 when it saved none. */
double savedA4 (const TemporaryHome& home)
{
    const auto session = juce::parseXML (home.getSettingsFolder().getChildFile ("session.xml"));
    return session != nullptr ? session->getDoubleAttribute ("a4") : 0.0;
}

std::vector<::Window> childWindowsOf (::Display* display, ::Window window)
{
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return {};

    std::vector<::Window> windows (children, children + count);

    if (children != nullptr)
        XFree (children);

    return windows;
}

bool coversArea (::Display* display, ::Window window, juce::Rectangle<int> area)
{
    XWindowAttributes attributes {};
    return XGetWindowAttributes (display, window, &attributes) != 0
           && juce::Rectangle<int> (attributes.x, attributes.y, attributes.width, attributes.height) == area;
}

/** The plug-in's own window inside a host's editor window, where its toolkit takes its mouse events: the
    innermost window that covers the whole editor (the host's embedding windows lie between the two, its
    one-pixel helper windows beside them); 0 until the plug-in has placed it. */
::Window pluginWindowIn (::Display* display, ::Window window, juce::Rectangle<int> editorArea)
{
    for (const auto child : childWindowsOf (display, window))
        if (coversArea (display, child, editorArea))
            return childWindowsOf (display, child).empty() ? child : pluginWindowIn (display, child, editorArea);

    return 0;
}

/** A click of the left mouse button at a point of a window, as the X server delivers one. */
void clickAt (::Display* display, ::Window window, juce::Point<int> point)
{
    for (const auto type : { ButtonPress, ButtonRelease })
    {
        XEvent event {};
        event.xbutton.type = type;
        event.xbutton.display = display;
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow (display);
        event.xbutton.time = CurrentTime;
        event.xbutton.x = point.x;
        event.xbutton.y = point.y;
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        event.xbutton.button = Button1;
        event.xbutton.same_screen = True;
        XSendEvent (display, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }

    XFlush (display);
}

class HostedPlugin : public ::testing::TestWithParam<BuiltFormat>
{
protected:
    void SetUp() override { formatManager.addDefaultFormats(); }

    juce::AudioPluginFormat* findFormat() const
    {
        for (auto* format : formatManager.getFormats())
            if (format->getName() == GetParam().formatName)
                return format;

        return nullptr;
    }

    std::unique_ptr<juce::PluginDescription> findDescription() const
    {
        auto* format = findFormat();

        if (format == nullptr)
            return {};

        const auto folder = juce::File (GetParam().bundle).getParentDirectory();
        format->searchPathsForPlugins (juce::FileSearchPath (folder.getFullPathName()), false);

        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, GetParam().identifier);

        if (found.size() != 1)
            return {};

        return std::unique_ptr<juce::PluginDescription> (found.removeAndReturn (0));
    }

    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512)
    {
        const auto description = findDescription();

        if (description == nullptr)
            return {};

        juce::String error;
        auto instance = formatManager.createPluginInstance (*description, sampleRate, blockSize, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin) const
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        return state;
    }

    TemporaryHome home;
    juce::AudioPluginFormatManager formatManager;
};

struct ProcessingCase
{
    double sampleRate;
    TestSignal::Kind signal;
    std::vector<int> blockSizes;
};

/** Plays a few seconds of the signal through the plug-in in blocks of the given sizes (taken in
    turn) and checks every output sample against its input, bit for bit. Long enough to cover many
    analysis hops at every rate. */
void expectBitTransparent (juce::AudioPluginInstance& plugin, int channels, const ProcessingCase& c)
{
    const auto maximumBlock = *std::max_element (c.blockSizes.begin(), c.blockSizes.end());
    plugin.setRateAndBufferSizeDetails (c.sampleRate, maximumBlock);
    plugin.prepareToPlay (c.sampleRate, maximumBlock);

    TestSignal signal (c.signal, c.sampleRate);
    juce::AudioBuffer<float> buffer (channels, maximumBlock);
    juce::AudioBuffer<float> original (channels, maximumBlock);
    juce::MidiBuffer midi;

    const auto totalSamples = (juce::int64) (2.5 * c.sampleRate);
    juce::int64 played = 0;

    for (size_t block = 0; played < totalSamples; ++block)
    {
        const auto numSamples = c.blockSizes[block % c.blockSizes.size()];
        buffer.setSize (channels, numSamples, false, false, true);
        signal.fill (buffer, numSamples);
        original.makeCopyOf (buffer, true);

        plugin.processBlock (buffer, midi);

        for (int channel = 0; channel < channels; ++channel)
            ASSERT_EQ (std::memcmp (buffer.getReadPointer (channel),
                                    original.getReadPointer (channel),
                                    sizeof (float) * (size_t) numSamples),
                       0)
                << "channel " << channel << " differs in the block starting at sample " << played;

        EXPECT_TRUE (midi.isEmpty());
        played += numSamples;
    }

    plugin.releaseResources();
}
} // namespace

TEST_P (HostedPlugin, FindsOneEffectNamedKorvelund)
{
    const auto description = findDescription();
    ASSERT_NE (description, nullptr);

    EXPECT_EQ (description->name, "Korvelund");
    EXPECT_EQ (description->manufacturerName, "Korvelund");
    EXPECT_FALSE (description->isInstrument);
    EXPECT_EQ (description->numInputChannels, 2);
    EXPECT_EQ (description->numOutputChannels, 2);
}

TEST_P (HostedPlugin, LoadsWithOneStereoBusEachWay)
{
    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (plugin->getName(), "Korvelund");
    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getLatencySamples(), 0);
    EXPECT_EQ (plugin->getTailLengthSeconds(), 0.0);
}

TEST_P (HostedPlugin, PassesAudioThroughBitForBit)
{
    using Kind = TestSignal::Kind;
    const ProcessingCase cases[] = {
        { 44100.0, Kind::noise, { 64 } },
        { 48000.0, Kind::noise, { 256 } },
        { 48000.0, Kind::sine, { 1024 } },
        { 96000.0, Kind::sine, { 1, 17, 480, 1023, 4096 } },
        { 192000.0, Kind::noise, { 256, 1500 } },
    };

    for (const auto channels : GetParam().channelCounts)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (channels) + " channel(s) at " + juce::String (c.sampleRate) + " Hz, first block "
                          + juce::String (c.blockSizes.front()));

            const auto plugin = load (c.sampleRate, c.blockSizes.front());
            ASSERT_NE (plugin, nullptr);

            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (layoutWith (channels));
            layout.outputBuses.add (layoutWith (channels));
            ASSERT_TRUE (plugin->setBusesLayout (layout));

            expectBitTransparent (*plugin, channels, c);
        }
    }
}

TEST_P (HostedPlugin, RestoresTheStateTheHostSaved)
{
    writeNonDefaultSession (home);
    const auto saved = load();
    ASSERT_NE (saved, nullptr);
    const auto savedState = stateOf (*saved);

    home.getSettingsFolder().deleteRecursively();
    const auto restored = load();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (savedState.getData(), (int) savedState.getSize());

    EXPECT_EQ (stateOf (*restored), savedState);
}

TEST_P (HostedPlugin, CreatesAndDestroysItsEditor)
{
    ASSERT_TRUE (hasDisplay())
        << "a hosted editor embeds an X11 window: run the tests under xvfb-run -a";

    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());

    auto* editor = plugin->createEditorIfNeeded();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 920);
    EXPECT_EQ (editor->getHeight(), 500);
    EXPECT_EQ (plugin->getActiveEditor(), editor);

    plugin->editorBeingDeleted (editor);
    delete editor;
    EXPECT_EQ (plugin->getActiveEditor(), nullptr);
}

TEST_P (HostedPlugin, TellsItsHostOnceWhenItsEditorChangesA4AndNotForARestore)
{
    ASSERT_TRUE (hasDisplay())
        << "a hosted editor embeds an X11 window: run the tests under xvfb-run -a";

    // The A4 control's "+" button, at the right end of the editor's header.
    const juce::Point<int> a4PlusButton { 897, 26 };

    const auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ModifiedStateCounter counter (*plugin);
    RunningHost host (*plugin);

    const auto closeEditor = [&plugin] (juce::AudioProcessorEditor* editor)
    {
        plugin->editorBeingDeleted (editor);
        delete editor;
    };
    const std::unique_ptr<juce::AudioProcessorEditor, decltype (closeEditor)> editor (plugin->createEditorIfNeeded(), closeEditor);
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);

    const std::unique_ptr<::Display, decltype (&XCloseDisplay)> display (XOpenDisplay (nullptr), XCloseDisplay);
    ASSERT_NE (display, nullptr);
    const auto hostWindow = (::Window) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle();
    ::Window pluginWindow = 0;
    ASSERT_TRUE (host.runUntil ([&]
                                { return (pluginWindow = pluginWindowIn (display.get(), hostWindow, editor->getLocalBounds())) != 0; },
                                10000));

    host.runFor (300);
    EXPECT_EQ (counter.reports, 0) << "opening the window changed nothing";
    const auto stateBefore = stateOf (*plugin);

    clickAt (display.get(), pluginWindow, a4PlusButton);
    EXPECT_TRUE (host.runUntil ([&]
                                { return counter.reports > 0; },
                                10000));
    host.runFor (500);

    EXPECT_EQ (counter.reports, 1);
    EXPECT_NEAR (savedA4 (home), 440.1, 1.0e-4);
    EXPECT_NE (stateOf (*plugin), stateBefore);

    // The host's own restore, which the open window then shows, is no change to report.
    plugin->setStateInformation (stateBefore.getData(), (int) stateBefore.getSize());
    host.runFor (500);

    EXPECT_EQ (counter.reports, 1);
    EXPECT_EQ (stateOf (*plugin), stateBefore);
}

INSTANTIATE_TEST_SUITE_P (BuiltFormats,
                          HostedPlugin,
                          ::testing::Values (BuiltFormat { "VST3", KORVELUND_VST3_BUNDLE, KORVELUND_VST3_BUNDLE, { 1, 2 } },
                                             BuiltFormat { "LV2", KORVELUND_LV2_BUNDLE, KORVELUND_LV2_URI, { 2 } }),
                          [] (const auto& info)
                          { return std::string (info.param.formatName); });
