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

SettingsFile::Bounds SettingsFile::sizeOnly()
{
    return {};
}

std::unique_ptr<juce::XmlElement> SettingsFile::read (const juce::File& file, const Bounds& bounds)
{
    const auto bytes = readBytes (file, bounds.maxBytes);
    return bytes.has_value() ? parse (*bytes, bounds) : nullptr;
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

std::unique_ptr<juce::XmlElement> SettingsFile::parse (const char* utf8, size_t numBytes, const Bounds& bounds)
{
    auto document = parseText ({ utf8, numBytes }, bounds);
    return document.entriesCut ? nullptr : std::move (document.root);
}

std::unique_ptr<juce::XmlElement> SettingsFile::parse (const juce::MemoryBlock& bytes, const Bounds& bounds)
{
    const auto text = textOf (bytes);
    return parse (text.data(), text.size(), bounds);
}

SettingsFile::Document SettingsFile::parseEntries (const juce::MemoryBlock& bytes, const Bounds& bounds)
{
    return parseText (textOf (bytes), bounds);
}

std::string_view SettingsFile::textOf (const juce::MemoryBlock& bytes)
{
    // Read as bytes: juce::File's text reading would decode UTF-16 and Windows-1252 too. Like it, this
    // skips a byte-order mark before UTF-8.
    constexpr Text byteOrderMark ("\xef\xbb\xbf");
    auto text = Text (static_cast<const char*> (bytes.getData()), bytes.getSize());

    if (text.substr (0, byteOrderMark.size()) == byteOrderMark)
        text.remove_prefix (byteOrderMark.size());

    return text;
}

SettingsFile::Document SettingsFile::parseText (std::string_view text, const Bounds& bounds)
{
    const auto longest = std::min (static_cast<juce::uint64> (bounds.maxBytes), static_cast<juce::uint64> (std::numeric_limits<int>::max()));

    if (text.size() > longest || ! TextEncoding::isWellFormedUtf8 (text) || text.find ('\0') != Text::npos)
        return {};

    const MarkupScan scan (text, bounds.maxAttributesPerElement, bounds.maxNames);

    if (! scan.isPlain())
        return {};

    if (scan.getDamagedEntries().empty())
        return { juce::XmlDocument::parse (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()))), false };

    std::string kept;
    kept.reserve (text.size());
    size_t from = 0;

    for (const auto& entry : scan.getDamagedEntries())
    {
        kept.append (text.substr (from, entry.begin - from));
        from = entry.end;
    }

    kept.append (text.substr (from));
    return { juce::XmlDocument::parse (juce::String::fromUTF8 (kept.data(), static_cast<int> (kept.size()))), true };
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
