/*
 * Checks TextEncoding's XML cleaner on strings built from exact code points and on bytes that JUCE
 * has decoded. It also checks the UTF-8 validator on what the cleaner returns. Each case gives its
 * input and the exact code points expected from withXmlCharactersOnly: characters an XML document
 * cannot hold become U+FFFD, and a high surrogate followed by a low one becomes the single
 * character they encode. The two helpers convert between juce::String and plain code point
 * vectors, so expectations compare as lists.
 */
#include "tunings/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
/** A juce::String of exactly these code points, whatever they are: JUCE encodes each as it comes. */
juce::String fromCodePoints (const std::vector<juce::juce_wchar>& codePoints)
{
    // CharPointer_UTF32 reads until a zero code point, so the copy gets one appended. A zero
    // inside codePoints would end the string there, and no case contains one.
    auto terminated = codePoints;
    terminated.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::CharPointer_UTF32::CharType*> (terminated.data())));
}

std::vector<juce::juce_wchar> codePointsOf (const juce::String& text)
{
    std::vector<juce::juce_wchar> codePoints;

    // Decodes the string one character at a time until its terminator, giving back the code points
    // JUCE holds.
    for (auto character = text.getCharPointer(); ! character.isEmpty();)
        codePoints.push_back (character.getAndAdvance());

    return codePoints;
}

// U+FFFD is what the cleaner puts in place of each code point it cannot keep, unpaired surrogates
// and values beyond U+10FFFF included.
constexpr juce::juce_wchar replacement = 0xfffd;
} // namespace

TEST (TextEncodingXmlCharacters, ReplacesWhatAnXmlDocumentCannotHoldAndKeepsEverythingElse)
{
    const struct
    {
        const char* what;
        std::vector<juce::juce_wchar> text, cleaned;
    } cases[] = {
        { "plain text", { 'O', 'p', 'e', 'n', ' ', 'D' }, { 'O', 'p', 'e', 'n', ' ', 'D' } },
        { "tab, line feed and carriage return", { 9, 10, 13 }, { 9, 10, 13 } },
        { "the other C0 controls", { 1, 8, 11, 12, 14, 31 }, { replacement, replacement, replacement, replacement, replacement, replacement } },
        { "delete and the C1 controls, which XML allows", { 0x7f, 0x80, 0x9f }, { 0x7f, 0x80, 0x9f } },
        { "the characters beside the surrogates", { 0xd7ff, 0xe000 }, { 0xd7ff, 0xe000 } },
        { "a lone high surrogate", { 'a', 0xd83d, 'b' }, { 'a', replacement, 'b' } },
        { "a lone low surrogate", { 0xde00 }, { replacement } },
        { "a high surrogate at the end", { 'a', 0xdbff }, { 'a', replacement } },
        { "a low surrogate before a high one", { 0xdc00, 0xd800 }, { replacement, replacement } },
        { "two high surrogates", { 0xd83d, 0xd83d, 0xde00 }, { replacement, 0x1f600 } },
        { "a surrogate pair, read as the character it stands for", { 0xd83d, 0xde00 }, { 0x1f600 } },
        { "the last pair", { 0xdbff, 0xdfff }, { 0x10ffff } },
        { "U+FFFD itself", { replacement }, { replacement } },
        { "U+FFFE and U+FFFF", { 0xfffe, 0xffff }, { replacement, replacement } },
        { "the first and last supplementary characters", { 0x10000, 0x10ffff }, { 0x10000, 0x10ffff } },
        { "beyond U+10FFFF", { 0x110000, 0x1fffff }, { replacement, replacement } },
    };

    // Pairs combine as in UTF-16. For example, 0xd83d then 0xde00 gives 0x10000 + (0x3d << 10) +
    // 0x200 = 0x1f600. In "two high surrogates" only the first is replaced, and the second still
    // pairs with the low one after it.
    for (const auto& c : cases)
    {
        const auto cleaned = TextEncoding::withXmlCharactersOnly (fromCodePoints (c.text));
        EXPECT_EQ (codePointsOf (cleaned), c.cleaned) << c.what;

        // The cleaned text must also encode to well-formed UTF-8, so no surrogate or out-of-range
        // value reaches the bytes.
        const auto bytes = cleaned.toStdString();
        EXPECT_TRUE (TextEncoding::isWellFormedUtf8 (bytes)) << c.what;
    }
}

TEST (TextEncodingXmlCharacters, TakesTextCopiedAsCesu8OrWithOverlongFormsAsJuceDecodesIt)
{
    const struct
    {
        const char* what;
        std::string bytes;
        std::vector<juce::juce_wchar> cleaned;
    } cases[] = {
        { "U+1F600 as CESU-8 writes it", "\xed\xa0\xbd\xed\xb8\x80", { 0x1f600 } },
        { "a lone surrogate as CESU-8 writes it", "x\xed\xa0\xbdy", { 'x', replacement, 'y' } },
        { "an overlong zero", "a\xc0\x80"
                              "b",
          { 'a', replacement, 'b' } },
        { "an overlong slash", "\xc0\xaf", { '/' } },
    };

    for (const auto& c : cases)
    {
        // The bytes pass through JUCE's UTF-8 decoder before the cleaner, so each expectation
        // covers both together. Per the expected values, the CESU-8 pair comes out as one
        // character and the overlong zero as U+FFFD between 'a' and 'b', rather than ending the
        // string.
        const auto pasted = juce::String::fromUTF8 (c.bytes.data(), static_cast<int> (c.bytes.size()));
        EXPECT_EQ (codePointsOf (TextEncoding::withXmlCharactersOnly (pasted)), c.cleaned) << c.what;
    }
}
