#include "tunings/CustomTuningLibrary.h"

CustomTuningLibrary::CustomTuningLibrary() {}

juce::File CustomTuningLibrary::getStorageFile() const
{
    return {};
}

void CustomTuningLibrary::load() {}

void CustomTuningLibrary::save() {}
