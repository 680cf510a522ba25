#include "ui/CachedBackdrop.h"

#include <cmath>
#include <cstring>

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

bool CachedBackdrop::landsOnWholePixels (const juce::Component& view, float scale)
{
    const auto isWhole = [] (float value)
    { return value == std::round (value); };
    const auto bounds = view.getLocalBounds().toFloat();

    for (const auto* start = &view; start != nullptr; start = start->getParentComponent())
    {
        // The view's area where the painting starts, and the scale at that start: the context's, less
        // whatever the components between scale the view by (a host scaling the editor, say).
        const auto area = start->getLocalArea (&view, bounds);
        const auto across = area.getWidth() / bounds.getWidth();
        const auto down = area.getHeight() / bounds.getHeight();

        if (across != down)
            return false;

        const auto pixels = area * (scale / across);

        if (! (isWhole (pixels.getX()) && isWhole (pixels.getY()) && isWhole (pixels.getRight()) && isWhole (pixels.getBottom())))
            return false;
    }

    return true;
}

void CachedBackdrop::paintBackground (juce::Graphics& g, const juce::Component& view)
{
    auto* parent = view.getParentComponent();

    if (parent == nullptr)
    {
        g.fillAll (juce::Colours::black);
        return;
    }

    const juce::Graphics::ScopedSaveState state (g);
    g.setOrigin (-view.getPosition());
    g.reduceClipRegion (view.getBounds());
    parent->paint (g);
}

juce::Image CachedBackdrop::backgroundOf (const juce::Component& view, const Place& place)
{
    // RGB: JUCE copies the pixels of an RGB image, where it would blend each pixel of an ARGB one.
    juce::Image background (juce::Image::RGB,
                            juce::jmax (1, juce::roundToInt ((float) view.getWidth() * place.scale)),
                            juce::jmax (1, juce::roundToInt ((float) view.getHeight() * place.scale)),
                            true);

    juce::Graphics g (background);
    g.addTransform (juce::AffineTransform::scale (place.scale));
    paintBackground (g, view);
    return background;
}

namespace
{
/** One row's piece of an area: a run of one colour (plain), or of detail; areas grow down row by row. */
struct Piece
{
    juce::Rectangle<int> area;
    juce::Colour colour;
    bool plain = false;

    bool continues (const Piece& above) const
    {
        return above.plain == plain && above.colour == colour && above.area.getX() == area.getX()
               && above.area.getRight() == area.getRight() && above.area.getBottom() == area.getY();
    }
};

/** The pieces of the image's rows, each grown into the piece right above it when it continues it. */
class Pieces
{
public:
    void add (const Piece& piece)
    {
        const auto above = std::find_if (growing.begin(), growing.end(), [&] (size_t index)
                                         { return piece.continues (pieces[index]); });

        if (above != growing.end())
        {
            pieces[*above].area.setBottom (piece.area.getBottom());
            ofThisRow.push_back (*above);
            return;
        }

        pieces.push_back (piece);
        ofThisRow.push_back (pieces.size() - 1);
    }

    void endRow()
    {
        std::swap (growing, ofThisRow);
        ofThisRow.clear();
    }

    const std::vector<Piece>& all() const { return pieces; }

private:
    std::vector<Piece> pieces;
    std::vector<size_t> growing, ofThisRow;
};
} // namespace

void CachedBackdrop::findPlainAreas()
{
    // Detail is copied in columns of blocks this wide: a run of one colour shorter than a block makes
    // the blocks it touches detailed. Blocks keep the detailed areas few, as the pieces of neighbouring
    // rows line up and grow together; a fill or a copy costs more than its pixels.
    constexpr int blockWidth = 16;

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const auto width = pixels.width;
    const auto runEnd = [&pixels] (int x, int y, int limit)
    {
        const auto* first = pixels.getPixelPointer (x, y);
        auto end = x + 1;

        while (end < limit && std::memcmp (pixels.getPixelPointer (end, y), first, (size_t) pixels.pixelStride) == 0)
            ++end;

        return end;
    };

    std::vector<bool> detailedBlocks ((size_t) (width + blockWidth - 1) / blockWidth);
    const auto isDetailed = [&detailedBlocks] (int x)
    { return detailedBlocks[(size_t) (x / blockWidth)]; };
    Pieces pieces;

    for (int y = 0; y < pixels.height; ++y)
    {
        std::fill (detailedBlocks.begin(), detailedBlocks.end(), false);

        for (int x = 0; x < width;)
        {
            const auto end = runEnd (x, y, width);

            if (end - x < blockWidth)
                for (auto block = x / blockWidth; block <= (end - 1) / blockWidth; ++block)
                    detailedBlocks[(size_t) block] = true;

            x = end;
        }

        for (int x = 0; x < width;)
        {
            auto end = x;

            if (isDetailed (x))
            {
                while (end < width && isDetailed (end))
                    end = juce::jmin (width, (end / blockWidth + 1) * blockWidth);

                pieces.add ({ { x, y, end - x, 1 }, {}, false });
            }
            else
            {
                auto limit = x;

                while (limit < width && ! isDetailed (limit))
                    limit = juce::jmin (width, (limit / blockWidth + 1) * blockWidth);

                end = runEnd (x, y, limit);
                pieces.add ({ { x, y, end - x, 1 }, pixels.getPixelColour (x, y), true });
            }

            x = end;
        }

        pieces.endRow();
    }

    plainPlaces.clear();
    detailedPlaces.clear();

    for (const auto& piece : pieces.all())
        (piece.plain ? plainPlaces : detailedPlaces).push_back (piece.area);

    bare = layerOf (image);
    veiled = {};
}

CachedBackdrop::Layer CachedBackdrop::layerOf (const juce::Image& pixels) const
{
    Layer layer { pixels, {}, {} };

    for (const auto& area : plainPlaces)
        layer.plainAreas.push_back ({ area, pixels.getPixelAt (area.getX(), area.getY()) });

    for (const auto& area : detailedPlaces)
        layer.detailedAreas.push_back ({ area.getPosition(), pixels.getClippedImage (area) });

    return layer;
}

const CachedBackdrop::Layer& CachedBackdrop::veiledWith (juce::Colour colour)
{
    if (veiled.pixels.isNull() || veiledColour != colour)
    {
        // Blended by JUCE as the view's fill blends it: an RGB pixel takes the same red, green and blue
        // from a blend as an opaque ARGB one, so the copy suits either kind of window image.
        auto pixels = image.createCopy();
        juce::Graphics (pixels).fillAll (colour);
        veiled = layerOf (pixels);
        veiledColour = colour;
    }

    return veiled;
}

juce::RectangleList<int> CachedBackdrop::veilableWithin (const juce::Graphics& g, juce::RectangleList<int> area)
{
    // JUCE works a shape's coverage out within the clip's bounds, and gives the bounds' last column less
    // than full coverage where the shape goes on beyond it. That column keeps the fill: so the clip left
    // to the fill keeps its right edge, and the fill covers the rest as it would have.
    area.clipTo (g.getClipBounds().withTrimmedRight (1));
    return area;
}

juce::RectangleList<int> CachedBackdrop::drawImage (juce::Graphics& g, const juce::Component& view, const Veil& veil)
{
    // Only where each pixel of the image is whole pixels of the screen: the veiled area's edges must cut
    // no pixel of either.
    const auto area = paintedFor.scale == std::round (paintedFor.scale) ? veilableWithin (g, veil.area) : juce::RectangleList<int>();

    if (area.isEmpty())
    {
        drawLayer (g, view, bare);
        return {};
    }

    {
        const juce::Graphics::ScopedSaveState state (g);

        for (const auto& part : area)
            g.excludeClipRegion (part);

        drawLayer (g, view, bare);
    }

    const juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area);
    drawLayer (g, view, veiledWith (veil.colour));
    return area;
}

void CachedBackdrop::drawLayer (juce::Graphics& g, const juce::Component& view, const Layer& layer)
{
    const auto& image = layer.pixels;

    // In the image's pixels, which at the pixel scale are the screen's: every plain area is whole pixels.
    const juce::Graphics::ScopedSaveState state (g);
    g.addTransform (juce::AffineTransform::scale ((float) view.getWidth() / (float) image.getWidth(),
                                                  (float) view.getHeight() / (float) image.getHeight()));

    for (const auto& plain : layer.plainAreas)
    {
        g.setColour (plain.colour);
        g.fillRect (plain.area);
    }

    // An image is drawn at the current colour's opacity: the backdrop is whole whatever was set before.
    g.setOpacity (1.0f);

    for (const auto& detailed : layer.detailedAreas)
        g.drawImageAt (detailed.pixels, detailed.position.x, detailed.position.y);
}
