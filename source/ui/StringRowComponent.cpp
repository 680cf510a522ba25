/*
 * Every 33 ms tick reads the processor's tuning and reading, fits one state per string to the
 * tuning, moves each state's level and glow, and repaints. paint works out whether every cell is
 * at rest. If so, the cells are drawn into the cached backdrop, keyed by their labels; if not,
 * they are painted directly over it. The thresholds that decide rest in allAtRest are the ones
 * paintCells uses to choose pill and colour, so the cached cells look exactly as live ones would.
 */
#include "ui/StringRowComponent.h"

#include "tunings/Pitch.h"
#include "ui/FontOptionsCompat.h"
#include "ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour lightGreen { 0xFF73E68C };

constexpr int tickMs = 33;
constexpr float activeRate = 0.18f;
// The glow falls by 0.8% per tick: from 1 it takes about 573 ticks, or some 19 seconds at 33 ms,
// to fall below liveGlow.
constexpr float glowDecayRate = 0.008f;
// A cell whose level and glow are at or below these thresholds draws no pill and a grey name, and
// counts as at rest.
constexpr float litLevel = 0.05f;
constexpr float liveGlow = 0.01f;

juce::Font boldFont (float height)
{
    return juce::Font (FontOptions (height).withStyle ("Bold"));
}
} // namespace

StringRowComponent::StringRowComponent (KorvelundProcessor& p)
    : processor (p)
{
    setOpaque (true);
    startTimer (tickMs);
}

StringRowComponent::~StringRowComponent()
{
    stopTimer();
}

void StringRowComponent::timerCallback()
{
    const auto tuning = processor.getCurrentTuning();
    update (tuning, processor.getCurrentReading());
}

void StringRowComponent::update (const Tuning& tuning, const PitchReading& reading)
{
    followStrings (tuning.notes);

    // With no signal, -1 matches no cell, so every cell eases down; an index outside the cells'
    // range lights none either.
    activeString = reading.signalPresent ? reading.stringIndex : -1;

    // An offset that is not a number fails the comparison and so never counts as in tune.
    const auto inTune = reading.signalPresent && std::abs (reading.centsFromTarget) <= kInTuneLimitCents && reading.semitoneOffset == 0
                        && reading.stable;

    for (size_t i = 0; i < states.size(); ++i)
    {
        auto& state = states[i];
        const auto isActive = static_cast<int> (i) == activeString;
        const auto target = isActive ? 1.0f : 0.0f;

        state.activeLevel = (target - state.activeLevel) * activeRate + state.activeLevel;
        // An active string that is in tune snaps its glow to 1 on every tick. Any other cell,
        // including the active string once it is out of tune, decays its glow, so a green mark
        // holds only as long as the conditions hold.
        state.tunedGlow = inTune && isActive ? 1.0f : (0.0f - state.tunedGlow) * glowDecayRate + state.tunedGlow;
    }

    repaint();
}

void StringRowComponent::followStrings (const std::vector<int>& notes)
{
    const auto count = notes.size();

    // Another tuning with the same string count keeps each cell's glow and level by position.
    if (states.size() == count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            states[i].midiNote = notes[i];
            states[i].noteName = noteNameWithOctave (notes[i]);
        }

        return;
    }

    // A new string count means cells cannot be matched up, so they are rebuilt with zero level and
    // glow.
    states.clear();

    // The numbers run down from the string count: for six notes, the first gets 6 and the last
    // gets 1.
    for (size_t i = 0; i < count; ++i)
        states.push_back ({ notes[i], static_cast<int> (count - i), 0.0f, 0.0f, noteNameWithOctave (notes[i]) });
}

bool StringRowComponent::allAtRest() const
{
    return std::all_of (states.begin(), states.end(), [] (const StringState& state)
                        { return state.activeLevel <= litLevel && state.tunedGlow <= liveGlow; });
}

juce::StringArray StringRowComponent::restingLabels() const
{
    juce::StringArray labels;

    // The labels join name and number, so a change of either makes paint rebuild the backdrop.
    if (allAtRest())
        for (const auto& state : states)
            labels.add (state.noteName + " " + juce::String (state.stringNumber));

    return labels;
}

void StringRowComponent::paint (juce::Graphics& g)
{
    const auto labels = restingLabels();

    // While any cell moves, the labels are empty, and the backdrop then holds only what lies
    // behind the cells.
    if (labels != backdropLabels)
    {
        backdrop.invalidate();
        backdropLabels = labels;
    }

    // A row at rest draws the same cells tick after tick: they are drawn into the backdrop.
    const auto resting = ! labels.isEmpty();
    const auto paintStill = [this, resting] (juce::Graphics& still)
    {
        if (resting)
            paintCells (still);
    };

    backdrop.draw (g, *this, paintStill);

    if (! resting)
        paintCells (g);
}

void StringRowComponent::paintCells (juce::Graphics& g) const
{
    if (states.empty())
        return;

    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    // The row keeps 8 pixels at each side: 616 pixels wide with six strings gives cells of 100
    // pixels and pills of 76.
    const auto cellWidth = (width - 16.0f) / static_cast<float> (states.size());
    const auto centreY = height * 0.5f + 4.0f;
    const auto pillWidth = std::min (cellWidth - 10.0f, 76.0f);

    for (size_t i = 0; i < states.size(); ++i)
    {
        const auto& state = states[i];
        const auto cellX = 8.0f + static_cast<float> (i) * cellWidth;
        const auto glowing = state.tunedGlow > liveGlow;
        const auto lit = state.activeLevel > litLevel;

        if (lit || glowing)
        {
            // Height 34 with corner size 17 makes both ends of the pill semicircular.
            const juce::Rectangle<float> pill (cellX + cellWidth * 0.5f - pillWidth * 0.5f, centreY - 17.0f, pillWidth, 34.0f);
            const auto strength = std::max (state.tunedGlow, state.activeLevel);
            // The green of the glow takes precedence over the accent, and the stronger of the two
            // values sets the pill's opacity.
            const auto base = glowing ? palette::green : palette::accent;

            g.setColour (base.withAlpha (strength * 0.16f));
            g.fillRoundedRectangle (pill, 17.0f);
            g.setColour (base.withAlpha (strength * 0.5f + 0.5f));
            g.drawRoundedRectangle (pill, 17.0f, 1.4f);
        }

        g.setColour (glowing ? lightGreen : (lit ? palette::accent : palette::grey));
        g.setFont (boldFont (19.0f));
        g.drawText (state.noteName, juce::Rectangle<float> (cellX, centreY - 12.0f, cellWidth, 24.0f), juce::Justification::centred, true);

        // A string number is dimmed unless its cell is lit.
        g.setColour (palette::grey.withAlpha (lit ? 0.9f : 0.45f));
        g.setFont (boldFont (10.0f));
        g.drawText (juce::String (state.stringNumber),
                    juce::Rectangle<float> (cellX, 2.0f, cellWidth, 13.0f),
                    juce::Justification::centred,
                    true);
    }
}
