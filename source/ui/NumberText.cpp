#include "ui/NumberText.h"

juce::String NumberText::fixed (double value, int decimals)
{
    // juce::String formats doubles with the classic locale.
    return juce::String (value, decimals);
}

juce::String NumberText::signedFixed (double value, int decimals)
{
    const auto text = fixed (value, decimals);
    return text.startsWithChar ('-') ? text : "+" + text;
}
