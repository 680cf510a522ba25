#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's colours, shared by the views, the look-and-feel and the tests that check what they paint. */
namespace palette
{
inline const juce::Colour accent { 0xFFE07B1F };
inline const juce::Colour red { 0xFFE04030 };
inline const juce::Colour green { 0xFF50E070 };
inline const juce::Colour amber { 0xFFF0C020 };
inline const juce::Colour grey { 0xFF5E5E68 };
inline const juce::Colour light { 0xFFC9C9D2 };
inline const juce::Colour button { 0xFF1C1C24 };
inline const juce::Colour rule { 0xFF1C1C22 };
inline const juce::Colour header { 0xFF0F0F13 };
inline const juce::Colour popup { 0xFF121217 };

/** Only ever painted with an alpha of its own, over whatever lies behind a panel. */
inline const juce::Colour panel { 0xFF0B0B0E };
} // namespace palette
