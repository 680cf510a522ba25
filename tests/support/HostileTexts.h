#pragma once

#include <juce_core/juce_core.h>

#include <random>
#include <string>
#include <vector>

/** Texts a damaged or hostile project or settings file may hold, for every reader of XML: the state
    block and both settings files. Each but a fuzzer's find, kept as it was found, wraps the reader's own
    root element, so that only the attack itself can make the reader refuse it. */
namespace hostileTexts
{
struct Attack
{
    const char* name;
    std::string bytes; // as they stand in the file or the state block, not necessarily UTF-8
    bool readable; // whether the element is still there to be read once the attack is ignored
};

/** text, times times over. */
inline std::string repeated (const std::string& text, int times)
{
    std::string result;

    for (int i = 0; i < times; ++i)
        result += text;

    return result;
}

/** The 10 MB case: a file or block of this size, or more, when padded. */
constexpr int tenMegabytes = 10 * 1024 * 1024;

/** A fuzzer's find, 63 bytes that once froze every reader: "<" written as the overlong 0xc0 0xbc, so
    that only JUCE's decoding saw a processing instruction inside an element, followed by text. */
inline std::string overlongInstructionFromTheFuzzer()
{
    return "<e>VC2!text\xc0\xbc?>\xc4\x9c"
           "2;520ne> numSttrings=\"\">VC2!text\xc0\xbc?>\xc4\x9c"
           "2;520ne>";
}

/** The attacks on a document whose root element has these attributes and this content. */
inline std::vector<Attack> attacks (const juce::String& rootTag, const juce::String& attributes, const juce::String& content = {})
{
    const auto root = rootTag.toStdString();
    const auto repeated = [] (const std::string& text, int times)
    {
        std::string result;

        for (int i = 0; i < times; ++i)
            result += text;

        return result;
    };
    const std::string declaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";
    const auto endTag = "</" + root + ">";
    const auto elementWith = [&] (const std::string& moreAttributes, const std::string& moreContent)
    {
        const auto start = "<" + root + " " + moreAttributes + (moreAttributes.empty() ? "" : " ") + attributes.toStdString();
        const auto inner = content.toStdString() + moreContent;
        return inner.empty() ? start + "/>" : start + ">" + inner + endTag;
    };
    const auto element = elementWith ({}, {});
    const auto laughs = [&]
    {
        std::string entities (R"(<!ENTITY l0 "lol">)");

        for (int level = 1; level < 10; ++level)
            entities += "<!ENTITY l" + std::to_string (level) + " \"" + repeated ("&l" + std::to_string (level - 1) + ";", 10) + "\">";

        return declaration + "<!DOCTYPE " + root + " [" + entities + "]>" + elementWith ("name=\"&l9;\"", {});
    };
    const auto nesting = repeated ("<a>", 100000);

    // Overlong forms of '<', '&' and '"', and a stray continuation byte: JUCE decodes each to that ASCII
    // character, where a look at the bytes sees none. An overlong 'a' in four bytes counts as one byte in
    // juce::String::getNumBytesAsUTF8().
    const std::string lessThan2 = "\xc0\xbc", lessThan3 = "\xe0\x80\xbc", lessThan4 = "\xf0\x80\x80\xbc";
    const std::string ampersand2 = "\xc0\xa6", quote2 = "\xc0\xa2", strayLessThan = "\xbc", overlongLetter = "\xf0\x80\x81\xa1";

    return {
        { "a self-referencing entity", declaration + "<!DOCTYPE " + root + R"( [<!ENTITY a "&a;">]>)" + elementWith (R"(name="&a;")", {}), false },
        { "nested entities (a billion laughs)", laughs(), false },
        { "a DOCTYPE with an external reference", declaration + "<!DOCTYPE " + root + R"( SYSTEM "file:///etc/passwd">)" + element, false },
        { "an external entity", declaration + "<!DOCTYPE " + root + R"( [<!ENTITY x SYSTEM "file:///etc/hostname">]>)" + elementWith (R"(name="&x;")", {}), false },
        { "an undeclared entity", elementWith (R"(name="&undeclared;")", {}), false },
        { "a reference to no character", elementWith (R"(name="&#0;&#xD800;")", {}), false },
        { "100000 nested elements", elementWith ({}, nesting + repeated ("</a>", 100000)), false },
        { "unclosed nesting", "<" + root + " " + attributes.toStdString() + ">" + content.toStdString() + nesting, false },
        { "a 10 MB attribute", elementWith ("pad=\"" + std::string (tenMegabytes, 'x') + "\"", {}), true },
        { "10 MB of comment before the element", declaration + "<!--" + repeated ("-x", tenMegabytes / 2) + "-->" + element, true },
        { "an element cut off in the middle", element.substr (0, element.size() / 2), false },
        { "two root elements", element + element, true },
        { "the fuzzer's overlong '<' before an instruction inside an element", overlongInstructionFromTheFuzzer(), false },
        { "an instruction inside the element behind a 2-byte overlong '<'", elementWith ({}, "x" + lessThan2 + "?pi?>y"), false },
        { "an instruction inside the element behind a 3-byte overlong '<'", elementWith ({}, "x" + lessThan3 + "?pi?>y"), false },
        { "an instruction inside the element behind a 4-byte overlong '<'", elementWith ({}, "x" + lessThan4 + "?pi?>y"), false },
        { "an instruction inside the element behind a stray continuation byte", elementWith ({}, "x" + strayLessThan + "?pi?>y"), false },
        { "an instruction inside the element after overlong letters, which JUCE counts as fewer bytes", elementWith ({}, repeated (overlongLetter, 10) + "<?pi?>y"), false },
        { "a DOCTYPE and an entity behind overlong '<' and '&'", lessThan2 + "!DOCTYPE " + root + " [" + lessThan2 + "!ENTITY x \"2\">]>" + elementWith ("name=\"" + ampersand2 + "x;\"", {}), false },
        { "an overlong quote ending a value early", elementWith ("name=\"x" + quote2 + " pad=" + quote2 + "y\"", {}), false },
        { "an encoded surrogate in a value", elementWith ("name=\"\xed\xa0\x80\"", {}), false },
        { "a character beyond U+10FFFF in a value", elementWith ("name=\"\xf4\x90\x80\x80\"", {}), false },
        { "a byte that starts no character in a value", elementWith ("name=\"\xff\"", {}), false },
        { "a character cut short by the end", element + "\xe2\x82", false },
    };
}

/** Bytes with no structure at all, the same for the same seed. */
inline juce::MemoryBlock randomBytes (unsigned seed, size_t maximumSize)
{
    std::mt19937 random (seed);
    juce::MemoryBlock bytes (random() % (maximumSize + 1));

    for (size_t i = 0; i < bytes.getSize(); ++i)
        bytes[i] = static_cast<char> (random());

    return bytes;
}
} // namespace hostileTexts
