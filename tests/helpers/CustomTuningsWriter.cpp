// One of several processes that change the same custom tunings file at once, for the tests of what the
// library keeps when processes interleave their changes. It loads the library, says it is ready, waits
// for the go, then adds its tunings one by one, renaming some and deleting others as it goes (see
// CustomTuningsWriterSteps.h). The HOME it inherits points at the test's settings folder.
//
// Arguments: a name for its tunings, how many to add, the file to create when ready, the file to wait for.

#include "CustomTuningsWriterSteps.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::cerr << "usage: CustomTuningsWriter NAME COUNT READY_FILE GO_FILE\n";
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

    for (int step = 0; step < count; ++step)
        customTuningsWriterSteps::take (library, writer, step);

    return 0;
}
