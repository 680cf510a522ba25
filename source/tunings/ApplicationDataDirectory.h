#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <string>

/** JUCE's user application-data directory, found without handing JUCE text it cannot hold.
    On Linux JUCE takes it from the first line of ~/.config/user-dirs.dirs that begins with
    XDG_CONFIG_HOME and names a folder, else ~/.config, where "~" is HOME or, without HOME, the home the
    password database gives the account. It builds its text from HOME and from that file unchecked and
    sizes each copy by what it decoded, so that an overlong form in either overflows the heap, and it
    reads that file even when it is a FIFO, which blocks. Here the same rule is followed wherever HOME
    and the file are well-formed; what is not (a HOME that is no absolute path in well-formed UTF-8, a
    line of the file that is not well-formed UTF-8 or holds a zero byte, a value that is no absolute
    path, a file that is no regular file) is passed over as if it were not there. */
class ApplicationDataDirectory
{
public:
    /** The directory for this process. */
    static juce::File locate();

    /** The directory for the given value of HOME (nullptr when unset), with the account's home asked for
        only when that value is missing or unusable (nothing when there is none). */
    static juce::File resolve (const char* homeVariable, const std::function<std::optional<std::string>()>& accountHome);

    /** user-dirs.dirs is a few hundred bytes; a larger file is not read. */
    static constexpr juce::int64 maxUserDirsBytes = 64 * 1024;
};
