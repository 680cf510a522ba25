#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

/** Headless rendering of components and pixel checks on the result. */
namespace rendering
{
/** The component and its children as they appear over an opaque backdrop (black unless given), in an
    image of RGB pixels unless told otherwise (a window's image may be ARGB). */
inline juce::Image render (juce::Component& component,
                           juce::Colour backdrop = juce::Colours::black,
                           juce::Image::PixelFormat format = juce::Image::RGB)
{
    juce::Image image (format, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    g.fillAll (backdrop);
    component.paintEntireComponent (g, true);
    return image;
}

/** The component and its children at a number of physical pixels per logical one, as on a high-density
    screen, over a black backdrop. */
inline juce::Image renderScaled (juce::Component& component, int scale)
{
    juce::Image image (juce::Image::RGB, juce::jmax (1, component.getWidth() * scale), juce::jmax (1, component.getHeight() * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    component.paintEntireComponent (g, true);
    return image;
}

/** The component painted with only this area (in its own coordinates) to redraw, as a window repaints
    the area of one view on that view's tick: outside the area the image keeps the backdrop. */
inline juce::Image renderArea (juce::Component& component, juce::Rectangle<int> area, juce::Colour backdrop = juce::Colours::black)
{
    juce::Image image (juce::Image::RGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    g.fillAll (backdrop);
    g.reduceClipRegion (area);
    component.paintEntireComponent (g, true);
    return image;
}

inline bool isNear (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

/** Pixels of the area (clipped to the image) within the tolerance of the colour, compared as opaque RGB. */
inline int countPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 6)
{
    area = area.getIntersection (image.getBounds());
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (isNear (image.getPixelAt (x, y), colour, tolerance))
                ++count;

    return count;
}

inline int countPixelsNotNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 6)
{
    return area.getIntersection (image.getBounds()).getWidth() * area.getIntersection (image.getBounds()).getHeight()
           - countPixelsNear (image, area, colour, tolerance);
}

/** The smallest rectangle holding every pixel of the area that passes the test; empty when none does. */
template <typename PixelTest>
juce::Rectangle<int> boundsOfPixels (const juce::Image& image, juce::Rectangle<int> area, PixelTest passes)
{
    juce::Rectangle<int> bounds;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            if (! passes (image.getPixelAt (x, y)))
                continue;

            const juce::Rectangle<int> pixel (x, y, 1, 1);
            bounds = bounds.isEmpty() ? pixel : bounds.getUnion (pixel);
        }
    }

    return bounds;
}

/** The smallest rectangle holding every pixel of the area near the colour; empty when there is none. */
inline juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 6)
{
    return boundsOfPixels (image, area, [colour, tolerance] (juce::Colour pixel)
                           { return isNear (pixel, colour, tolerance); });
}

/** The smallest rectangle holding every pixel that differs from the backdrop at all; empty when none does. */
inline juce::Rectangle<int> drawnBounds (const juce::Image& image, juce::Colour backdrop)
{
    return boundsOfPixels (image, image.getBounds(), [backdrop] (juce::Colour pixel)
                           { return ! isNear (pixel, backdrop, 0); });
}

/** Pixels of the area that show some ink over the background, and how many of those are not a blend of the
    background and this ink colour (as antialiased text of that colour gives). */
struct InkCount
{
    int inked = 0;
    int otherColours = 0;
};

inline InkCount countInkOf (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, juce::Colour ink)
{
    InkCount count;
    area = area.getIntersection (image.getBounds());
    const float direction[] = { (float) ink.getRed() - background.getRed(),
                                (float) ink.getGreen() - background.getGreen(),
                                (float) ink.getBlue() - background.getBlue() };
    const auto lengthSquared = direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2];

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            const float offset[] = { (float) pixel.getRed() - background.getRed(),
                                     (float) pixel.getGreen() - background.getGreen(),
                                     (float) pixel.getBlue() - background.getBlue() };

            if (std::abs (offset[0]) + std::abs (offset[1]) + std::abs (offset[2]) <= 6.0f)
                continue;

            ++count.inked;
            const auto t = (offset[0] * direction[0] + offset[1] * direction[1] + offset[2] * direction[2]) / lengthSquared;

            for (int i = 0; i < 3; ++i)
            {
                if (std::abs (offset[i] - t * direction[i]) > 4.0f)
                {
                    ++count.otherColours;
                    break;
                }
            }
        }
    }

    return count;
}

/** The box redrawn over the background with exactly this text: what the box should show. */
inline juce::Image expectedText (const juce::Image& rendered,
                                 juce::Rectangle<float> box,
                                 const juce::String& text,
                                 const juce::Font& font,
                                 juce::Colour ink,
                                 juce::Colour background,
                                 juce::Justification justification)
{
    auto expected = rendered.createCopy();
    juce::Graphics g (expected);
    g.setColour (background);
    g.fillRect (box.getSmallestIntegerContainer());
    g.setColour (ink);
    g.setFont (font);
    g.drawText (text, box, justification, true);
    return expected;
}

/** Number of pixels in the box that differ from the box drawn with exactly this text; 0 means the box
    shows that text, in that font, colour and place, and nothing else. -1 when the text itself would
    leave the box empty, so that a blank box never passes. */
inline int pixelsDifferingFromText (const juce::Image& rendered,
                                    juce::Rectangle<float> box,
                                    const juce::String& text,
                                    const juce::Font& font,
                                    juce::Colour ink,
                                    juce::Colour background,
                                    juce::Justification justification)
{
    const auto expected = expectedText (rendered, box, text, font, ink, background, justification);

    // Only pixels wholly inside the box: its edge pixels may also hold the ink of a neighbouring box.
    const auto inner = juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (box.getX()),
                                                                 (int) std::ceil (box.getY()),
                                                                 (int) std::floor (box.getRight()),
                                                                 (int) std::floor (box.getBottom()));
    const auto area = inner.getIntersection (rendered.getBounds());

    if (countPixelsNotNear (expected, area, background, 2) == 0)
        return -1;

    int differing = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! isNear (rendered.getPixelAt (x, y), expected.getPixelAt (x, y), 2))
                ++differing;

    return differing;
}

/** The editor's stand-in around one view: it paints a plain background and counts how often it is asked
    to, and repaints the view's area alone as a window does on the view's own tick. */
class CountingParent : public juce::Component
{
public:
    CountingParent (juce::Component& child, juce::Rectangle<int> childBounds) : view (child)
    {
        setSize (920, 500);
        addAndMakeVisible (view);
        view.setBounds (childBounds);
    }

    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (juce::Colour (0xFF2C2C30));
    }

    void repaintView() { renderArea (*this, view.getBounds()); }

    int paints = 0;

private:
    juce::Component& view;
};

/** How two images of one size differ: how many pixels differ at all, and the largest difference in one of
    a pixel's four channels. */
struct PixelDifference
{
    int pixels = 0;
    int largest = 0;
};

inline PixelDifference differenceBetween (const juce::Image& image, const juce::Image& other)
{
    jassert (image.getBounds() == other.getBounds() && image.getFormat() == other.getFormat());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData otherPixels (other, juce::Image::BitmapData::readOnly);
    const auto rowBytes = (size_t) (pixels.width * pixels.pixelStride);
    PixelDifference difference;

    for (int y = 0; y < pixels.height; ++y)
    {
        // Whole rows first: nearly all of them are the same.
        if (std::memcmp (pixels.getLinePointer (y), otherPixels.getLinePointer (y), rowBytes) == 0)
            continue;

        for (int x = 0; x < pixels.width; ++x)
        {
            const auto a = pixels.getPixelColour (x, y);
            const auto b = otherPixels.getPixelColour (x, y);
            const auto largest = juce::jmax (std::abs (a.getAlpha() - b.getAlpha()),
                                             std::abs (a.getRed() - b.getRed()),
                                             std::abs (a.getGreen() - b.getGreen()),
                                             std::abs (a.getBlue() - b.getBlue()));

            if (largest > 0)
            {
                ++difference.pixels;
                difference.largest = juce::jmax (difference.largest, largest);
            }
        }
    }

    return difference;
}

/** Pixels of the area (clipped to the image) whose colour differs in any way from the reference
    screenshot of that name: the picture as it last changed on purpose, kept in the repository's
    "screenshots" folder. -1 when there is no reference of the image's size. */
inline int pixelsDifferingFromReference (const juce::Image& image, const juce::String& name, juce::Rectangle<int> area)
{
    const auto reference = juce::ImageFileFormat::loadFrom (juce::File (KORVELUND_KEPT_SCREENSHOT_FOLDER).getChildFile (name + ".png"));

    if (reference.getBounds() != image.getBounds())
        return -1;

    area = area.getIntersection (image.getBounds());
    int differing = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getARGB() != reference.getPixelAt (x, y).getARGB())
                ++differing;

    return differing;
}

/** Writes the image as a PNG into the build's "screenshots" folder, for review, and tells whether it
    reads back as an image of the same size. */
inline bool saveScreenshot (const juce::Image& image, const juce::String& name)
{
    const juce::File folder (KORVELUND_SCREENSHOT_FOLDER);
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();

    {
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;

        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
            return false;
    }

    const auto written = juce::ImageFileFormat::loadFrom (file);
    return written.getWidth() == image.getWidth() && written.getHeight() == image.getHeight();
}
} // namespace rendering
