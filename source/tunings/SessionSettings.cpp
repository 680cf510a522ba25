#include "tunings/SessionSettings.h"

juce::File SessionSettings::getStorageFile()
{
    return {};
}

void SessionSettings::save() const {}

void SessionSettings::load() {}
