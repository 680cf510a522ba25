/*
 * Checks how the processor writes its settings into a host's state block and reads them back. A
 * block is the magic "VC2!", a four-byte little-endian length, the UTF-8 XML text and, as the
 * processor writes it, a closing zero that the length does not count. The helpers below build such
 * blocks byte by byte, so each test can compare them with what getStateInformation gives or feed
 * damaged ones to setStateInformation. A refused block shows as the fixture's "1 5 3 450.000" left
 * in place. Later tests cover the clamping of restored values, the 1024-byte text limit, and the
 * files and pending undo that a restore leaves alone.
 */
#include "ProcessorDriving.h"
#include "SettingsFilesOnDisk.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>

using namespace processorDriving;
using namespace settingsFilesOnDisk;

namespace
{
// The text a fresh instance writes: 113 bytes, so its block is 4 + 4 + 113 + 1 = 122 bytes.
const juce::String defaultText = R"(<?xml version="1.0" encoding="UTF-8"?> <KorvelundState instrument="0" numStrings="6" tuningIndex="0" a4="440.0"/>)";

// Splits the value into four bytes, least significant first: 300 gives 44, 1, 0, 0.
juce::MemoryBlock littleEndian (juce::uint32 value)
{
    const char bytes[] = { static_cast<char> (value & 0xff), static_cast<char> ((value >> 8) & 0xff), static_cast<char> ((value >> 16) & 0xff), static_cast<char> (value >> 24) };
    return juce::MemoryBlock (bytes, 4);
}

/** A state block: "VC2!", the given length field, then the bytes as they are (no zero added). */
juce::MemoryBlock blockOf (juce::uint32 lengthField, const juce::MemoryBlock& text)
{
    // The length field is written as given and need not match the bytes appended, which lets tests
    // frame lengths of 0, beyond the data or cut short.
    juce::MemoryBlock block ("VC2!", 4);
    block.append (littleEndian (lengthField).getData(), 4);
    block.append (text.getData(), text.getSize());
    return block;
}

juce::MemoryBlock bytesOf (const juce::String& text)
{
    // The raw UTF-8 bytes with no terminating zero; getNumBytesAsUTF8 counts bytes, not
    // characters.
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

/** A block as the host stores one: the length field, the text and a zero. */
juce::MemoryBlock blockOf (const juce::String& text)
{
    auto withZero = bytesOf (text);
    withZero.append ("", 1);
    // The length field counts only the text's bytes and the zero follows them, so for defaultText
    // the field reads 113 in a 122-byte block.
    return blockOf (static_cast<juce::uint32> (text.getNumBytesAsUTF8()), withZero);
}

juce::String stateText (const juce::String& attributes)
{
    // Puts the same XML declaration as defaultText before a KorvelundState element; the default
    // attributes give exactly defaultText.
    return R"(<?xml version="1.0" encoding="UTF-8"?> <KorvelundState )" + attributes + "/>";
}

/** An instance with settings no restore gives by chance. */
class HostState : public ::testing::Test
{
protected:
    HostState()
    {
        processor.instrument.store (1);
        processor.numStrings.store (5);
        processor.tuningIndex.store (3);
        processor.a4.store (450.0f);
    }

    // The describeSettings text for the four values above: instrument, string count, tuning index
    // and a4 to three decimals.
    static constexpr auto untouched = "1 5 3 450.000";

    // Declared before processor, so the processor is created after the temporary home and
    // destroyed before it.
    TemporaryHome home;
    KorvelundProcessor processor;
};
} // namespace

TEST_F (HostState, TheDefaultSettingsGiveA122ByteBlock)
{
    // A separate instance, so the block holds the defaults and not the fixture's values.
    KorvelundProcessor fresh;
    const auto block = stateOf (fresh);

    ASSERT_EQ (block.getSize(), 122u);
    EXPECT_EQ (block, blockOf (defaultText));
    EXPECT_EQ (defaultText.length(), 113);
    // Reads the length field at offset 4, after the magic: 113, the text without its closing zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4), 113u);

    // Restoring the default block over the fixture's values brings every default back.
    restore (processor, block);
    EXPECT_EQ (describeSettings (processor), "0 6 0 440.000");
}

TEST_F (HostState, ReplacesTheWholeBlockAndRoundTripsEveryValue)
{
    processor.instrument.store (7);
    processor.numStrings.store (8);
    processor.tuningIndex.store (12);
    processor.a4.store (440.1f);

    // Pre-filled with 1000 zero bytes; the exact comparison below shows the block's contents and
    // size are replaced, not appended to.
    juce::MemoryBlock block (1000, true);
    processor.getStateInformation (block);

    // 440.1f is written as the double it widens to, 440.1000061035156, so the float read back is
    // bit-equal to the one stored.
    EXPECT_EQ (block, blockOf (stateText (R"(instrument="7" numStrings="8" tuningIndex="12" a4="440.1000061035156")")));

    // A second temporary home and a fresh instance, so the values can only come from the block.
    const TemporaryHome otherHome;
    KorvelundProcessor other;
    restore (other, block);
    EXPECT_EQ (other.instrument.load(), 7);
    EXPECT_EQ (other.numStrings.load(), 8);
    EXPECT_EQ (other.tuningIndex.load(), 12);
    EXPECT_EQ (other.a4.load(), 440.1f);
}

TEST_F (HostState, TheLongestStateOfAnyAtomicsStillRestores)
{
    // INT_MIN gives each integer its longest text: eleven characters with the sign.
    processor.instrument.store (INT_MIN);
    processor.numStrings.store (INT_MIN);
    processor.tuningIndex.store (INT_MIN);
    processor.a4.store (std::numeric_limits<float>::quiet_NaN());

    const auto block = stateOf (processor);
    // The NaN a4 is written as 440.0, so no non-finite value reaches a block.
    EXPECT_EQ (block, blockOf (stateText (R"(instrument="-2147483648" numStrings="-2147483648" tuningIndex="-2147483648" a4="440.0")")));

    processor.a4.store (-std::numeric_limits<float>::max());
    restore (processor, stateOf (processor));
    // The block's numStrings and tuningIndex of INT_MIN come back as 4 and 0, and the a4 written
    // for minus the largest float comes back as 415; instrument keeps INT_MIN.
    EXPECT_EQ (describeSettings (processor), "-2147483648 4 0 415.000");
}

TEST_F (HostState, MalformedOrForeignBlocksChangeNothing)
{
    const auto good = stateText (R"(instrument="0" numStrings="6" tuningIndex="0" a4="440.0")");
    const auto goodBytes = bytesOf (good);
    // Two bytes that are not valid UTF-8, appended after a complete element.
    const juce::uint8 brokenUtf8[] = { 0xc3, 0x28 };

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };

    // Several cases hold a well-formed element that is still refused: a length of 0 or with the
    // top bit set, a text cut short by its length or its data, a zero before the text, or padding
    // of 2000 characters that takes it past 1024 bytes.
    const Case cases[] = {
        { "nothing", {} },
        { "the header alone", blockOf (113, {}) },
        { "one byte less than a header", juce::MemoryBlock ("VC2!\x71\x00\x00", 7) },
        { "another magic number", [&]
          {
              auto block = blockOf (good);
              // Byte 3 is the magic's last character, so only the magic differs from a good block.
              static_cast<char*> (block.getData())[3] = '?';
              return block;
          }() },
        { "a length of 0", blockOf (0, goodBytes) },
        { "a negative length", blockOf (0x80000000u, goodBytes) },
        { "a length of -1", blockOf (0xffffffffu, goodBytes) },
        { "an empty text", blockOf ("") },
        { "a zero first", blockOf (static_cast<juce::uint32> (goodBytes.getSize()), [&]
                                   {
                                       // The leading zero ends the text at once, so the good
                                       // element after it is never read.
                                       juce::MemoryBlock text ("", 1);
                                       text.append (goodBytes.getData(), goodBytes.getSize());
                                       return text; }()) },
        { "malformed XML", blockOf (stateText (R"(instrument="1)")) },
        { "an element cut off by the length", blockOf (60, goodBytes) },
        { "an element cut off by the data", blockOf (10000, bytesOf (good.dropLastCharacters (3))) },
        { "plain text", blockOf ("instrument=0") },
        { "a DOCTYPE", blockOf (R"(<!DOCTYPE s [<!ENTITY x "2">]><KorvelundState instrument="&x;"/>)") },
        { "an unknown entity", blockOf (R"(<KorvelundState instrument="&x;"/>)") },
        { "a CDATA section, which no state holds", blockOf (R"(<KorvelundState><![CDATA[x]]></KorvelundState>)") },
        { "deep nesting", blockOf (juce::String::repeatedString ("<a>", 100) + juce::String::repeatedString ("</a>", 100)) },
        { "a text far longer than any state", blockOf (stateText (R"(instrument="0" pad=")" + juce::String::repeatedString ("x", 2000) + "\"")) },
        { "broken UTF-8", blockOf (static_cast<juce::uint32> (goodBytes.getSize() + 2), [&]
                                   {
                                       auto text = goodBytes;
                                       text.append (brokenUtf8, sizeof (brokenUtf8));
                                       return text; }()) },
    };

    for (const auto& c : cases)
    {
        processor.setStateInformation (c.block.getData(), static_cast<int> (c.block.getSize()));
        EXPECT_EQ (describeSettings (processor), untouched) << c.what;
    }

    // A null pointer with a nonzero size and a negative size are both refused without being read.
    processor.setStateInformation (nullptr, 122);
    processor.setStateInformation (goodBytes.getData(), -5);
    EXPECT_EQ (describeSettings (processor), untouched);
}

TEST_F (HostState, TheTextEndsAtItsFirstZeroOrTheEndOfTheData)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
        const char* expected;
    };

    const auto element = bytesOf (stateText (R"(instrument="2" numStrings="7" tuningIndex="4" a4="441.0")"));
    auto elementThenJunk = element;
    // Eight bytes, the zero among them; the length field counts them all, so only the zero ends
    // the text.
    elementThenJunk.append ("\0<<<junk", 8);

    // A length beyond the data reads to the end of the data. An element of another name, or one
    // with attributes missing, sets what is missing to its default rather than keeping the
    // previous value. Attribute names match with case, so NumStrings is ignored and the count
    // stays 6. Children are ignored.
    const Case cases[] = {
        { "a length beyond the data", blockOf (5000, element), "2 7 4 441.000" },
        { "a zero before the length ends", blockOf (static_cast<juce::uint32> (elementThenJunk.getSize()), elementThenJunk), "2 7 4 441.000" },
        { "another tag without attributes", blockOf ("<Other/>"), "0 6 0 440.000" },
        { "some attributes only", blockOf (R"(<KorvelundState tuningIndex="9"/>)"), "0 6 9 440.000" },
        { "children and text are ignored", blockOf (R"(<KorvelundState numStrings="7">text<child numStrings="4"/></KorvelundState>)"), "0 7 0 440.000" },
        { "a comment and line breaks", blockOf ("<!-- saved -->\n<KorvelundState\r\n  a4=\"432\"/>\n"), "0 6 0 432.000" },
        { "attribute names with case", blockOf (R"(<KorvelundState NumStrings="7" a4="445"/>)"), "0 6 0 445.000" },
    };

    for (const auto& c : cases)
    {
        processor.setStateInformation (c.block.getData(), static_cast<int> (c.block.getSize()));
        EXPECT_EQ (describeSettings (processor), c.expected) << c.what;
    }
}

TEST_F (HostState, RestoredValuesAreHeldToTheSessionLimits)
{
    // A shared project file may hold anything: no reader may meet a value it cannot compute or draw with.
    struct Case
    {
        const char* attributes;
        const char* expected;
    };

    // The numbers show the limits: numStrings is held to 4–9 (12 gives 9, 3 gives 4), tuningIndex
    // is held at 0 or above (500 stays) and saturates at INT_MAX, and a4 is held to 415–466. NaN,
    // infinities and 1e400 give 440, while text that reads as 0 or underflows gives 415. Leading
    // digits are read after spaces, so "12abc" gives 12.
    const Case cases[] = {
        { R"(instrument="7" numStrings="12" tuningIndex="500" a4="1000")", "7 9 500 466.000" },
        { R"(instrument="-1" numStrings="2000000000" tuningIndex="-2147483648" a4="0")", "-1 9 0 415.000" },
        { R"(instrument="+3" numStrings="3" tuningIndex="-3" a4="-440")", "3 4 0 415.000" },
        { R"(numStrings="-5" tuningIndex="99999999999" a4="nan")", "0 4 2147483647 440.000" },
        { R"(numStrings="4.9" tuningIndex="12abc" a4="inf")", "0 4 12 440.000" },
        { R"(numStrings="abc" a4="-inf")", "0 4 0 440.000" },
        { R"(a4="1e400")", "0 6 0 440.000" },
        { R"(a4="4e30800006103")", "0 6 0 440.000" }, // an exponent beyond int
        { R"(a4="4e-30800006103")", "0 6 0 415.000" },
        { R"(a4="abc")", "0 6 0 415.000" },
        { R"(a4="  432.5xyz")", "0 6 0 432.500" },
        { R"(instrument="99999999999" numStrings=" 5")", "2147483647 5 0 440.000" },
    };

    // Publishes a reading at 440 Hz, so each case's note and cents are computed against the
    // restored a4. From 415 to 466 Hz, 440 Hz lies within about a semitone of A4, which keeps the
    // note between 68 and 70.
    KorvelundProcessorTestAccess (processor).setPublished (440.0f, 0.9f, true, true);

    for (const auto& c : cases)
    {
        restore (processor, blockOf (stateText (c.attributes)));
        EXPECT_EQ (describeSettings (processor), c.expected) << c.attributes;

        const auto reading = processor.getCurrentReading();
        EXPECT_GE (reading.midiNote, 68) << c.attributes;
        EXPECT_LE (reading.midiNote, 70) << c.attributes;
        EXPECT_TRUE (std::isfinite (reading.cents)) << c.attributes;
    }
}

TEST_F (HostState, RefusesATextLongerThan1024Bytes)
{
    // Five times the longest state this plug-in writes; a padded state at the limit still restores.
    const auto paddedTo = [] (int length)
    {
        const auto element = stateText (R"(numStrings="7")");
        // Pads a comment so the whole text is exactly length bytes: the element, four for "<!--",
        // length minus element minus 7 x's, and three for "-->".
        return blockOf (element + "<!--" + juce::String::repeatedString ("x", length - element.length() - 7) + "-->");
    };

    // One byte over the limit is refused and leaves the fixture's values.
    restore (processor, paddedTo (1025));
    EXPECT_EQ (describeSettings (processor), untouched);

    restore (processor, paddedTo (1024));
    EXPECT_EQ (describeSettings (processor), "0 7 0 440.000");
}

TEST_F (HostState, RestoringWritesNoFileAndKeepsAPendingUndo)
{
    // Applying a detected tuning stores the fixture's 1 5 3 as the values an undo returns to.
    processor.applyDetectedTuning (9);
    writeCustomTunings ({ entryOf (1, "Mine", { 28, 33, 38, 43, 48 }) });
    // Backdating the files' times lets writtenSinceBackdated tell whether the restore touched
    // them.
    backdate (home);
    const auto sessionBefore = sessionFile (home).loadFileAsString();

    restore (processor, blockOf (stateText (R"(instrument="0" numStrings="6" tuningIndex="2" a4="432")")));

    EXPECT_EQ (describeSettings (processor), "0 6 2 432.000");
    // The restore replaces the settings but keeps the pending undo and its previous values.
    EXPECT_TRUE (processor.detectionApplied.load());
    EXPECT_EQ (processor.previousInstrument.load(), 1);
    EXPECT_EQ (processor.previousNumStrings.load(), 5);
    EXPECT_EQ (processor.previousTuningIndex.load(), 3);
    EXPECT_EQ (sessionFile (home).loadFileAsString(), sessionBefore);
    EXPECT_FALSE (writtenSinceBackdated (sessionFile (home)));
    EXPECT_FALSE (writtenSinceBackdated (customTuningsFile (home)));

    processor.undoDetectedTuning();
    // The undo brings back instrument, strings and tuning, but keeps the restored a4 of 432.
    EXPECT_EQ (describeSettings (processor), "1 5 3 432.000");
}

TEST (HostStateLifetime, ARestoredInstanceLeavesTheSessionFileToTheNextOne)
{
    const TemporaryHome home;
    sessionOf (1, 4, 2, 442.0f).save();
    // The saved session of 1 4 2 442 is backdated, so any write by the restored instance would
    // show.
    backdate (home);

    {
        // Destroyed at the closing brace, before the next instance is created.
        KorvelundProcessor restored;
        restore (restored, blockOf (stateText (R"(instrument="0" numStrings="7" tuningIndex="5" a4="430")")));
        EXPECT_EQ (describeSettings (restored), "0 7 5 430.000");
    }

    EXPECT_FALSE (writtenSinceBackdated (sessionFile (home)));
    // The new instance starts from the saved session, not from the state the other one restored.
    const KorvelundProcessor next;
    EXPECT_EQ (describeSettings (next), "1 4 2 442.000");
}
