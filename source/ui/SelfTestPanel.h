#pragma once

#include "analysis/SelfTest.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

/** The overlay that shows a self-test run: a summary line and one table row per test tone, framed in
    green when every tone passed and in red otherwise. A click on CLOSE or anywhere else on the panel
    asks the owner to close it through onClose; the panel never hides itself. */
class SelfTestPanel : public juce::Component
{
public:
    SelfTestPanel();
    ~SelfTestPanel() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<void()> onClose;
    SelfTest::Summary summary;
    juce::TextButton closeButton { "CLOSE" };

private:
    struct Column
    {
        float x = 0.0f;
        float width = 0.0f;
    };

    using Columns = std::array<Column, 5>;

    static Columns columnsOf (juce::Rectangle<float> area);

    void onCloseButtonClicked();

    void placeCloseButton (juce::Rectangle<float> strip, float areaWidth);
    void paintSummaryLine (juce::Graphics& g, juce::Rectangle<float> strip, juce::Colour runColour) const;
    static void paintHeadings (juce::Graphics& g, juce::Rectangle<float> strip, const Columns& columns);
    void paintRows (juce::Graphics& g, juce::Rectangle<float> area, const Columns& columns) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelfTestPanel)
};
