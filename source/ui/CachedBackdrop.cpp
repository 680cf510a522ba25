#include "ui/CachedBackdrop.h"

void CachedBackdrop::invalidate()
{
    image = {};
}

CachedBackdrop::Place CachedBackdrop::Place::of (const juce::Component& view, juce::Graphics& g)
{
    const auto* parent = view.getParentComponent();
    return { parent, view.getBounds(), parent != nullptr ? parent->getBounds() : juce::Rectangle<int>(), g.getInternalContext().getPhysicalPixelScaleFactor() };
}

bool CachedBackdrop::Place::operator== (const Place& other) const
{
    return parent == other.parent && bounds == other.bounds && parentBounds == other.parentBounds && scale == other.scale;
}

juce::Image CachedBackdrop::backgroundOf (const juce::Component& view, const Place& place)
{
    // RGB: on X11 and into RGB images it is copied as it is, without blending each pixel.
    juce::Image background (juce::Image::RGB,
                            juce::jmax (1, juce::roundToInt ((float) view.getWidth() * place.scale)),
                            juce::jmax (1, juce::roundToInt ((float) view.getHeight() * place.scale)),
                            true);

    if (auto* parent = view.getParentComponent())
    {
        juce::Graphics g (background);
        g.addTransform (juce::AffineTransform::scale (place.scale));
        g.setOrigin (-view.getPosition());
        g.reduceClipRegion (view.getBounds());
        parent->paint (g);
    }

    return background;
}

void CachedBackdrop::drawImage (juce::Graphics& g, const juce::Component& view) const
{
    // An image is drawn at the current colour's opacity: the backdrop is whole whatever was set before.
    const juce::Graphics::ScopedSaveState state (g);
    g.setOpacity (1.0f);
    g.drawImageTransformed (image,
                            juce::AffineTransform::scale ((float) view.getWidth() / (float) image.getWidth(),
                                                          (float) view.getHeight() / (float) image.getHeight()));
}
