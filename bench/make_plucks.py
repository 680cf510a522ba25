#!/usr/bin/python3
"""Writes plucked-string test material: one WAV file per note, and a manifest.csv with each note's
family and known pitch, for measuring the tuner with KorvelundPitchTrace and score_trace.py. Three
families of notes:

- "pluck" (pluck_NNN.wav), every note from MIDI 13 (C#0) to 76 (E5): partials shaped by the
  plucking and pickup positions, a weak fundamental on the lowest notes, as bass pickups give;
- "acoustic-guitar" (acoustic_guitar_NNN.wav), E2 to E4, and "acoustic-bass" (acoustic_bass_NNN.wav),
  B0 to E2: the 2nd harmonic strongest, the fundamental 20 to 30 dB under it and dying away faster
  than it, the odd harmonics 15 to 30 dB under it, as an acoustic instrument's body gives its low
  strings; the waveform comes close to repeating at half the string's period.

Each file holds half a second of background noise, then a pluck that rings for 3.5 seconds: partials
stretched by the string's inharmonicity (stiffer, relatively, on the low strings), the higher ones
dying away faster; a pick click; and the pitch starting a few cents sharp and settling, as a plucked
string's tension does. The first partial, once settled, sits exactly on the note (A4 = 440 Hz).
Everything is drawn from a seeded generator, so a given seed always writes the same files.

    python3 make_plucks.py --out DIR [--rate 48000] [--seed 1] [--stiffness 1] [--notes MIDI ...]
                           [--families pluck acoustic-guitar acoustic-bass]
"""

import argparse
import csv
import pathlib
import sys
import wave

import numpy as np

FIRST_NOTE = 13
LAST_NOTE = 76
PRE_ROLL_S = 0.5
RING_S = 3.5
NOISE_RMS = 0.0005  # about -66 dBFS, below the tuner's level gate


def note_hz(midi):
    return 440.0 * 2.0 ** ((midi - 69) / 12.0)


def between(low, high, position):
    """low at the lowest note, high at the highest, geometric in between."""
    return low * (high / low) ** position


def pickup_partials(midi, decay_s, rng):
    """Partials shaped by where the string is plucked and where the pickup sits, as 1/k^0.8 at most;
    below about E2 the pickup and the cabinet give little of the fundamental. Returns the amplitude
    and T60 of partial k at frequency fk."""
    pluck_at = rng.uniform(0.1, 0.25)  # of the string's length, from the bridge
    pickup_at = rng.uniform(0.15, 0.25)

    def partial(k, fk):
        shape = abs(np.sin(np.pi * k * pluck_at) * np.sin(np.pi * k * pickup_at))
        amplitude = max(shape, 0.02) / k ** 0.8
        if k == 1:
            amplitude *= float(np.interp(midi, [28, 45], [0.15, 1.0]))
        return amplitude, decay_s / (1.0 + fk / 1500.0)

    return partial


def body_partials(midi, decay_s, rng):
    """An acoustic guitar's or bass's low string as its body gives it: the 2nd harmonic strongest, the
    fundamental 20 to 30 dB under it and dying away 1.5 to 3 times as fast, the odd harmonics 15 to
    30 dB under it, the higher even ones 6 to 32 dB, and above the 8th a further roll-off."""
    fundamental_db = -rng.uniform(20.0, 30.0)
    fundamental_speed = rng.uniform(1.5, 3.0)

    def partial(k, fk):
        t60 = decay_s / (1.0 + fk / 1500.0)
        if k == 1:
            return 10.0 ** (fundamental_db / 20.0), t60 / fundamental_speed
        if k == 2:
            return 1.0, t60
        level_db = -rng.uniform(15.0, 30.0) if k % 2 else -rng.uniform(6.0, 32.0)
        return 10.0 ** (level_db / 20.0) * min(1.0, (8.0 / k) ** 1.5), t60

    return partial


# Each family: its lowest and highest note, the start of its file names and how its partials sound.
FAMILIES = {
    "pluck": (FIRST_NOTE, LAST_NOTE, "pluck", pickup_partials),
    "acoustic-guitar": (40, 64, "acoustic_guitar", body_partials),  # E2 .. E4
    "acoustic-bass": (23, 40, "acoustic_bass", body_partials),  # B0 .. E2
}


def pluck(midi, rate, stiffness, rng, partials):
    """One note: the tone, and the parameters the manifest records."""
    position = (midi - FIRST_NOTE) / (LAST_NOTE - FIRST_NOTE)
    f1 = note_hz(midi)
    inharmonicity = stiffness * between(3e-4, 2e-5, position) * rng.uniform(0.8, 1.25)
    decay_s = between(8.0, 4.0, position) * rng.uniform(0.85, 1.15)  # T60 at the lowest frequencies
    glide_cents = rng.uniform(3.0, 8.0)
    glide_tau_s = rng.uniform(0.1, 0.2)
    partial = partials(midi, decay_s, rng)
    peak = 0.5 * 10.0 ** (-rng.uniform(0.0, 6.0) / 20.0)

    n = int(RING_S * rate)
    t = np.arange(n) / rate

    # The tension eases after the attack: every partial starts sharp by the same ratio and settles.
    ratio = 2.0 ** (glide_cents * np.exp(-t / glide_tau_s) / 1200.0)
    settled_time = np.concatenate(([0.0], np.cumsum(ratio[:-1]) / rate))

    tone = np.zeros(n)
    highest_hz = min(8000.0, 0.45 * rate)
    k = 1

    while True:
        stretch = np.sqrt((1.0 + inharmonicity * k * k) / (1.0 + inharmonicity))
        fk = k * f1 * stretch
        if fk > highest_hz or k > 60:
            break

        amplitude, t60 = partial(k, fk)
        phase = rng.uniform(0.0, 2.0 * np.pi)
        tone += amplitude * np.exp(-6.91 * t / t60) * np.sin(2.0 * np.pi * fk * settled_time + phase)
        k += 1

    attack = np.minimum(1.0, t / 0.002)
    tone *= 0.5 - 0.5 * np.cos(np.pi * attack)

    click = rng.standard_normal(int(0.03 * rate)) * np.exp(-np.arange(int(0.03 * rate)) / (0.006 * rate))
    click = np.diff(click, prepend=0.0)
    tone[: click.size] += 0.1 * np.max(np.abs(tone)) * click / np.max(np.abs(click))

    tone *= peak / np.max(np.abs(tone))
    parameters = {
        "inharmonicity": inharmonicity,
        "glide_cents": glide_cents,
        "glide_tau_s": glide_tau_s,
        "peak": peak,
        "fade_s": fade_time(tone, rate),
    }
    return tone, parameters


def fade_time(tone, rate):
    """When the string has faded by 30 dB: its level over 85 ms first falls that far below its
    highest, in seconds after the pluck (the whole ring when it never does)."""
    length = int(0.085 * rate)
    energy = np.concatenate(([0.0], np.cumsum(tone * tone)))
    power = (energy[length:] - energy[:-length]) / length
    faded = np.nonzero(power < power.max() * 10.0 ** (-30.0 / 10.0))[0]
    faded = faded[faded > np.argmax(power)]
    return (faded[0] + length) / rate if faded.size else RING_S


def write_wav(path, samples, rate):
    """24-bit mono PCM, so that the decay's tail keeps its detail."""
    scaled = np.clip(np.round(samples * 8388607.0), -8388608, 8388607).astype("<i4")
    frames = scaled.view(np.uint8).reshape(-1, 4)[:, :3].tobytes()

    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(3)
        out.setframerate(int(rate))
        out.writeframes(frames)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", required=True, type=pathlib.Path, help="folder for the WAV files and manifest.csv")
    parser.add_argument("--rate", type=int, default=48000, help="sample rate in Hz (default 48000)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the random choices (default 1)")
    parser.add_argument("--notes", type=int, nargs="+", metavar="MIDI",
                        help="only these notes, in each family that has them (default every note of each family)")
    parser.add_argument("--families", nargs="+", choices=list(FAMILIES), default=list(FAMILIES),
                        help="which families of notes to write (default all)")
    parser.add_argument("--stiffness", type=float, default=1.0,
                        help="scales every string's inharmonicity (default 1; 0 gives exactly harmonic partials)")
    args = parser.parse_args()

    args.out.mkdir(parents=True, exist_ok=True)
    rows = []

    for family in args.families:
        low, high, prefix, partials = FAMILIES[family]

        for midi in [m for m in args.notes or range(low, high + 1) if low <= m <= high]:
            # A generator of its own per note, so a note is the same whichever others are written; the
            # first family's keeps the seeds it always had.
            seed = [args.seed, midi] if family == "pluck" else [args.seed, midi, list(FAMILIES).index(family)]
            rng = np.random.default_rng(seed)
            tone, parameters = pluck(midi, args.rate, args.stiffness, rng, partials)
            pre_roll = np.zeros(int(PRE_ROLL_S * args.rate))
            signal = np.concatenate((pre_roll, tone))
            signal += NOISE_RMS * rng.standard_normal(signal.size)

            name = f"{prefix}_{midi:03d}.wav"
            write_wav(args.out / name, signal, args.rate)
            rows.append({"file": name, "family": family, "midi": midi, "frequency_hz": note_hz(midi),
                         "onset_s": PRE_ROLL_S, **parameters})

    if not rows:
        sys.exit("no note of the families chosen lies among the notes given")

    with open(args.out / "manifest.csv", "w", newline="") as manifest:
        writer = csv.DictWriter(manifest, fieldnames=list(rows[0].keys()))
        writer.writeheader()
        writer.writerows(rows)

    print(f"wrote {len(rows)} notes at {args.rate} Hz to {args.out}")


if __name__ == "__main__":
    main()
