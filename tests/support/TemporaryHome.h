#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** Points HOME (and with it JUCE's application-data folder) at a fresh temporary folder for its
    lifetime, so that no test reads or writes the user's own settings. */
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();

    juce::File getFolder() const { return folder; }

    /** The settings folder inside this home: where the plug-in keeps its two files. */
    juce::File getSettingsFolder() const;

private:
    juce::File folder;
    std::string previousHome;
    bool hadHome = false;

    JUCE_DECLARE_NON_COPYABLE (TemporaryHome)
};
