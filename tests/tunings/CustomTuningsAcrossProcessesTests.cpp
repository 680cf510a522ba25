// Several processes (a standalone tuner and plug-ins in hosts) change the one custom tunings file at the
// same time: every change each of them makes must survive in the file.

#include "CustomTuningsWriterSteps.h"
#include "SettingsFilesOnDisk.h"
#include "tunings/SettingsFile.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace settingsFilesOnDisk;

namespace
{
/** One writer process, started at once and told to go later; given a stop file, it saves over and over until
    that file exists. */
struct Writer
{
    Writer (const TemporaryHome& home, const juce::String& name, int steps, const juce::File& goFile, const juce::File& stopFile = {})
        : readyFile (home.getFolder().getChildFile (name + ".ready"))
    {
        juce::StringArray arguments { KORVELUND_CUSTOM_TUNINGS_WRITER, name, juce::String (steps), readyFile.getFullPathName(), goFile.getFullPathName() };

        if (stopFile != juce::File())
            arguments.add (stopFile.getFullPathName());

        started = process.start (arguments);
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

namespace
{
/** The writers, each of them a process, take their steps at once: every change each of them makes succeeds
    and survives. */
void expectEveryChangeOfEachSurvives (const TemporaryHome& home, const juce::StringArray& names)
{
    constexpr int steps = 120;
    writeCustomTunings ({ entryOf (1, "From before", { 28, 33, 38, 43 }) });

    const auto goFile = home.getFolder().getChildFile ("go");
    std::vector<std::unique_ptr<Writer>> writers;

    // All load the file as it stands before any changes it, as processes that run side by side do.
    for (const auto& name : names)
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

    // Every change of each survives, each writer's in the order it made them.
    for (const auto& name : names)
    {
        juce::StringArray kept;

        for (const auto& entry : entries)
            if (entry.tuning.name.startsWith (name + " "))
                kept.add (entry.tuning.name);

        EXPECT_EQ (kept.joinIntoString (" | "), customTuningsWriterSteps::namesAfter (name, steps).joinIntoString (" | "));
    }

    EXPECT_EQ (entries.front().tuning.name, "From before");

    // No temporary file is left, and nothing was damaged, so no copy was kept either.
    EXPECT_EQ (fileNamesIn (home), "custom_tunings.xml custom_tunings.xml.lock");
}
} // namespace

TEST (CustomTuningsAcrossProcesses, InterleavedAddsRenamesAndDeletesOfTwoProcessesAllSurvive)
{
    const TemporaryHome home;
    expectEveryChangeOfEachSurvives (home, { "Left", "Right" });
}

TEST (CustomTuningsAcrossProcesses, InterleavedAddsRenamesAndDeletesOfFourProcessesAllSurvive)
{
    const TemporaryHome home;
    expectEveryChangeOfEachSurvives (home, { "North", "East", "South", "West" });
}

TEST (CustomTuningsAcrossProcesses, AStartWhileAnotherProcessSavesOverAndOverReadsEveryTuning)
{
    const TemporaryHome home;
    std::vector<CustomTuningLibrary::Entry> kept;

    for (int i = 0; i < 40; ++i)
        kept.push_back (entryOf (0, "Kept " + juce::String (i), { 40, 45, 50, 55, 59, 64 }));

    writeCustomTunings (kept);
    const auto goFile = home.getFolder().getChildFile ("go");
    const auto stopFile = home.getFolder().getChildFile ("stop");
    Writer saver (home, "Saver", 0, goFile, stopFile);
    ASSERT_TRUE (saver.waitUntilReady());
    ASSERT_TRUE (goFile.create().wasOk());

    // Each start finds the file as one save or the next left it, never as nothing.
    constexpr int starts = 3000;
    std::map<size_t, int> startsBySize;

    for (int start = 0; start < starts; ++start)
        ++startsBySize[CustomTuningLibrary().getEntries().size()];

    ASSERT_TRUE (stopFile.create().wasOk());
    EXPECT_EQ (saver.finish(), 0) << saver.output;

    EXPECT_EQ (startsBySize[kept.size()] + startsBySize[kept.size() + 1], starts) << "starts that missed tunings: " << starts - startsBySize[kept.size()] - startsBySize[kept.size() + 1];
    EXPECT_GT (startsBySize[kept.size() + 1], 0) << "the saves ran while this process started";
}
