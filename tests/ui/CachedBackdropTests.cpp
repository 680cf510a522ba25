#include "CachedBackdropTestAccess.h"
#include "Rendering.h"
#include "ScaledWindow.h"

#include <gtest/gtest.h>

namespace
{
/** An opaque view over its parent's background with one still part, a slanting line, drawn from its
    backdrop; it counts how often it paints the line. */
class StillLineView : public juce::Component
{
public:
    StillLineView() { setOpaque (true); }

    void paint (juce::Graphics& g) override
    {
        backdrop.draw (g, *this, [this] (juce::Graphics& still)
                       {
                           ++stillPaints;
                           still.setColour (juce::Colours::white);
                           still.drawLine (4.0f, 3.0f, (float) getWidth() - 4.0f, (float) getHeight() - 3.0f, 1.5f); });
    }

    CachedBackdrop backdrop;
    int stillPaints = 0;
};

struct Placement
{
    juce::Rectangle<int> bounds;
    WindowScale scale;
    bool fromItsImage;
};
} // namespace

// The image is drawn where each of its pixels is one whole pixel of the window: where the view's corners,
// in the window and in its parent, times the scale fall on whole pixels. Elsewhere the view paints its
// parent's background and its still parts on every paint, and either way it shows the same pixels.
TEST (CachedBackdrop, DrawsFromItsImageOnlyWhereTheImageLandsOnWholePixels)
{
    const juce::Rectangle<int> display (0, 52, 920, 372), row (12, 430, 896, 64);

    const Placement placements[] = {
        { display, { "at 100 %", 1.0f }, true },
        { row, { "at 100 %", 1.0f }, true },
        { display, { "at 125 %", 1.25f }, true },
        { row, { "at 125 %, the top at 537.5", 1.25f }, false },
        { display.withHeight (150), { "at 125 %, 187.5 high", 1.25f }, false },
        { row, { "at 150 %", 1.5f }, true },
        { row.translated (0, 1), { "at 150 %, the top at 646.5", 1.5f }, false },
        { row.translated (1, 0), { "at 150 %, the left at 19.5", 1.5f }, false },
        { display, { "at 175 %", 1.75f }, true },
        { row, { "at 175 %, the top at 752.5", 1.75f }, false },
        { row, { "at 200 %", 2.0f }, true },
        { display, { "scaled to 175 % by the host", 1.0f, 1.75f }, true },
        { row, { "scaled to 175 % by the host, the top at 752.5", 1.0f, 1.75f }, false },
        { display, { "scaled to 175 % by the host, 1.75 from the window's corner", 1.0f, 1.75f, true }, false },
        { display, { "at 125 % and scaled to 200 % by the host", 1.25f, 2.0f }, true },
    };

    for (const auto& placement : placements)
    {
        StillLineView view;
        rendering::CountingParent parent (view, placement.bounds);
        ScaledWindow window (parent, placement.scale);
        const auto context = placement.bounds.toString() + " " + placement.scale.name;

        for (int paint = 0; paint < 3; ++paint)
            window.renderArea (view);

        EXPECT_EQ (view.stillPaints, placement.fromItsImage ? 1 : 3) << context;

        const auto drawn = window.render();
        CachedBackdropTestAccess::setCaching (view.backdrop, false);
        const auto difference = rendering::differenceBetween (drawn, window.render());
        EXPECT_EQ (difference.pixels, 0) << context << ": the largest difference " << difference.largest;
    }
}
