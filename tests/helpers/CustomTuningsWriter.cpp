// One of several processes that change the same custom tunings file at once, for the tests of what the
// library keeps when processes interleave their changes. It loads the library, says it is ready, waits
// for the go, then adds its tunings one by one, renaming some and deleting others as it goes (see
// CustomTuningsWriterSteps.h). The HOME it inherits points at the test's settings folder.
//
// Arguments: a name for its tunings, how many to add, the file to create when ready, the file to wait for,
// and optionally a file to stop at: given one, it adds and deletes one tuning over and over instead, saving
// the file again and again, until that file exists. A change that fails for any other reason than a lock kept
// busy by the other writers ends it with exit code 4, saying why.

#include "CustomTuningsWriterSteps.h"

#include <iostream>

namespace
{
int failedWith (const juce::Result& change)
{
    std::cerr << "a change failed: " << change.getErrorMessage() << "\n";
    return 4;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 5 && argc != 6)
    {
        std::cerr << "usage: CustomTuningsWriter NAME COUNT READY_FILE GO_FILE [STOP_FILE]\n";
        return 2;
    }

    const juce::String writer (argv[1]);
    const auto count = juce::String (argv[2]).getIntValue();
    const juce::File readyFile (juce::String::fromUTF8 (argv[3]));
    const juce::File goFile (juce::String::fromUTF8 (argv[4]));

    CustomTuningLibrary library;

    if (! readyFile.create().wasOk())
        return 3;

    while (! goFile.exists())
        juce::Thread::sleep (1);

    if (argc == 6)
    {
        const juce::File stopFile (juce::String::fromUTF8 (argv[5]));

        for (int step = 0; ! stopFile.exists(); ++step)
            if (const auto change = customTuningsWriterSteps::toggle (library, writer, step); change.failed())
                return failedWith (change);

        return 0;
    }

    for (int step = 0; step < count; ++step)
        if (const auto change = customTuningsWriterSteps::take (library, writer, step); change.failed())
            return failedWith (change);

    return 0;
}
