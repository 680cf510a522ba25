#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** What lies under a view's moving parts, kept as an opaque image: what the view's parent paints where
    the view lies (its background), with the view's still parts drawn over it. The view draws it as the
    first step of every paint, and so can be opaque: a repaint of the view then costs one copy of the
    image and the moving parts, however much the parent's background costs to paint. The copy fills the
    image's runs of one colour as plain rectangles, the cheapest thing to draw, and copies only the rest.

    The image is drawn again when the view's place in its parent, the parent's size or the pixel scale
    changes, and after invalidate(). It holds the parent's own paint only, not its other children: no
    sibling may lie under the view. */
class CachedBackdrop
{
public:
    /** The still parts changed: the next draw paints the image again. */
    void invalidate();

    /** Draws the backdrop over the whole view, first painting it again if it is out of date: the
        parent's background, then paintStill (given a juce::Graphics in the view's coordinates). */
    template <typename PaintStill>
    void draw (juce::Graphics& g, const juce::Component& view, PaintStill&& paintStill)
    {
        const auto place = Place::of (view, g);

        if (image.isNull() || ! (place == paintedFor))
        {
            paintedFor = place;
            image = backgroundOf (view, place);

            {
                juce::Graphics still (image);
                still.addTransform (juce::AffineTransform::scale (place.scale));
                paintStill (still);
            }

            findPlainAreas();
        }

        drawImage (g, view);
    }

private:
    /** What the backdrop's pixels depend on besides the still parts. */
    struct Place
    {
        const juce::Component* parent = nullptr;
        juce::Rectangle<int> bounds;
        juce::Rectangle<int> parentBounds;
        float scale = 1.0f;

        static Place of (const juce::Component& view, juce::Graphics& g);
        bool operator== (const Place& other) const;
    };

    /** A rectangle of the image all of one colour. */
    struct PlainArea
    {
        juce::Rectangle<int> area;
        juce::Colour colour;
    };

    /** A rectangle of the image with more than one colour in it, and that part of the image. */
    struct DetailedArea
    {
        juce::Point<int> position;
        juce::Image pixels;
    };

    /** A new image, at the pixel scale, of what the parent paints where the view lies (black without a parent). */
    static juce::Image backgroundOf (const juce::Component& view, const Place& place);

    /** Splits the image into rectangles of one colour, to be filled, and the detailed rest, to be copied. */
    void findPlainAreas();

    void drawImage (juce::Graphics& g, const juce::Component& view) const;

    juce::Image image;
    Place paintedFor;
    std::vector<PlainArea> plainAreas;
    std::vector<DetailedArea> detailedAreas;
};
