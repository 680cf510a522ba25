#include "ui/TunerDisplay.h"

#include "tunings/Pitch.h"
#include "ui/FontOptionsCompat.h"
#include "ui/NumberText.h"
#include "ui/Palette.h"

#include <cmath>

namespace
{
const juce::Colour octaveColour { 0xFF6A6A76 };
const juce::Colour trackColour { 0xFF17171C };
const juce::Colour tickColour = palette::grey.withAlpha ((juce::uint8) 0x99);
const juce::Colour zoneEdgeColour = palette::grey.withAlpha ((juce::uint8) 0x8C);
const juce::Colour overlayBackdrop = palette::panel.withAlpha ((juce::uint8) 0xE0);
const juce::Colour capturedHalo = palette::green.withAlpha ((juce::uint8) 0x59);
const juce::Colour bannerFill = palette::header.withAlpha ((juce::uint8) 0xF5);

constexpr int tickMs = 16;
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float pulseStep = twoPi / 50.0f;
constexpr float meterRangeCents = 50.0f;
constexpr float noteFontHeight = 190.0f;
constexpr float promptFontHeight = 14.0f;
constexpr float overlayCornerSize = 10.0f;
constexpr float bannerCornerSize = 12.0f;

/** Far beyond any offset a real reading holds (hundreds of octaves). A damaged offset is limited to it,
    so the smoothing can never overflow and every rounding of it fits an int. */
constexpr float maxCentsOff = 1.0e6f;

const juce::String noPitchName { "--" };
const juce::String promptText { "Play a string..." };

juce::Colour withAlphaLimited (juce::Colour colour, float alpha)
{
    return colour.withAlpha (juce::jlimit (0.0f, 1.0f, alpha));
}

/** Nearest integer with halves away from zero, limited to the range of int (0 for not-a-number), so a
    damaged value never reaches an undefined conversion. */
int roundedToInt (float value)
{
    constexpr float largestFloatBelowIntMax = 2147483520.0f;

    if (std::isnan (value))
        return 0;

    return static_cast<int> (std::round (juce::jlimit (-largestFloatBelowIntMax, largestFloatBelowIntMax, value)));
}

juce::String twoDecimalsOrDashes (float value)
{
    return std::isfinite (value) ? NumberText::fixed (static_cast<double> (value), 2) : juce::String ("--");
}

juce::Colour colourOfOffset (float absoluteCents)
{
    if (absoluteCents <= kInTuneLimitCents)
        return palette::green;

    return absoluteCents <= 15.0f ? palette::amber : palette::red;
}

juce::Font plainFont (float height)
{
    return juce::Font (FontOptions (height));
}

juce::Font boldFont (float height)
{
    return juce::Font (FontOptions (height).withStyle ("Bold"));
}

float widthOf (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

void drawCentred (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box)
{
    g.drawText (text, box, juce::Justification::centred, true);
}

juce::Path triangle (juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
{
    juce::Path path;
    path.addTriangle (a, b, c);
    return path;
}

/** Where the note's glyphs end: the name's line is centred on its box; the octave's hangs in a box 60 high. */
float noteBottomOf (juce::Rectangle<float> noteBand)
{
    const auto nameHeight = juce::jmax (noteBand.getHeight() - 44.0f, 0.0f);
    return noteBand.getY() + juce::jmax (nameHeight / 2.0f + noteFontHeight / 2.0f, 0.56f * nameHeight + 60.0f);
}

juce::Rectangle<float> centsBoxOf (juce::Rectangle<float> noteBand)
{
    return { noteBand.getX(), noteBand.getBottom() - 32.0f, noteBand.getWidth(), 28.0f };
}

juce::Rectangle<float> lampCoreOf (juce::Rectangle<float> inset)
{
    return { inset.getRight() - 20.0f, 24.0f, 9.0f, 9.0f };
}

juce::Rectangle<float> bannerBoxOf (juce::Rectangle<float> inset)
{
    return inset.reduced (40.0f, 0.3f * inset.getHeight());
}

juce::Rectangle<int> wholePixelsWithin (juce::Rectangle<float> area)
{
    return juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (area.getX()),
                                                     (int) std::ceil (area.getY()),
                                                     (int) std::floor (area.getRight()),
                                                     (int) std::floor (area.getBottom()));
}

/** The whole pixels a rounded rectangle's fill surely covers fully: all but its corners' squares and a
    pixel along its sides. */
juce::RectangleList<int> fullyCoveredBy (juce::Rectangle<float> box, float cornerSize)
{
    juce::RectangleList<int> covered;
    covered.add (wholePixelsWithin (box.reduced (cornerSize + 1.0f, 1.0f)));
    covered.add (wholePixelsWithin (box.reduced (1.0f, cornerSize + 1.0f)));
    return covered;
}

/** Fills an overlay's translucent box, but for what the backdrop drew veiled already. */
void fillVeil (juce::Graphics& g, juce::Colour colour, juce::Rectangle<float> box, float cornerSize, const juce::RectangleList<int>& veiled)
{
    const juce::Graphics::ScopedSaveState state (g);

    for (const auto& area : veiled)
        g.excludeClipRegion (area);

    g.setColour (colour);
    g.fillRoundedRectangle (box, cornerSize);
}
} // namespace

TunerDisplay::TunerDisplay (KorvelundProcessor& p)
    : processor (p)
{
    setOpaque (true);
    startTimer (tickMs);
}

TunerDisplay::~TunerDisplay()
{
    stopTimer();
}

void TunerDisplay::resized()
{
}

juce::String TunerDisplay::centsText (int semitoneOffset, float cents)
{
    if (semitoneOffset != 0)
        return juce::String::formatted ("%+d ST   %+d CENTS", semitoneOffset, roundedToInt (cents));

    if (std::abs (cents) < 10.0f)
        return NumberText::signedFixed (static_cast<double> (cents), 1) + " CENTS";

    return juce::String::formatted ("%+d CENTS", roundedToInt (cents));
}

juce::String TunerDisplay::targetText (int targetMidi, float a4)
{
    // The row shows the pitch at the default A4 scaled by a4 against it. That rounds twice, so for about
    // one A4 and note in 200 it differs from midiNoteToHz (targetMidi, a4) in the last hundredth.
    const auto defaultA4 = static_cast<float> (kDefaultA4);
    const auto hz = (a4 / defaultA4) * midiNoteToHz (targetMidi, defaultA4);
    return "Target  " + noteNameWithOctave (targetMidi) + "  (" + twoDecimalsOrDashes (hz) + " Hz)";
}

juce::String TunerDisplay::detectedText (float frequencyHz)
{
    return "Detected  " + twoDecimalsOrDashes (frequencyHz) + " Hz";
}

juce::String TunerDisplay::countText (int capturedCount, int targetStrings)
{
    return juce::String (capturedCount) + " / " + juce::String (targetStrings);
}

juce::String TunerDisplay::confidenceText (float confidence)
{
    if (std::isnan (confidence))
        return "Confidence --";

    return "Confidence " + juce::String (juce::roundToInt (juce::jlimit (0.0f, 1.0f, confidence) * 100.0f)) + "%";
}

void TunerDisplay::timerCallback()
{
    update (processor.getCurrentReading(), processor.tuningDetector.getSnapshot());
}

void TunerDisplay::update (const PitchReading& reading, const TuningDetector::Snapshot& snapshot)
{
    // A frequency or offset that is not finite cannot be placed on the meter: such a reading is no pitch.
    const auto frequencyIsFinite = std::isfinite (reading.frequency);
    hasPitch = reading.frequency > 0.0f && reading.signalPresent && frequencyIsFinite
               && std::isfinite (reading.centsFromTarget);
    stable = reading.stable;
    frequencyHz = frequencyIsFinite ? reading.frequency : 0.0f;

    followDetection (snapshot);
    countDownBanner();
    followNote (reading);
    smoothNeedle();
    followInTuneGlow();
    advancePulse();
    repaint();
}

void TunerDisplay::followDetection (const TuningDetector::Snapshot& snapshot)
{
    detecting = snapshot.active;
    detectedCount = snapshot.capturedCount;
    detectTotal = snapshot.targetStrings;
}

void TunerDisplay::countDownBanner()
{
    if (! bannerActive)
        return;

    const auto remainingBefore = bannerRemainingMs;
    bannerRemainingMs -= tickMs;

    if (remainingBefore <= tickMs)
        bannerActive = false;
}

void TunerDisplay::followNote (const PitchReading& reading)
{
    if (! hasPitch)
    {
        noteName = noPitchName;
        stringIndex = -1;
        centsOff = 0.0f;
        semitoneOff = 0;
        return;
    }

    noteName = noteNameOf (reading.midiNote);
    octave = octaveOf (reading.midiNote);
    stringIndex = reading.stringIndex;
    targetMidi = reading.targetMidi;
    centsOff = juce::jlimit (-maxCentsOff, maxCentsOff, reading.centsFromTarget);
    semitoneOff = reading.semitoneOffset;
}

void TunerDisplay::smoothNeedle()
{
    if (hasPitch)
    {
        // Slower close to the target, so the needle settles calmly where the player fine-tunes.
        const auto rate = std::abs (centsOff) < 6.0f ? 0.11f : 0.25f;
        smoothedCents += rate * (centsOff - smoothedCents);
        presence += 0.15f * (1.0f - presence);
    }
    else
    {
        smoothedCents += 0.25f * (0.0f - smoothedCents);
        presence += 0.15f * (0.0f - presence);
    }
}

void TunerDisplay::followInTuneGlow()
{
    const auto lit = hasPitch && std::abs (centsOff) <= kInTuneLimitCents && semitoneOff == 0 && stable;
    inTuneGlow += 0.12f * ((lit ? 1.0f : 0.0f) - inTuneGlow);
}

void TunerDisplay::advancePulse()
{
    pulsePhase += pulseStep;

    if (pulsePhase > twoPi)
        pulsePhase -= twoPi;
}

float TunerDisplay::pulse() const
{
    return 0.5f + 0.5f * std::sin (pulsePhase);
}

bool TunerDisplay::isInTune() const
{
    // Unlike the lamp, the colours do not wait for a stable reading.
    return hasPitch && std::abs (centsOff) <= kInTuneLimitCents && semitoneOff == 0;
}

TunerDisplay::MeterScale TunerDisplay::MeterScale::of (juce::Rectangle<float> meterBand)
{
    MeterScale scale;
    scale.x0 = meterBand.getX() + 4.0f;
    scale.y0 = meterBand.getY() + 20.0f;
    scale.width = meterBand.getWidth() - 8.0f;
    scale.half = scale.width / 2.0f;
    scale.centreX = scale.x0 + scale.half;
    return scale;
}

float TunerDisplay::MeterScale::positionOf (float cents) const
{
    const auto side = cents < 0.0f ? -1.0f : (cents > 0.0f ? 1.0f : 0.0f);
    return centreX + half * side * std::pow (std::abs (cents) / meterRangeCents, 0.55f);
}

TunerDisplay::StillParts TunerDisplay::StillParts::sharedWith (const StillParts& other) const
{
    StillParts shared;
    shared.leftColumn = leftColumn && other.leftColumn;
    shared.rightColumn = rightColumn && other.rightColumn;
    shared.meterScale = meterScale && other.meterScale;

    if (noteName == other.noteName)
        shared.noteName = noteName;

    return shared;
}

bool TunerDisplay::StillParts::operator== (const StillParts& other) const
{
    return leftColumn == other.leftColumn && rightColumn == other.rightColumn && meterScale == other.meterScale
           && noteName == other.noteName;
}

TunerDisplay::Layout TunerDisplay::layout() const
{
    Layout areas;
    areas.inset = getLocalBounds().toFloat().reduced (12.0f);
    auto inner = areas.inset.reduced (18.0f);
    const auto innerHeight = inner.getHeight();
    areas.leftColumn = inner.removeFromLeft (130.0f);
    areas.rightColumn = inner.removeFromRight (130.0f);

    inner.removeFromLeft (8.0f);
    inner.removeFromRight (8.0f);
    areas.noteBand = inner.removeFromTop (0.55f * innerHeight);
    areas.meterBand = inner.removeFromTop (60.0f);
    areas.rows = inner;
    return areas;
}

TunerDisplay::StillParts TunerDisplay::stillPartsOf (const Layout& areas, bool flatLit, bool sharpLit) const
{
    if (! stillPartsLieApart (areas))
        return {};

    StillParts still;
    still.leftColumn = ! flatLit;
    still.rightColumn = ! sharpLit;
    still.meterScale = true;

    if (! hasPitch)
        still.noteName = noteName;

    return still;
}

bool TunerDisplay::stillPartsLieApart (const Layout& areas)
{
    // The backdrop is drawn first, so its still parts lie under whatever moves. That keeps the order of
    // painting only while nothing that moves reaches a still part painted after it: the meter's scale and
    // labels come after the columns and the note, the right column after the left. (At any size the
    // cents text ends 9 pixels above the scale, and the needle 2 pixels above the labels' line.)
    const auto scale = MeterScale::of (areas.meterBand);

    if (scale.width <= 0.0f)
        return false;

    // The ticks reach half a pixel beyond the bar's ends, the centre marker 14 pixels above it.
    const auto scaleLeft = scale.x0 - 2.0f;
    const auto scaleRight = scale.x0 + scale.width + 2.0f;
    const auto scaleTop = scale.y0 - 15.0f;

    const auto noteBottom = noteBottomOf (areas.noteBand);

    // An arrow reaches 26 pixels from the column's centre, 3 more when it swings, and its stroke beyond.
    constexpr float arrowReach = 32.0f;
    const auto leftReach = areas.leftColumn.getCentreX() + juce::jmax (areas.leftColumn.getWidth() / 2.0f, arrowReach);
    const auto rightReach = areas.rightColumn.getCentreX() - juce::jmax (areas.rightColumn.getWidth() / 2.0f, arrowReach);

    return noteBottom + 1.0f < scaleTop && leftReach < scaleLeft && rightReach > scaleRight && leftReach < rightReach;
}

CachedBackdrop::Veil TunerDisplay::veilOf (const Layout& areas, const StillParts& still) const
{
    // The overlays' fill is the one large blend of a paint. Where it covers the backdrop fully and nothing
    // that moves is painted in between, the backdrop draws it, cached. The bounds of the moving parts
    // below hold where the parts lie apart.
    if (! (detecting || bannerActive) || ! stillPartsLieApart (areas))
        return {};

    CachedBackdrop::Veil veil;
    veil.colour = detecting ? overlayBackdrop : bannerFill;
    veil.area = detecting ? fullyCoveredBy (areas.inset, overlayCornerSize) : fullyCoveredBy (bannerBoxOf (areas.inset), bannerCornerSize);
    leaveOutMovingParts (veil.area, areas, still);
    return veil;
}

void TunerDisplay::leaveOutMovingParts (juce::RectangleList<int>& area, const Layout& areas, const StillParts& still) const
{
    // Beyond each part's own geometry, for antialiasing and glyphs reaching past their line.
    constexpr float margin = 4.0f;
    const auto bounds = getLocalBounds().toFloat();
    const auto leaveOut = [&area] (juce::Rectangle<float> part)
    { area.subtract (part.expanded (margin).getSmallestIntegerContainer()); };

    // Texts are left out as bands as wide as the display, wherever their glyphs lie along the line.
    const auto band = [&bounds, &leaveOut] (float top, float bottom)
    { leaveOut (juce::Rectangle<float>::leftTopRightBottom (bounds.getX(), top, bounds.getRight(), bottom)); };

    const auto columnStrip = [&bounds] (juce::Rectangle<float> column)
    { return column.withY (bounds.getY()).withHeight (bounds.getHeight()); };

    if (! still.leftColumn)
        leaveOut (columnStrip (areas.leftColumn));

    if (! still.rightColumn)
        leaveOut (columnStrip (areas.rightColumn));

    if (still.noteName.isEmpty())
        band (bounds.getY(), noteBottomOf (areas.noteBand));

    if (hasPitch)
        leaveOut (centsBoxOf (areas.noteBand));

    const auto scale = MeterScale::of (areas.meterBand);

    if (! still.meterScale || needleShows())
        band (scale.y0 - 21.0f, scale.y0 + 34.0f);

    // The two rows or the prompt, centred across the rows and no wider: a line's glyphs reach half its
    // font's height above its box's centre.
    const auto rowsWidth = showsReadingRows() ? areas.rows.getWidth() : juce::jmin (areas.rows.getWidth(), widthOf (plainFont (promptFontHeight), promptText));
    leaveOut ({ areas.rows.getCentreX() - rowsWidth / 2.0f, areas.rows.getY() - 7.0f, rowsWidth, 47.0f });

    if (lampShows())
        leaveOut (lampCoreOf (areas.inset).expanded (5.0f * inTuneGlow));
}

TunerDisplay::StillParts TunerDisplay::partsForTheBackdrop (const StillParts& stillNow)
{
    // A part that starts to move leaves the backdrop at once; parts that stop join it only once they
    // have held still for a while, so that a reading wavering at a column's edge (or a note coming and
    // going) does not paint the backdrop again on every tick.
    constexpr int settlingPaints = 30;

    paintsStillTheSame = stillNow == lastStillParts ? paintsStillTheSame + 1 : 0;
    lastStillParts = stillNow;
    return paintsStillTheSame >= settlingPaints ? stillNow : stillNow.sharedWith (backdropParts);
}

void TunerDisplay::paint (juce::Graphics& g)
{
    const auto areas = layout();
    const auto pulseNow = pulse();
    const auto flatLit = hasPitch && centsOff < -kInTuneLimitCents;
    const auto sharpLit = hasPitch && centsOff > kInTuneLimitCents;
    const auto still = partsForTheBackdrop (stillPartsOf (areas, flatLit, sharpLit));

    if (! (still == backdropParts))
    {
        backdrop.invalidate();
        backdropParts = still;
    }

    const auto veiled = backdrop.draw (
        g, *this, [this, &areas, &still] (juce::Graphics& stillGraphics)
        { paintStillParts (stillGraphics, areas, still); },
        veilOf (areas, still));

    if (! still.leftColumn)
        drawSideArrow (g, areas.leftColumn, flatLit, "TUNE UP", true, flatLit ? pulseNow : 0.0f);

    if (! still.rightColumn)
        drawSideArrow (g, areas.rightColumn, sharpLit, "TUNE DOWN", false, sharpLit ? pulseNow : 0.0f);

    if (still.noteName.isEmpty())
        paintNote (g, areas.noteBand);

    if (hasPitch)
        paintCentsText (g, areas.noteBand);

    const auto scale = MeterScale::of (areas.meterBand);

    if (! still.meterScale)
        paintMeterScale (g, scale);

    paintNeedle (g, scale);

    if (! still.meterScale)
        paintMeterLabels (g, scale);

    paintRows (g, areas.rows);
    paintLamp (g, areas.inset);

    if (detecting)
        paintDetectionOverlay (g, areas.inset, veiled);
    else if (bannerActive)
        paintBanner (g, areas.inset, veiled);
}

void TunerDisplay::paintStillParts (juce::Graphics& g, const Layout& areas, const StillParts& still) const
{
    if (still.leftColumn)
        drawSideArrow (g, areas.leftColumn, false, "TUNE UP", true, 0.0f);

    if (still.rightColumn)
        drawSideArrow (g, areas.rightColumn, false, "TUNE DOWN", false, 0.0f);

    if (still.noteName.isNotEmpty())
        paintNote (g, areas.noteBand);

    if (still.meterScale)
    {
        const auto scale = MeterScale::of (areas.meterBand);
        paintMeterScale (g, scale);
        paintMeterLabels (g, scale);
    }
}

void TunerDisplay::drawSideArrow (juce::Graphics& g,
                                  juce::Rectangle<float> column,
                                  bool lit,
                                  const juce::String& label,
                                  bool left,
                                  float pulse)
{
    const auto inner = column.reduced (8.0f, 24.0f);
    g.setColour (lit ? withAlphaLimited (palette::accent, 0.72f + 0.28f * pulse) : palette::grey.withAlpha (0.2f));

    const auto labelBox = inner.withHeight (juce::jmin (26.0f, inner.getHeight()));
    g.setFont (boldFont (11.0f));
    drawCentred (g, label, labelBox);

    // A lit arrow swings along its axis with the pulse; both point toward the meter.
    const auto swing = lit ? 6.0f * pulse - 3.0f : 0.0f;
    const auto towardMeter = left ? 1.0f : -1.0f;
    const auto cx = inner.getCentreX() + towardMeter * swing;
    const auto cy = labelBox.getBottom() + (inner.getHeight() - labelBox.getHeight()) / 2.0f;

    juce::Path arrow;
    arrow.startNewSubPath (cx - 26.0f * towardMeter, cy);
    arrow.lineTo (cx + 26.0f * towardMeter, cy);
    arrow.lineTo (cx + 16.0f * towardMeter, cy - 10.0f);
    arrow.startNewSubPath (cx + 26.0f * towardMeter, cy);
    arrow.lineTo (cx + 16.0f * towardMeter, cy + 10.0f);
    g.strokePath (arrow, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void TunerDisplay::paintNote (juce::Graphics& g, juce::Rectangle<float> noteBand) const
{
    const auto nameFont = boldFont (noteFontHeight);
    const auto octaveFont = plainFont (56.0f);
    const auto octaveText = hasPitch ? juce::String (octave) : juce::String();
    const auto nameWidth = widthOf (nameFont, noteName);
    const auto octaveWidth = widthOf (octaveFont, octaveText);

    // Name, a 14-pixel gap and the octave are centred as one group.
    constexpr float gap = 14.0f;
    const auto nameX = noteBand.getCentreX() - (nameWidth + gap + octaveWidth) / 2.0f;
    const auto nameHeight = juce::jmax (noteBand.getHeight() - 44.0f, 0.0f);

    g.setColour (isInTune() ? palette::green : (hasPitch ? juce::Colours::white : palette::grey));
    g.setFont (nameFont);
    drawCentred (g, noteName, { nameX, noteBand.getY(), nameWidth, nameHeight });

    if (! hasPitch)
        return;

    g.setColour (octaveColour);
    g.setFont (octaveFont);
    g.drawText (octaveText,
                juce::Rectangle<float> (nameX + nameWidth + gap, noteBand.getY() + 0.56f * nameHeight, octaveWidth, 60.0f),
                juce::Justification::topLeft,
                true);
}

void TunerDisplay::paintCentsText (juce::Graphics& g, juce::Rectangle<float> noteBand) const
{
    g.setColour (isInTune() ? palette::green : colourOfOffset (std::abs (centsOff)));
    g.setFont (boldFont (20.0f));
    drawCentred (g, centsText (semitoneOff, centsOff), centsBoxOf (noteBand));
}

void TunerDisplay::paintMeterScale (juce::Graphics& g, const MeterScale& scale)
{
    const auto x0 = scale.x0;
    const auto y0 = scale.y0;
    const auto cx = scale.centreX;
    const auto pos = [&scale] (float cents)
    { return scale.positionOf (cents); };

    // A display too narrow for the bar gives it a negative width: the track is then not drawn.
    g.setColour (trackColour);
    g.fillRoundedRectangle ({ x0, y0, juce::jmax (0.0f, scale.width), 10.0f }, 5.0f);

    // The green zone is one cent each side; the in-tune limit lies in the amber zones, marked by long ticks.
    const struct
    {
        float from, to;
        juce::Colour colour;
    } zones[] = {
        { -50.0f, -10.0f, palette::red.withAlpha ((juce::uint8) 0x29) },
        { -10.0f, -1.0f, palette::amber.withAlpha ((juce::uint8) 0x29) },
        { -1.0f, 1.0f, palette::green.withAlpha ((juce::uint8) 0x47) },
        { 1.0f, 10.0f, palette::amber.withAlpha ((juce::uint8) 0x29) },
        { 10.0f, 50.0f, palette::red.withAlpha ((juce::uint8) 0x29) },
    };

    for (const auto& zone : zones)
    {
        g.setColour (zone.colour);
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (pos (zone.from), y0, pos (zone.to), y0 + 10.0f));
    }

    g.setColour (tickColour);

    for (const auto cents : { -50.0f, -25.0f, -10.0f, -kInTuneLimitCents, -1.0f, 1.0f, kInTuneLimitCents, 10.0f, 25.0f, 50.0f })
    {
        const auto isLong = std::abs (cents) == kInTuneLimitCents || std::abs (cents) == 1.0f;
        g.fillRect (pos (cents) - 0.5f, y0 + 12.0f, 1.0f, isLong ? 6.0f : 3.0f);
    }

    g.setColour (zoneEdgeColour);
    g.fillRect (pos (-1.0f) - 0.5f, y0 - 4.0f, 1.0f, 18.0f);
    g.fillRect (pos (1.0f) - 0.5f, y0 - 4.0f, 1.0f, 18.0f);

    g.setColour (juce::Colours::white);
    g.fillRect (cx - 1.0f, y0 - 14.0f, 2.0f, 38.0f);
    g.fillPath (triangle ({ cx - 5.0f, y0 + 25.0f }, { cx + 5.0f, y0 + 25.0f }, { cx, y0 + 16.0f }));
}

void TunerDisplay::paintMeterLabels (juce::Graphics& g, const MeterScale& scale)
{
    g.setColour (palette::grey);
    g.setFont (boldFont (10.0f));
    g.drawText ("FLAT", juce::Rectangle<float> (scale.x0, scale.y0 + 20.0f, 70.0f, 14.0f), juce::Justification::centredLeft, true);
    g.drawText ("SHARP",
                juce::Rectangle<float> (scale.x0 + scale.width - 70.0f, scale.y0 + 20.0f, 70.0f, 14.0f),
                juce::Justification::centredRight,
                true);
}

void TunerDisplay::paintNeedle (juce::Graphics& g, const MeterScale& scale) const
{
    if (! needleShows())
        return;

    const auto cents = juce::jlimit (-meterRangeCents, meterRangeCents, smoothedCents);
    const auto x = scale.positionOf (cents);
    const auto y0 = scale.y0;

    g.setColour (withAlphaLimited (hasPitch ? colourOfOffset (std::abs (cents)) : palette::grey, presence));
    g.fillRect (x - 1.5f, y0 - 10.0f, 3.0f, 30.0f);
    g.fillPath (triangle ({ x - 6.0f, y0 - 21.0f }, { x + 6.0f, y0 - 21.0f }, { x, y0 - 11.0f }));
}

bool TunerDisplay::needleShows() const
{
    // Without a pitch the needle glides back to the centre in grey, fading, until it is gone.
    return hasPitch || std::abs (smoothedCents) > 0.5f;
}

bool TunerDisplay::showsReadingRows() const
{
    return hasPitch && stringIndex >= 0;
}

void TunerDisplay::paintRows (juce::Graphics& g, juce::Rectangle<float> rows) const
{
    g.setColour (palette::grey);
    g.setFont (plainFont (13.0f));

    if (showsReadingRows())
    {
        drawCentred (g, targetText (targetMidi, processor.a4.load()), rows.removeFromTop (20.0f));
        drawCentred (g, detectedText (frequencyHz), rows.removeFromTop (20.0f));
        return;
    }

    g.setColour (withAlphaLimited (palette::grey, 0.6f + 0.2f * pulse()));
    g.setFont (plainFont (promptFontHeight));
    drawCentred (g, promptText, rows.removeFromTop (24.0f));
}

void TunerDisplay::paintLamp (juce::Graphics& g, juce::Rectangle<float> inset) const
{
    if (! lampShows())
        return;

    const auto core = lampCoreOf (inset);

    g.setColour (withAlphaLimited (palette::green, 0.25f * inTuneGlow));
    g.fillEllipse (core.expanded (5.0f * inTuneGlow));
    g.setColour (withAlphaLimited (palette::green, inTuneGlow));
    g.fillEllipse (core);
}

bool TunerDisplay::lampShows() const
{
    return inTuneGlow > 0.05f;
}

void TunerDisplay::paintDetectionOverlay (juce::Graphics& g, juce::Rectangle<float> inset, const juce::RectangleList<int>& veiled) const
{
    fillVeil (g, overlayBackdrop, inset, overlayCornerSize, veiled);
    g.setColour (palette::accent);
    g.drawRoundedRectangle (inset.reduced (0.5f), overlayCornerSize, 2.0f);

    auto box = inset.reduced (24.0f);

    g.setColour (palette::accent);
    g.setFont (boldFont (18.0f));
    drawCentred (g, "DETECTING TUNING", box.removeFromTop (32.0f));

    g.setColour (juce::Colours::white);
    g.setFont (boldFont (22.0f));
    drawCentred (g, "Pluck each open string (any order)", box.removeFromTop (36.0f));

    paintDetectionCircles (g, box.removeFromTop (60.0f));

    g.setColour (palette::accent);
    g.setFont (boldFont (28.0f));
    drawCentred (g, countText (detectedCount, detectTotal), box.removeFromTop (40.0f));

    g.setColour (palette::grey);
    g.setFont (plainFont (12.0f));
    drawCentred (g,
                 juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x91 Wait for each string to ring out, then move on")),
                 box.removeFromBottom (20.0f));
}

void TunerDisplay::paintDetectionCircles (juce::Graphics& g, juce::Rectangle<float> row) const
{
    // A damaged count must not turn into millions of circles on every tick.
    const auto circles = juce::jmin (detectTotal, maxDetectionCircles);

    if (circles <= 0)
        return;

    constexpr float cell = 22.0f;
    constexpr float pitch = cell + 12.0f;
    const auto centreX = row.getX() + 40.0f + juce::jmax (0.0f, row.getWidth() - 80.0f) / 2.0f;
    const auto centreY = row.getY() + 8.0f + juce::jmax (0.0f, row.getHeight() - 16.0f) / 2.0f;
    const auto span = pitch * static_cast<float> (circles) - 12.0f;
    const auto firstLeft = centreX - span / 2.0f;
    const auto top = centreY - cell / 2.0f;

    for (int i = 0; i < circles; ++i)
    {
        const auto left = firstLeft + pitch * static_cast<float> (i);

        if (i < detectedCount)
        {
            g.setColour (capturedHalo);
            g.fillEllipse (left - 4.0f, top - 4.0f, cell + 8.0f, cell + 8.0f);
            g.setColour (palette::green);
            g.fillEllipse (left, top, cell, cell);
        }
        else
        {
            g.setColour (palette::grey);
            g.drawEllipse (left + 1.0f, top + 1.0f, cell - 2.0f, cell - 2.0f, 2.0f);
        }
    }
}

void TunerDisplay::paintBanner (juce::Graphics& g, juce::Rectangle<float> inset, const juce::RectangleList<int>& veiled) const
{
    const auto box = bannerBoxOf (inset);
    const auto bannerAccent = bannerConfidence > 0.6f ? palette::green : palette::amber;

    fillVeil (g, bannerFill, box, bannerCornerSize, veiled);
    g.setColour (bannerAccent);
    g.drawRoundedRectangle (box.reduced (0.5f), bannerCornerSize, 2.5f);

    auto inner = box.reduced (16.0f);

    g.setFont (boldFont (14.0f));
    drawCentred (g, "DETECTED", inner.removeFromTop (24.0f));

    g.setColour (juce::Colours::white);
    g.setFont (boldFont (32.0f));
    drawCentred (g, bannerText, inner.removeFromTop (44.0f));

    g.setColour (palette::grey);
    g.setFont (plainFont (13.0f));
    drawCentred (g, confidenceText (bannerConfidence), inner.removeFromTop (20.0f));
}
