#pragma once

#include "CustomTuningLibraryTestAccess.h"
#include "KorvelundEditorTestAccess.h"
#include "Rendering.h"
#include "SettingsFilesOnDisk.h"
#include "TemporaryHome.h"

#include <memory>

/** A processor in a home of its own and an editor on it, opened when the test has set the settings up,
    and the checks that editor tests share. */
struct EditorUnderTest
{
    KorvelundEditor& open()
    {
        editor = std::make_unique<KorvelundEditor> (processor);
        access = std::make_unique<KorvelundEditorTestAccess> (*editor);
        return *editor;
    }

    /** Closes the window as the host does; the processor lives on. */
    void close()
    {
        access.reset();
        editor.reset();
    }

    juce::Image render() { return rendering::render (*editor); }

    TemporaryHome home;
    KorvelundProcessor processor;
    std::unique_ptr<KorvelundEditor> editor;
    std::unique_ptr<KorvelundEditorTestAccess> access;
};

namespace editorChecks
{
/** The palette as the editor paints it. */
inline const juce::Colour accent { 0xFFE07B1F };
inline const juce::Colour red { 0xFFE04030 };
inline const juce::Colour green { 0xFF50E070 };
inline const juce::Colour grey { 0xFF5E5E68 };
inline const juce::Colour header { 0xFF0F0F13 };
inline const juce::Colour rule { 0xFF1C1C22 };
inline const juce::Colour buttonColour { 0xFF1C1C24 };

/** Every entry of a box's menu in order: "id text" for items, "---" for separators, "[text]" for headings. */
inline juce::StringArray describeItems (juce::ComboBox& box)
{
    juce::StringArray items;

    for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator)
            items.add ("---");
        else if (item.isSectionHeader)
            items.add ("[" + item.text + "]");
        else
            items.add (juce::String (item.itemID) + " " + item.text);
    }

    return items;
}

/** The smallest rectangle holding every pixel of the area near the colour; empty when there is none. */
inline juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 6)
{
    juce::Rectangle<int> bounds;
    auto found = false;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            if (! rendering::isNear (image.getPixelAt (x, y), colour, tolerance))
                continue;

            const juce::Rectangle<int> pixel (x, y, 1, 1);
            bounds = found ? bounds.getUnion (pixel) : pixel;
            found = true;
        }
    }

    return bounds;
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

/** A host-state block holding these four settings, as a host would hand it back. */
inline juce::MemoryBlock stateBlock (int instrument, int numStrings, int tuningIndex, double a4)
{
    juce::XmlElement state ("KorvelundState");
    state.setAttribute ("instrument", instrument);
    state.setAttribute ("numStrings", numStrings);
    state.setAttribute ("tuningIndex", tuningIndex);
    state.setAttribute ("a4", a4);

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

inline void restore (KorvelundProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}
} // namespace editorChecks
