// Several processes (a standalone tuner and plug-ins in hosts) change the one custom tunings file at the
// same time: every change each of them makes must survive in the file.

#include "CustomTuningsWriterSteps.h"
#include "SettingsFilesOnDisk.h"
#include "tunings/SettingsFile.h"

#include <gtest/gtest.h>

#include <memory>

using namespace settingsFilesOnDisk;

namespace
{
/** One writer process, started at once and told to go later. */
struct Writer
{
    Writer (const TemporaryHome& home, const juce::String& name, int steps, const juce::File& goFile)
        : readyFile (home.getFolder().getChildFile (name + ".ready"))
    {
        started = process.start (juce::StringArray { KORVELUND_CUSTOM_TUNINGS_WRITER, name, juce::String (steps), readyFile.getFullPathName(), goFile.getFullPathName() });
    }

    /** Whether it loaded its library and waits for the go; false when it ended before that. */
    bool waitUntilReady() const
    {
        while (started && ! readyFile.exists() && process.isRunning())
            juce::Thread::sleep (1);

        return readyFile.exists();
    }

    ~Writer()
    {
        // A test that stopped early never gave the go.
        if (process.isRunning())
            process.kill();
    }

    int finish()
    {
        process.waitForProcessToFinish (-1);
        output = process.readAllProcessOutput();
        return (int) process.getExitCode();
    }

    juce::File readyFile;
    juce::ChildProcess process;
    bool started = false;
    juce::String output;
};
} // namespace

TEST (CustomTuningsAcrossProcesses, InterleavedAddsRenamesAndDeletesOfTwoProcessesAllSurvive)
{
    const TemporaryHome home;
    constexpr int steps = 120;
    writeCustomTunings ({ entryOf (1, "From before", { 28, 33, 38, 43 }) });

    const auto goFile = home.getFolder().getChildFile ("go");
    std::vector<std::unique_ptr<Writer>> writers;

    // Both load the file as it stands before either changes it, as two processes that run side by side do.
    for (const auto* name : { "Left", "Right" })
        writers.push_back (std::make_unique<Writer> (home, name, steps, goFile));

    for (const auto& writer : writers)
        ASSERT_TRUE (writer->waitUntilReady());

    ASSERT_TRUE (goFile.create().wasOk());

    for (const auto& writer : writers)
        EXPECT_EQ (writer->finish(), 0) << writer->output;

    // The file is whole: a document every one of whose tunings the loader takes.
    const auto root = SettingsFile::read (customTuningsFile (home));
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "CustomTunings");
    const auto entries = CustomTuningLibrary().getEntries();
    EXPECT_EQ ((size_t) root->getNumChildElements(), entries.size());

    // Every change of both survives, each writer's in the order it made them.
    for (const auto* name : { "Left", "Right" })
    {
        juce::StringArray kept;

        for (const auto& entry : entries)
            if (entry.tuning.name.startsWith (juce::String (name) + " "))
                kept.add (entry.tuning.name);

        EXPECT_EQ (kept.joinIntoString (" | "), customTuningsWriterSteps::namesAfter (name, steps).joinIntoString (" | "));
    }

    EXPECT_EQ (entries.front().tuning.name, "From before");

    // No temporary file is left, and nothing was damaged, so no copy was kept either.
    EXPECT_EQ (fileNamesIn (home), "custom_tunings.xml custom_tunings.xml.lock");
}
