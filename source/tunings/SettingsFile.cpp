#include "tunings/SettingsFile.h"

#include "tunings/FileProblem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

unsigned int byteAt (Text text, size_t position)
{
    return static_cast<unsigned char> (text[position]);
}

/** The length of the UTF-8 sequence at the position when it is well-formed as RFC 3629 has it, or 0.
    The range allowed for its second byte shuts out overlong forms, surrogates and values beyond U+10FFFF. */
size_t lengthOfCharacter (Text text, size_t position)
{
    const auto lead = byteAt (text, position);

    if (lead < 0x80)
        return 1;

    auto lowest = 0x80u;
    auto highest = 0xbfu;
    size_t length = 0;

    if (lead >= 0xc2 && lead <= 0xdf)
    {
        length = 2;
    }
    else if (lead >= 0xe0 && lead <= 0xef)
    {
        length = 3;
        lowest = lead == 0xe0 ? 0xa0u : lowest;
        highest = lead == 0xed ? 0x9fu : highest;
    }
    else if (lead >= 0xf0 && lead <= 0xf4)
    {
        length = 4;
        lowest = lead == 0xf0 ? 0x90u : lowest;
        highest = lead == 0xf4 ? 0x8fu : highest;
    }

    if (length == 0 || text.size() - position < length)
        return 0;

    if (byteAt (text, position + 1) < lowest || byteAt (text, position + 1) > highest)
        return 0;

    for (auto i = position + 2; i < position + length; ++i)
        if ((byteAt (text, i) & 0xc0) != 0x80)
            return 0;

    return length;
}

bool isWellFormedUtf8 (Text text)
{
    for (size_t position = 0; position < text.size();)
    {
        const auto length = lengthOfCharacter (text, position);

        if (length == 0)
            return false;

        position += length;
    }

    return true;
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

/** An open file descriptor, closed when it goes. */
class Descriptor
{
public:
    explicit Descriptor (int opened) : descriptor (opened) {}
    ~Descriptor() { close(); }

    int get() const noexcept { return descriptor; }
    bool isOpen() const noexcept { return descriptor >= 0; }

    /** Whether everything written reached the file system; some report a full disk only here. */
    bool close()
    {
        const auto closed = descriptor < 0 || ::close (descriptor) == 0;
        descriptor = -1;
        return closed;
    }

private:
    int descriptor;

    JUCE_DECLARE_NON_COPYABLE (Descriptor)
};

/** Writes every byte, through short writes; false, with errno set, when the file system takes no more. */
bool writeAll (int descriptor, const char* bytes, size_t numBytes)
{
    while (numBytes > 0)
    {
        const auto written = ::write (descriptor, bytes, numBytes);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
        {
            errno = written == 0 ? ENOSPC : errno;
            return false;
        }

        bytes += written;
        numBytes -= static_cast<size_t> (written);
    }

    return true;
}

/** The permission bits of the regular file at the path, a link followed; nothing when there is none. */
std::optional<mode_t> permissionsOf (const juce::File& file)
{
    struct stat status = {};

    if (::stat (file.getFullPathName().toRawUTF8(), &status) != 0 || ! S_ISREG (status.st_mode))
        return std::nullopt;

    return status.st_mode & 0777;
}

bool isCWhiteSpace (juce::juce_wchar c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
} // namespace

juce::File SettingsFile::locate (const juce::String& fileName)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Korvelund");

    if (! folder.exists())
        folder.createDirectory();

    return folder.getChildFile (fileName);
}

std::unique_ptr<juce::XmlElement> SettingsFile::read (const juce::File& file)
{
    const auto bytes = readBytes (file);
    return bytes.has_value() ? parse (*bytes) : nullptr;
}

std::optional<juce::MemoryBlock> SettingsFile::readBytes (const juce::File& file)
{
    auto contents = readContents (file);

    if (! contents.has_value())
        return std::nullopt;

    return std::move (contents->bytes);
}

std::optional<SettingsFile::Contents> SettingsFile::readContents (const juce::File& file)
{
    // Through one descriptor from the first byte to the last: another process replacing the file meanwhile
    // (a rename) cannot mix two files or make this one look cut short. Opening does not wait for a writer,
    // as it would on a FIFO; what is opened is checked, not the path, which may change in between.
    const Descriptor source (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status = {};

    if (! source.isOpen() || ::fstat (source.get(), &status) != 0 || ! S_ISREG (status.st_mode) || status.st_size > maxFileBytes)
        return std::nullopt;

    juce::MemoryOutputStream bytes (static_cast<size_t> (status.st_size));
    char buffer[16384];

    for (;;)
    {
        const auto got = ::read (source.get(), buffer, sizeof (buffer));

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0 || (juce::int64) bytes.getDataSize() + got > maxFileBytes)
            return std::nullopt;

        if (got == 0)
            return Contents { bytes.getMemoryBlock(), status.st_mode & 0777 };

        bytes.write (buffer, static_cast<size_t> (got));
    }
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

    if (numBytes > static_cast<size_t> (std::numeric_limits<int>::max()) || ! isWellFormedUtf8 (text)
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

juce::Result SettingsFile::copy (const juce::File& source, const juce::File& target)
{
    const auto contents = readContents (source);

    if (! contents.has_value())
        return juce::Result::fail (permissionsOf (source).has_value() ? FileProblem::cannotBeRead (source) : FileProblem::notAPlainFile (source));

    return replace (target, contents->bytes, contents->permissions);
}

juce::Result SettingsFile::replace (const juce::File& target, const juce::MemoryBlock& content)
{
    return replace (target, content, permissionsOf (target));
}

juce::Result SettingsFile::replace (const juce::File& target, const juce::MemoryBlock& content, std::optional<mode_t> permissions)
{
    const auto folder = target.getParentDirectory();

    // Named, and removed again when anything fails, by JUCE; in the target's own folder, so that the rename
    // below replaces the target in one step.
    const juce::TemporaryFile temporary (target);
    const auto& file = temporary.getFile();

    {
        // Made anew, never through a link or over what stands there; for its owner alone until it has the
        // permissions it is to keep, so that no other user can open it meanwhile.
        Descriptor out (::open (file.getFullPathName().toRawUTF8(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                permissions.has_value() ? S_IRUSR | S_IWUSR : 0644));

        if (! out.isOpen() || (permissions.has_value() && ::fchmod (out.get(), *permissions) != 0)
            || ! writeAll (out.get(), static_cast<const char*> (content.getData()), content.getSize()) || ! out.close())
            return juce::Result::fail (FileProblem::of (folder, errno));
    }

    // Unlike juce::File::moveFileTo, which deletes the target first, a rename replaces it atomically.
    if (::rename (file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        const auto error = errno;
        const auto standsInTheWay = error == EISDIR || error == ENOTEMPTY || error == EEXIST;
        return juce::Result::fail (standsInTheWay ? FileProblem::notAPlainFile (target) : FileProblem::of (folder, error));
    }

    return juce::Result::ok();
}

void SettingsFile::removeLeftoverTemporaries (const juce::File& target)
{
    // As juce::TemporaryFile names them in replace(): the target's name without its extension, "_temp", a
    // hexadecimal number (and a count, should that name have been taken), then the target's extension.
    const auto prefix = target.getFileNameWithoutExtension() + "_temp";
    const auto suffix = target.getFileExtension();

    for (const auto& child : target.getParentDirectory().findChildFiles (juce::File::findFiles, false, prefix + "*" + suffix))
    {
        const auto name = child.getFileName();
        const auto number = name.substring (prefix.length(), name.length() - suffix.length());

        if (number.isNotEmpty() && number.containsOnly ("0123456789abcdef"))
            child.deleteFile();
    }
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
