/*
 * Tests SessionSettings against files in a TemporaryHome: what loads without a file, the exact
 * bytes that save writes, how each attribute is read and clamped, and which files are refused
 * whole so that the defaults stay. Each case builds its own TemporaryHome, so nothing on disk
 * passes from one case to the next.
 */
#include "SettingsFilesOnDisk.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>

using namespace settingsFilesOnDisk;

namespace
{
// The defaults as save writes them, with CRLF line ends: a 38-byte declaration and its CRLF, an
// empty line, then a 67-byte element and its CRLF, so 40 + 2 + 69 = 111 bytes.
const juce::String defaultFile = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                 "\r\n"
                                 "<Session instrument=\"0\" numStrings=\"6\" tuningIndex=\"0\" a4=\"440.0\"/>\r\n";

// The two false arguments and the null line feed write the text as it stands, with no byte-order
// mark and no change of line ends, so each case sets every byte.
void writeSessionFile (const TemporaryHome& home, const juce::String& text)
{
    ASSERT_TRUE (home.getSettingsFolder().createDirectory().wasOk());
    ASSERT_TRUE (sessionFile (home).replaceWithText (text, false, false, nullptr));
}
} // namespace

TEST (SessionSettings, WithoutAFileLoadsTheDefaultsAndCreatesOnlyTheFolder)
{
    const TemporaryHome home;

    EXPECT_EQ (describe (savedSession()), "0 6 0 440.000");
    EXPECT_EQ (SessionSettings::getStorageFile(), sessionFile (home));
    EXPECT_TRUE (home.getSettingsFolder().isDirectory());
    // The empty listing shows that loading wrote no file.
    EXPECT_EQ (fileNamesIn (home), "");
}

TEST (SessionSettings, TheDefaultsAreWrittenAs111Bytes)
{
    const TemporaryHome home;

    SessionSettings().save();

    EXPECT_EQ (sessionFile (home).getSize(), 111);
    EXPECT_EQ (sessionFile (home).loadFileAsString(), defaultFile);
    EXPECT_EQ (describe (savedSession()), "0 6 0 440.000");
}

TEST (SessionSettings, WritesA4AsJuceFormatsADouble)
{
    const struct
    {
        float a4;
        const char* text;
    } cases[] = {
        { 440.0f, "440.0" },
        { 441.0f, "441.0" },
        { 415.0f, "415.0" },
        { 466.0f, "466.0" },
        { 440.5f, "440.5" },
        { 415.3f, "415.2999877929688" },
        { 440.1f, "440.1000061035156" },
    };

    // a4 is a float but is written as JUCE formats a double, so 415.3f, widened, shows as
    // 415.2999877929688. The exact float comparison below checks that those digits read back to
    // the same float.
    for (const auto& c : cases)
    {
        const TemporaryHome home;
        sessionOf (1, 7, 3, c.a4).save();

        EXPECT_EQ (sessionFile (home).loadFileAsString(),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Session instrument=\"1\" numStrings=\"7\" tuningIndex=\"3\" a4=\""
                       + juce::String (c.text) + "\"/>\r\n");
        EXPECT_EQ (savedSession().a4, c.a4) << c.text;
    }
}

TEST (SessionSettings, WrapsA4OnlyAfterSixtyBytesOfAttributes)
{
    const TemporaryHome home;

    // INT_MIN in all three integers makes the attributes long enough that the writer breaks the
    // line before a4. On reading, instrument keeps INT_MIN, numStrings clamps to 4 and tuningIndex
    // to 0.
    sessionOf (INT_MIN, INT_MIN, INT_MIN, 441.0f).save();

    EXPECT_EQ (sessionFile (home).loadFileAsString(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
               "<Session instrument=\"-2147483648\" numStrings=\"-2147483648\" tuningIndex=\"-2147483648\"\r\n"
               "         a4=\"441.0\"/>\r\n");
    EXPECT_EQ (describe (savedSession()), "-2147483648 4 0 441.000");
}

TEST (SessionSettings, ANonFiniteA4IsWrittenAsTheDefault)
{
    // Each non-finite a4 is written as 440.0, so the whole file matches defaultFile byte for byte.
    for (const auto a4 : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        const TemporaryHome home;
        sessionOf (0, 6, 0, a4).save();

        EXPECT_EQ (sessionFile (home).loadFileAsString(), defaultFile);
    }
}

TEST (SessionSettings, ReadsAndClampsEachValue)
{
    // The cases show the rules. Integers are read as atoi would read them and saturate at int's
    // range. numStrings clamps to 4..9, tuningIndex only from below at 0, and instrument is kept
    // as read. a4 clamps to 415..466, but NaN and infinity load as 440, so 1e300 gives 466 while
    // 1e999, which overflows a double to infinity, gives 440. Attribute names must match in case,
    // so A4 and the others are ignored.
    const struct
    {
        const char* attributes;
        const char* loaded; // instrument numStrings tuningIndex a4
    } cases[] = {
        { R"(instrument="1" numStrings="5" tuningIndex="3" a4="441.5")", "1 5 3 441.500" },
        { R"()", "0 6 0 440.000" },
        { R"(numStrings="3")", "0 4 0 440.000" },
        { R"(numStrings="0")", "0 4 0 440.000" },
        { R"(numStrings="-5")", "0 4 0 440.000" },
        { R"(numStrings="10")", "0 9 0 440.000" },
        { R"(numStrings="abc")", "0 4 0 440.000" },
        { R"(numStrings=" +7x")", "0 7 0 440.000" },
        { R"(tuningIndex="-3")", "0 6 0 440.000" },
        { R"(tuningIndex="1000")", "0 6 1000 440.000" },
        { R"(tuningIndex="2.9")", "0 6 2 440.000" },
        { R"(instrument="7")", "7 6 0 440.000" },
        { R"(instrument="-1")", "-1 6 0 440.000" },
        { R"(a4="400")", "0 6 0 415.000" },
        { R"(a4="500")", "0 6 0 466.000" },
        { R"(a4="abc")", "0 6 0 415.000" },
        { R"(a4="")", "0 6 0 415.000" },
        { R"(a4="440")", "0 6 0 440.000" },
        { R"(a4=" 4.4e2Hz")", "0 6 0 440.000" },
        { R"(a4="1e300")", "0 6 0 466.000" },
        { R"(a4="-1e300")", "0 6 0 415.000" },
        { R"(a4="nan")", "0 6 0 440.000" },
        { R"(a4="NaN")", "0 6 0 440.000" },
        { R"(a4="inf")", "0 6 0 440.000" },
        { R"(a4="-inf")", "0 6 0 440.000" },
        { R"(a4="1e999")", "0 6 0 440.000" },
        { R"(instrument="99999999999" numStrings="99999999999" tuningIndex="99999999999")", "2147483647 9 2147483647 440.000" },
        { R"(instrument="-99999999999" numStrings="-99999999999" tuningIndex="-99999999999")", "-2147483648 4 0 440.000" },
        { R"(Instrument="1" NumStrings="5" TuningIndex="3" A4="441")", "0 6 0 440.000" },
    };

    for (const auto& c : cases)
    {
        const TemporaryHome home;
        writeSessionFile (home, "<Session " + juce::String (c.attributes) + "/>");

        EXPECT_EQ (describe (savedSession()), c.loaded) << c.attributes;
    }
}

// Unlike the attribute names, the root's tag matches whatever its case.
TEST (SessionSettings, AcceptsTheRootTagInAnyCase)
{
    for (const auto* tag : { "Session", "SESSION", "session" })
    {
        const TemporaryHome home;
        writeSessionFile (home, "<" + juce::String (tag) + " instrument=\"1\" numStrings=\"5\"/>");

        EXPECT_EQ (describe (savedSession()), "1 5 0 440.000") << tag;
    }
}

TEST (SessionSettings, UnusableFilesLeaveTheDefaults)
{
    // Each is refused whole: an empty or unterminated file, a root of another name, or one with a
    // document type declaration.
    const char* files[] = {
        "",
        "<Session instrument=\"1\" numStrings=\"5\"",
        "<Settings instrument=\"1\" numStrings=\"5\"/>",
        "<CustomTunings/>",
        "<!DOCTYPE Session [<!ENTITY a \"x&a;\">]><Session instrument=\"1\">&a;</Session>",
        "<!DOCTYPE Session SYSTEM \"session.dtd\"><Session instrument=\"1\"/>",
    };

    for (const auto* file : files)
    {
        const TemporaryHome home;
        writeSessionFile (home, file);

        EXPECT_EQ (describe (savedSession()), "0 6 0 440.000") << file;
    }
}

TEST (SessionSettings, AFileBeyondItsBoundsLeavesTheDefaults)
{
    const juce::String element = R"(<Session instrument="1" numStrings="5" tuningIndex="3" a4="441.5"/>)";
    // Pads the element with a comment of x characters. The "<!--" and "-->" take seven bytes, so
    // the all-ASCII text comes to exactly size bytes.
    const auto paddedTo = [&] (juce::int64 size)
    { return element + "<!--" + juce::String::repeatedString ("x", static_cast<int> (size - element.length() - 7)) + "-->"; };

    // A file of exactly maxFileBytes loads, one byte more does not. Attributes count as written,
    // so a repeated a4 counts as a fifth just as a new name does.
    const struct
    {
        const char* what;
        juce::String file;
        const char* loaded;
    } cases[] = {
        { "exactly the bound", paddedTo (SessionSettings::maxFileBytes), "1 5 3 441.500" },
        { "one byte more", paddedTo (SessionSettings::maxFileBytes + 1), "0 6 0 440.000" },
        { "a fifth attribute", element.replace ("/>", " pad=\"x\"/>"), "0 6 0 440.000" },
        { "a fifth attribute of a name that is there already", element.replace ("/>", " a4=\"415\"/>"), "0 6 0 440.000" },
    };

    for (const auto& c : cases)
    {
        const TemporaryHome home;
        writeSessionFile (home, c.file);

        EXPECT_EQ (describe (savedSession()), c.loaded) << c.what;
    }
}
