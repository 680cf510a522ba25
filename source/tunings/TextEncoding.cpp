/*
 * Checks raw bytes for well-formed UTF-8 before they become text, and trims decoded text down to
 * the characters an XML document can hold. isWellFormedUtf8 steps through the bytes one sequence
 * at a time, and lengthOfCharacter accepts or refuses each one. withXmlCharactersOnly steps
 * through decoded characters, joins a high surrogate to a low one that follows it, and tests the
 * result against isXmlCharacter.
 */
#include "tunings/TextEncoding.h"

#include <cstdint>

namespace
{
unsigned int byteAt (std::string_view text, size_t position)
{
    return static_cast<unsigned char> (text[position]);
}

/** The length of the UTF-8 sequence at the position when it is well-formed as RFC 3629 has it, or 0.
    The range allowed for its second byte shuts out overlong forms, surrogates and values beyond U+10FFFF. */
size_t lengthOfCharacter (std::string_view text, size_t position)
{
    const auto lead = byteAt (text, position);

    if (lead < 0x80)
        return 1;

    auto lowest = 0x80u;
    auto highest = 0xbfu;
    size_t length = 0;

    // Leads 0x80 to 0xc1 and 0xf5 upward leave the length at 0: the first are continuation bytes
    // or start only overlong two-byte forms, and the last would start characters beyond U+10FFFF.
    if (lead >= 0xc2 && lead <= 0xdf)
    {
        length = 2;
    }
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        // For example, 0xe0 0x9f 0xbf would spell U+07FF, which two bytes already hold, and 0xed
        // 0xa0 0x80 would spell the surrogate U+D800.
        lowest = lead == 0xe0 ? 0xa0u : lowest;
        highest = lead == 0xed ? 0x9fu : highest;
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        lowest = lead == 0xf0 ? 0x90u : lowest;
        highest = lead == 0xf4 ? 0x8fu : highest;
    }

    // The caller keeps position below the size, so the subtraction cannot wrap; a lead of 0xe2
    // with only one byte after it returns 0 here.
    if (length == 0 || text.size() - position < length)
        return 0;

    if (byteAt (text, position + 1) < lowest || byteAt (text, position + 1) > highest)
        return 0;

    for (auto i = position + 2; i < position + length; ++i)
        if ((byteAt (text, i) & 0xc0) != 0x80)
            return 0;

    return length;
}

bool isHighSurrogate (std::uint32_t c)
{
    return c >= 0xd800 && c <= 0xdbff;
}

bool isLowSurrogate (std::uint32_t c)
{
    return c >= 0xdc00 && c <= 0xdfff;
}

/** XML's Char production. */
bool isXmlCharacter (std::uint32_t c)
{
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
           || (c >= 0x10000 && c <= 0x10ffff);
}
} // namespace

bool TextEncoding::isWellFormedUtf8 (std::string_view bytes)
{
    for (size_t position = 0; position < bytes.size();)
    {
        const auto length = lengthOfCharacter (bytes, position);

        if (length == 0)
            return false;

        position += length;
    }

    return true;
}

juce::String TextEncoding::withXmlCharactersOnly (const juce::String& text)
{
    constexpr std::uint32_t replacementCharacter = 0xfffd;
    juce::String cleaned;
    cleaned.preallocateBytes (text.getNumBytesAsUTF8() + 1);

    for (auto character = text.getCharPointer(); ! character.isEmpty();)
    {
        auto c = static_cast<std::uint32_t> (character.getAndAdvance());

        // The next character is only peeked at, so after a lone high surrogate it is still tested
        // on its own; the pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (isHighSurrogate (c) && isLowSurrogate (static_cast<std::uint32_t> (*character)))
            c = 0x10000 + ((c - 0xd800) << 10) + (static_cast<std::uint32_t> (character.getAndAdvance()) - 0xdc00);

        cleaned += static_cast<juce::juce_wchar> (isXmlCharacter (c) ? c : replacementCharacter);
    }

    return cleaned;
}
