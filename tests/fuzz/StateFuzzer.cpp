// The host's state block as setStateInformation receives it: any bytes at all must leave settings that
// every reader can use, and whatever was restored must save and restore again byte for byte.

#include "FuzzEnvironment.h"
#include "analysis/PluginProcessor.h"

#include <climits>
#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto require = FuzzEnvironment::require;
    FuzzEnvironment::get();
    static KorvelundProcessor processor;
    static KorvelundProcessor second;

    if (size > INT_MAX)
        return 0;

    // Settings no block restores by chance, so that a restore that changes nothing shows.
    processor.instrument = 3;
    processor.numStrings = 5;
    processor.tuningIndex = 2;
    processor.a4 = 441.5f;

    processor.setStateInformation (data, static_cast<int> (size));

    const auto numStrings = processor.numStrings.load();
    const auto a4 = processor.a4.load();
    require (numStrings >= 4 && numStrings <= 9, "the string count stays within 4 to 9");
    require (processor.tuningIndex.load() >= 0, "the tuning index is not negative");
    require (std::isfinite (a4) && a4 >= 415.0f && a4 <= 466.0f, "A4 stays within 415 to 466 Hz");

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    second.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    juce::MemoryBlock savedAgain;
    second.getStateInformation (savedAgain);
    require (saved == savedAgain, "what was restored saves and restores byte for byte");
    return 0;
}
