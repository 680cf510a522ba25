/*
 * Builds the fixed lists of named tunings for each instrument and string count, and hands them out
 * by instrument and string count. The constructor fills one vector per combination, guitar with
 * six to nine strings and bass with four to six, and also fills the variants table. getTunings
 * picks a list with a switch, and getStringCounts reads the counts from variants, so the switch
 * and the table must name the same combinations. Each note is a whole number of half steps, lowest
 * string first, as the short names show.
 */
#include "tunings/TuningDatabase.h"

namespace
{
// The string count comes from the notes themselves, so every tuning made here has numStrings equal
// to its notes' size. The names go through fromUTF8, so a name may hold characters beyond ASCII.
Tuning makeTuning (const char* name, const char* shortName, std::vector<int> notes)
{
    Tuning tuning;
    tuning.name = juce::String::fromUTF8 (name);
    tuning.shortName = juce::String::fromUTF8 (shortName);
    // This is set before the move on the next line, because notes is left empty afterwards.
    tuning.numStrings = static_cast<int> (notes.size());
    tuning.notes = std::move (notes);
    return tuning;
}
} // namespace

// A tuning's position in its list is the tuning index kept in the settings files and the host state:
// rows are only ever appended, never reordered or removed.
TuningDatabase::TuningDatabase()
{
    // Notes count in half steps. Eb Standard is E Standard less one on every string. Drop D lowers
    // only the lowest string of E Standard, from 40 to 38, two half steps, and the other strings
    // stay as they are.
    guitar6 = {
        makeTuning ("E Standard", "E A D G B E", { 40, 45, 50, 55, 59, 64 }),
        makeTuning ("Eb Standard / Half Step Down", "Eb Ab Db Gb Bb Eb", { 39, 44, 49, 54, 58, 63 }),
        makeTuning ("D Standard / Whole Step Down", "D G C F A D", { 38, 43, 48, 53, 57, 62 }),
        makeTuning ("C# Standard", "C# F# B E G# C#", { 37, 42, 47, 52, 56, 61 }),
        makeTuning ("C Standard", "C F A# D# G C", { 36, 41, 46, 51, 55, 60 }),
        makeTuning ("B Standard", "B E A D F# B", { 35, 40, 45, 50, 54, 59 }),
        makeTuning ("Bb Standard", "Bb Eb Ab Db F Bb", { 34, 39, 44, 49, 53, 58 }),
        makeTuning ("A Standard", "A D G C E A", { 33, 38, 43, 48, 52, 57 }),
        makeTuning ("Drop D", "D A D G B E", { 38, 45, 50, 55, 59, 64 }),
        makeTuning ("Drop Db / Drop C#", "Db Ab Db Gb Bb Eb", { 37, 44, 49, 54, 58, 63 }),
        makeTuning ("Drop C", "C G C F A D", { 36, 43, 48, 53, 57, 62 }),
        makeTuning ("Drop B", "B F# B E G# C#", { 35, 42, 47, 52, 56, 61 }),
        makeTuning ("Drop A#", "A# F A# D# G C", { 34, 41, 46, 51, 55, 60 }),
        makeTuning ("Drop A", "A E A D F# B", { 33, 40, 45, 50, 54, 59 }),
        makeTuning ("Drop G#", "G# D# G# C# F A#", { 32, 39, 44, 49, 53, 58 }),
        makeTuning ("Drop G", "G D G C E A", { 31, 38, 43, 48, 52, 57 }),
        makeTuning ("Drop F#", "F# C# F# B D# G#", { 30, 37, 42, 47, 51, 56 }),
        makeTuning ("Double Drop D", "D A D G B D", { 38, 45, 50, 55, 59, 62 }),
        makeTuning ("Double Drop C", "C G C F A C", { 36, 43, 48, 53, 57, 60 }),
        makeTuning ("Open G", "D G D G B D", { 38, 43, 50, 55, 59, 62 }),
        makeTuning ("Open D", "D A D F# A D", { 38, 45, 50, 54, 57, 62 }),
        makeTuning ("Open E", "E B E G# B E", { 40, 47, 52, 56, 59, 64 }),
        makeTuning ("Open C", "C G C G C E", { 36, 43, 48, 55, 60, 64 }),
        makeTuning ("Open A", "E A C# E A E", { 40, 45, 49, 52, 57, 64 }),
        makeTuning ("Open F", "F A C F C F", { 41, 45, 48, 53, 60, 65 }),
        makeTuning ("Open G Minor", "D G D G Bb D", { 38, 43, 50, 55, 58, 62 }),
        makeTuning ("Open D Minor", "D A D F A D", { 38, 45, 50, 53, 57, 62 }),
        makeTuning ("Open E Minor", "E B E G B E", { 40, 47, 52, 55, 59, 64 }),
        makeTuning ("Open A Minor", "E A C E A E", { 40, 45, 48, 52, 57, 64 }),
        makeTuning ("Open C Minor", "C G C G C Eb", { 36, 43, 48, 55, 60, 63 }),
        makeTuning ("DADGAD", "D A D G A D", { 38, 45, 50, 55, 57, 62 }),
        makeTuning ("DADGAD (half down)", "Db Ab Db Gb Ab Db", { 37, 44, 49, 54, 56, 61 }),
        makeTuning ("CGDGAD", "C G D G A D", { 36, 43, 50, 55, 57, 62 }),
        makeTuning ("EADEAE", "E A D E A E", { 40, 45, 50, 52, 57, 64 }),
        makeTuning ("All Fourths", "E A D G C F", { 40, 45, 50, 55, 60, 65 }),
        makeTuning ("All Fifths", "C G D A E B", { 36, 43, 50, 57, 64, 71 }),
        makeTuning ("Major Thirds", "C E G# C E G#", { 36, 40, 44, 48, 52, 56 }),
        makeTuning ("New Standard (NST)", "C G D A E G", { 36, 43, 50, 57, 64, 67 }),
    };
    // Seven strings: B Standard is E Standard with one more string, 35, five half steps below its
    // lowest. A row is found by its position, not its name, so Drop A here and Drop A in the
    // six-string list are different rows.
    guitar7 = {
        makeTuning ("B Standard", "B E A D G B E", { 35, 40, 45, 50, 55, 59, 64 }),
        makeTuning ("Bb Standard / Half Down", "Bb Eb Ab Db Gb Bb Eb", { 34, 39, 44, 49, 54, 58, 63 }),
        makeTuning ("A Standard / Whole Down", "A D G C F A D", { 33, 38, 43, 48, 53, 57, 62 }),
        makeTuning ("Ab Standard", "G# C# F# B E G# C#", { 32, 37, 42, 47, 52, 56, 61 }),
        makeTuning ("G Standard", "G C F A# D# G C", { 31, 36, 41, 46, 51, 55, 60 }),
        makeTuning ("F# Standard", "F# B E A D F# B", { 30, 35, 40, 45, 50, 54, 59 }),
        makeTuning ("F Standard", "F A# D# G# C# F A#", { 29, 34, 39, 44, 49, 53, 58 }),
        makeTuning ("Drop A", "A E A D G B E", { 33, 40, 45, 50, 55, 59, 64 }),
        makeTuning ("Drop G# / Ab", "G# D# G# C# F# A# D#", { 32, 39, 44, 49, 54, 58, 63 }),
        makeTuning ("Drop G", "G D G C F A D", { 31, 38, 43, 48, 53, 57, 62 }),
        makeTuning ("Drop F#", "F# C# F# B E G# C#", { 30, 37, 42, 47, 52, 56, 61 }),
        makeTuning ("Drop F", "F C F A# D# G C", { 29, 36, 41, 46, 51, 55, 60 }),
        makeTuning ("Drop E", "E B E A D F# B", { 28, 35, 40, 45, 50, 54, 59 }),
        makeTuning ("Drop Eb", "Eb Bb Eb Ab Db F Bb", { 27, 34, 39, 44, 49, 53, 58 }),
        makeTuning ("Drop D", "D A D G C F A#", { 26, 33, 38, 43, 48, 53, 58 }),
        makeTuning ("Treble 7 (high A)", "E A D G B E A", { 40, 45, 50, 55, 59, 64, 69 }),
        makeTuning ("Russian 7 (Open G)", "D G B D G B D", { 38, 43, 47, 50, 55, 59, 62 }),
        makeTuning ("Open Em9", "B E B E G B E", { 35, 40, 47, 52, 55, 59, 64 }),
        makeTuning ("All Fourths", "B E A D G C F", { 35, 40, 45, 50, 55, 60, 65 }),
        makeTuning ("Drop Db", "Db Ab Db Gb Bb Eb Ab", { 25, 32, 37, 42, 46, 51, 56 }),
        makeTuning ("Drop A#", "A# F A# D# G# C# F#", { 34, 41, 46, 51, 56, 61, 66 }),
        makeTuning ("Drop C", "C G C F A# D G", { 36, 43, 48, 53, 58, 62, 67 }),
    };
    // Eight strings: F# Standard adds 30 below the seven-string B Standard. Notes may repeat under
    // another name, as F Standard repeats the notes of F Standard / Half Down, and each such row
    // still has its own index.
    guitar8 = {
        makeTuning ("F# Standard", "F# B E A D G B E", { 30, 35, 40, 45, 50, 55, 59, 64 }),
        makeTuning ("F Standard / Half Down", "F Bb Eb Ab Db Gb Bb Eb", { 29, 34, 39, 44, 49, 54, 58, 63 }),
        makeTuning ("E Standard / Whole Down", "E A D G C F A D", { 28, 33, 38, 43, 48, 53, 57, 62 }),
        makeTuning ("Eb Standard", "Eb Ab Db Gb B E G# C#", { 27, 32, 37, 42, 47, 52, 56, 61 }),
        makeTuning ("D Standard", "D G C F A# D# G C", { 26, 31, 36, 41, 46, 51, 55, 60 }),
        makeTuning ("C# Standard", "C# F# B E A D F# B", { 25, 30, 35, 40, 45, 50, 54, 59 }),
        makeTuning ("C Standard", "C F A# D# G# C# F A#", { 24, 29, 34, 39, 44, 49, 53, 58 }),
        makeTuning ("Drop E", "E B E A D G B E", { 28, 35, 40, 45, 50, 55, 59, 64 }),
        makeTuning ("Drop D# / Eb", "Eb Bb Eb Ab Db Gb Bb Eb", { 27, 34, 39, 44, 49, 54, 58, 63 }),
        makeTuning ("Drop D", "D A D G C F A D", { 26, 33, 38, 43, 48, 53, 57, 62 }),
        makeTuning ("Drop C#", "C# G# C# F# B E G# C#", { 25, 32, 37, 42, 47, 52, 56, 61 }),
        makeTuning ("Drop C", "C G C F A# D# G C", { 24, 31, 36, 41, 46, 51, 55, 60 }),
        makeTuning ("Drop B", "B F# B E A D F# B", { 23, 30, 35, 40, 45, 50, 54, 59 }),
        makeTuning ("Drop Bb", "Bb F Bb Eb Ab Db F Bb", { 22, 29, 34, 39, 44, 49, 53, 58 }),
        makeTuning ("Drop A", "A E A D G C E A", { 21, 28, 33, 38, 43, 48, 52, 57 }),
        makeTuning ("F Standard", "F A# D# G# C# F# A# D#", { 29, 34, 39, 44, 49, 54, 58, 63 }),
        makeTuning ("E Standard", "E A D G C F A D", { 28, 33, 38, 43, 48, 53, 57, 62 }),
        makeTuning ("Drop F", "F C F A# D# G# C# F#", { 29, 36, 41, 46, 51, 56, 61, 66 }),
        makeTuning ("Treble 8 (high A)", "B E A D G B E A", { 35, 40, 45, 50, 55, 59, 64, 69 }),
        makeTuning ("All Fourths", "F# B E A D G C F", { 30, 35, 40, 45, 50, 55, 60, 65 }),
    };
    // Nine strings: C# Standard adds 25 below the eight-string F# Standard. Bass-Range C#0 is the
    // only row here whose short name carries octave numbers, and its lowest note is 13.
    guitar9 = {
        makeTuning ("C# Standard", "C# F# B E A D G B E", { 25, 30, 35, 40, 45, 50, 55, 59, 64 }),
        makeTuning ("C Standard / Half Down", "C F A# D# G# C# F# A# D#", { 24, 29, 34, 39, 44, 49, 54, 58, 63 }),
        makeTuning ("B Standard / Whole Down", "B E A D G C F A D", { 23, 28, 33, 38, 43, 48, 53, 57, 62 }),
        makeTuning ("Bb Standard", "Bb Eb Ab Db Gb B E G# C#", { 22, 27, 32, 37, 42, 47, 52, 56, 61 }),
        makeTuning ("A Standard", "A D G C F A# D# G C", { 21, 26, 31, 36, 41, 46, 51, 55, 60 }),
        makeTuning ("Ab Standard", "G# C# F# B E A D F# B", { 20, 25, 30, 35, 40, 45, 50, 54, 59 }),
        makeTuning ("G Standard", "G C F A# D# G# C# F A#", { 19, 24, 29, 34, 39, 44, 49, 53, 58 }),
        makeTuning ("Drop B", "B F# B E A D G B E", { 23, 30, 35, 40, 45, 50, 55, 59, 64 }),
        makeTuning ("Drop A#", "A# F A# D# G# C# F# A# D#", { 22, 29, 34, 39, 44, 49, 54, 58, 63 }),
        makeTuning ("Drop A", "A E A D G C F A D", { 21, 28, 33, 38, 43, 48, 53, 57, 62 }),
        makeTuning ("Drop G#", "G# D# G# C# F# B E G# C#", { 20, 27, 32, 37, 42, 47, 52, 56, 61 }),
        makeTuning ("Drop G", "G D G C F A# D# G C", { 19, 26, 31, 36, 41, 46, 51, 55, 60 }),
        makeTuning ("Drop F#", "F# C# F# B E A D F# B", { 18, 25, 30, 35, 40, 45, 50, 54, 59 }),
        makeTuning ("Drop F", "F C F A# D# G# C# F A#", { 17, 24, 29, 34, 39, 44, 49, 53, 58 }),
        makeTuning ("Treble 9 (high A)", "F# B E A D G B E A", { 30, 35, 40, 45, 50, 55, 59, 64, 69 }),
        makeTuning ("Bass-Range C#0", "C#0 F#0 B0 E1 A1 D2 G2 B2 E3", { 13, 18, 23, 28, 33, 38, 43, 47, 52 }),
        makeTuning ("All Fourths", "C# F# B E A D G C F", { 25, 30, 35, 40, 45, 50, 55, 60, 65 }),
    };
    // The bass lists start over at index 0. Four-string E Standard is the guitar's lowest four
    // strings twelve half steps down, from 40 45 50 55 to 28 33 38 43, and BEAD shares B
    // Standard's notes, 23 28 33 38.
    bass4 = {
        makeTuning ("E Standard", "E A D G", { 28, 33, 38, 43 }),
        makeTuning ("Eb Standard / Half Down", "Eb Ab Db Gb", { 27, 32, 37, 42 }),
        makeTuning ("D Standard / Whole Down", "D G C F", { 26, 31, 36, 41 }),
        makeTuning ("Db Standard", "Db Gb B E", { 25, 30, 35, 40 }),
        makeTuning ("C Standard", "C F A# D#", { 24, 29, 34, 39 }),
        makeTuning ("B Standard", "B E A D", { 23, 28, 33, 38 }),
        makeTuning ("Drop D", "D A D G", { 26, 33, 38, 43 }),
        makeTuning ("Drop Db / C#", "Db Ab Db Gb", { 25, 32, 37, 42 }),
        makeTuning ("Drop C", "C G C F", { 24, 31, 36, 41 }),
        makeTuning ("Drop B", "B F# B E", { 23, 30, 35, 40 }),
        makeTuning ("Drop A#", "A# F A# D#", { 22, 29, 34, 39 }),
        makeTuning ("Drop A", "A E A D", { 21, 28, 33, 38 }),
        makeTuning ("BEAD (Low B)", "B E A D", { 23, 28, 33, 38 }),
        makeTuning ("Tenor (EADG up oct.)", "A D G C", { 33, 38, 43, 48 }),
        makeTuning ("All Fifths (CGDA)", "C G D A", { 24, 31, 38, 45 }),
    };
    // Five strings: B Standard adds 23 below four-string E Standard, and All Fourths (BEADG) holds
    // the same notes as B Standard.
    bass5 = {
        makeTuning ("B Standard", "B E A D G", { 23, 28, 33, 38, 43 }),
        makeTuning ("Bb Standard / Half Down", "Bb Eb Ab Db Gb", { 22, 27, 32, 37, 42 }),
        makeTuning ("A Standard / Whole Down", "A D G C F", { 21, 26, 31, 36, 41 }),
        makeTuning ("Ab Standard", "G# C# F# B E", { 20, 25, 30, 35, 40 }),
        makeTuning ("G Standard", "G C F A# D#", { 19, 24, 29, 34, 39 }),
        makeTuning ("F# Standard", "F# B E A D", { 18, 23, 28, 33, 38 }),
        makeTuning ("Drop A", "A E A D G", { 21, 28, 33, 38, 43 }),
        makeTuning ("Drop G# / Ab", "G# D# G# C# F#", { 20, 27, 32, 37, 42 }),
        makeTuning ("Drop G", "G D G C F", { 19, 26, 31, 36, 41 }),
        makeTuning ("Drop F#", "F# C# F# B E", { 18, 25, 30, 35, 40 }),
        makeTuning ("Drop F", "F C F A# D#", { 17, 24, 29, 34, 39 }),
        makeTuning ("Drop E", "E B E A D", { 16, 23, 28, 33, 38 }),
        makeTuning ("Tenor (EADGC)", "E A D G C", { 28, 33, 38, 43, 48 }),
        makeTuning ("All Fourths (BEADG)", "B E A D G", { 23, 28, 33, 38, 43 }),
    };
    // Six strings add a higher string instead: B Standard is the five-string one with 48 on top.
    // Piccolo is that same tuning raised twelve half steps on every string, from 23 to 35 through
    // 48 to 60.
    bass6 = {
        makeTuning ("B Standard", "B E A D G C", { 23, 28, 33, 38, 43, 48 }),
        makeTuning ("Bb Standard / Half Down", "Bb Eb Ab Db Gb B", { 22, 27, 32, 37, 42, 47 }),
        makeTuning ("A Standard / Whole Down", "A D G C F A#", { 21, 26, 31, 36, 41, 46 }),
        makeTuning ("Ab Standard", "G# C# F# B E A", { 20, 25, 30, 35, 40, 45 }),
        makeTuning ("G Standard", "G C F A# D# G#", { 19, 24, 29, 34, 39, 44 }),
        makeTuning ("F# Standard", "F# B E A D G", { 18, 23, 28, 33, 38, 43 }),
        makeTuning ("Drop A", "A E A D G C", { 21, 28, 33, 38, 43, 48 }),
        makeTuning ("Drop G# / Ab", "G# D# G# C# F# B", { 20, 27, 32, 37, 42, 47 }),
        makeTuning ("Drop G", "G D G C F A#", { 19, 26, 31, 36, 41, 46 }),
        makeTuning ("Drop F#", "F# C# F# B E A", { 18, 25, 30, 35, 40, 45 }),
        makeTuning ("All Fourths", "B E A D G C", { 23, 28, 33, 38, 43, 48 }),
        makeTuning ("Piccolo (octave up)", "B E A D G C", { 35, 40, 45, 50, 55, 60 }),
    };

    // Each pair names a list that the constructor filled and that getTunings returns.
    // getStringCounts gives the counts in this order, so guitar yields 6, 7, 8, 9 and bass yields
    // 4, 5, 6. A pair added here without a matching case in getTunings would offer a count whose
    // list is empty.
    variants = { { InstrumentType::Guitar, 6 },
                 { InstrumentType::Guitar, 7 },
                 { InstrumentType::Guitar, 8 },
                 { InstrumentType::Guitar, 9 },
                 { InstrumentType::Bass, 4 },
                 { InstrumentType::Bass, 5 },
                 { InstrumentType::Bass, 6 } };
}

// Returns a reference to a member list, which stays valid as long as the database lives. A
// combination with no list gets the shared empty list, so a caller must check an index against the
// size before using it.
const std::vector<Tuning>& TuningDatabase::getTunings (InstrumentType instrument, int numStrings) const
{
    // Only Guitar takes this branch. Bass, and any other value of the enum that a file may carry,
    // falls through to the bass lists below.
    if (instrument == InstrumentType::Guitar)
    {
        switch (numStrings)
        {
            case 6:
                return guitar6;
            case 7:
                return guitar7;
            case 8:
                return guitar8;
            case 9:
                return guitar9;
            // A guitar with 4 or 5 strings lies within kFewestStrings and kMostStrings but has no
            // list here.
            default:
                return emptyList;
        }
    }

    // An instrument value the enum does not name, with 4, 5 or 6 strings, therefore gets a bass
    // list.
    switch (numStrings)
    {
        case 4:
            return bass4;
        case 5:
            return bass5;
        case 6:
            return bass6;
        default:
            return emptyList;
    }
}

std::vector<int> TuningDatabase::getStringCounts (InstrumentType instrument) const
{
    // As in getTunings, every instrument other than Guitar counts as bass, so an unknown value
    // gets the counts 4, 5 and 6.
    const auto guitar = instrument == InstrumentType::Guitar;
    std::vector<int> counts;

    for (const auto& variant : variants)
        if ((variant.instrument == InstrumentType::Guitar) == guitar)
            counts.push_back (variant.numStrings);

    // The vector would be empty only if variants held no pair of the asked kind, and the
    // constructor's table holds pairs of both kinds.
    return counts;
}
