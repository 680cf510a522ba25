#pragma once

#include "tunings/CustomTuningLibrary.h"
#include "tunings/FileProblem.h"

#include <functional>

/** What one writer process does to the shared custom tunings at each step, and what the file must hold once
    every writer took its steps: the writer's tuning of that step is added; on every step 1 of 4 the tuning
    of the step before is renamed, and on every step 3 of 4 the tuning of the step before is deleted. The
    renames and deletes find their tuning by what it is, where another writer's changes may have moved it. */
namespace customTuningsWriterSteps
{
inline CustomTuningLibrary::Entry tuningOf (const juce::String& writer, int step, bool renamed = false)
{
    CustomTuningLibrary::Entry entry;
    entry.numStrings = 1;
    entry.tuning.name = writer + " " + juce::String (step) + (renamed ? " renamed" : "");
    entry.tuning.numStrings = 1;
    entry.tuning.notes = { 40 + step % 24 };
    return entry;
}

inline size_t positionIn (const std::vector<CustomTuningLibrary::Entry>& entries, const CustomTuningLibrary::Entry& entry)
{
    return CustomTuningLibrary::findTuning (entries, 0, entry).value_or (entries.size());
}

/** Makes the change again, as a user clicks again, while it is refused only because the other writers kept
    the lock beyond the wait: on a loaded machine one writer can lose the race for it time after time. Any
    other failure is returned at once. */
inline juce::Result retriedWhileLockIsBusy (const CustomTuningLibrary& library, const std::function<juce::Result()>& change)
{
    constexpr int mostTries = 100;
    const auto busy = FileProblem::heldByAnother (library.getStorageFile().getSiblingFile ("custom_tunings.xml.lock"));
    auto result = change();

    for (int tries = 1; tries < mostTries && result.getErrorMessage() == busy; ++tries)
        result = change();

    return result;
}

/** Fails as the first change of the step that failed fails. */
inline juce::Result take (CustomTuningLibrary& library, const juce::String& writer, int step)
{
    const auto added = retriedWhileLockIsBusy (library, [&]
                                               { return library.add (tuningOf (writer, step)); });

    if (added.failed() || (step % 4 != 1 && step % 4 != 3))
        return added;

    const auto before = tuningOf (writer, step - 1);

    return retriedWhileLockIsBusy (library,
                                   [&]
                                   {
                                       const auto position = positionIn (library.getEntries(), before);

                                       if (step % 4 == 1)
                                           return library.replace (position, before, tuningOf (writer, step - 1, true));

                                       return library.remove (position, before);
                                   });
}

/** One save of a file that grows and shrinks by one tuning: the writer's tuning is added on even steps and
    deleted on odd ones. */
inline juce::Result toggle (CustomTuningLibrary& library, const juce::String& writer, int step)
{
    const auto tuning = tuningOf (writer, 0);

    if (step % 2 == 0)
        return retriedWhileLockIsBusy (library, [&]
                                       { return library.add (tuning); });

    return retriedWhileLockIsBusy (library, [&]
                                   { return library.remove (positionIn (library.getEntries(), tuning), tuning); });
}

/** The names the file holds once the writer took this many steps, in the order it added them. */
inline juce::StringArray namesAfter (const juce::String& writer, int steps)
{
    juce::StringArray names;

    for (int step = 0; step < steps; ++step)
    {
        const auto deleted = step % 4 == 2 && step + 1 < steps;
        const auto renamed = step % 4 == 0 && step + 1 < steps;

        if (! deleted)
            names.add (tuningOf (writer, step, renamed).tuning.name);
    }

    return names;
}
} // namespace customTuningsWriterSteps
