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
