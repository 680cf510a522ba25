#include "tunings/MarkupScan.h"

#include <algorithm>
#include <cstdint>

namespace
{
using Text = std::string_view;

constexpr auto refused = Text::npos;

bool startsWithAt (Text text, size_t position, Text prefix)
{
    return position <= text.size() && text.substr (position, prefix.size()) == prefix;
}

/** Just past the first occurrence of the marker at or after the position; npos when there is none. */
size_t endAfter (Text text, size_t position, Text marker)
{
    const auto found = text.find (marker, position);
    return found == Text::npos ? Text::npos : found + marker.size();
}

int digitValue (char c, unsigned int base)
{
    if (c >= '0' && c <= '9')
        return c - '0';

    if (base == 16 && c >= 'a' && c <= 'f')
        return c - 'a' + 10;

    if (base == 16 && c >= 'A' && c <= 'F')
        return c - 'A' + 10;

    return -1;
}

/** The length of the predefined entity or character reference at the position, or 0 for anything
    else: JUCE's parser looks other names up in the DOCTYPE, and decodes references to values that
    are not characters into broken text. */
size_t referenceLength (Text text, size_t position)
{
    for (const Text named : { Text ("&amp;"), Text ("&lt;"), Text ("&gt;"), Text ("&quot;"), Text ("&apos;") })
        if (startsWithAt (text, position, named))
            return named.size();

    if (! startsWithAt (text, position, "&#"))
        return 0;

    const auto isHex = startsWithAt (text, position + 2, "x");
    const auto base = isHex ? 16u : 10u;
    const auto digitsStart = position + (isHex ? 3 : 2);
    auto end = digitsStart;
    std::uint32_t codePoint = 0;

    for (; end < text.size() && end - digitsStart < 8; ++end)
    {
        const auto digit = digitValue (text[end], base);

        if (digit < 0)
            break;

        codePoint = codePoint * base + (std::uint32_t) digit;
    }

    const auto isCharacter = codePoint > 0 && codePoint <= 0x10ffff && (codePoint < 0xd800 || codePoint > 0xdfff);

    if (end == digitsStart || ! isCharacter || ! startsWithAt (text, end, ";"))
        return 0;

    return end + 1 - position;
}

/** A character JUCE's parser takes into a tag or attribute name: it reads every letter or digit there,
    any byte of a character beyond ASCII included. */
bool continuesName (char c)
{
    const auto byte = static_cast<unsigned char> (c);
    return byte >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || c == '_' || c == ':' || c == '-' || c == '.';
}

/** Whether the name that starts at the position is one JUCE builds an element or attribute from without
    asserting: an XML name, here in ASCII alone, which is all either file format uses. Returns the
    position just past the name, or npos. */
size_t endOfValidName (Text text, size_t position)
{
    const auto first = text[position];

    if (! ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_' || first == ':'))
        return Text::npos;

    for (; position < text.size() && continuesName (text[position]); ++position)
        if (static_cast<unsigned char> (text[position]) >= 0x80)
            return Text::npos;

    return position;
}
} // namespace

MarkupScan::MarkupScan (std::string_view textToScan, size_t attributesPerElement, size_t distinctNames)
    : text (textToScan), maxAttributesPerElement (attributesPerElement), maxNames (distinctNames)
{
    scan();
}

void MarkupScan::scan()
{
    for (size_t position = 0; position < text.size();)
    {
        if (text[position] == '&')
        {
            position = scanReference (position);
        }
        else if (text[position] != '<')
        {
            ++position;
        }
        else if (startsWithAt (text, position, "<!--"))
        {
            // After a comment that never ends, JUCE's parser reads on inside it, as if it were markup.
            position = endAfter (text, position + 4, "-->");
        }
        else if (startsWithAt (text, position, "<!"))
        {
            position = refused;
        }
        else if (startsWithAt (text, position, "<?"))
        {
            // Inside an element, JUCE's parser skips a processing instruction, then steps back before it
            // to read the text that follows, and so on for ever.
            position = depth > 0 ? refused : endAfter (text, position + 2, "?>");
        }
        else if (startsWithAt (text, position, "</"))
        {
            position = scanEndTag (position);
        }
        else
        {
            position = scanStartTag (position);
        }

        if (position == refused)
        {
            plain = false;
            return;
        }
    }

    // An entry cut off by the end of the text goes with the rest of it.
    if (depth > 1 && entryDamaged)
        damagedEntries.push_back ({ entryBegin, text.size() });
}

size_t MarkupScan::scanReference (size_t position)
{
    if (const auto length = referenceLength (text, position); length > 0)
        return position + length;

    if (depth < 2)
        return refused;

    entryDamaged = true;
    return position + 1;
}

size_t MarkupScan::scanStartTag (size_t position)
{
    StartTag tag { refused, false, {} };

    if (! readStartTag (position + 1, tag))
        return refused;

    const auto opensEntry = depth == 1;
    const auto isEmptyElement = text[tag.end - 1] == '/';

    if (opensEntry)
    {
        entryBegin = position;
        entryDamaged = false;
        entryNames.clear();
    }

    if (depth == 0)
    {
        if (tag.damaged || ! keep (tag.names))
            return refused;
    }
    else
    {
        entryDamaged = entryDamaged || tag.damaged;
        entryNames.insert (entryNames.end(), tag.names.begin(), tag.names.end());
    }

    if (! isEmptyElement && ++depth > maxNestingDepth)
        return refused;

    if (opensEntry && isEmptyElement && ! finishEntry (tag.end + 1))
        return refused;

    return tag.end + 1;
}

size_t MarkupScan::scanEndTag (size_t position)
{
    if (--depth < 0)
        return refused;

    // An end tag cut off by the end of the text ends the text for JUCE's parser too.
    const auto end = std::min (endAfter (text, position, ">"), text.size());
    return depth == 1 && ! finishEntry (end) ? refused : end;
}

bool MarkupScan::readStartTag (size_t position, StartTag& tag) const
{
    char quote = 0;
    size_t numAttributes = 0;

    while (position < text.size())
    {
        const auto c = text[position];

        if (quote == 0 && continuesName (c))
        {
            const auto end = endOfValidName (text, position);

            if (end == Text::npos)
                return false;

            // The first name is the tag's; each later one outside the values is an attribute's.
            if (! tag.names.empty() && ++numAttributes > maxAttributesPerElement)
                tag.damaged = true;
            else
                tag.names.push_back (text.substr (position, end - position));

            position = end;
            continue;
        }

        if (c == '<' || (c == '&' && quote == 0))
            return false;

        if (c == '&')
        {
            const auto length = referenceLength (text, position);
            tag.damaged = tag.damaged || length == 0;
            position += std::max (length, size_t { 1 });
            continue;
        }

        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '>')
        {
            tag.end = position;
            return true;
        }

        ++position;
    }

    return false;
}

bool MarkupScan::finishEntry (size_t end)
{
    if (entryDamaged)
    {
        damagedEntries.push_back ({ entryBegin, end });
        return true;
    }

    return keep (entryNames);
}

bool MarkupScan::keep (const std::vector<std::string_view>& newNames)
{
    names.insert (newNames.begin(), newNames.end());
    return names.size() <= maxNames;
}
