/*
 * Compares TuningDatabase's seven lists (guitar with 6 to 9 strings, bass with 4 to 6) against a
 * separate copy of the published catalogue kept here as pipe-separated text. The published rows
 * are grouped by list name, and each is compared as one string rebuilt from the matching Tuning,
 * so any change in order, name, note text or MIDI numbers fails. Later tests check rules each
 * tuning must keep on its own: strictly rising notes, spellings that agree with their MIDI pitch
 * classes, and the known duplicate pairs. Others cover the extreme notes, the empty list for pairs
 * without one, and noteNameWithOctave, including its octaves for negative and extreme ints.
 */
#include "tunings/Pitch.h"
#include "tunings/TuningDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>

namespace
{
// The catalogue as published, one row per line: list, position, name, note text, MIDI notes. Kept apart
// from the catalogue's own source so that a mistyped row shows up as a difference between the two.
constexpr const char* publishedRows = R"(
guitar6|0|E Standard|E A D G B E|40 45 50 55 59 64
guitar6|1|Eb Standard / Half Step Down|Eb Ab Db Gb Bb Eb|39 44 49 54 58 63
guitar6|2|D Standard / Whole Step Down|D G C F A D|38 43 48 53 57 62
guitar6|3|C# Standard|C# F# B E G# C#|37 42 47 52 56 61
guitar6|4|C Standard|C F A# D# G C|36 41 46 51 55 60
guitar6|5|B Standard|B E A D F# B|35 40 45 50 54 59
guitar6|6|Bb Standard|Bb Eb Ab Db F Bb|34 39 44 49 53 58
guitar6|7|A Standard|A D G C E A|33 38 43 48 52 57
guitar6|8|Drop D|D A D G B E|38 45 50 55 59 64
guitar6|9|Drop Db / Drop C#|Db Ab Db Gb Bb Eb|37 44 49 54 58 63
guitar6|10|Drop C|C G C F A D|36 43 48 53 57 62
guitar6|11|Drop B|B F# B E G# C#|35 42 47 52 56 61
guitar6|12|Drop A#|A# F A# D# G C|34 41 46 51 55 60
guitar6|13|Drop A|A E A D F# B|33 40 45 50 54 59
guitar6|14|Drop G#|G# D# G# C# F A#|32 39 44 49 53 58
guitar6|15|Drop G|G D G C E A|31 38 43 48 52 57
guitar6|16|Drop F#|F# C# F# B D# G#|30 37 42 47 51 56
guitar6|17|Double Drop D|D A D G B D|38 45 50 55 59 62
guitar6|18|Double Drop C|C G C F A C|36 43 48 53 57 60
guitar6|19|Open G|D G D G B D|38 43 50 55 59 62
guitar6|20|Open D|D A D F# A D|38 45 50 54 57 62
guitar6|21|Open E|E B E G# B E|40 47 52 56 59 64
guitar6|22|Open C|C G C G C E|36 43 48 55 60 64
guitar6|23|Open A|E A C# E A E|40 45 49 52 57 64
guitar6|24|Open F|F A C F C F|41 45 48 53 60 65
guitar6|25|Open G Minor|D G D G Bb D|38 43 50 55 58 62
guitar6|26|Open D Minor|D A D F A D|38 45 50 53 57 62
guitar6|27|Open E Minor|E B E G B E|40 47 52 55 59 64
guitar6|28|Open A Minor|E A C E A E|40 45 48 52 57 64
guitar6|29|Open C Minor|C G C G C Eb|36 43 48 55 60 63
guitar6|30|DADGAD|D A D G A D|38 45 50 55 57 62
guitar6|31|DADGAD (half down)|Db Ab Db Gb Ab Db|37 44 49 54 56 61
guitar6|32|CGDGAD|C G D G A D|36 43 50 55 57 62
guitar6|33|EADEAE|E A D E A E|40 45 50 52 57 64
guitar6|34|All Fourths|E A D G C F|40 45 50 55 60 65
guitar6|35|All Fifths|C G D A E B|36 43 50 57 64 71
guitar6|36|Major Thirds|C E G# C E G#|36 40 44 48 52 56
guitar6|37|New Standard (NST)|C G D A E G|36 43 50 57 64 67
guitar7|0|B Standard|B E A D G B E|35 40 45 50 55 59 64
guitar7|1|Bb Standard / Half Down|Bb Eb Ab Db Gb Bb Eb|34 39 44 49 54 58 63
guitar7|2|A Standard / Whole Down|A D G C F A D|33 38 43 48 53 57 62
guitar7|3|Ab Standard|G# C# F# B E G# C#|32 37 42 47 52 56 61
guitar7|4|G Standard|G C F A# D# G C|31 36 41 46 51 55 60
guitar7|5|F# Standard|F# B E A D F# B|30 35 40 45 50 54 59
guitar7|6|F Standard|F A# D# G# C# F A#|29 34 39 44 49 53 58
guitar7|7|Drop A|A E A D G B E|33 40 45 50 55 59 64
guitar7|8|Drop G# / Ab|G# D# G# C# F# A# D#|32 39 44 49 54 58 63
guitar7|9|Drop G|G D G C F A D|31 38 43 48 53 57 62
guitar7|10|Drop F#|F# C# F# B E G# C#|30 37 42 47 52 56 61
guitar7|11|Drop F|F C F A# D# G C|29 36 41 46 51 55 60
guitar7|12|Drop E|E B E A D F# B|28 35 40 45 50 54 59
guitar7|13|Drop Eb|Eb Bb Eb Ab Db F Bb|27 34 39 44 49 53 58
guitar7|14|Drop D|D A D G C F A#|26 33 38 43 48 53 58
guitar7|15|Treble 7 (high A)|E A D G B E A|40 45 50 55 59 64 69
guitar7|16|Russian 7 (Open G)|D G B D G B D|38 43 47 50 55 59 62
guitar7|17|Open Em9|B E B E G B E|35 40 47 52 55 59 64
guitar7|18|All Fourths|B E A D G C F|35 40 45 50 55 60 65
guitar7|19|Drop Db|Db Ab Db Gb Bb Eb Ab|25 32 37 42 46 51 56
guitar7|20|Drop A#|A# F A# D# G# C# F#|34 41 46 51 56 61 66
guitar7|21|Drop C|C G C F A# D G|36 43 48 53 58 62 67
guitar8|0|F# Standard|F# B E A D G B E|30 35 40 45 50 55 59 64
guitar8|1|F Standard / Half Down|F Bb Eb Ab Db Gb Bb Eb|29 34 39 44 49 54 58 63
guitar8|2|E Standard / Whole Down|E A D G C F A D|28 33 38 43 48 53 57 62
guitar8|3|Eb Standard|Eb Ab Db Gb B E G# C#|27 32 37 42 47 52 56 61
guitar8|4|D Standard|D G C F A# D# G C|26 31 36 41 46 51 55 60
guitar8|5|C# Standard|C# F# B E A D F# B|25 30 35 40 45 50 54 59
guitar8|6|C Standard|C F A# D# G# C# F A#|24 29 34 39 44 49 53 58
guitar8|7|Drop E|E B E A D G B E|28 35 40 45 50 55 59 64
guitar8|8|Drop D# / Eb|Eb Bb Eb Ab Db Gb Bb Eb|27 34 39 44 49 54 58 63
guitar8|9|Drop D|D A D G C F A D|26 33 38 43 48 53 57 62
guitar8|10|Drop C#|C# G# C# F# B E G# C#|25 32 37 42 47 52 56 61
guitar8|11|Drop C|C G C F A# D# G C|24 31 36 41 46 51 55 60
guitar8|12|Drop B|B F# B E A D F# B|23 30 35 40 45 50 54 59
guitar8|13|Drop Bb|Bb F Bb Eb Ab Db F Bb|22 29 34 39 44 49 53 58
guitar8|14|Drop A|A E A D G C E A|21 28 33 38 43 48 52 57
guitar8|15|F Standard|F A# D# G# C# F# A# D#|29 34 39 44 49 54 58 63
guitar8|16|E Standard|E A D G C F A D|28 33 38 43 48 53 57 62
guitar8|17|Drop F|F C F A# D# G# C# F#|29 36 41 46 51 56 61 66
guitar8|18|Treble 8 (high A)|B E A D G B E A|35 40 45 50 55 59 64 69
guitar8|19|All Fourths|F# B E A D G C F|30 35 40 45 50 55 60 65
guitar9|0|C# Standard|C# F# B E A D G B E|25 30 35 40 45 50 55 59 64
guitar9|1|C Standard / Half Down|C F A# D# G# C# F# A# D#|24 29 34 39 44 49 54 58 63
guitar9|2|B Standard / Whole Down|B E A D G C F A D|23 28 33 38 43 48 53 57 62
guitar9|3|Bb Standard|Bb Eb Ab Db Gb B E G# C#|22 27 32 37 42 47 52 56 61
guitar9|4|A Standard|A D G C F A# D# G C|21 26 31 36 41 46 51 55 60
guitar9|5|Ab Standard|G# C# F# B E A D F# B|20 25 30 35 40 45 50 54 59
guitar9|6|G Standard|G C F A# D# G# C# F A#|19 24 29 34 39 44 49 53 58
guitar9|7|Drop B|B F# B E A D G B E|23 30 35 40 45 50 55 59 64
guitar9|8|Drop A#|A# F A# D# G# C# F# A# D#|22 29 34 39 44 49 54 58 63
guitar9|9|Drop A|A E A D G C F A D|21 28 33 38 43 48 53 57 62
guitar9|10|Drop G#|G# D# G# C# F# B E G# C#|20 27 32 37 42 47 52 56 61
guitar9|11|Drop G|G D G C F A# D# G C|19 26 31 36 41 46 51 55 60
guitar9|12|Drop F#|F# C# F# B E A D F# B|18 25 30 35 40 45 50 54 59
guitar9|13|Drop F|F C F A# D# G# C# F A#|17 24 29 34 39 44 49 53 58
guitar9|14|Treble 9 (high A)|F# B E A D G B E A|30 35 40 45 50 55 59 64 69
guitar9|15|Bass-Range C#0|C#0 F#0 B0 E1 A1 D2 G2 B2 E3|13 18 23 28 33 38 43 47 52
guitar9|16|All Fourths|C# F# B E A D G C F|25 30 35 40 45 50 55 60 65
bass4|0|E Standard|E A D G|28 33 38 43
bass4|1|Eb Standard / Half Down|Eb Ab Db Gb|27 32 37 42
bass4|2|D Standard / Whole Down|D G C F|26 31 36 41
bass4|3|Db Standard|Db Gb B E|25 30 35 40
bass4|4|C Standard|C F A# D#|24 29 34 39
bass4|5|B Standard|B E A D|23 28 33 38
bass4|6|Drop D|D A D G|26 33 38 43
bass4|7|Drop Db / C#|Db Ab Db Gb|25 32 37 42
bass4|8|Drop C|C G C F|24 31 36 41
bass4|9|Drop B|B F# B E|23 30 35 40
bass4|10|Drop A#|A# F A# D#|22 29 34 39
bass4|11|Drop A|A E A D|21 28 33 38
bass4|12|BEAD (Low B)|B E A D|23 28 33 38
bass4|13|Tenor (EADG up oct.)|A D G C|33 38 43 48
bass4|14|All Fifths (CGDA)|C G D A|24 31 38 45
bass5|0|B Standard|B E A D G|23 28 33 38 43
bass5|1|Bb Standard / Half Down|Bb Eb Ab Db Gb|22 27 32 37 42
bass5|2|A Standard / Whole Down|A D G C F|21 26 31 36 41
bass5|3|Ab Standard|G# C# F# B E|20 25 30 35 40
bass5|4|G Standard|G C F A# D#|19 24 29 34 39
bass5|5|F# Standard|F# B E A D|18 23 28 33 38
bass5|6|Drop A|A E A D G|21 28 33 38 43
bass5|7|Drop G# / Ab|G# D# G# C# F#|20 27 32 37 42
bass5|8|Drop G|G D G C F|19 26 31 36 41
bass5|9|Drop F#|F# C# F# B E|18 25 30 35 40
bass5|10|Drop F|F C F A# D#|17 24 29 34 39
bass5|11|Drop E|E B E A D|16 23 28 33 38
bass5|12|Tenor (EADGC)|E A D G C|28 33 38 43 48
bass5|13|All Fourths (BEADG)|B E A D G|23 28 33 38 43
bass6|0|B Standard|B E A D G C|23 28 33 38 43 48
bass6|1|Bb Standard / Half Down|Bb Eb Ab Db Gb B|22 27 32 37 42 47
bass6|2|A Standard / Whole Down|A D G C F A#|21 26 31 36 41 46
bass6|3|Ab Standard|G# C# F# B E A|20 25 30 35 40 45
bass6|4|G Standard|G C F A# D# G#|19 24 29 34 39 44
bass6|5|F# Standard|F# B E A D G|18 23 28 33 38 43
bass6|6|Drop A|A E A D G C|21 28 33 38 43 48
bass6|7|Drop G# / Ab|G# D# G# C# F# B|20 27 32 37 42 47
bass6|8|Drop G|G D G C F A#|19 26 31 36 41 46
bass6|9|Drop F#|F# C# F# B E A|18 25 30 35 40 45
bass6|10|All Fourths|B E A D G C|23 28 33 38 43 48
bass6|11|Piccolo (octave up)|B E A D G C|35 40 45 50 55 60)";

// One list of the catalogue: its name in publishedRows, the instrument and string count getTunings
// takes to find it, and how many rows it must hold.
struct Variant
{
    const char* listName;
    InstrumentType instrument;
    int numStrings;
    size_t size;
};

// The sizes add up to 38 + 22 + 20 + 17 + 15 + 14 + 12 = 138, the total
// ListsEveryPublishedRowInOrder expects.
const Variant variants[] = {
    { "guitar6", InstrumentType::Guitar, 6, 38 },
    { "guitar7", InstrumentType::Guitar, 7, 22 },
    { "guitar8", InstrumentType::Guitar, 8, 20 },
    { "guitar9", InstrumentType::Guitar, 9, 17 },
    { "bass4", InstrumentType::Bass, 4, 15 },
    { "bass5", InstrumentType::Bass, 5, 14 },
    { "bass6", InstrumentType::Bass, 6, 12 },
};

// Groups rows by the text before each row's first '|'. Without trim, the newline after the raw
// string's opening would become an empty row under an empty name. StringArray::add appends, so
// rows keep their order within each list.
std::map<juce::String, juce::StringArray> publishedListsByName()
{
    std::map<juce::String, juce::StringArray> lists;

    for (const auto& row : juce::StringArray::fromLines (juce::String (publishedRows).trim()))
        lists[row.upToFirstOccurrenceOf ("|", false, false)].add (row);

    return lists;
}

// Rebuilds a row in publishedRows's format from a Tuning, with shortName as the note-text column
// and notes joined by single spaces. A row and its rebuilt form match only when every column
// matches exactly.
juce::String rowOf (const juce::String& listName, int position, const Tuning& tuning)
{
    juce::StringArray notes;

    for (const auto note : tuning.notes)
        notes.add (juce::String (note));

    return listName + "|" + juce::String (position) + "|" + tuning.name + "|" + tuning.shortName + "|"
           + notes.joinIntoString (" ");
}

/** The pitch class a spelled note names: a letter, then an optional sharp or flat ("Eb", "C#", "F#0"). */
int pitchClassOfSpelling (const juce::String& spelling)
{
    // Semitones above C for each letter, indexed from 'A'. The first character must be a capital A
    // to G, or the index falls outside the table.
    const int letterClasses[] = { 9, 11, 0, 2, 4, 5, 7 }; // A B C D E F G
    const auto letter = letterClasses[spelling[0] - 'A'];
    // Only the second character is read, so "C#0" counts as sharp, "B0" as natural, and any octave
    // digit is ignored.
    const auto accidental = spelling[1] == '#' ? 1 : (spelling[1] == 'b' ? -1 : 0);
    // The sum can fall outside 0 to 11, as for Cb (-1) or B# (12). It is only ever compared with
    // pitchClassOf of a MIDI note, so both sides pass through the same function.
    return pitchClassOf (letter + accidental);
}
} // namespace

TEST (TuningDatabase, ListsEveryPublishedRowInOrder)
{
    const TuningDatabase database;
    auto published = publishedListsByName();
    size_t total = 0;

    for (const auto& variant : variants)
    {
        const auto& tunings = database.getTunings (variant.instrument, variant.numStrings);
        // The map's operator[] creates an empty list for an unknown name, which then fails the
        // size check instead of throwing.
        const auto& rows = published[variant.listName];
        // ASSERT ends the test on a size mismatch, because rows and tunings are indexed together
        // below and a short tunings list would be read past its end.
        ASSERT_EQ (tunings.size(), variant.size) << variant.listName;
        ASSERT_EQ ((size_t) rows.size(), variant.size) << variant.listName;

        for (int position = 0; position < rows.size(); ++position)
            EXPECT_EQ (rowOf (variant.listName, position, tunings[(size_t) position]), rows[position]);

        total += tunings.size();
    }

    EXPECT_EQ (total, 138u);
}

TEST (TuningDatabase, EveryTuningIsConsistentWithItsOwnNoteText)
{
    const TuningDatabase database;

    for (const auto& variant : variants)
    {
        for (const auto& tuning : database.getTunings (variant.instrument, variant.numStrings))
        {
            SCOPED_TRACE (tuning.name);
            ASSERT_EQ (tuning.numStrings, variant.numStrings);
            ASSERT_EQ (tuning.notes.size(), (size_t) variant.numStrings);
            // greater_equal finds the first neighbouring pair where a note is not below the next
            // one. Finding none means notes rise strictly from the lowest string, which
            // LowestAndHighestNotesAreWherePublished relies on when it takes front and back.
            EXPECT_EQ (std::adjacent_find (tuning.notes.begin(), tuning.notes.end(), std::greater_equal<>()), tuning.notes.end());

            // The note text must split into exactly one spelling per string, and spelling i is
            // checked against notes[i]. For example, "Eb" has pitch class 4 - 1 = 3, and its note
            // 39 gives 39 mod 12 = 3.
            const auto spellings = juce::StringArray::fromTokens (tuning.shortName, " ", {});
            ASSERT_EQ (spellings.size(), tuning.numStrings);

            for (int i = 0; i < spellings.size(); ++i)
            {
                const auto note = tuning.notes[(size_t) i];
                EXPECT_EQ (pitchClassOfSpelling (spellings[i]), pitchClassOf (note)) << spellings[i];

                // The one row that spells octaves out names each note in full.
                if (spellings[i].containsAnyOf ("0123456789"))
                {
                    // noteNameWithOctave spells sharps only, so this row must too. "C#0" must
                    // equal the name of 13, which is octave 13 / 12 - 1 = 0 and pitch class 1.
                    EXPECT_EQ (spellings[i], noteNameWithOctave (note));
                }
            }
        }
    }
}

// Spot checks on a few rows, which fail with a direct message if one of them moves, alongside the
// full comparison above.
TEST (TuningDatabase, KnownRowsHoldTheirPlaces)
{
    const TuningDatabase database;
    const auto& guitar6 = database.getTunings (InstrumentType::Guitar, 6);

    EXPECT_EQ (guitar6[0].name, "E Standard");
    EXPECT_EQ (guitar6[8].name, "Drop D");
    EXPECT_EQ (guitar6[8].notes, (std::vector<int> { 38, 45, 50, 55, 59, 64 }));
    EXPECT_EQ (database.getTunings (InstrumentType::Guitar, 9)[15].shortName, "C#0 F#0 B0 E1 A1 D2 G2 B2 E3");
    EXPECT_EQ (database.getTunings (InstrumentType::Bass, 6)[11].name, "Piccolo (octave up)");
}

// Every pair a < b within a list is compared by notes alone, so rows that sound the same under
// different names are found. The result is ordered by list, then a, then b, and must equal exactly
// these five.
TEST (TuningDatabase, ExactlyTheFivePublishedPairsShareTheirNotes)
{
    const TuningDatabase database;
    std::vector<juce::String> pairs;

    for (const auto& variant : variants)
    {
        const auto& tunings = database.getTunings (variant.instrument, variant.numStrings);

        for (size_t a = 0; a < tunings.size(); ++a)
            for (size_t b = a + 1; b < tunings.size(); ++b)
                if (tunings[a].notes == tunings[b].notes)
                    pairs.push_back (juce::String (variant.listName) + " " + juce::String (a) + "/" + juce::String (b));
    }

    // For example, guitar8 rows 1 and 15 both hold 29 34 39 44 49 54 58 63.
    EXPECT_EQ (pairs, (std::vector<juce::String> { "guitar8 1/15", "guitar8 2/16", "bass4 5/12", "bass5 0/13", "bass6 0/10" }));
}

// With strictly rising notes, front is each tuning's lowest note and back its highest. The first
// tuning replaces both INT_MAX and INT_MIN, and the extremes must be MIDI 13 in guitar9 row 15 and
// 71 in guitar6 row 35.
TEST (TuningDatabase, LowestAndHighestNotesAreWherePublished)
{
    const TuningDatabase database;
    int lowest = INT_MAX, highest = INT_MIN;

    for (const auto& variant : variants)
    {
        for (const auto& tuning : database.getTunings (variant.instrument, variant.numStrings))
        {
            lowest = std::min (lowest, tuning.notes.front());
            highest = std::max (highest, tuning.notes.back());
        }
    }

    EXPECT_EQ (lowest, 13);
    EXPECT_EQ (database.getTunings (InstrumentType::Guitar, 9)[15].notes.front(), 13);
    EXPECT_EQ (highest, 71);
    EXPECT_EQ (database.getTunings (InstrumentType::Guitar, 6)[35].notes.back(), 71);
}

// Instruments are plain ints cast to InstrumentType: 0 gets the guitar lists (6 to 9 strings) and
// 1 the bass lists (4 to 6). Each case is a string count with no list for it: zero, negatives, the
// int extremes, and the instruments 2 and -1, whose bass fallback has no 7- or 9-string list.
TEST (TuningDatabase, PairsWithoutAListGetTheEmptyList)
{
    const TuningDatabase database;
    const struct
    {
        int instrument;
        int numStrings;
    } cases[] = { { 0, 4 }, { 0, 5 }, { 0, 3 }, { 0, 10 }, { 0, 0 }, { 0, -6 }, { 0, INT_MIN }, { 1, 7 }, { 1, 8 }, { 1, 9 }, { 1, 3 }, { 1, INT_MAX }, { 2, 7 }, { -1, 9 } };

    for (const auto& c : cases)
        EXPECT_TRUE (database.getTunings (static_cast<InstrumentType> (c.instrument), c.numStrings).empty())
            << c.instrument << " " << c.numStrings;
}

// Comparing addresses shows that the very same list object comes back for 2, -1 and the int
// extremes, not just a list with equal contents.
TEST (TuningDatabase, AnyInstrumentOtherThanGuitarGetsTheBassLists)
{
    const TuningDatabase database;

    for (const auto instrument : { 2, -1, INT_MAX, INT_MIN })
        for (const auto numStrings : { 4, 5, 6 })
            EXPECT_EQ (&database.getTunings (static_cast<InstrumentType> (instrument), numStrings),
                       &database.getTunings (InstrumentType::Bass, numStrings));
}

// A default Tuning claims six strings but holds no notes, so numStrings and notes.size() can
// differ until notes are filled in.
TEST (Tuning, DefaultIsSixStringsWithoutNotes)
{
    const Tuning tuning;

    EXPECT_TRUE (tuning.name.isEmpty());
    EXPECT_TRUE (tuning.shortName.isEmpty());
    EXPECT_EQ (tuning.numStrings, 6);
    EXPECT_TRUE (tuning.notes.empty());
}

// The expected names follow octave = note / 12 - 1 with C++'s truncating division, and a remainder
// wrapped into 0 to 11. For -1 the quotient is 0 and the remainder -1, wrapped to 11 (B), giving
// "B-1", the same text as 11. INT_MAX = 12 * 178956970 + 7 gives "G178956969". INT_MIN leaves
// remainder -8, wrapped to 4 (E), with quotient -178956970, giving "E-178956971".
TEST (NoteNameWithOctave, NamesEveryIntWithTruncatingOctaves)
{
    const struct
    {
        int midiNote;
        const char* name;
    } cases[] = {
        { 60, "C4" },
        { 61, "C#4" },
        { 69, "A4" },
        { 40, "E2" },
        { 59, "B3" },
        { 127, "G9" },
        { 12, "C0" },
        { 11, "B-1" },
        { 0, "C-1" },
        { -1, "B-1" },
        { -12, "C-2" },
        { -13, "B-2" },
        { INT_MAX, "G178956969" },
        { INT_MIN, "E-178956971" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (noteNameWithOctave (c.midiNote), c.name) << c.midiNote;
}

// MIDI 48 is C3, so 48 + pitchClass walks through one octave and expects the sharp spelling of
// each of the twelve classes.
TEST (NoteNameWithOctave, UsesEachOfTheTwelveSharpNamesInTurn)
{
    const char* names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        EXPECT_EQ (noteNameWithOctave (48 + pitchClass), juce::String (names[pitchClass]) + "3");
}
