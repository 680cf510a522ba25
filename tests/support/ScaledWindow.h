#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** How a window on the desktop shows its content: at JUCE's global scale factor (1.25 on a desktop scaled to
    125 %), and with the content scaled by a plug-in host (AudioProcessorEditor::setScaleFactor). A host's
    scaled editor sits at the top left of an area of its scaled size, as JUCE's plug-in wrappers hold it;
    bordered, it sits in a plain window with a 1-pixel border, which JUCE sizes for the editor as it was
    before scaling. */
struct WindowScale
{
    juce::String name;
    float global = 1.0f;
    float host = 1.0f;
    bool bordered = false;
};

/** A top-level component, shown in a window of that scale for as long as this lives, and drawn as JUCE
    draws such a window on Linux, with no display needed: the window's pixels are the content's size times
    the global scale, rounded, and the content is drawn scaled to fill them, into ARGB pixels cleared
    first; a repaint of part of the content redraws the smallest area of whole pixels holding it. */
class ScaledWindow
{
public:
    ScaledWindow (juce::Component& content, const WindowScale& scale);
    ~ScaledWindow();

    /** The whole window, as its first paint draws it. */
    juce::Image render();

    /** The window redrawing only the area of this part of its content (a view repainting itself). */
    juce::Image renderArea (const juce::Component& part);

private:
    juce::Image renderRegion (juce::Rectangle<int> area);
    void scaleContent (float scale);

    juce::Component& content;
    const juce::Point<int> contentPosition;
    const bool contentVisible;
    const float globalScale;
    juce::Component frame;
};
