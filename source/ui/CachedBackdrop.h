#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** What lies under a view's moving parts, kept as an opaque image: what the view's parent paints where
    the view lies (its background), with the view's still parts drawn over it. The view draws it as the
    first step of every paint, and so can be opaque: a repaint of the view then costs one copy of the
    image and the moving parts, however much the parent's background costs to paint. The copy fills the
    image's runs of one colour as plain rectangles, the cheapest thing to draw, and copies only the rest.

    A view that fills a translucent colour over part of itself can have the backdrop draw that part
    veiled already: one colour blended over a pixel gives the same pixel every time, so the blend is
    done once, into a copy of the image, and the view's fill then leaves that part out.

    The image is drawn again when the view's place in its parent, the parent's size or the pixel scale
    changes, and after invalidate(). It holds the parent's own paint only, not its other children: no
    sibling may lie under the view.

    The image is used only where it lands on whole pixels of the device, its corners as well as its size:
    drawn anywhere else it would be resampled, and its edges would leave part of a pixel to whatever lay
    there before. Elsewhere (a window scaled by 125 %, say, where a view at y = 430 starts half way down
    a pixel) the backdrop paints the parent's background and the still parts directly, as the view would
    without a cache. */
class CachedBackdrop
{
public:
    /** The still parts changed: the next draw paints the image again. */
    void invalidate();

    /** A translucent colour the view fills after drawing the backdrop, and the whole pixels (in the
        view's coordinates) where the fill covers the backdrop fully with nothing painted in between. */
    struct Veil
    {
        juce::Colour colour;
        juce::RectangleList<int> area;
    };

    /** Draws the backdrop over the whole view, first painting it again if it is out of date: the
        parent's background, then paintStill (given a juce::Graphics in the view's coordinates). Where the
        image would not land on whole pixels, paints both into the view's context instead. Returns the
        part of the veil's area drawn veiled, which the view's fill must leave out: empty where that would
        not give the same pixels as the fill itself. */
    template <typename PaintStill>
    juce::RectangleList<int> draw (juce::Graphics& g, const juce::Component& view, PaintStill&& paintStill, const Veil& veil = {})
    {
        const auto place = Place::of (view, g);

        if (! (caching && landsOnWholePixels (view, place.scale)))
        {
            const juce::Graphics::ScopedSaveState state (g);
            paintBackground (g, view);
            paintStill (g);
            return {};
        }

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

        return drawImage (g, view, veil);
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

    /** An image split into its plain and detailed areas; it holds the pixels the detailed areas show. */
    struct Layer
    {
        juce::Image pixels;
        std::vector<PlainArea> plainAreas;
        std::vector<DetailedArea> detailedAreas;
    };

    /** Whether an image of the view at this pixel scale covers whole pixels of the device, wherever the
        painting began: at the view's window, as a window paints, or at the view or any component between,
        as a snapshot of it does. The context tells its scale alone, so each is taken to start on a whole
        pixel at one scale across and down, as JUCE's windows and snapshots do. */
    static bool landsOnWholePixels (const juce::Component& view, float scale);

    /** What the parent paints where the view lies (black without a parent), into the view's context. */
    static void paintBackground (juce::Graphics& g, const juce::Component& view);

    /** A new image, at the pixel scale, of what the parent paints where the view lies. */
    static juce::Image backgroundOf (const juce::Component& view, const Place& place);

    /** Splits the image into rectangles of one colour, to be filled, and the detailed rest, to be copied. */
    void findPlainAreas();

    /** The pixels, split where the image is. */
    Layer layerOf (const juce::Image& pixels) const;

    /** The image with the colour blended over all of it, kept until the image or the colour changes. */
    const Layer& veiledWith (juce::Colour colour);

    /** The part of the area that a fill under the present clip covers fully, with the area left out as with it in. */
    static juce::RectangleList<int> veilableWithin (const juce::Graphics& g, juce::RectangleList<int> area);

    juce::RectangleList<int> drawImage (juce::Graphics& g, const juce::Component& view, const Veil& veil);
    static void drawLayer (juce::Graphics& g, const juce::Component& view, const Layer& layer);

    /** Off, the backdrop is always painted directly: what the view draws without a cache. */
    bool caching = true;
    juce::Image image;
    Place paintedFor;
    std::vector<juce::Rectangle<int>> plainPlaces, detailedPlaces;
    Layer bare, veiled;
    juce::Colour veiledColour;

    friend struct CachedBackdropTestAccess;
};
