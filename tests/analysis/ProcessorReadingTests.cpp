/*
 * Checks how KorvelundProcessor lists and picks tunings and how it turns a published pitch into a
 * reading. getCombinedTunings puts the built-ins of one instrument and string count before the
 * custom tunings of exactly that pair. getCurrentTuning clamps the stored index into that list.
 * getCurrentReading names the note and its cents and places it against the nearest string of the
 * current tuning. The helpers put custom entries straight into the library through its test access
 * and publish a frequency through the processor's test access, so no audio is processed.
 */
#include "CustomTuningLibraryTestAccess.h"
#include "KorvelundProcessorTestAccess.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <limits>

namespace
{
// The name fills both name and shortName, and the string count is the number of notes.
Tuning tuningOf (const juce::String& name, std::vector<int> notes)
{
    return { name, name, static_cast<int> (notes.size()), std::move (notes) };
}

// Copies the whole entry list, appends one entry and sets the list back through the test access.
// This puts the tuning in memory without going through the processor's own edit methods.
void addCustom (KorvelundProcessor& processor, int instrument, int numStrings, const Tuning& tuning)
{
    auto entries = processor.customLibrary->getEntries();
    entries.push_back ({ static_cast<InstrumentType> (instrument), numStrings, tuning });
    CustomTuningLibraryTestAccess::setEntries (*processor.customLibrary, entries);
}

std::vector<juce::String> namesOf (const std::vector<Tuning>& tunings)
{
    std::vector<juce::String> names;

    for (const auto& tuning : tunings)
        names.push_back (tuning.name);

    return names;
}

/** A processor whose current tuning is a custom one, selected after the built-in list of its variant. */
struct ProcessorWithTuning
{
    // The stored index is the number of built-ins of the variant, which is the first custom
    // position. With the tuning just added as the only custom of that variant, this selects
    // exactly that tuning.
    explicit ProcessorWithTuning (std::vector<int> notes, int instrument = 0)
    {
        const auto numStrings = static_cast<int> (notes.size());
        addCustom (processor, instrument, numStrings, tuningOf ("Under test", std::move (notes)));
        processor.instrument.store (instrument);
        processor.numStrings.store (numStrings);
        processor.tuningIndex.store (static_cast<int> (processor.tuningDatabase.getTunings (static_cast<InstrumentType> (instrument), numStrings).size()));
    }

    // Publishes the frequency with clarity 0.9 and the stable flag set, then reads it back.
    // present false stands for a stale pitch whose signal has gone.
    PitchReading readingAt (float frequency, bool present = true)
    {
        access.setPublished (frequency, 0.9f, present, true);
        return processor.getCurrentReading();
    }

    // Declared first, so the home exists while the processor is built and is destroyed after it.
    TemporaryHome home;
    KorvelundProcessor processor;
    KorvelundProcessorTestAccess access { processor };
};
} // namespace

TEST (ProcessorReading, CombinedListIsTheBuiltInsThenTheCustomTuningsOfExactlyThatVariant)
{
    const TemporaryHome home;
    KorvelundProcessor processor;
    addCustom (processor, 1, 5, tuningOf ("bass five", { 23, 28, 33, 38, 43 }));
    addCustom (processor, 2, 5, tuningOf ("other five", { 23, 28, 33, 38, 43 }));
    addCustom (processor, 0, 5, tuningOf ("guitar five", { 40, 45, 50, 55, 59 }));
    addCustom (processor, 2, 4, tuningOf ("other four", { 28, 33, 38, 43 }));
    addCustom (processor, 2, 5, tuningOf ("other five again", { 24, 29, 34, 39, 44 }));

    // The expected list is the built-ins of the pair in their own order, then the given custom
    // names in the order they were added. Entries of other pairs, such as guitar five among
    // instrument 2's, are left out.
    const auto expectedFor = [&processor] (int instrument, int numStrings, std::vector<juce::String> custom)
    {
        auto names = namesOf (processor.tuningDatabase.getTunings (static_cast<InstrumentType> (instrument), numStrings));
        names.insert (names.end(), custom.begin(), custom.end());
        return names;
    };

    EXPECT_EQ (namesOf (processor.getCombinedTunings (InstrumentType::Bass, 5)), expectedFor (1, 5, { "bass five" }));
    EXPECT_EQ (namesOf (processor.getCombinedTunings (static_cast<InstrumentType> (2), 5)), expectedFor (2, 5, { "other five", "other five again" }));
    // Guitar has no built-in five-string or three-string list. The first list therefore holds only
    // its custom, and the second is empty.
    EXPECT_EQ (namesOf (processor.getCombinedTunings (InstrumentType::Guitar, 5)), (std::vector<juce::String> { "guitar five" }));
    EXPECT_EQ (namesOf (processor.getCombinedTunings (InstrumentType::Guitar, 3)), std::vector<juce::String>());

    // The custom of instrument 2 with 4 strings comes last, after that pair's built-ins.
    const auto combined = processor.getCombinedTunings (static_cast<InstrumentType> (2), 4);
    ASSERT_FALSE (combined.empty());
    EXPECT_EQ (combined.back().notes, (std::vector<int> { 28, 33, 38, 43 }));
}

TEST (ProcessorReading, CurrentTuningClampsTheIndexWithoutStoringIt)
{
    const TemporaryHome home;
    KorvelundProcessor processor;
    // Guitar with four strings has no built-ins, so the three customs sit at indices 0, 1 and 2.
    addCustom (processor, 0, 4, tuningOf ("first", { 40, 45, 50, 55 }));
    addCustom (processor, 0, 4, tuningOf ("second", { 38, 45, 50, 55 }));
    addCustom (processor, 0, 4, tuningOf ("third", { 36, 43, 48, 53 }));
    processor.instrument.store (0);
    processor.numStrings.store (4);

    struct Case
    {
        int index;
        const char* name;
    };

    // An out-of-range index reads the nearest end of the list, so -3 gives first and 500 gives
    // third. The stored index keeps -3 or 500.
    for (const auto c : { Case { -3, "first" }, Case { 0, "first" }, Case { 1, "second" }, Case { 2, "third" }, Case { 500, "third" } })
    {
        processor.tuningIndex.store (c.index);
        EXPECT_EQ (processor.getCurrentTuning().name, c.name) << c.index;
        EXPECT_EQ (processor.tuningIndex.load(), c.index);
    }

    // With three strings the combined list is empty, and a default tuning comes back: empty names,
    // no notes and 6 strings.
    processor.numStrings.store (3);
    const auto none = processor.getCurrentTuning();
    EXPECT_TRUE (none.name.isEmpty());
    EXPECT_TRUE (none.shortName.isEmpty());
    EXPECT_EQ (none.numStrings, 6);
    EXPECT_TRUE (none.notes.empty());
}

TEST (ProcessorReading, WithoutAPitchOnlyThePublishedValuesAreFilled)
{
    ProcessorWithTuning p ({ 40, 45, 50, 55, 59, 64 });
    // A frequency of 0 counts as no pitch. Clarity and both flags are passed through, the note
    // fields stay 0, and stringIndex is -1.
    p.access.setPublished (0.0f, 0.42f, true, true);
    const auto reading = p.processor.getCurrentReading();

    EXPECT_EQ (reading.frequency, 0.0f);
    EXPECT_EQ (reading.clarity, 0.42f);
    EXPECT_TRUE (reading.signalPresent);
    EXPECT_TRUE (reading.stable);
    EXPECT_EQ (reading.midiNote, 0);
    EXPECT_EQ (reading.cents, 0.0f);
    EXPECT_EQ (reading.stringIndex, -1);
    EXPECT_EQ (reading.targetMidi, 0);
    EXPECT_EQ (reading.centsFromTarget, 0.0f);
    EXPECT_EQ (reading.semitoneOffset, 0);
}

TEST (ProcessorReading, PlacesThePitchAgainstTheNearestStringOfStandardTuning)
{
    ProcessorWithTuning p ({ 40, 45, 50, 55, 59, 64 });

    struct Case
    {
        float frequency;
        int midiNote;
        float cents;
        int stringIndex, targetMidi;
        float centsFromTarget;
        int semitoneOffset;
    };

    // The expected values follow midiNote = round(69 + 12·log2(f / A4)), with cents as the
    // remainder, and centsFromTarget = semitoneOffset·100 + cents. For 112 Hz: 12·log2(112/440) is
    // -23.69, so 45.31 gives note 45, 31.19 cents and string A2 at index 1. For 1000 Hz: 83.21
    // gives note 83, nearest string 64, offset 19 and 1921.31 cents.
    const Case cases[] = {
        { 440.0f, 69, 0.0f, 5, 64, 500.0f, 5 },
        { 112.0f, 45, 31.19f, 1, 45, 31.19f, 0 },
        { 98.0f, 43, 0.02f, 1, 45, -199.98f, -2 }, // G2 is nearer A2 (2 semitones) than E2 (3)
        { 82.41f, 40, 0.07f, 0, 40, 0.07f, 0 },
        { 1000.0f, 83, 21.31f, 5, 64, 1921.31f, 19 },
    };

    for (const auto& c : cases)
    {
        const auto reading = p.readingAt (c.frequency);
        SCOPED_TRACE (c.frequency);

        EXPECT_EQ (reading.frequency, c.frequency);
        EXPECT_EQ (reading.midiNote, c.midiNote);
        EXPECT_NEAR (reading.cents, c.cents, 0.01f);
        EXPECT_EQ (reading.stringIndex, c.stringIndex);
        EXPECT_EQ (reading.targetMidi, c.targetMidi);
        EXPECT_NEAR (reading.centsFromTarget, c.centsFromTarget, 0.01f);
        EXPECT_EQ (reading.semitoneOffset, c.semitoneOffset);
    }

    const auto stale = p.readingAt (112.0f, false); // a stale pitch is still placed
    EXPECT_FALSE (stale.signalPresent);
    EXPECT_EQ (stale.stringIndex, 1);

    // The note is measured against A4, so 432 Hz with A4 at 432 is note 69 again, five semitones
    // above the top string.
    p.processor.a4.store (432.0f);
    const auto lowered = p.readingAt (432.0f);
    EXPECT_EQ (lowered.midiNote, 69);
    EXPECT_NEAR (lowered.centsFromTarget, 500.0f, 0.01f);
}

TEST (ProcessorReading, BreaksStringTiesTowardsTheLowerIndex)
{
    // One instance at a time: instances in one process share their custom tunings.
    {
        // 440 Hz is note 69, one semitone from both 68 and 70, and the first string wins either
        // way. The target therefore follows string order: with 70 first the offset is -1.
        ProcessorWithTuning upward ({ 68, 70 });
        EXPECT_EQ (upward.readingAt (440.0f).stringIndex, 0);
    }

    {
        ProcessorWithTuning downward ({ 70, 68 });
        const auto reading = downward.readingAt (440.0f);
        EXPECT_EQ (reading.stringIndex, 0);
        EXPECT_EQ (reading.targetMidi, 70);
        EXPECT_EQ (reading.semitoneOffset, -1);
    }

    // A lone string is always the nearest, even for 2000 Hz far above note 40.
    ProcessorWithTuning single ({ 40 });
    EXPECT_EQ (single.readingAt (2000.0f).stringIndex, 0);
}

TEST (ProcessorReading, AnEmptyTuningListStillNamesTheNote)
{
    const TemporaryHome home;
    KorvelundProcessor processor;
    KorvelundProcessorTestAccess access (processor);
    processor.instrument.store (0);
    processor.numStrings.store (3);
    // stable false does not stop the note being named. With no three-string guitar tuning there is
    // no string or target.
    access.setPublished (440.0f, 0.9f, true, false);

    const auto reading = processor.getCurrentReading();
    EXPECT_EQ (reading.midiNote, 69);
    EXPECT_EQ (reading.cents, 0.0f);
    EXPECT_EQ (reading.stringIndex, -1);
    EXPECT_EQ (reading.targetMidi, 0);
}

TEST (ProcessorReading, NeverTurnsANonFiniteNoteIntoAnInteger)
{
    // Converting a non-finite float to int is undefined in C++. Each case below gives a
    // frequency-to-A4 ratio whose logarithm is not finite: A4 zero, negative, NaN, infinite, or so
    // small that 440 divided by it overflows a float, or a frequency that is itself infinite or
    // NaN.
    constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr auto infinite = std::numeric_limits<float>::infinity();

    struct Case
    {
        float a4, frequency;
    };

    const Case cases[] = {
        { 0.0f, 440.0f },
        { -440.0f, 440.0f },
        { notANumber, 440.0f },
        { infinite, 440.0f },
        { 1.0e-40f, 440.0f },
        { 440.0f, infinite },
        { 440.0f, notANumber },
        { infinite, infinite },
    };

    for (const auto& c : cases)
    {
        // Built inside the loop, so each case's tuning is the only custom in the library and the
        // previous instance is gone before the next is made.
        ProcessorWithTuning p ({ 40, 45, 50, 55, 59, 64 });
        p.processor.a4.store (c.a4);
        const auto reading = p.readingAt (c.frequency);
        SCOPED_TRACE (testing::Message() << "A4 " << c.a4 << ", " << c.frequency << " Hz");

        // The note fields stay 0 and no string is chosen, while signalPresent is still passed
        // through.
        EXPECT_EQ (reading.midiNote, 0);
        EXPECT_EQ (reading.cents, 0.0f);
        EXPECT_EQ (reading.stringIndex, -1);
        EXPECT_EQ (reading.semitoneOffset, 0);
        EXPECT_TRUE (reading.signalPresent);
    }

    // FLT_MAX Hz is finite. 12·log2(FLT_MAX / 440) is about 1430, so the note is near 1499 and the
    // nearest string is the top one, index 5.
    ProcessorWithTuning huge ({ 40, 45, 50, 55, 59, 64 });
    const auto reading = huge.readingAt (FLT_MAX);
    EXPECT_GT (reading.midiNote, 1400);
    EXPECT_EQ (reading.stringIndex, 5);
}

TEST (ProcessorReading, CustomNotesAtTheEndsOfIntNeverOverflow)
{
    // A custom tunings file can hold any int as a note.
    struct Case
    {
        int note;
        float frequency;
        int semitoneOffset;
    };

    // semitoneOffset is the played note minus the string's note, held within int. 69 - INT_MIN and
    // 69 - (INT_MIN + 60) exceed INT_MAX by 70 and 10, so both read INT_MAX. 69 - (INT_MIN + 100)
    // is INT_MAX - 30 and fits. At 1e-30 Hz the note is about -1232, and subtracting INT_MAX goes
    // below INT_MIN, so it reads INT_MIN.
    const Case cases[] = {
        { INT_MIN, 440.0f, INT_MAX }, // 69 - INT_MIN
        { INT_MIN + 60, 440.0f, INT_MAX },
        { INT_MIN + 100, 440.0f, 69 - (INT_MIN + 100) },
        { INT_MAX, 1.0e-30f, INT_MIN }, // far below any note, minus INT_MAX
        { INT_MAX, 440.0f, 69 - INT_MAX },
    };

    for (const auto& c : cases)
    {
        ProcessorWithTuning p ({ c.note });
        const auto reading = p.readingAt (c.frequency);
        SCOPED_TRACE (testing::Message() << c.note << " at " << c.frequency << " Hz");

        EXPECT_EQ (reading.stringIndex, 0);
        EXPECT_EQ (reading.targetMidi, c.note);
        EXPECT_EQ (reading.semitoneOffset, c.semitoneOffset);
        // Even with a semitone part this large, centsFromTarget must stay a number.
        EXPECT_FALSE (std::isnan (reading.centsFromTarget));
    }
}
