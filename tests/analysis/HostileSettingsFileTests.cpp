// What an instance makes of damaged or hostile settings files: it starts with the defaults or with what
// could be read, never crashes or hangs, and no file it could read is replaced by one holding less.
// Whatever is not a file (a folder, a FIFO, a device) stays where it is, unread. The
// loaders' own rules (clamps, dropped entries, copies kept before a rewrite, failed writes) are tested
// in SessionSettingsTests, CustomTuningLibraryTests and SettingsFileTests.

#include "EditorUnderTest.h"
#include "HostileTexts.h"
#include "ProcessorDriving.h"
#include "ScopedPermissionChecks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>

using namespace processorDriving;
using namespace settingsFilesOnDisk;

namespace
{
const juce::String sessionAttributes = R"(instrument="1" numStrings="5" tuningIndex="2" a4="445")";
const juce::String readSession = "1 5 2 445.000";
const juce::String defaultSession = "0 6 0 440.000";

const juce::String tuningElement = R"(<Tuning instrument="1" numStrings="5" name="Low" shortName="B E A D G" notes="23,28,33,38,43"/>)";
const juce::String readTuning = "1|5|Low|B E A D G|23 28 33 38 43";

/** One way the file may stand on disk before the instance starts. */
struct Damage
{
    juce::String what;
    std::function<bool (const juce::File&)> lay; // whether it could be laid
    bool readable;
};

std::function<bool (const juce::File&)> layingBytes (const std::string& bytes)
{
    return [bytes] (const juce::File& file)
    { return file.replaceWithData (bytes.data(), bytes.size()); };
}

/** The text as UTF-16, little-endian, behind its byte-order mark. */
std::string inUtf16 (const std::string& asciiText)
{
    std::string bytes ("\xff\xfe");

    for (const auto c : asciiText)
        bytes += { c, '\0' };

    return bytes;
}

/** The ways the file may stand on disk, for a store that reads files of at most maxBytes. */
std::vector<Damage> damagesOf (const juce::String& rootTag, const juce::String& attributes, const juce::String& content, juce::int64 maxBytes)
{
    std::vector<Damage> damages;

    for (const auto& attack : hostileTexts::attacks (rootTag, attributes, content))
        damages.push_back ({ attack.name, layingBytes (attack.bytes), attack.readable && (juce::int64) attack.bytes.size() <= maxBytes });

    // The encodings JUCE would read a file in besides UTF-8, and a zero byte, where JUCE's text ends.
    const auto element = ("<" + rootTag + " " + attributes + (content.isEmpty() ? "/>" : ">" + content + "</" + rootTag + ">")).toStdString();
    damages.push_back ({ "a UTF-8 byte-order mark before the declaration", layingBytes ("\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + element), true });
    damages.push_back ({ "UTF-16 behind its byte-order mark", layingBytes (inUtf16 (element)), false });
    damages.push_back ({ "a zero byte after the element", layingBytes (element + std::string (1, '\0') + "<!DOCTYPE x>"), false });

    for (const auto seed : { 1u, 2u, 3u })
        damages.push_back ({ "random bytes " + juce::String (seed), [seed] (const juce::File& file)
                             {
                                 const auto bytes = hostileTexts::randomBytes (seed, 4000);
                                 return bytes.isEmpty() ? file.create().wasOk() : file.replaceWithData (bytes.getData(), bytes.getSize());
                             },
                             false });

    damages.push_back ({ "a zero-length file", [] (const juce::File& file)
                         { return file.create().wasOk(); },
                         false });
    damages.push_back ({ "a folder in the file's place", [] (const juce::File& file)
                         { return file.createDirectory().wasOk(); },
                         false });

    // Opened for reading, a FIFO blocks until someone writes to it, and /dev/zero never ends.
    damages.push_back ({ "a FIFO in the file's place", [] (const juce::File& file)
                         { return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0; },
                         false });
    damages.push_back ({ "a link to /dev/zero", [] (const juce::File& file)
                         { return juce::File ("/dev/zero").createSymbolicLink (file, true); },
                         false });
    damages.push_back ({ "a link to nothing", [] (const juce::File& file)
                         { return file.getSiblingFile ("gone").createSymbolicLink (file, true); },
                         false });
    damages.push_back ({ "a link to itself", [] (const juce::File& file)
                         { return file.createSymbolicLink (file, true); },
                         false });
    return damages;
}

/** Opens the window on the instance and checks that it shows the settings the instance started with. */
void expectTheWindowShowsTheSettings (KorvelundProcessor& processor)
{
    KorvelundEditor editor (processor);
    KorvelundEditorTestAccess access (editor);
    EXPECT_EQ (access.instrumentBox().getSelectedId(), processor.instrument.load() == 0 ? 1 : 2);
    EXPECT_EQ (access.stringCountBox().getSelectedId(), processor.numStrings.load());
    EXPECT_DOUBLE_EQ (access.a4Slider().getValue(), (double) processor.a4.load());
}

/** The bytes as they are (JUCE's own comparison of two empty blocks passes null to memcmp). */
std::string bytesOf (const juce::MemoryBlock& block)
{
    return block.isEmpty() ? std::string() : std::string (static_cast<const char*> (block.getData()), block.getSize());
}
} // namespace

TEST (HostileSettingsFiles, ADamagedSessionFileStartsTheDefaultsOrWhatCouldBeReadAndIsReplacedOnlyByABetterOne)
{
    for (const auto& damage : damagesOf ("Session", sessionAttributes, {}, SessionSettings::maxFileBytes))
    {
        SCOPED_TRACE (damage.what);
        const TemporaryHome home;
        sessionFile (home).getParentDirectory().createDirectory();
        ASSERT_TRUE (damage.lay (sessionFile (home)));

        {
            KorvelundProcessor processor;
            EXPECT_EQ (describeSettings (processor), damage.readable ? readSession : defaultSession);
            expectTheWindowShowsTheSettings (processor);

            processor.a4 = 442.0f;
            processor.saveSession();
        }

        if (sessionFile (home).isDirectory())
        {
            EXPECT_EQ (fileNamesIn (home), "session.xml");
            continue;
        }

        // Whatever else stood there, a FIFO or a link included, the new file now stands in its place.
        EXPECT_TRUE (std::filesystem::is_regular_file (sessionFile (home).getFullPathName().toStdString()));
        EXPECT_FALSE (std::filesystem::is_symlink (sessionFile (home).getFullPathName().toStdString()));

        // The file held nothing more than the settings read from it, which the new one still holds.
        EXPECT_EQ (describe (savedSession()), damage.readable ? "1 5 2 442.000" : "0 6 0 442.000");
        EXPECT_EQ (fileNamesIn (home), "session.xml");
    }
}

TEST (HostileSettingsFiles, ADamagedCustomTuningsFileStartsWithWhatCouldBeReadAndSurvivesBesideTheNextSave)
{
    for (const auto& damage : damagesOf ("CustomTunings", {}, tuningElement, CustomTuningLibrary::maxFileBytes))
    {
        SCOPED_TRACE (damage.what);
        const TemporaryHome home;
        customTuningsFile (home).getParentDirectory().createDirectory();
        ASSERT_TRUE (damage.lay (customTuningsFile (home)));

        // What stands there: a file, something else that cannot be copied (and so is never replaced), or nothing.
        const auto path = std::filesystem::path (customTuningsFile (home).getFullPathName().toStdString());
        std::error_code error;
        const auto isFile = std::filesystem::is_regular_file (path, error);
        const auto isSomethingElse = ! isFile && std::filesystem::exists (path, error);

        juce::MemoryBlock original;

        if (isFile)
            customTuningsFile (home).loadFileAsData (original);

        {
            KorvelundProcessor processor;
            EXPECT_EQ (describe (processor.customLibrary->getEntries()), damage.readable ? readTuning : juce::String());
            expectTheWindowShowsTheSettings (processor);

            const auto added = processor.addOrUpdateCustomTuning ("Mine", { 40, 45, 50, 55, 59, 64 }, false);
            EXPECT_EQ (added.getErrorMessage(), isSomethingElse ? "~/.config/Korvelund/custom_tunings.xml is not a plain file" : "");
        }

        // What cannot be copied is never replaced: the change says so and is not made, so the session keeps
        // its selection too.
        if (isSomethingElse)
        {
            EXPECT_EQ (fileNamesIn (home), "custom_tunings.xml custom_tunings.xml.lock");
            EXPECT_FALSE (std::filesystem::is_regular_file (path, error));
            EXPECT_EQ (savedCustomTunings(), "");
            continue;
        }

        const auto mine = juce::String ("0|6|Mine|E A D G B E|40 45 50 55 59 64");
        EXPECT_EQ (savedCustomTunings(), damage.readable ? readTuning + "\n" + mine : mine);

        // What could not be read is kept, byte for byte, beside the file that replaced it.
        const auto backup = customTuningsFile (home).getSiblingFile ("custom_tunings.xml.bak");

        if (damage.readable || ! isFile)
        {
            EXPECT_EQ (fileNamesIn (home), "custom_tunings.xml custom_tunings.xml.lock session.xml");
        }
        else
        {
            juce::MemoryBlock kept;
            EXPECT_TRUE (backup.loadFileAsData (kept));
            EXPECT_EQ (bytesOf (kept), bytesOf (original));
        }
    }
}

TEST (HostileSettingsFiles, AReadOnlyFolderStartsWithTheFilesAndKeepsThemAsTheyWere)
{
    const TemporaryHome home;
    sessionOf (1, 5, 2, 445.0f).save();
    auto low = entryOf (1, "Low", { 23, 28, 33, 38, 43 });
    low.tuning.shortName = "B E A D G";
    writeCustomTunings ({ low });
    const auto sessionBefore = sessionFile (home).loadFileAsString();
    const auto tuningsBefore = customTuningsFile (home).loadFileAsString();

    {
        const ScopedPermissionChecks permissionsApply;
        home.getSettingsFolder().setReadOnly (true);

        KorvelundProcessor processor;
        EXPECT_EQ (describeSettings (processor), readSession);
        EXPECT_EQ (describe (processor.customLibrary->getEntries()), readTuning);
        expectTheWindowShowsTheSettings (processor);

        processor.a4 = 442.0f;
        processor.saveSession();
        const auto added = processor.addOrUpdateCustomTuning ("Mine", { 23, 28, 33, 38, 43 }, false);

        // The instance goes on with the settings it was given, and says that the tuning could not be saved;
        // the files stay as they were.
        EXPECT_EQ (processor.a4.load(), 442.0f);
        EXPECT_EQ (added.getErrorMessage(), "~/.config/Korvelund is read-only");
        EXPECT_EQ (describe (processor.customLibrary->getEntries()), readTuning);
        home.getSettingsFolder().setReadOnly (false);
    }

    EXPECT_EQ (sessionFile (home).loadFileAsString(), sessionBefore);
    EXPECT_EQ (customTuningsFile (home).loadFileAsString(), tuningsBefore);
    EXPECT_EQ (fileNamesIn (home), "custom_tunings.xml session.xml");
}
