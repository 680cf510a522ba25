#include "tunings/SettingsFile.h"

#include "tunings/ApplicationDataDirectory.h"
#include "tunings/FileProblem.h"
#include "tunings/TextEncoding.h"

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
    auto contents = readContents (file, maxBytes);

    if (! contents.has_value())
        return std::nullopt;

    return std::move (contents->bytes);
}

std::optional<SettingsFile::Contents> SettingsFile::readContents (const juce::File& file, juce::int64 maxBytes)
{
    // Through one descriptor from the first byte to the last: another process replacing the file meanwhile
    // (a rename) cannot mix two files or make this one look cut short. Opening does not wait for a writer,
    // as it would on a FIFO; what is opened is checked, not the path, which may change in between.
    const Descriptor source (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status = {};

    if (! source.isOpen() || ::fstat (source.get(), &status) != 0 || ! S_ISREG (status.st_mode) || status.st_size > maxBytes)
        return std::nullopt;

    juce::MemoryOutputStream bytes (static_cast<size_t> (status.st_size));
    char buffer[16384];

    for (;;)
    {
        const auto got = ::read (source.get(), buffer, sizeof (buffer));

        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0 || (juce::int64) bytes.getDataSize() + got > maxBytes)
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

juce::Result SettingsFile::copy (const juce::File& source, const juce::File& target)
{
    const auto contents = readContents (source, maxFileBytes);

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
