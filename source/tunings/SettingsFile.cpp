#include "tunings/SettingsFile.h"

#include "tunings/ApplicationDataDirectory.h"
#include "tunings/TextEncoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>

namespace
{
using Text = std::string_view;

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

/** The position of the '>' that ends the start tag whose name begins at the position, or npos when
    the tag is cut off, holds markup or a reference outside its attribute values, or a tag or attribute
    name that is not an XML name. */
size_t endOfStartTag (Text text, size_t position)
{
    char quote = 0;

    while (position < text.size())
    {
        const auto c = text[position];

        if (quote == 0 && continuesName (c))
        {
            position = endOfValidName (text, position);

            if (position == Text::npos)
                return Text::npos;

            continue;
        }

        if (c == '<' || (c == '&' && quote == 0))
            return Text::npos;

        if (c == '&')
        {
            const auto length = referenceLength (text, position);

            if (length == 0)
                return Text::npos;

            position += length;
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
            return position;
        }

        ++position;
    }

    return Text::npos;
}

/** Whether the text holds only the plain markup the settings files are made of: elements nested no
    deeper than SettingsFile::maxNestingDepth, attributes, comments, processing instructions before
    the root element, and predefined references, with every comment and instruction closed. Follows JUCE's parser closely enough that wherever the two could read the
    structure differently, this check refuses; syntax errors beyond that are left to the parser. */
bool hasOnlyPlainMarkup (Text text)
{
    int depth = 0;
    size_t position = 0;

    while (position < text.size())
    {
        if (text[position] == '&')
        {
            const auto length = referenceLength (text, position);

            if (length == 0)
                return false;

            position += length;
        }
        else if (text[position] != '<')
        {
            ++position;
        }
        else if (startsWithAt (text, position, "<!--"))
        {
            // After a comment that never ends, JUCE's parser reads on inside it, as if it were markup.
            position = endAfter (text, position + 4, "-->");

            if (position == Text::npos)
                return false;
        }
        else if (startsWithAt (text, position, "<!"))
        {
            return false;
        }
        else if (startsWithAt (text, position, "<?"))
        {
            // Inside an element, JUCE's parser skips a processing instruction, then steps back before it
            // to read the text that follows, and so on for ever.
            if (depth > 0)
                return false;

            position = endAfter (text, position + 2, "?>");

            if (position == Text::npos)
                return false;
        }
        else if (startsWithAt (text, position, "</"))
        {
            if (--depth < 0)
                return false;

            // An end tag cut off by the end of the text ends the text for JUCE's parser too.
            position = std::min (endAfter (text, position, ">"), text.size());
        }
        else
        {
            const auto end = endOfStartTag (text, position + 1);

            if (end == Text::npos)
                return false;

            if (text[end - 1] != '/' && ++depth > SettingsFile::maxNestingDepth)
                return false;

            position = end + 1;
        }
    }

    return true;
}

std::filesystem::path pathOf (const juce::File& file)
{
    return std::filesystem::u8path (file.getFullPathName().toStdString());
}

bool isCWhiteSpace (juce::juce_wchar c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
} // namespace

juce::File SettingsFile::locate (const juce::String& fileName)
{
    const auto folder = ApplicationDataDirectory::locate().getChildFile ("Korvelund");

    if (! folder.exists())
        folder.createDirectory();

    return folder.getChildFile (fileName);
}

std::unique_ptr<juce::XmlElement> SettingsFile::read (const juce::File& file)
{
    const auto bytes = readBytes (file);
    return bytes.has_value() ? parse (*bytes) : nullptr;
}

std::optional<juce::MemoryBlock> SettingsFile::readBytes (const juce::File& file, juce::int64 maxBytes)
{
    juce::MemoryBlock bytes;

    if (! isReadable (file, maxBytes) || ! file.loadFileAsData (bytes))
        return std::nullopt;

    return bytes;
}

bool SettingsFile::isReadable (const juce::File& file, juce::int64 maxBytes)
{
    std::error_code error;
    const auto path = pathOf (file);

    if (! std::filesystem::is_regular_file (path, error))
        return false;

    const auto size = std::filesystem::file_size (path, error);
    return ! error && size <= static_cast<std::uintmax_t> (maxBytes);
}

std::unique_ptr<juce::XmlElement> SettingsFile::parse (const juce::String& text)
{
    // Every byte up to the end: getNumBytesAsUTF8() counts what JUCE decodes, fewer bytes than an
    // overlong form takes.
    const auto* bytes = text.toRawUTF8();
    return parse (bytes, std::strlen (bytes));
}

std::unique_ptr<juce::XmlElement> SettingsFile::parse (const char* utf8, size_t numBytes)
{
    const Text text (utf8, numBytes);

    if (numBytes > static_cast<size_t> (std::numeric_limits<int>::max()) || ! TextEncoding::isWellFormedUtf8 (text)
        || text.find ('\0') != Text::npos || ! hasOnlyPlainMarkup (text))
        return nullptr;

    return juce::XmlDocument::parse (juce::String::fromUTF8 (utf8, static_cast<int> (numBytes)));
}

std::unique_ptr<juce::XmlElement> SettingsFile::parse (const juce::MemoryBlock& bytes)
{
    // Read as bytes: juce::File's text reading would decode UTF-16 and Windows-1252 too. Like it, this
    // skips a byte-order mark before UTF-8.
    constexpr Text byteOrderMark ("\xef\xbb\xbf");
    auto text = Text (static_cast<const char*> (bytes.getData()), bytes.getSize());

    if (startsWithAt (text, 0, byteOrderMark))
        text.remove_prefix (byteOrderMark.size());

    return parse (text.data(), text.size());
}

bool SettingsFile::write (const juce::XmlElement& element, const juce::File& target)
{
    return replace (target, format (element));
}

juce::MemoryBlock SettingsFile::format (const juce::XmlElement& element)
{
    juce::MemoryOutputStream text;
    element.writeTo (text, juce::XmlElement::TextFormat());
    return text.getMemoryBlock();
}

bool SettingsFile::copy (const juce::File& source, const juce::File& target)
{
    const auto content = readBytes (source);
    return content.has_value() && replace (target, *content);
}

bool SettingsFile::replace (const juce::File& target, const juce::MemoryBlock& content)
{
    // In the target's own folder, so that the rename below replaces the target in one step.
    const juce::TemporaryFile temporary (target);
    const auto& file = temporary.getFile();

    {
        juce::FileOutputStream out (file);

        if (! out.openedOk())
            return false;

        if (content.getSize() > 0 && ! out.write (content.getData(), content.getSize()))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    // A short write (a full disk) does not show in the stream's status: check what arrived.
    if (file.getSize() != (juce::int64) content.getSize())
        return false;

    // Unlike juce::File::moveFileTo, which deletes the target first, a rename replaces it atomically.
    std::error_code error;
    std::filesystem::rename (pathOf (file), pathOf (target), error);
    return ! error;
}

int SettingsFile::integerAttribute (const juce::XmlElement& element, juce::StringRef name, int fallback)
{
    return element.hasAttribute (name) ? parseInteger (element.getStringAttribute (name)) : fallback;
}

int SettingsFile::parseInteger (juce::StringRef text) noexcept
{
    constexpr auto beyondAnyInt = (juce::int64) std::numeric_limits<int>::max() + 2;
    auto character = text.text;

    while (isCWhiteSpace (*character))
        ++character;

    const auto isNegative = *character == '-';

    if (*character == '-' || *character == '+')
        ++character;

    juce::int64 magnitude = 0;

    for (; *character >= '0' && *character <= '9' && magnitude < beyondAnyInt; ++character)
        magnitude = magnitude * 10 + (*character - '0');

    const auto value = isNegative ? -magnitude : magnitude;
    return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                               (juce::int64) std::numeric_limits<int>::max(),
                               value);
}

double SettingsFile::parseDecimal (const juce::String& text)
{
    // Where JUCE's reader will look for the exponent: past white space, a sign, digits and one point.
    auto character = text.getCharPointer();

    while (isCWhiteSpace (*character))
        ++character;

    if (*character == '-' || *character == '+')
        ++character;

    for (auto pointSeen = false; character.isDigit() || (*character == '.' && ! pointSeen); ++character)
        pointSeen = pointSeen || *character == '.';

    if (*character != 'e' && *character != 'E')
        return text.getDoubleValue();

    auto digits = character + 1;

    if (*digits == '-' || *digits == '+')
        ++digits;

    while (*digits == '0')
        ++digits;

    // Any exponent past four digits lies beyond the range of double whatever the mantissa holds.
    constexpr int longestExponent = 4;
    auto numDigits = 0;

    for (auto digit = digits; digit.isDigit() && numDigits <= longestExponent; ++digit)
        ++numDigits;

    if (numDigits <= longestExponent)
        return text.getDoubleValue();

    return (juce::String (text.getCharPointer(), digits) + "9999").getDoubleValue();
}
