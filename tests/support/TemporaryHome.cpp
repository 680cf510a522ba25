#include "TemporaryHome.h"

#include <cstdlib>

TemporaryHome::TemporaryHome()
{
    // Kept as the bytes it was: it need not be text JUCE can hold, and is set back exactly as it was.
    const auto* current = std::getenv ("HOME");
    hadHome = current != nullptr;
    previousHome = hadHome ? std::string (current) : std::string();

    char pattern[] = "/tmp/korvelund-home-XXXXXX";
    const auto* created = ::mkdtemp (pattern);
    jassert (created != nullptr);
    folder = juce::File (juce::String (created != nullptr ? created : "/tmp"));
    ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
}

TemporaryHome::~TemporaryHome()
{
    if (hadHome)
        ::setenv ("HOME", previousHome.c_str(), 1);
    else
        ::unsetenv ("HOME");

    folder.setReadOnly (false, true);
    folder.deleteRecursively();
}

juce::File TemporaryHome::getSettingsFolder() const
{
    return folder.getChildFile (".config").getChildFile ("Korvelund");
}
