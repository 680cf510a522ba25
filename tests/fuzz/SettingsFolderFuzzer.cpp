// Where the settings folder is found, from "~/.config/user-dirs.dirs" and from HOME as a damaged disk or
// environment may hold them: any bytes in either must give, without a crash or a JUCE assertion, the
// default "~/.config" or a folder that exists. Nothing is created: a value may name any folder there is.

#include "FuzzEnvironment.h"
#include "tunings/ApplicationDataDirectory.h"

#include <cstdint>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto require = FuzzEnvironment::require;
    const auto home = FuzzEnvironment::get().getSettingsFolder().getParentDirectory().getParentDirectory();
    const auto homePath = home.getFullPathName().toStdString();
    const auto accountHome = [&]
    { return std::optional<std::string> (homePath); };
    FuzzEnvironment::layFile (home.getChildFile (".config").getChildFile ("user-dirs.dirs"), data, size);

    const auto fromTheFile = ApplicationDataDirectory::resolve (homePath.c_str(), accountHome);
    require (fromTheFile == home.getChildFile (".config") || fromTheFile.isDirectory(),
             "the bytes as user-dirs.dirs give the default or a folder that exists");

    // Up to the first zero byte, as the environment holds it.
    const std::string variable (reinterpret_cast<const char*> (data), size);
    const auto fromTheVariable = ApplicationDataDirectory::resolve (variable.c_str(), accountHome);
    require (fromTheVariable.getFileName() == ".config" || fromTheVariable.isDirectory(),
             "the bytes as HOME give a home's .config or a folder that exists");
    return 0;
}
