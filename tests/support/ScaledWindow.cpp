/*
 * Lends a component to a frame that stands for a window, scales it as a host and the desktop
 * would, and paints the frame in software. The destructor hands the component back unparented.
 * Every render goes through renderRegion.
 */
#include "ScaledWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>

ScaledWindow::ScaledWindow (juce::Component& c, const WindowScale& scale)
    : content (c), contentPosition (c.getPosition()), contentVisible (c.isVisible()), globalScale (scale.global)
{
    // The frame takes the content as its child, so it must have no parent yet.
    jassert (content.getParentComponent() == nullptr);

    scaleContent (scale.host);
    frame.addAndMakeVisible (content);

    const auto border = scale.bordered ? 1 : 0;
    content.setTopLeftPosition (border, border);
    // Bordered, the frame is the content's untransformed bounds plus 1 on each side. Otherwise it
    // is the scaled content in frame coordinates: 400x300 at host 1.5 gives 600x450.
    const auto size = scale.bordered ? content.getBounds().expanded (border) : frame.getLocalArea (&content, content.getLocalBounds());
    frame.setSize (size.getRight(), size.getBottom());
}

ScaledWindow::~ScaledWindow()
{
    frame.removeChildComponent (&content);
    content.setTopLeftPosition (contentPosition);
    content.setVisible (contentVisible);
    scaleContent (1.0f);
}

void ScaledWindow::scaleContent (float scale)
{
    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (&content))
        editor->setScaleFactor (scale);
    else
        content.setTransform (juce::AffineTransform::scale (scale));
}

juce::Image ScaledWindow::render()
{
    return renderRegion (frame.getLocalBounds());
}

juce::Image ScaledWindow::renderArea (const juce::Component& part)
{
    // As a component's repaint reaches the window: within the window's bounds.
    return renderRegion (frame.getLocalArea (&part, part.getLocalBounds()).getIntersection (frame.getLocalBounds()));
}

juce::Image ScaledWindow::renderRegion (juce::Rectangle<int> area)
{
    // A 601-wide frame at global 1.25 rounds 751.25 to 751, so toWindow.x is 751/601 and the
    // drawing fills the image exactly.
    const auto width = juce::roundToInt ((float) frame.getWidth() * globalScale);
    const auto height = juce::roundToInt ((float) frame.getHeight() * globalScale);
    const juce::Point<float> toWindow ((float) width / (float) frame.getWidth(), (float) height / (float) frame.getHeight());

    juce::Image image (juce::Image::ARGB, width, height, true);
    // Only the requested area, in image pixels, is drawn; the rest stays cleared.
    juce::LowLevelGraphicsSoftwareRenderer context (image, {}, juce::RectangleList<int> (area * toWindow));
    juce::Graphics g (context);

    if (width != frame.getWidth() || height != frame.getHeight())
        g.addTransform (juce::AffineTransform::scale (toWindow.x, toWindow.y));

    frame.paintEntireComponent (g, true);
    return image;
}
