#pragma once

#include "tunings/MarkupScan.h"

#include <juce_core/juce_core.h>

#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include <sys/types.h>

/** What the two settings files have in common: where they live, how they are read without trusting
    their content, and how they are replaced without ever leaving a half-written file behind. */
class SettingsFile
{
public:
    /** Deeper than either file format needs (two levels), shallow enough for any thread's stack. */
    static constexpr int maxNestingDepth = MarkupScan::maxNestingDepth;

    /** The child of this name in the "Korvelund" folder of the user's application-data directory.
        Creates the folder when nothing of that name exists; a file standing in its place is left alone. */
    static juce::File locate (const juce::String& fileName);

    /** Far more than either file ever holds; a larger file is not read. */
    static constexpr juce::int64 maxFileBytes = 64 * 1024 * 1024;

    /** What a document may hold before it counts as damaged, so that reading it takes time and memory in
        proportion to what a user's file holds. */
    struct Bounds
    {
        juce::int64 maxBytes = maxFileBytes;
        size_t maxAttributesPerElement = std::numeric_limits<size_t>::max();

        /** Distinct tag and attribute names in the whole document (JUCE pools each name process-wide, and
            takes time quadratic in their number to do so). */
        size_t maxNames = std::numeric_limits<size_t>::max();
    };

    /** Far more distinct tag and attribute names than either file format has (seven at most), so that a
        hand-edited file and one from a later version still read. */
    static constexpr size_t maxNames = 64;

    /** Bounds on nothing but the size: maxFileBytes. */
    static Bounds sizeOnly();

    /** A document whose damaged entries were cut out before it was parsed. */
    struct Document
    {
        std::unique_ptr<juce::XmlElement> root; // nullptr when the document as a whole is unusable
        bool entriesCut = false;
    };

    /** The document element of the file's text, or nullptr when the file cannot be read or its text
        does not parse (see parse()). Only a regular file of at most the bound's bytes is read: a FIFO would
        block the host, and a device such as /dev/zero never ends. The text is UTF-8, with or without a
        byte-order mark: the other encodings JUCE would guess at (UTF-16, Windows-1252) are refused. */
    static std::unique_ptr<juce::XmlElement> read (const juce::File& file, const Bounds& bounds = sizeOnly());

    /** The file's bytes when it is a file read() would read; nothing when it is missing, is no regular
        file, is larger than maxBytes or cannot be read. Another process's replacing the file (as replace()
        does) while it is read gives the whole of the file before or the whole of the file after. */
    static std::optional<juce::MemoryBlock> readBytes (const juce::File& file, juce::int64 maxBytes = maxFileBytes);

    /** The document element of the text, or nullptr when it is malformed. Neither settings file has a
        DOCTYPE or any other declaration, an entity other than the predefined ones and character
        references, or deep nesting: those are refused before JUCE's parser sees them, since it would
        expand entities, read files a DOCTYPE names, and recurse per nested element. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    /** The document element of the text in these bytes, as parse() reads it, or nullptr unless the bytes
        are well-formed UTF-8 without a zero byte and within the bounds. JUCE decodes an overlong form, a
        surrogate or a cut-off sequence into some character, an overlong "<" into "<", where a check of the
        bytes sees none; a zero byte would end the text for it before the bytes end. */
    static std::unique_ptr<juce::XmlElement> parse (const char* utf8, size_t numBytes, const Bounds& bounds = sizeOnly());

    /** parse() of the bytes of a file: UTF-8, with or without a byte-order mark. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::MemoryBlock& bytes, const Bounds& bounds = sizeOnly());

    /** parse() of the bytes of a file, except that an entry (a child of the root element) damaged on its
        own, by a reference to no character or by more attributes than the bounds allow, is cut out of the
        text rather than refusing the whole document, which is then read without it. */
    static Document parseEntries (const juce::MemoryBlock& bytes, const Bounds& bounds);

    /** Writes the element in JUCE's default text layout (declaration, empty line, CR LF, two-space
        indentation, attributes wrapped after 60 bytes). Returns whether the target was replaced. */
    static bool write (const juce::XmlElement& element, const juce::File& target);

    /** The bytes write() writes for the element. */
    static juce::MemoryBlock format (const juce::XmlElement& element);

    /** Replaces the target with exactly these bytes, through a temporary file in its folder that takes the
        target's place in one step, so that no reader ever sees a half-written file. The new file keeps the
        permissions of the file it replaces. Fails, with a FileProblem text saying what stood in the way and
        where, when the target could not be replaced; then the temporary file is gone too. */
    static juce::Result replace (const juce::File& target, const juce::MemoryBlock& content);

    /** Replaces the target with an exact copy of the source, a file read() would read, with the source's
        permissions. Fails, saying why, when the copy could not be made. */
    static juce::Result copy (const juce::File& source, const juce::File& target);

    /** Removes the temporary files that replace() leaves beside the target when its process is killed
        midway. Only while no other process can be replacing the same target: its temporary file would go. */
    static void removeLeftoverTemporaries (const juce::File& target);

    /** The value of the named attribute read as parseInteger() reads it, or the fallback when the
        element has no attribute of exactly that name. */
    static int integerAttribute (const juce::XmlElement& element, juce::StringRef name, int fallback);

    /** The standard library's atoi, except that values beyond the range of int saturate: leading white
        space, an optional sign, then decimal digits up to the first other character; 0 without digits. */
    static int parseInteger (juce::StringRef text) noexcept;

    /** juce::String::getDoubleValue, except that an exponent too long for an int does not overflow in
        JUCE's reader (undefined behaviour there): it reads as the infinity or zero it stands for. */
    static double parseDecimal (const juce::String& text);

private:
    struct Contents
    {
        juce::MemoryBlock bytes;
        mode_t permissions;
    };

    static std::optional<Contents> readContents (const juce::File& file, juce::int64 maxBytes);
    static juce::Result replace (const juce::File& target, const juce::MemoryBlock& content, std::optional<mode_t> permissions);
    static std::string_view textOf (const juce::MemoryBlock& bytes);
    static Document parseText (std::string_view text, const Bounds& bounds);
};
