/*
 * Tests the SettingsFile layer that both settings stores share. parseInteger and parseDecimal read
 * numbers; parse and read turn text or a file into one XML element or refuse it whole;
 * parseEntries keeps a root while cutting out damaged children; write, copy and locate work on the
 * disk. Several parse cases are texts on which, as their comments say, JUCE's own parser loops,
 * recurses without end or asserts, so parse must return nullptr for them. Bounds caps bytes,
 * attributes per element and distinct names. The last test lays six kinds of damage under a
 * TemporaryHome for each of the two stores and checks what is read, and that the disk stays as it
 * was.
 */
#include "HostileTexts.h"
#include "ScopedFileSizeLimit.h"
#include "ScopedPermissionChecks.h"
#include "SettingsFilesOnDisk.h"
#include "tunings/SettingsFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

using namespace settingsFilesOnDisk;

namespace
{
using hostileTexts::repeated;

/** A "CustomTunings" root holding elements nested to the given total depth, root included. */
juce::String nestedDocument (int depth)
{
    // Depth counts the root, so depth 1 gives the root alone and depth 3 gives
    // "<CustomTunings><a><a></a></a></CustomTunings>".
    return "<CustomTunings>" + repeated ("<a>", depth - 1) + repeated ("</a>", depth - 1) + "</CustomTunings>";
}

juce::XmlElement sampleElement()
{
    // One element with one attribute, whose written bytes the write test checks in full.
    juce::XmlElement element ("Session");
    element.setAttribute ("instrument", 1);
    return element;
}
} // namespace

// parseInteger follows atoi: leading C white space, one optional sign, then decimal digits up to
// the first other character, and 0 where there are none. Where atoi's overflow is undefined, it
// saturates at INT_MIN and INT_MAX. Leading zeros never count toward overflow, so 29 digits can
// still give 42.
TEST (SettingsFileParseInteger, ReadsLikeAtoiAndSaturatesBeyondInt)
{
    const struct
    {
        const char* text;
        int value;
    } cases[] = {
        { "12", 12 },
        { "  12", 12 },
        { "\t\n\v\f\r7", 7 },
        { "+5", 5 },
        { "-5", -5 },
        { "007", 7 },
        { "12abc", 12 },
        { "3.7", 3 },
        { "12 34", 12 },
        { "abc", 0 },
        { "", 0 },
        { "-", 0 },
        { "+-3", 0 },
        { "- 3", 0 },
        { "0x10", 0 },
        { "\xc2\xa0"
          "12",
          0 }, // a no-break space is not white space to atoi
        { "2147483647", INT_MAX },
        { "2147483648", INT_MAX },
        { "-2147483648", INT_MIN },
        { "-2147483649", INT_MIN },
        { "99999999999999999999999999999", INT_MAX },
        { "-99999999999999999999999999999", INT_MIN },
        { "00000000000000000000000000042", 42 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SettingsFile::parseInteger (juce::String::fromUTF8 (c.text)), c.value) << c.text;
}

// A decimal is read up to the first character that cannot continue it, and text without a mantissa
// gives 0. An exponent too large for an int gives infinity or zero instead of wrapping. An
// exponent with many leading zeros still reads as its value, so "4e000000000000000000002" is 400.
TEST (SettingsFileParseDecimal, ReadsAsJuceDoesWithoutOverflowingALongExponent)
{
    const struct
    {
        const char* text;
        double value;
    } cases[] = {
        { "440", 440.0 },
        { "  -415.25xyz", -415.25 },
        { "4.4e2", 440.0 },
        { "4.4E+0002", 440.0 },
        { "44000e-2", 440.0 },
        { "abc", 0.0 },
        { "", 0.0 },
        { "1e400", std::numeric_limits<double>::infinity() },
        { "4e30800006103", std::numeric_limits<double>::infinity() }, // an int overflow in JUCE's own reader
        { "-4e99999999999999999999", -std::numeric_limits<double>::infinity() },
        { "4e-30800006103", 0.0 },
        { "4e000000000000000000002", 400.0 },
        { "e99999999999", 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SettingsFile::parseDecimal (c.text), c.value) << c.text;

    // NaN is checked on its own, since it never compares equal to itself.
    EXPECT_TRUE (std::isnan (SettingsFile::parseDecimal ("nan")));
}

TEST (SettingsFileParse, RefusesWhatNeitherFormatHas)
{
    // Each of these is refused: document type and entity declarations, CDATA, entity references
    // other than the predefined ones, numeric references that name no allowed character, a raw '<'
    // in a value, a comment inside a tag, processing instructions inside an element, and an
    // unfinished comment or declaration.
    const char* refused[] = {
        // A self-referencing entity sends JUCE's parser into endless recursion.
        "<!DOCTYPE r [<!ENTITY a \"x&a;\">]><CustomTunings>&a;</CustomTunings>",
        "<!DOCTYPE Session SYSTEM \"/etc/passwd\"><Session/>",
        "<?xml version=\"1.0\"?>\r\n<!DOCTYPE Session><Session a4=\"441\"/>",
        "<Session><!ENTITY x \"y\"></Session>",
        "<CustomTunings><![CDATA[<Tuning/>]]></CustomTunings>",
        "<CustomTunings>&undeclared;</CustomTunings>",
        "<Session a4=\"&undeclared;\"/>",
        "<Session a4=\"&amp\"/>",
        "<Session a4=\"&#0;\"/>",
        "<Session a4=\"&#xD800;\"/>",
        "<Session a4=\"&#1114112;\"/>",
        "<Session a4=\"&#x;\"/>",
        "<Session a4=\"&#123456789;\"/>",
        "<Session a4=\"<\"/>",
        "<Session <!-- comment --> a4=\"441\"/>",
        // JUCE's parser never returns from a processing instruction followed by text inside an element.
        "<Session numStrings=\"7\">team<?xml version=\"1.0\"?>e></Session>",
        "<CustomTunings><Tuning/>\r\n<?editor note?>\r\n</CustomTunings>",
        // After a comment that never ends, JUCE's parser reads a declaration inside it as the header.
        "<!--<?xml version=\"1.0\" encoding=\"latin\"?><Session/>",
        "<?xml version=\"1.0\"<Session/>",
    };

    for (const auto* text : refused)
        EXPECT_EQ (SettingsFile::parse (text), nullptr) << text;
}

TEST (SettingsFileParse, RefusesTagAndAttributeNamesThatAreNoXmlNames)
{
    // JUCE's parser builds elements and attributes from these and asserts that each name is an XML name.
    const char* refused[] = {
        "<1\" numStrings=\"5\"/>",
        "<29688\"/>8\"/>",
        "<CustomTunings><-- hand edited --></CustomTunings>",
        "< 9/>",
        "<.Session/>",
        "<Session 4a=\"1\"/>",
        "<Session a4=\"1\" -x=\"2\"/>",
        "<Session a4=\"1\"x.=\"2\" .y=\"3\"/>",
        "<Sessi\xc3\xb3n a4=\"1\"/>",
        "<Session numStri\x9b\x98s=\"6\"/>",
    };

    for (const auto* text : refused)
        EXPECT_EQ (SettingsFile::parse (juce::String::fromUTF8 (text)), nullptr) << text;

    // After the first character, '-', '.', ':', '_' and digits are allowed, and ':' may also lead.
    const auto accepted = SettingsFile::parse ("<_x:y-z.0 a-b.c:d_e9=\"1\" :f=\"2\"/>");
    ASSERT_NE (accepted, nullptr);
    EXPECT_EQ (accepted->getStringAttribute ("a-b.c:d_e9"), "1");
}

TEST (SettingsFileParse, RefusesNestingDeeperThanTheLimitWithoutRecursing)
{
    // Parsed as it stands, this nesting overflows the stack of the thread that parses it.
    EXPECT_EQ (SettingsFile::parse (nestedDocument (100000)), nullptr);
    // One level beyond maxNestingDepth is refused, while exactly maxNestingDepth passes below.
    EXPECT_EQ (SettingsFile::parse (nestedDocument (SettingsFile::maxNestingDepth + 1)), nullptr);
    // The depth count must skip quoted values. a, then c, then maxNestingDepth - 1 d elements
    // reach maxNestingDepth + 1 and are refused. Taking the '/>' inside x='/>' as the end of c
    // would count only maxNestingDepth and let the text through.
    const auto depthBelowQuotedSlash = SettingsFile::maxNestingDepth - 1;
    EXPECT_EQ (SettingsFile::parse ("<a><b/><c x='/>'>" + repeated ("<d>", depthBelowQuotedSlash)
                                    + repeated ("</d>", depthBelowQuotedSlash) + "</c></a>"),
               nullptr);
    EXPECT_NE (SettingsFile::parse (nestedDocument (SettingsFile::maxNestingDepth)), nullptr);
}

TEST (SettingsFileParse, AcceptsWhatTheWriterAndAHandEditorProduce)
{
    // Accepted: the writer's own header with CRLF, comments before the root and inside it,
    // processing instructions before the root, single quotes, '/>' and '>' within a value, the
    // five predefined entities, decimal and hex character references, and an end tag cut off by
    // the end of the file.
    const struct
    {
        const char* text;
        const char* attributeValue;
    } cases[] = {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Session a4=\"x\"/>\r\n", "x" },
        { "<!-- hand edited --><Session a4=\"x\"><!-- <Tuning/> --></Session>", "x" },
        { "<?xml version=\"1.0\"?><?editor note?><Session a4='x'/>", "x" },
        { "<Session a4=\"a/>b>c\"/>", "a/>b>c" },
        { "<Session a4=\"&quot;&amp;&lt;&gt;&apos;\"/>", "\"&<>'" },
        { "<Session a4=\"&#233;&#x1F3B8;&#9;&#10;&#94;&#96;\"/>", "\xc3\xa9\xf0\x9f\x8e\xb8\t\n^`" },
        { "<Session a4=\"x\"></Sessio", "x" }, // an end tag cut off by the end of the file
    };

    for (const auto& c : cases)
    {
        const auto element = SettingsFile::parse (c.text);
        ASSERT_NE (element, nullptr) << c.text;
        EXPECT_EQ (element->getStringAttribute ("a4"), juce::String::fromUTF8 (c.attributeValue)) << c.text;
    }
}

TEST (SettingsFileParse, AcceptsOnlyWellFormedUtf8)
{
    // JUCE decodes each of these into some character, an overlong form into the very character it spells
    // (0xc0 0xbc into "<"), where a check of the bytes sees none.
    const struct
    {
        const char* what;
        std::string bytes;
    } refused[] = {
        { "'<' overlong in two bytes", "\xc0\xbc" },
        { "'<' overlong in three bytes", "\xe0\x80\xbc" },
        { "'<' overlong in four bytes", "\xf0\x80\x80\xbc" },
        { "'>' overlong", "\xc0\xbe" },
        { "'&' overlong", "\xc0\xa6" },
        { "'!' overlong", "\xc0\xa1" },
        { "'?' overlong", "\xc0\xbf" },
        { "'\"' overlong", "\xc0\xa2" },
        { "''' overlong", "\xc0\xa7" },
        { "a zero overlong", "\xc0\x80" },
        { "U+07FF overlong in three bytes", "\xe0\x9f\xbf" },
        { "U+FFFF overlong in four bytes", "\xf0\x8f\xbf\xbf" },
        { "the first surrogate", "\xed\xa0\x80" },
        { "the last surrogate", "\xed\xbf\xbf" },
        { "a surrogate pair, as CESU-8 writes U+1F3B8", "\xed\xa0\xbc\xed\xbe\xb8" },
        { "U+110000", "\xf4\x90\x80\x80" },
        { "a lead byte beyond U+10FFFF", "\xf5\x80\x80\x80" },
        { "a five-byte form", "\xf8\x88\x80\x80\x80" },
        { "0xfe and 0xff", "\xfe\xff" },
        { "a stray continuation byte, '<' to JUCE", "\xbc" },
        { "a two-byte character cut short", "\xc3" },
        { "a three-byte character cut short", "\xe2\x82" },
        { "a four-byte character cut short", "\xf0\x9f\x8e" },
        { "a lead byte followed by ASCII", "\xe2(\xa1" },
        { "a zero byte", std::string (1, '\0') },
    };

    // The inner loop tries each sequence in both places. Texts go in with their size, so the zero
    // byte of the last case does not end the text early.
    for (const auto& c : refused)
    {
        // Inside a value, and at the very end, where a sequence cut short runs out of text.
        for (const auto& text : { "<Session a4=\"4" + c.bytes + "40\"/>", "<Session a4=\"440\"/>" + c.bytes })
            EXPECT_EQ (SettingsFile::parse (text.data(), text.size()), nullptr) << c.what;
    }

    // A juce::String holds such bytes as they were handed to it.
    const std::string instructionBehindAnOverlong = "<Session>x\xc0\xbc?pi?>y</Session>";
    // The overlong form, read as the character it spells, would turn "?pi?>" into a processing
    // instruction inside the element. The juce::String overload must refuse it just as the byte
    // overload does.
    EXPECT_EQ (SettingsFile::parse (juce::String::fromUTF8 (instructionBehindAnOverlong.data(), (int) instructionBehindAnOverlong.size())), nullptr);

    // The first and last character of each length, and those beside the surrogates, load as they stand.
    const std::string edges = "\x7f \xc2\x80 \xdf\xbf \xe0\xa0\x80 \xed\x9f\xbf \xee\x80\x80 \xef\xbf\xbf \xf0\x90\x80\x80 \xf4\x8f\xbf\xbf";
    const auto text = "<Session a4=\"" + edges + "\"/>";
    const auto element = SettingsFile::parse (text.data(), text.size());
    ASSERT_NE (element, nullptr);
    // The comparison goes through toStdString as bytes, so the round trip must keep every byte as
    // written.
    EXPECT_EQ (element->getStringAttribute ("a4").toStdString(), edges);
}

TEST (SettingsFileParse, LeavesSyntaxErrorsToTheParser)
{
    // Empty text, unfinished tags, an unclosed root and text that is no XML all give nullptr as
    // well.
    for (const auto* text : { "", "<Session", "<Session a4=\"440\"", "<CustomTunings><Tuning/>", "not xml at all" })
        EXPECT_EQ (SettingsFile::parse (text), nullptr) << text;
}

TEST (SettingsFileParse, RefusesMoreBytesAttributesOrNamesThanTheBoundsAllow)
{
    // size_t's maximum lets any text through that bound. Each Bounds sets bytes, attributes per
    // element and distinct names, in that order.
    const auto any = std::numeric_limits<size_t>::max();
    const SettingsFile::Bounds fortyBytes { 40, any, any }, twoAttributes { SettingsFile::maxFileBytes, 2, any },
        sixNames { SettingsFile::maxFileBytes, any, 6 };
    // The forty-byte text is 10 bytes of element, 4 of "<!--", 23 dashes and 3 of "-->", and one
    // dash more makes 41. Attributes count per element and with repeats, on every element. Names
    // count once each, tags included, so R, E, a, b, F and c used twice over are still six.
    const struct
    {
        const char* what;
        SettingsFile::Bounds bounds;
        std::string text;
        bool parsed;
    } cases[] = {
        { "exactly 40 bytes", fortyBytes, "<S a=\"1\"/><!--" + std::string (23, '-') + "-->", true },
        { "41 bytes", fortyBytes, "<S a=\"1\"/><!--" + std::string (24, '-') + "-->", false },
        { "two attributes", twoAttributes, "<S a=\"1\" b=\"2\"/>", true },
        { "three attributes", twoAttributes, "<S a=\"1\" b=\"2\" c=\"3\"/>", false },
        { "the same attribute three times", twoAttributes, "<S a=\"1\" a=\"2\" a=\"3\"/>", false },
        { "three attributes below the root", twoAttributes, "<R><E a=\"1\" b=\"2\" c=\"3\"/></R>", false },
        { "six names", sixNames, "<R><E a=\"1\" b=\"2\"/><F c=\"3\"/></R>", true },
        { "seven names, counting tags", sixNames, "<R><E a=\"1\" b=\"2\"/><F c=\"3\"/><G/></R>", false },
        { "seven names in the root's own tag", sixNames, "<R a='' b='' c='' d='' e='' f=''/>", false },
        { "six names used over and over", sixNames, "<R><E a=\"1\" b=\"2\"/><E a=\"1\" b=\"2\"/><F c=\"3\"/><F c=\"4\"/></R>", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (SettingsFile::parse (c.text.data(), c.text.size(), c.bounds) != nullptr, c.parsed);
        // Without bounds every text parses, so only the bound refuses it.
        EXPECT_NE (SettingsFile::parse (c.text.data(), c.text.size()), nullptr) << "without the bounds";
    }

    const TemporaryHome home;
    const auto file = home.getFolder().getChildFile ("settings.xml");
    ASSERT_TRUE (file.replaceWithText ("<S a=\"1\"/><!--" + std::string (24, '-') + "-->", false, false, nullptr));
    // read applies the byte bound to the file: its 41 bytes fail at 40 and pass at 41.
    EXPECT_EQ (SettingsFile::read (file, fortyBytes), nullptr);
    EXPECT_NE (SettingsFile::read (file, { 41, any, any }), nullptr);
}

TEST (SettingsFileParseEntries, CutsOutEachEntryDamagedOnItsOwnAndReadsTheRest)
{
    // Damage inside a child drops only that child and sets entriesCut. The whole document is
    // refused for damage in the root's tag or its own text, for more attributes than the bound on
    // the root, and for markup refused wherever it stands. An unfinished document is refused even
    // though a damaged entry was cut from it.
    const SettingsFile::Bounds bounds { SettingsFile::maxFileBytes, 2, 64 };
    const struct
    {
        const char* what;
        std::string text;
        const char* kept; // the root's children's "a" values, or "refused"
        bool cut;
    } cases[] = {
        { "no damage", "<R><E a=\"1\"/><E a=\"2\"/></R>", "1 2", false },
        { "a surrogate's reference, as the tuner once wrote a pasted name", "<R><E a=\"1\"/><E a=\"x&#55357;&#56832;\"/><E a=\"3\"/></R>", "1 3", true },
        { "a reference to U+0000", "<R><E a=\"&#0;\"/><E a=\"2\"/></R>", "2", true },
        { "a reference beyond U+10FFFF", "<R><E a=\"1\"/><E a=\"&#x110000;\"/></R>", "1", true },
        { "an undeclared entity", "<R><E a=\"&nbsp;\"/><E a=\"2\"/></R>", "2", true },
        { "an ampersand alone", "<R><E a=\"1 & 2\"/><E a=\"2\"/></R>", "2", true },
        { "more attributes than the bound", "<R><E a=\"1\" b=\"2\" c=\"3\"/><E a=\"2\"/></R>", "2", true },
        { "damage in the entry's text", "<R><E a=\"1\">&#xDFFF;</E><E a=\"2\"/></R>", "2", true },
        { "damage below the entry", "<R><E a=\"1\"><F><G b=\"&#1;&#0;\"/></F></E><E a=\"2\"/></R>", "2", true },
        { "every entry damaged", "<R><E a=\"&#0;\"/><E a=\"&#0;\"/></R>", "", true },
        { "damage in the root's own tag", "<R b=\"&#0;\"><E a=\"1\"/></R>", "refused", false },
        { "damage in the root's text", "<R><E a=\"1\"/>&#0;<E a=\"2\"/></R>", "refused", false },
        { "more attributes than the bound in the root", "<R b=\"\" c=\"\" d=\"\"><E a=\"1\"/></R>", "refused", false },
        { "damage in markup the scan refuses whatever the entry", "<R><E a=\"<\"/><E a=\"2\"/></R>", "refused", false },
        { "a damaged entry cut off by the end", "<R><E a=\"1\"/><E a=\"&#0;\">", "refused", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto document = SettingsFile::parseEntries (juce::MemoryBlock (c.text.data(), c.text.size()), bounds);
        juce::StringArray kept;

        if (document.root != nullptr)
            for (const auto* child : document.root->getChildIterator())
                kept.add (child->getStringAttribute ("a"));

        // A null root prints as "refused", so both outcomes compare against one column.
        EXPECT_EQ (document.root == nullptr ? juce::String ("refused") : kept.joinIntoString (" "), c.kept);
        EXPECT_EQ (document.entriesCut, c.cut);

        // Whole or not at all: the readers of a single element take no entry's damage.
        const auto whole = SettingsFile::parse (c.text.data(), c.text.size(), bounds);
        // parse succeeds exactly where parseEntries keeps the root and cuts nothing.
        EXPECT_EQ (whole != nullptr, document.root != nullptr && ! c.cut);
    }
}

TEST (SettingsFileRead, ReadsUtf8WithOrWithoutAByteOrderMarkAndNoOtherEncoding)
{
    const TemporaryHome home;
    const auto file = home.getFolder().getChildFile ("settings.xml");
    // A single byte-order mark before UTF-8 is passed over, and the value keeps its UTF-8 bytes. A
    // second mark, or bytes that are not well-formed UTF-8, refuse the file.
    const struct
    {
        const char* what;
        std::string bytes;
        bool read;
    } cases[] = {
        { "UTF-8", "<Session a4=\"R\xc3\xa9\"/>", true },
        { "UTF-8 behind a byte-order mark", "\xef\xbb\xbf<Session a4=\"R\xc3\xa9\"/>", true },
        { "a second byte-order mark", "\xef\xbb\xbf\xef\xbb\xbf<Session a4=\"R\xc3\xa9\"/>", false },
        { "Windows-1252, which JUCE's text reading guesses at", "<Session a4=\"R\xe9\"/>", false },
    };

    for (const auto& c : cases)
    {
        // The one file is rewritten for each case, byte for byte.
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        const auto element = SettingsFile::read (file);
        EXPECT_EQ (element != nullptr, c.read) << c.what;

        if (element != nullptr)
            EXPECT_EQ (element->getStringAttribute ("a4").toStdString(), "R\xc3\xa9") << c.what;
    }
}

TEST (SettingsFileWrite, ReplacesTheTargetWithTheWholeDocument)
{
    const TemporaryHome home;
    const auto target = home.getFolder().getChildFile ("settings.xml");
    target.replaceWithText ("previous");

    EXPECT_TRUE (SettingsFile::write (sampleElement(), target));
    EXPECT_EQ (target.loadFileAsString(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Session instrument=\"1\"/>\r\n");
    // Only the target is left, with no temporary or backup file beside it.
    EXPECT_EQ (fileNamesIn (home.getFolder()), "settings.xml");
}

TEST (SettingsFileCopy, CopiesEveryByteOrLeavesTheTargetAlone)
{
    const TemporaryHome home;
    const auto source = home.getFolder().getChildFile ("source.xml");
    const auto target = home.getFolder().getChildFile ("source.xml.bak");
    // The zero, CR LF and 0xff bytes would show up any text conversion made by the copy.
    const char bytes[] = { '<', 0, '\r', '\n', char (0xff), 'x' };
    source.replaceWithData (bytes, sizeof (bytes));
    target.replaceWithText ("older copy");

    {
        // A three-byte size limit stops the copy partway, and the block ends the limit before the
        // next copy.
        const ScopedFileSizeLimit diskFull (3);
        EXPECT_FALSE (SettingsFile::copy (source, target));
    }

    // The failed copy left the older target whole.
    EXPECT_EQ (target.loadFileAsString(), "older copy");
    EXPECT_TRUE (SettingsFile::copy (source, target));

    juce::MemoryBlock copied;
    ASSERT_TRUE (target.loadFileAsData (copied));
    EXPECT_EQ (copied, juce::MemoryBlock (bytes, sizeof (bytes)));
    // A missing source fails, and no copy left another file behind.
    EXPECT_FALSE (SettingsFile::copy (home.getFolder().getChildFile ("missing.xml"), target));
    EXPECT_EQ (fileNamesIn (home.getFolder()), "source.xml source.xml.bak");
}

TEST (SettingsFileLocate, CreatesTheSettingsFolderButNotTheFile)
{
    const TemporaryHome home;

    const auto file = SettingsFile::locate ("session.xml");

    EXPECT_EQ (file, home.getSettingsFolder().getChildFile ("session.xml"));
    EXPECT_TRUE (home.getSettingsFolder().isDirectory());
    EXPECT_FALSE (file.exists());
}

//==============================================================================
// Damage on disk, for both settings files: the stores read what they can, and neither a store's save nor
// the writer they share makes what stands on disk any worse.

namespace
{
/** A settings file with its store. */
struct StoredFile
{
    const char* name;
    juce::String goodText; // a file the store reads whole
    juce::String goodRead, nothingRead; // what the store reads from it, and where there is nothing to read
    std::function<juce::String()> read; // what a fresh store reads, described
    std::function<void()> saveAChange; // a fresh store changes what it read and saves
    std::function<juce::String()> deeplyNested; // a document of the file's root, nested 100000 deep
};

// For the session, a good file reads as its four values and nothing reads as the defaults. For the
// custom tunings, the one entry reads with its fields joined by '|', and nothing reads as no
// entries.
const StoredFile storedFiles[] = {
    { "session.xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Session instrument=\"1\" numStrings=\"5\" tuningIndex=\"2\" a4=\"445.0\"/>\r\n",
      "1 5 2 445.000",
      "0 6 0 440.000",
      []
      { return describe (savedSession()); },
      []
      {
          // The save's result is not checked here; the test compares what is on disk afterwards.
          auto settings = savedSession();
          settings.a4 = 441.0f;
          settings.save();
      },
      []
      { return "<Session instrument=\"1\">" + repeated ("<a>", 100000) + repeated ("</a>", 100000) + "</Session>"; } },
    { "custom_tunings.xml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<CustomTunings>\r\n"
      "  <Tuning instrument=\"1\" numStrings=\"4\" name=\"Low\" shortName=\"D A D G\" notes=\"26,33,38,43\"/>\r\n"
      "</CustomTunings>\r\n",
      "1|4|Low|D A D G|26 33 38 43",
      "",
      []
      { return describe (CustomTuningLibrary().getEntries()); },
      []
      {
          CustomTuningLibrary library;
          const auto before = describe (library.getEntries());

          // Whatever the disk did, the change says it failed, and the library goes on with what it held.
          EXPECT_TRUE (library.add (entryOf (0, 1, "New", "E", { 40 })).failed());
          EXPECT_EQ (describe (library.getEntries()), before);
      },
      []
      { return "<CustomTunings>" + repeated ("<Tuning numStrings=\"0\">", 100000) + repeated ("</Tuning>", 100000) + "</CustomTunings>"; } },
};

/** Everything below the folder, in order: each name, with a file's text. The empty lock file that a change
    of the custom tunings takes is left out: it holds nothing, and stays behind by design. */
juce::String everythingIn (const juce::File& folder)
{
    // Sorting makes the listing independent of the order the folder is walked in. A folder ends
    // with '/' and a file adds its text.
    auto children = folder.findChildFiles (juce::File::findFilesAndDirectories, true);
    children.sort();
    juce::StringArray lines;

    for (const auto& child : children)
        if (child.getFileName() != "custom_tunings.xml.lock")
            lines.add (child.getRelativePathFrom (folder) + (child.isDirectory() ? "/" : ": " + child.loadFileAsString()));

    return lines.joinIntoString ("\n");
}

/** One way the settings file may stand on disk, and what holds while the stores meet it. */
struct Damage
{
    const char* what;
    // Lays the damage on disk before the test takes its snapshot.
    std::function<void (const StoredFile&, const TemporaryHome&)> lay;
    // Returns a guard that lasts through the reads and saves. shared_ptr<void> holds any guard
    // type and still runs its destructor, and an empty pointer means no extra condition.
    std::function<std::shared_ptr<void> (const StoredFile&)> meanwhile;
    // Whether the good file can still be read, or only what a store reads from nothing.
    bool goodFileRead;
    // Whether saves are tried and must fail; otherwise the test checks that read refuses the file.
    bool writesFail;
};

void layText (const juce::File& file, const juce::String& text)
{
    // createDirectory makes every missing level, so the text can be laid at any depth below the
    // home folder.
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (file.replaceWithText (text, false, false, nullptr));
}

void layGoodFile (const StoredFile& file, const TemporaryHome& home)
{
    layText (home.getSettingsFolder().getChildFile (file.name), file.goodText);
}

std::shared_ptr<void> nothingElse (const StoredFile&)
{
    return {};
}

// Forty bytes is the declaration line with its CRLF, so a write gets no further. The second limit
// stops a rewrite of the same content one byte short. The later cases put a folder holding a file
// at the file's name, a file at the settings folder's name, or a document nested far beyond
// maxNestingDepth.
const Damage damages[] = {
    { "a full disk with room for the declaration only",
      layGoodFile,
      [] (const StoredFile&)
      { return std::make_shared<ScopedFileSizeLimit> (40); },
      true,
      true },
    { "a full disk with room for one byte less than the previous file",
      layGoodFile,
      [] (const StoredFile& file)
      { return std::make_shared<ScopedFileSizeLimit> ((size_t) file.goodText.getNumBytesAsUTF8() - 1); },
      true,
      true },
    { "a read-only settings folder",
      [] (const StoredFile& file, const TemporaryHome& home)
      {
          layGoodFile (file, home);
          ASSERT_TRUE (home.getSettingsFolder().setReadOnly (true));
      },
      [] (const StoredFile&)
      { return std::make_shared<ScopedPermissionChecks>(); },
      true,
      true },
    { "a folder where the file should be",
      [] (const StoredFile& file, const TemporaryHome& home)
      { ASSERT_TRUE (home.getSettingsFolder().getChildFile (file.name).getChildFile ("inside.xml").create().wasOk()); },
      nothingElse,
      false,
      true },
    { "a file where the settings folder should be",
      [] (const StoredFile& file, const TemporaryHome& home)
      { layText (home.getSettingsFolder(), file.goodText); },
      nothingElse,
      false,
      true },
    { "a file nested 100000 elements deep",
      [] (const StoredFile& file, const TemporaryHome& home)
      { layText (home.getSettingsFolder().getChildFile (file.name), file.deeplyNested()); },
      nothingElse,
      false,
      false },
};
} // namespace

TEST (SettingsFiles, DamageOnDiskIsReadAsFarAsItCanBeAndLeftAsItStands)
{
    for (const auto& file : storedFiles)
    {
        for (const auto& damage : damages)
        {
            SCOPED_TRACE (juce::String (file.name) + ", " + damage.what);
            const TemporaryHome home;
            const auto target = home.getSettingsFolder().getChildFile (file.name);
            // The snapshot is taken after the damage is laid, so the final comparison catches any
            // change made by read, locate, the saves or write.
            ASSERT_NO_FATAL_FAILURE (damage.lay (file, home));
            const auto onDisk = everythingIn (home.getFolder());

            {
                // The condition lasts to the end of this block, so it covers every read and write
                // below.
                const auto conditions = damage.meanwhile (file);
                EXPECT_EQ (file.read(), damage.goodFileRead ? file.goodRead : file.nothingRead);
                // locate must still name the target, even where a file stands at the settings
                // folder's name.
                EXPECT_EQ (SettingsFile::locate (file.name), target);

                if (damage.writesFail)
                {
                    file.saveAChange();
                    // The shared writer, given the good document, must fail as well and leave the
                    // disk as it stands.
                    EXPECT_FALSE (SettingsFile::write (*SettingsFile::parse (file.goodText), target));
                }
                else
                {
                    // Only the deep nesting leaves writes untried, and read must refuse the file
                    // rather than recurse into it.
                    EXPECT_EQ (SettingsFile::read (target), nullptr) << "read without recursing";
                }
            }

            EXPECT_EQ (everythingIn (home.getFolder()), onDisk);
        }
    }
}
