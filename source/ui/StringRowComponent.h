#pragma once

#include "analysis/PluginProcessor.h"
#include "ui/CachedBackdrop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The row of cells under the meter, one per string of the current tuning: note name and string number,
    the string being played lit in the accent colour, and a string brought in tune marked green, a mark
    that holds while it stays in tune and then fades over some 19 seconds. Polls the processor every
    33 ms and draws only. It is opaque: what shows through it, its parent's background, is cached with
    the cells while every cell is at rest (no pill, grey name), so that a tick then costs one copy. */
class StringRowComponent : public juce::Component,
                           private juce::Timer
{
public:
    struct StringState
    {
        int midiNote = 0;
        /** The highest string is 1, the lowest the string count: numbered by position, not by pitch. */
        int stringNumber = 0;
        float tunedGlow = 0.0f;
        float activeLevel = 0.0f;
        juce::String noteName;
    };

    explicit StringRowComponent (KorvelundProcessor& p);
    ~StringRowComponent() override;

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override;

    /** One tick: follows the tuning's strings, then eases each cell's level and glow and repaints. */
    void update (const Tuning& tuning, const PitchReading& reading);
    void followStrings (const std::vector<int>& notes);

    /** Every cell at rest: no pill, and its name in grey. */
    bool allAtRest() const;

    /** The names and numbers of the cells at rest, which the backdrop then holds; empty otherwise. */
    juce::StringArray restingLabels() const;

    void paintCells (juce::Graphics& g) const;

    KorvelundProcessor& processor;
    std::vector<StringState> states;
    int activeString = -1;
    CachedBackdrop backdrop;
    juce::StringArray backdropLabels;

    friend struct StringRowComponentTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StringRowComponent)
};
