// "session.xml" as an instance loads it at start-up: any content must load without a crash into settings
// held to their limits, which survive a save and a load unchanged.

#include "FuzzEnvironment.h"
#include "tunings/SessionSettings.h"

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto require = FuzzEnvironment::require;
    FuzzEnvironment::layFile (FuzzEnvironment::get().getSettingsFolder().getChildFile ("session.xml"), data, size);

    SessionSettings settings;
    settings.load();

    require (settings.numStrings >= 4 && settings.numStrings <= 9, "the string count stays within 4 to 9");
    require (settings.tuningIndex >= 0, "the tuning index is not negative");
    require (std::isfinite (settings.a4) && settings.a4 >= 415.0f && settings.a4 <= 466.0f, "A4 stays within 415 to 466 Hz");

    settings.save();

    SessionSettings reloaded;
    reloaded.load();
    require (reloaded.instrument == settings.instrument && reloaded.numStrings == settings.numStrings
                 && reloaded.tuningIndex == settings.tuningIndex && reloaded.a4 == settings.a4,
             "the settings survive a save and a load");
    return 0;
}
