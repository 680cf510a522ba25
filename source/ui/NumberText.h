#pragma once

#include <juce_core/juce_core.h>

/** Numbers as the views print them: fixed decimals with a point, whatever numeric locale the host
    process set (printf-style formatting would follow it and print "110,00"). */
struct NumberText
{
    /** "110.00" for (110.0, 2). */
    static juce::String fixed (double value, int decimals);

    /** "+0.50" and "-1.25": the sign is always shown, also for zero. */
    static juce::String signedFixed (double value, int decimals);
};
