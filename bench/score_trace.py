#!/usr/bin/python3
"""Scores a KorvelundPitchTrace run over the notes of make_plucks.py against their known pitch.

    python3 score_trace.py --manifest DIR/manifest.csv trace.txt [--markdown]

Per group of notes of one family, for the raw detector frequency and for the published one:
- error: median and 95th percentile of |cents| from the true pitch over the steady part, counting
  only frames within 50 cents (the others are gross errors);
- gross: frames of the steady part with no pitch or a pitch more than 50 cents off, in percent;
- octave: frames of the steady part within 50 cents of one or two octaves off, in percent;
- latency: from the pluck to the first published stable reading within 5 cents of the settled pitch:
  how many of the group's notes get one, the median over those, and the worst ("never" when a note
  gets none);
- attack: the share of notes with a published reading 1100 cents or more off (an octave or more)
  within 0.6 s of the pluck, and the share with one 50 to 1100 cents off (another note) there; the
  notes with a published reading 1100 cents or more off flagged stable anywhere after the pluck; and
  the median time from the pluck to the first published reading within 5 cents, stable or not
  ("never" when most notes get none).

The steady part is every analysis whose window lies wholly between 0.5 seconds after the pluck and
3 seconds after it or the string's fading by 30 dB, whichever comes first; the true pitch there is
the note's pitch with what is left of its glide at the window's centre (at the centre of the part
of the window after the pluck, for windows that begin before it). Notes written with another start
or with hum (make_plucks.py --starts, --hums) are scored in rows of their own. Under hum each row is
followed by one scoring only the frames of the steady part where the note stands at least 10 dB above
the hum and noise (its level over 85 ms, as the manifest's above_hum_s records); its latency and
attack columns are the notes' own, as in the row above it.
"""

import argparse
import csv
import math
import pathlib
import sys

import numpy as np

STEADY_FROM_S = 0.5
STEADY_UNTIL_S = 3.0
GROSS_CENTS = 50.0
LATENCY_CENTS = 5.0
ATTACK_S = 0.6
OCTAVE_OFF_CENTS = 1100.0
ABOVE_HUM_DB = 10.0  # as make_plucks.py records it
# The rows of the table: per family, groups of notes and then the whole family. The plucks' rows keep
# their plain labels; the other families' rows are named after the family.
ROWS = {
    "pluck": [(13, 27), (28, 39), (40, 51), (52, 63), (64, 76), (13, 76)],
    "acoustic-guitar": [(40, 45), (46, 51), (52, 64), (40, 64)],
    "acoustic-bass": [(23, 27), (28, 33), (34, 40), (23, 40)],
    "attack-guitar": [(40, 51), (52, 63), (64, 76), (40, 76)],
    "attack-bass": [(26, 33), (34, 43), (26, 43)],
}
DEFAULT_VARIANT = ("noise", "none")
# The frames a row scores: the steady part, and under hum also the part of it above the hum.
PARTS = ["steady", "above hum"]
NOTE_NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]


def note_name(midi):
    return f"{NOTE_NAMES[midi % 12]}{midi // 12 - 1}"


def read_trace(path):
    """{file name: (rate, window, rows of time, raw, published, stable)}."""
    sections = {}
    current = None

    for line in open(path):
        line = line.strip()
        if line.startswith("# file:"):
            current = {"rows": []}
            sections[pathlib.Path(line.split(":", 1)[1].strip()).name] = current
        elif line.startswith("# rate:"):
            current["rate"] = float(line.split(":", 1)[1])
        elif line.startswith("# window:"):
            current["window"] = int(line.split(":", 1)[1])
        elif line and not line.startswith("#"):
            current["rows"].append([float(value) for value in line.split()])

    return {name: (s["rate"], s["window"], np.array(s["rows"]).reshape(-1, 4)) for name, s in sections.items()}


def cents(frequency, reference):
    with np.errstate(divide="ignore", invalid="ignore"):
        return 1200.0 * np.log2(frequency / reference)


def score_note(note, rate, window, rows):
    """The steady part's errors in cents (nan for no pitch), raw and published, the latency, and the
    attack's figures."""
    onset = float(note["onset_s"])
    nominal = float(note["frequency_hz"])
    time, raw, published, stable = rows.T

    start = time - (window - 1) / rate
    centre = np.where(start >= onset, time - (window - 1) / (2.0 * rate), (onset + time) / 2.0)
    steady = (start >= onset + STEADY_FROM_S) & (time <= onset + min(STEADY_UNTIL_S, float(note["fade_s"])))
    glide = float(note["glide_cents"]) * np.exp(-(centre - onset) / float(note["glide_tau_s"]))
    truth = nominal * 2.0 ** (glide / 1200.0)

    # Under hum, also the part of it where the note stands at least 10 dB above the hum and noise.
    above_hum_s = note.get("above_hum_s") or ""
    parts = {"steady": steady}
    if above_hum_s:
        parts["above hum"] = steady & (time <= onset + float(above_hum_s))

    errors = {}
    for part, frames in parts.items():
        for name, frequency in (("raw", raw), ("published", published)):
            error = cents(frequency[frames], truth[frames])
            error[frequency[frames] <= 0.0] = np.nan
            errors[(part, name)] = error

    settled = (stable > 0) & (published > 0) & (np.abs(cents(published, nominal)) <= LATENCY_CENTS) & (time >= onset)
    latency = float(time[settled][0] - onset) if settled.any() else math.inf
    return errors, latency, score_attack(time - onset, published, stable, truth)


def score_attack(since_pluck, published, stable, truth):
    """Whether a published reading lies an octave or more off within ATTACK_S of the pluck, whether one
    names another note there, whether one an octave or more off is flagged stable anywhere after the
    pluck, and when the first one within 5 cents comes."""
    after = (since_pluck >= 0.0) & (published > 0.0)
    off = np.abs(cents(np.where(after, published, 1.0), truth))
    early = after & (since_pluck <= ATTACK_S)
    within = after & (off <= LATENCY_CENTS)
    return {
        "octave": bool((early & (off >= OCTAVE_OFF_CENTS)).any()),
        "other": bool((early & (off >= GROSS_CENTS) & (off < OCTAVE_OFF_CENTS)).any()),
        "stable_octave": bool((after & (stable > 0) & (off >= OCTAVE_OFF_CENTS)).any()),
        "first_within": float(since_pluck[within][0]) if within.any() else math.inf,
    }


def summarise(errors):
    """median and p95 of |cents| within 50 cents, gross and octave percentages."""
    errors = np.concatenate(errors)
    absolute = np.abs(errors)
    fine = absolute[absolute <= GROSS_CENTS]
    gross = ~(absolute <= GROSS_CENTS)
    octave = np.zeros(errors.size, dtype=bool)
    for octaves in (-2, -1, 1, 2):
        octave |= np.abs(errors - 1200.0 * octaves) <= GROSS_CENTS

    def percentile(q):
        return float(np.percentile(fine, q)) if fine.size else math.nan

    return {
        "frames": errors.size,
        "median": percentile(50),
        "p95": percentile(95),
        "gross": 100.0 * gross.mean() if errors.size else math.nan,
        "octave": 100.0 * octave.mean() if errors.size else math.nan,
    }


def row_label(family, low, high, whole, variant, part):
    """A row's label: "40-51 (E2-D#3)" for a group of plucks and "all" for all of them; other
    families' rows start with the family's name, other variants' rows end with theirs, and the rows
    of the part above the hum end with that."""
    notes = "all" if (low, high) == whole else f"{low}-{high} ({note_name(low)}-{note_name(high)})"
    label = notes if family == "pluck" else f"{family} {notes}"
    start, hum = variant
    if start != DEFAULT_VARIANT[0]:
        label += f", from {start}"
    if hum != DEFAULT_VARIANT[1]:
        hz, level = hum.split("@")
        label += f", hum {hz} Hz {level} dBFS"
    if part != "steady":
        label += f", note {ABOVE_HUM_DB:.0f} dB above it"
    return label


def latency_text(latencies):
    """How many notes settled, the median latency of those, and the worst ("never" when one did not)."""
    finite = [value for value in latencies if math.isfinite(value)]
    settled = f"{len(finite)}/{len(latencies)}"
    if not finite:
        return settled, "-", "never"
    median = f"{1000.0 * float(np.median(finite)):.0f}"
    worst = "never" if len(finite) < len(latencies) else f"{1000.0 * max(finite):.0f}"
    return settled, median, worst


def attack_text(attacks):
    """The attack columns of a group of notes."""
    def share(key):
        return f"{100.0 * np.mean([attack[key] for attack in attacks]):.1f}"

    first = float(np.median([attack["first_within"] for attack in attacks]))
    stable_octave = sum(attack["stable_octave"] for attack in attacks)
    return [share("octave"), share("other"), f"{stable_octave}/{len(attacks)}",
            f"{1000.0 * first:.0f}" if math.isfinite(first) else "never"]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("trace", type=pathlib.Path, help="output of KorvelundPitchTrace")
    parser.add_argument("--manifest", required=True, type=pathlib.Path, help="manifest.csv of make_plucks.py")
    parser.add_argument("--markdown", action="store_true", help="print a Markdown table")
    parser.add_argument("--notes", action="store_true", help="also print each note's figures")
    args = parser.parse_args()

    notes = {row["file"]: row for row in csv.DictReader(open(args.manifest))}
    traces = read_trace(args.trace)
    missing = sorted(set(notes) - set(traces))
    if missing:
        sys.exit(f"no trace for {len(missing)} notes, first {missing[0]}")

    # Manifests written before the families, the starts and the hums were added lack their columns.
    scored = {}
    variants = []
    for name, note in notes.items():
        rate, window, rows = traces[name]
        variant = (note.get("start", DEFAULT_VARIANT[0]), note.get("hum", DEFAULT_VARIANT[1]))
        variants += [variant] if variant not in variants else []
        scored[(variant, note.get("family", "pluck"), int(note["midi"]))] = score_note(note, rate, window, rows)

    if args.notes:
        for (variant, family, midi), (errors, latency, attack) in sorted(scored.items()):
            raw = summarise([errors[("steady", "raw")]])
            published = summarise([errors[("steady", "published")]])
            print(f"{family:15s} {midi:3d} {note_name(midi):4s} frames {raw['frames']:3d}  raw {raw['median']:6.2f} {raw['p95']:6.2f} "
                  f"gross {raw['gross']:5.1f}% octave {raw['octave']:5.1f}%  published {published['median']:6.2f} "
                  f"{published['p95']:6.2f} gross {published['gross']:5.1f}% octave {published['octave']:5.1f}%  "
                  f"latency {1000.0 * latency:.0f} ms  attack octave {attack['octave']:d} other {attack['other']:d} "
                  f"stable octave {attack['stable_octave']:d} first within 5 cents {1000.0 * attack['first_within']:.0f} ms  "
                  f"{' '.join(variant)}")
        print()

    header = ["notes", "frames", "raw median ¢", "raw p95 ¢", "raw gross %", "raw octave %",
              "published median ¢", "published p95 ¢", "published gross %", "published octave %",
              "settled", "latency median ms", "latency worst ms",
              "attack octave-off %", "attack other note %", "stable octave-off", "first within 5 ¢ median ms"]
    lines = []
    for variant in variants:
        for family, groups in ROWS.items():
            for low, high in groups:
                members = [scored[(variant, family, midi)] for midi in range(low, high + 1) if (variant, family, midi) in scored]
                if not members:
                    continue
                latency = latency_text([latency for _, latency, _ in members])
                attack = attack_text([attack for _, _, attack in members])
                for part in PARTS:
                    if (part, "raw") not in members[0][0]:
                        continue
                    raw = summarise([errors[(part, "raw")] for errors, _, _ in members])
                    published = summarise([errors[(part, "published")] for errors, _, _ in members])
                    lines.append([row_label(family, low, high, groups[-1], variant, part), str(raw["frames"]),
                                  f"{raw['median']:.2f}", f"{raw['p95']:.2f}", f"{raw['gross']:.1f}", f"{raw['octave']:.1f}",
                                  f"{published['median']:.2f}", f"{published['p95']:.2f}", f"{published['gross']:.1f}",
                                  f"{published['octave']:.1f}", *latency, *attack])

    if args.markdown:
        print("| " + " | ".join(header) + " |")
        print("|" + "|".join("---" for _ in header) + "|")
        for line in lines:
            print("| " + " | ".join(line) + " |")
    else:
        widths = [max(len(row[i]) for row in [header] + lines) for i in range(len(header))]
        for row in [header] + lines:
            print("  ".join(value.rjust(width) for value, width in zip(row, widths)))


if __name__ == "__main__":
    main()
