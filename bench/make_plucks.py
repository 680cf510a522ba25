#!/usr/bin/python3
"""Writes plucked-string test material: one WAV file per note, and a manifest.csv with each note's
family, known pitch and how it starts, for measuring the tuner with KorvelundPitchTrace and
score_trace.py. Five families of notes:

- "pluck" (pluck_NNN.wav), every note from MIDI 13 (C#0) to 76 (E5): partials shaped by the
  plucking and pickup positions, a weak fundamental on the lowest notes, as bass pickups give;
- "acoustic-guitar" (acoustic_guitar_NNN.wav), E2 to E4, and "acoustic-bass" (acoustic_bass_NNN.wav),
  B0 to E2: the 2nd harmonic strongest, the fundamental 20 to 30 dB under it and dying away faster
  than it, the odd harmonics 15 to 30 dB under it, as an acoustic instrument's body gives its low
  strings; the waveform comes close to repeating at half the string's period;
- "attack-guitar" (attack_guitar_NNN.wav), E2 to E5: a pluck whose attack carries a sub-octave, as
  sampled nylon and steel-string guitars show: half the fundamental's frequency 10 to 13 dB under
  the fundamental at the pluck and gone within a tenth of a second, three halves of it about 34 dB
  under and as short;
- "attack-bass" (attack_bass_NNN.wav), D1 to G2: a fingered bass whose waveform truly repeats at the
  sub-octave for half a second: half the fundamental's frequency 2 dB under the fundamental at the
  pluck and 7 to 9 dB under until 0.5 s, three halves of it 3 dB under at the pluck and about 20 dB
  under until then.

Each file holds half a second of background noise, then a pluck that rings for 3.5 seconds: partials
stretched by the string's inharmonicity (stiffer, relatively, on the low strings), the higher ones
dying away faster; a pick click; and the pitch starting a few cents sharp and settling, as a plucked
string's tension does. The first partial, once settled, sits exactly on the note (A4 = 440 Hz).

Variants of every note, each in a file of its own and a manifest row of its own:
- --starts silence: the pluck follows digital silence instead of background noise (the noise starts
  with the pluck), half a second or a little more, so that across the notes the pluck falls at each
  eighth of the tuner's analysis hop (file names end in _silence);
- --hums HZ@DBFS: mains hum over the whole file, HZ (50 or 60) with its 3rd and 5th harmonics at
  half and a quarter of its level, peaking at DBFS, plus white noise at -50 dBFS RMS (file names
  end in _humHZ-LEVEL, for example _hum50-40). The manifest records until when, after the pluck,
  the note's level over 85 ms stands at least 10 dB above the hum and noise (above_hum_s).

Everything is drawn from seeded generators, so a given seed always writes the same files, and the
files of the default start without hum are the same whichever variants are written beside them.

    python3 make_plucks.py --out DIR [--rate 48000] [--seed 1] [--stiffness 1] [--notes MIDI ...]
                           [--families pluck acoustic-guitar acoustic-bass attack-guitar attack-bass]
                           [--starts noise silence] [--hums none 50@-40 60@-40 ...] [--jobs 3]
"""

import argparse
import concurrent.futures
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
HUM_NOISE_RMS = 10.0 ** (-50.0 / 20.0)
GONE_DB = -120.0
ABOVE_HUM_DB = 10.0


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


def guitar_sub_octave(rng):
    """The sub-octave of a guitar's pluck, as measured on sampled nylon and steel-string guitars: each
    component's times (s) and levels (dB under the fundamental), drawn within the measured ranges
    and never rising; gone after 0.3 s."""
    def falling(levels):
        return list(np.minimum.accumulate(levels))

    half = falling([rng.uniform(-13.0, -10.0), rng.uniform(-22.0, -11.0), rng.uniform(-31.0, -18.0), -50.0, GONE_DB])
    three_halves = falling([rng.uniform(-35.0, -33.0), rng.uniform(-39.0, -38.0), rng.uniform(-50.0, -39.0),
                            rng.uniform(-65.0, -46.0), GONE_DB])
    times = [0.0, 0.02, 0.05, 0.1, 0.3]
    return [(0.5, times, half), (1.5, times, three_halves)]


def bass_sub_octave(rng):
    """The lasting sub-octave of a fingered bass, as measured on a sampled one: levels (dB under the
    fundamental) at the pluck, 20, 50, 100 and 300 ms within 1.5 dB of the measured ones, held until
    0.5 s, then fading out by 1 s."""
    def near(levels):
        return [level + rng.uniform(-1.5, 1.5) for level in levels]

    times = [0.0, 0.02, 0.05, 0.1, 0.3, 0.5, 0.8, 1.0]
    half = near([-2.0, -2.0, -9.0, -7.0, -9.0, -9.0]) + [-60.0, GONE_DB]
    three_halves = near([-3.0, -10.0, -14.0, -21.0, -18.0, -18.0]) + [-60.0, GONE_DB]
    return [(0.5, times, half), (1.5, times, three_halves)]


# Each family: its lowest and highest note, the start of its file names, how its partials sound and
# the components beside them at the attack (None for none).
FAMILIES = {
    "pluck": (FIRST_NOTE, LAST_NOTE, "pluck", pickup_partials, None),
    "acoustic-guitar": (40, 64, "acoustic_guitar", body_partials, None),  # E2 .. E4
    "acoustic-bass": (23, 40, "acoustic_bass", body_partials, None),  # B0 .. E2
    "attack-guitar": (40, 76, "attack_guitar", pickup_partials, guitar_sub_octave),  # E2 .. E5
    "attack-bass": (26, 43, "attack_bass", pickup_partials, bass_sub_octave),  # D1 .. G2
}


def pluck(midi, rate, stiffness, rng, partials, sub_octave=None):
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

    def stretched(k):
        return k * f1 * np.sqrt((1.0 + inharmonicity * k * k) / (1.0 + inharmonicity))

    tone = np.zeros(n)
    highest_hz = min(8000.0, 0.45 * rate)
    k = 1

    while True:
        fk = stretched(k)
        if fk > highest_hz or k > 60:
            break

        amplitude, t60 = partial(k, fk)
        phase = rng.uniform(0.0, 2.0 * np.pi)
        envelope = amplitude * np.exp(-6.91 * t / t60)
        tone += envelope * np.sin(2.0 * np.pi * fk * settled_time + phase)
        if k == 1:
            fundamental = envelope
        k += 1

    # Components at half-integer multiples, on the same glide, their levels following the fundamental's.
    for ratio, times, levels_db in sub_octave(rng) if sub_octave else []:
        level = np.where(t < times[-1], 10.0 ** (np.interp(t, times, levels_db) / 20.0), 0.0)
        phase = rng.uniform(0.0, 2.0 * np.pi)
        tone += fundamental * level * np.sin(2.0 * np.pi * stretched(ratio) * settled_time + phase)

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


def fade_time(tone, rate, floor_power=None):
    """When the string has faded by 30 dB: its level over 85 ms first falls that far below its
    highest, in seconds after the pluck (the whole ring when it never does). With floor_power, when
    it first falls below that power instead."""
    length = int(0.085 * rate)
    energy = np.concatenate(([0.0], np.cumsum(tone * tone)))
    power = (energy[length:] - energy[:-length]) / length
    floor = power.max() * 10.0 ** (-30.0 / 10.0) if floor_power is None else floor_power
    faded = np.nonzero(power < floor)[0]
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


def hop_samples(rate):
    """The tuner's analysis hop: a quarter of the power of two at or above 85 ms of samples."""
    window = 1
    while window < int(0.085 * rate):
        window *= 2
    return window // 4


def hum_and_noise(size, rate, hz, peak_dbfs, rng):
    """Mains hum at hz with its 3rd and 5th harmonics at half and a quarter of its level, peaking at
    peak_dbfs, plus white noise at -50 dBFS RMS."""
    t = np.arange(size) / rate
    hum = sum(weight * np.sin(2.0 * np.pi * k * hz * t + rng.uniform(0.0, 2.0 * np.pi))
              for k, weight in ((1, 1.0), (3, 0.5), (5, 0.25)))
    hum *= 10.0 ** (peak_dbfs / 20.0) / np.max(np.abs(hum))
    return hum + HUM_NOISE_RMS * rng.standard_normal(size)


def parse_hum(text):
    """"none", or HZ@DBFS such as 50@-40."""
    if text == "none":
        return None
    try:
        hz, level = text.split("@")
        return int(hz), int(level)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text}: give none or HZ@DBFS, for example 50@-40")


def write_note(job):
    """Writes one note in every variant asked for; returns their manifest rows."""
    family, midi, args = job
    _, _, prefix, partials, sub_octave = FAMILIES[family]
    family_index = list(FAMILIES).index(family)

    # A generator of its own per note, so a note is the same whichever others are written; the first
    # family's keeps the seeds it always had.
    seed = [args.seed, midi] if family == "pluck" else [args.seed, midi, family_index]
    rng = np.random.default_rng(seed)
    tone, parameters = pluck(midi, args.rate, args.stiffness, rng, partials, sub_octave)
    pre_roll = np.zeros(int(PRE_ROLL_S * args.rate))
    noisy = np.concatenate((pre_roll, tone))
    noisy += NOISE_RMS * rng.standard_normal(noisy.size)

    hop = hop_samples(args.rate)
    rows = []

    for start in args.starts:
        if start == "noise":
            signal, suffix = noisy, ""
        else:
            # The pluck at one eighth of the hop after another from note to note, after digital silence.
            silent = hop * -(-pre_roll.size // hop) + (midi % 8) * hop // 8
            signal = np.concatenate((np.zeros(silent), noisy[pre_roll.size:]))
            suffix = "_silence"
        onset_s = (signal.size - tone.size) / args.rate

        for hum in args.hums:
            if hum is None:
                mixed, hum_suffix, hum_text, above_hum_s = signal, "", "none", ""
            else:
                hz, level = hum
                hum_rng = np.random.default_rng(seed + [args.starts.index(start), hz, -level])
                interference = hum_and_noise(signal.size, args.rate, hz, level, hum_rng)
                mixed = signal + interference
                hum_suffix, hum_text = f"_hum{hz}{level}", f"{hz}@{level}"
                # Until when the note stands at least ABOVE_HUM_DB above the hum and noise.
                above_hum_s = fade_time(tone, args.rate, np.mean(interference ** 2) * 10.0 ** (ABOVE_HUM_DB / 10.0))

            name = f"{prefix}_{midi:03d}{suffix}{hum_suffix}.wav"
            write_wav(args.out / name, mixed, args.rate)
            rows.append({"file": name, "family": family, "midi": midi, "frequency_hz": note_hz(midi),
                         "onset_s": onset_s, **parameters, "start": start, "hum": hum_text,
                         "above_hum_s": above_hum_s})

    return rows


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
    parser.add_argument("--starts", nargs="+", choices=["noise", "silence"], default=["noise"],
                        help="what comes before the pluck: background noise, digital silence or both (default noise)")
    parser.add_argument("--hums", nargs="+", type=parse_hum, default=[None], metavar="none|HZ@DBFS",
                        help="mains hum mixed in: none, or its frequency and peak level, e.g. 50@-40 (default none)")
    parser.add_argument("--jobs", type=int, default=1, help="notes written at once (default 1)")
    args = parser.parse_args()

    args.out.mkdir(parents=True, exist_ok=True)
    jobs = []

    for family in args.families:
        low, high = FAMILIES[family][:2]
        jobs += [(family, midi, args) for midi in args.notes or range(low, high + 1) if low <= midi <= high]

    if not jobs:
        sys.exit("no note of the families chosen lies among the notes given")

    with concurrent.futures.ProcessPoolExecutor(max(1, args.jobs)) as pool:
        rows = [row for note_rows in pool.map(write_note, jobs) for row in note_rows]

    with open(args.out / "manifest.csv", "w", newline="") as manifest:
        writer = csv.DictWriter(manifest, fieldnames=list(rows[0].keys()))
        writer.writeheader()
        writer.writerows(rows)

    print(f"wrote {len(rows)} files at {args.rate} Hz to {args.out}")


if __name__ == "__main__":
    main()
