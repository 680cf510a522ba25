#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

/** Synthetic test signals, stored as float; the tones are generated in double precision. */
namespace TestTones
{
inline constexpr double twoPi = 6.283185307179586;

enum class Shape
{
    sine,
    sawtooth,
    decayingHarmonic
};

inline const char* nameOf (Shape shape)
{
    switch (shape)
    {
        case Shape::sine:
            return "sine";
        case Shape::sawtooth:
            return "sawtooth";
        case Shape::decayingHarmonic:
            return "decaying harmonic";
    }

    return "";
}

/** A sum of harmonics up to highestHz, harmonic k weighted by weightOf (k, time in seconds). */
template <typename Weight>
std::vector<float> harmonicTone (double frequency, double rate, int numSamples, double highestHz, Weight weightOf)
{
    std::vector<float> tone (static_cast<size_t> (numSamples));
    const auto numHarmonics = std::max (1, static_cast<int> (highestHz / frequency));

    for (auto i = 0; i < numSamples; ++i)
    {
        const auto time = i / rate;
        const auto phase = twoPi * std::fmod (frequency * time, 1.0);

        // sin (k * phase) by the Chebyshev recurrence: one sine and one cosine per sample, not per harmonic.
        const auto twoCos = 2.0 * std::cos (phase);
        auto previous = 0.0;
        auto current = std::sin (phase);
        auto sum = 0.0;

        for (auto k = 1; k <= numHarmonics; ++k)
        {
            sum += weightOf (k, time) * current;
            const auto next = twoCos * current - previous;
            previous = current;
            current = next;
        }

        tone[static_cast<size_t> (i)] = static_cast<float> (sum);
    }

    return tone;
}

inline std::vector<float> sine (double frequency, double rate, int numSamples, double amplitude = 0.5)
{
    return harmonicTone (frequency, rate, numSamples, frequency, [amplitude] (int, double)
                         { return amplitude; });
}

/** Band-limited, so that no folded partial disturbs the period. */
inline std::vector<float> sawtooth (double frequency, double rate, int numSamples, double highestHz, double amplitude = 0.5)
{
    return harmonicTone (frequency, rate, numSamples, highestHz, [amplitude] (int k, double)
                         { return amplitude * 0.6 / k; });
}

/** Like a plucked string: upper harmonics weaker and dying away faster than the fundamental. */
inline std::vector<float> decayingHarmonic (double frequency, double rate, int numSamples, double highestHz, double amplitude = 0.5)
{
    return harmonicTone (frequency, rate, numSamples, std::min (highestHz, 12.0 * frequency), [amplitude] (int k, double time)
                         { return amplitude * 0.6 / k * std::exp (-time * (1.5 + 0.8 * k)); });
}

inline std::vector<float> make (Shape shape, double frequency, double rate, int numSamples, double highestHz)
{
    switch (shape)
    {
        case Shape::sine:
            return sine (frequency, rate, numSamples);
        case Shape::sawtooth:
            return sawtooth (frequency, rate, numSamples, highestHz);
        case Shape::decayingHarmonic:
            return decayingHarmonic (frequency, rate, numSamples, highestHz);
    }

    return {};
}

/** A low string of an acoustic guitar or bass as it sounds some way into its ring: harmonics 1 to 8
    at -24, 0, -25, -11, -18, -31, -27 and -20 dB from the 2nd, all fading, the fundamental faster.
    Without its odd harmonics it is a note an octave higher. */
inline std::vector<float> acousticLowString (double frequency, double rate, int numSamples, bool withOddHarmonics = true)
{
    static constexpr double levelsDb[] = { -24.0, 0.0, -25.0, -11.0, -18.0, -31.0, -27.0, -20.0 };

    return harmonicTone (frequency, rate, numSamples, 8.5 * frequency, [withOddHarmonics] (int k, double time)
                         {
                             if (k % 2 == 1 && ! withOddHarmonics)
                                 return 0.0;

                             const auto fading = std::exp (-time * (k == 1 ? 3.0 : 1.0));
                             return 0.4 * std::pow (10.0, levelsDb[k - 1] / 20.0) * fading; });
}

/** A level in dB that runs straight between the given times (seconds) and is gone after the last. */
struct LevelCurve
{
    std::vector<double> times;
    std::vector<double> decibels;

    double gainAt (double time) const
    {
        if (time >= times.back())
            return 0.0;

        const auto next = static_cast<size_t> (std::upper_bound (times.begin(), times.end(), time) - times.begin());
        const auto along = (time - times[next - 1]) / (times[next] - times[next - 1]);
        return std::pow (10.0, (decibels[next - 1] + along * (decibels[next] - decibels[next - 1])) / 20.0);
    }
};

/** A plucked note whose attack carries a sub-octave, as sampled nylon and steel-string guitars show
    it: the decaying harmonic tone of the note, with half its frequency and three halves of it at the
    levels under its fundamental that the curves give. Written as the harmonic series of half the
    note: the even members are the note's harmonics, the first two odd ones the sub-octave. */
inline std::vector<float> pluckWithSubOctave (double frequency, double rate, int numSamples, const LevelCurve& half, const LevelCurve& threeHalves)
{
    return harmonicTone (frequency / 2.0, rate, numSamples, std::min (4000.0, 12.0 * frequency), [&] (int k, double time)
                         {
                             const auto fundamental = 0.5 * 0.6 * std::exp (-time * 2.3);

                             if (k == 1)
                                 return fundamental * half.gainAt (time);

                             if (k == 3)
                                 return fundamental * threeHalves.gainAt (time);

                             const auto harmonic = k / 2;
                             return k % 2 == 0 ? 0.5 * 0.6 / harmonic * std::exp (-time * (1.5 + 0.8 * harmonic)) : 0.0; });
}

/** The sub-octave of a guitar's pluck as measured on sampled nylon and steel-string guitars: 10, 11,
    18 and 50 dB under the fundamental at the pluck, 20, 50 and 100 ms, gone by 300 ms; three halves
    of the fundamental 33, 38, 39 and 46 dB under it. */
inline const LevelCurve pluckSubOctave { { 0.0, 0.02, 0.05, 0.1, 0.3 }, { -10.0, -11.0, -18.0, -50.0, -120.0 } };
inline const LevelCurve pluckThreeHalves { { 0.0, 0.02, 0.05, 0.1, 0.3 }, { -33.0, -38.0, -39.0, -46.0, -120.0 } };

/** A stiff string: partial k at k * frequency * sqrt ((1 + B k^2) / (1 + B)) for the inharmonicity B,
    so above the harmonics of its fundamental, weaker as k^-0.8 and dying away faster the higher it
    lies, as a steel string's through a pickup; with half and three halves of its fundamental (as
    stretched) at the levels under it that the curves give, when given. Peaks at 0.5. */
inline std::vector<float> stiffString (double frequency, double rate, int numSamples, double inharmonicity, const LevelCurve* half = nullptr, const LevelCurve* threeHalves = nullptr)
{
    std::vector<double> sum (static_cast<size_t> (numSamples), 0.0);
    const auto stretched = [frequency, inharmonicity] (double k)
    { return k * frequency * std::sqrt ((1.0 + inharmonicity * k * k) / (1.0 + inharmonicity)); };
    const auto fundamentalT60 = 4.0 / (1.0 + frequency / 1500.0);

    const auto add = [&] (double k, double amplitude, double t60, const LevelCurve* curve)
    {
        for (size_t i = 0; i < sum.size(); ++i)
        {
            const auto time = static_cast<double> (i) / rate;
            const auto level = curve != nullptr ? curve->gainAt (time) : 1.0;
            sum[i] += amplitude * level * std::exp (-6.91 * time / t60) * std::sin (twoPi * stretched (k) * time + k);
        }
    };

    for (auto k = 1; stretched (k) <= std::min (8000.0, 0.45 * rate); ++k)
        add (k, std::pow (k, -0.8), 4.0 / (1.0 + stretched (k) / 1500.0), nullptr);

    if (half != nullptr)
        add (0.5, 1.0, fundamentalT60, half);

    if (threeHalves != nullptr)
        add (1.5, 1.0, fundamentalT60, threeHalves);

    const auto peak = std::abs (*std::max_element (sum.begin(), sum.end(), [] (double a, double b)
                                                   { return std::abs (a) < std::abs (b); }));
    std::vector<float> tone (sum.size());

    for (size_t i = 0; i < sum.size(); ++i)
        tone[i] = static_cast<float> (0.5 * sum[i] / peak);

    return tone;
}

/** Mains hum: hz with its 3rd and 5th harmonics at half and a quarter of its level, peaking at
    peakLevel, plus white noise of noiseRms, the same for the same seed. */
inline std::vector<float> mainsHum (double hz, double rate, int numSamples, double peakLevel, double noiseRms, unsigned seed)
{
    auto hum = harmonicTone (hz, rate, numSamples, 5.0 * hz, [] (int k, double)
                             { return k == 1 ? 1.0 : (k == 3 ? 0.5 : (k == 5 ? 0.25 : 0.0)); });
    const auto peak = std::abs (*std::max_element (hum.begin(), hum.end(), [] (float a, float b)
                                                   { return std::abs (a) < std::abs (b); }));
    std::mt19937 random (seed);
    std::normal_distribution<double> gaussian (0.0, noiseRms);

    for (auto& s : hum)
        s = static_cast<float> (s * peakLevel / peak + gaussian (random));

    return hum;
}

/** White noise between -amplitude and amplitude, the same for the same seed. */
inline std::vector<float> noise (int numSamples, unsigned seed, float amplitude = 0.5f)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    std::vector<float> signal (static_cast<size_t> (numSamples));

    for (auto& s : signal)
        s = uniform (random);

    return signal;
}

/** The equal-tempered frequency of a MIDI note. */
inline double hzOf (int midiNote, double a4 = 440.0)
{
    return a4 * std::pow (2.0, (midiNote - 69) / 12.0);
}

/** Two signals added sample by sample, the shorter one padded with silence. */
inline std::vector<float> mixed (std::vector<float> a, const std::vector<float>& b)
{
    a.resize (std::max (a.size(), b.size()), 0.0f);

    for (size_t i = 0; i < b.size(); ++i)
        a[i] += b[i];

    return a;
}

/** A low note scaled by gain over mains hum peaking at -40 dBFS, with white noise at -50 dBFS RMS: an
    acoustic low string, or a decaying harmonic tone as a plucked string gives. */
struct NoteOverHum
{
    const char* what;
    double frequency;
    double humHz;
    bool acoustic;
    float gain;

    std::vector<float> make (double rate, int numSamples) const
    {
        auto note = acoustic ? acousticLowString (frequency, rate, numSamples) : decayingHarmonic (frequency, rate, numSamples, 4000.0);

        for (auto& sample : note)
            sample *= gain;

        return mixed (note, mainsHum (humHz, rate, numSamples, 0.01, 0.00316, 5));
    }
};

/** Open strings plucked one after another: each a decaying harmonic tone, then silence until the next. */
inline std::vector<float> pluckedStrings (const std::vector<int>& notes, double rate, double a4 = 440.0, double toneSeconds = 0.5, double gapSeconds = 0.25)
{
    std::vector<float> signal;

    for (const auto note : notes)
    {
        const auto tone = decayingHarmonic (hzOf (note, a4), rate, static_cast<int> (toneSeconds * rate), 5000.0);
        signal.insert (signal.end(), tone.begin(), tone.end());
        signal.resize (signal.size() + static_cast<size_t> (gapSeconds * rate), 0.0f);
    }

    return signal;
}

inline double centsBetween (double frequency, double reference)
{
    return 1200.0 * std::log2 (frequency / reference);
}
} // namespace TestTones
