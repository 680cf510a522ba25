#pragma once

#include <juce_core/juce_core.h>

#include <random>
#include <vector>

/** Texts a damaged or hostile project or settings file may hold, for every reader of XML: the state
    block and both settings files. Each wraps the reader's own root element, so that only the attack
    itself can make the reader refuse it. */
namespace hostileTexts
{
struct Attack
{
    const char* name;
    juce::String text;
    bool readable; // whether the element is still there to be read once the attack is ignored
};

/** The 10 MB case: a file or block of this size, or more, when padded. */
constexpr int tenMegabytes = 10 * 1024 * 1024;

/** The attacks on a document whose root element has these attributes and this content. */
inline std::vector<Attack> attacks (const juce::String& rootTag, const juce::String& attributes, const juce::String& content = {})
{
    const auto declaration = juce::String (R"(<?xml version="1.0" encoding="UTF-8"?>)");
    const auto endTag = "</" + rootTag + ">";
    const auto elementWith = [&] (const juce::String& moreAttributes, const juce::String& moreContent)
    {
        const auto start = "<" + rootTag + " " + moreAttributes + (moreAttributes.isEmpty() ? "" : " ") + attributes;
        const auto inner = content + moreContent;
        return inner.isEmpty() ? start + "/>" : start + ">" + inner + endTag;
    };
    const auto element = elementWith ({}, {});
    const auto laughs = [&]
    {
        juce::String entities (R"(<!ENTITY l0 "lol">)");

        for (int level = 1; level < 10; ++level)
            entities << "<!ENTITY l" << level << " \"" << juce::String::repeatedString ("&l" + juce::String (level - 1) + ";", 10) << "\">";

        return declaration + "<!DOCTYPE " + rootTag + " [" + entities + "]>" + elementWith ("name=\"&l9;\"", {});
    };
    const auto nesting = juce::String::repeatedString ("<a>", 100000);

    return {
        { "a self-referencing entity", declaration + "<!DOCTYPE " + rootTag + R"( [<!ENTITY a "&a;">]>)" + elementWith (R"(name="&a;")", {}), false },
        { "nested entities (a billion laughs)", laughs(), false },
        { "a DOCTYPE with an external reference", declaration + "<!DOCTYPE " + rootTag + R"( SYSTEM "file:///etc/passwd">)" + element, false },
        { "an external entity", declaration + "<!DOCTYPE " + rootTag + R"( [<!ENTITY x SYSTEM "file:///etc/hostname">]>)" + elementWith (R"(name="&x;")", {}), false },
        { "an undeclared entity", elementWith (R"(name="&undeclared;")", {}), false },
        { "a reference to no character", elementWith (R"(name="&#0;&#xD800;")", {}), false },
        { "100000 nested elements", elementWith ({}, nesting + juce::String::repeatedString ("</a>", 100000)), false },
        { "unclosed nesting", "<" + rootTag + " " + attributes + ">" + content + nesting, false },
        { "a 10 MB attribute", elementWith ("pad=\"" + juce::String::repeatedString ("x", tenMegabytes) + "\"", {}), true },
        { "10 MB of comment before the element", declaration + "<!--" + juce::String::repeatedString ("-x", tenMegabytes / 2) + "-->" + element, true },
        { "an element cut off in the middle", element.substring (0, element.length() / 2), false },
        { "two root elements", element + element, true },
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
