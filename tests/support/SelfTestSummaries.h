#pragma once

#include "analysis/SelfTest.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

/** Self-test runs written by hand, over the engine's 18 tones. */
namespace selfTestSummaries
{
struct Tone
{
    float hz;
    const char* name;
};

inline const Tone tones[18] = {
    { 17.32f, "C#0" },
    { 23.12f, "F#0" },
    { 30.87f, "B0" },
    { 34.65f, "C#1" },
    { 41.20f, "E1" },
    { 46.25f, "F#1" },
    { 61.74f, "B1" },
    { 82.41f, "E2" },
    { 110.00f, "A2" },
    { 146.83f, "D3" },
    { 196.00f, "G3" },
    { 246.94f, "B3" },
    { 329.63f, "E4" },
    { 440.00f, "A4" },
    { 659.26f, "E5" },
    { 880.00f, "A5" },
    { 1318.51f, "E6" },
    { 1760.00f, "A6" },
};

inline constexpr float nothingDetected = std::numeric_limits<float>::quiet_NaN();

/** One result per tone with the given errors in cents; nothingDetected gives a tone with no detection.
    Pass limit, maximum, mean and allPassed follow the engine's rules. */
inline SelfTest::Summary summaryWithErrors (const std::vector<float>& errorsCents)
{
    SelfTest::Summary summary;
    float sum = 0.0f;
    int finiteCount = 0;

    for (size_t i = 0; i < errorsCents.size(); ++i)
    {
        const auto error = errorsCents[i];
        const auto finite = std::isfinite (error);
        const auto& tone = tones[i % std::size (tones)];

        SelfTest::Result result;
        result.targetHz = tone.hz;
        result.noteName = tone.name;
        result.detectedHz = finite ? tone.hz * std::exp2 (error / 1200.0f) : 0.0f;
        result.errorCents = error;
        result.clarity = finite ? 0.99f : 0.0f;
        result.passed = finite && std::abs (error) <= 1.0f;
        summary.results.push_back (result);

        if (finite)
        {
            summary.maxAbsErrorCents = std::max (summary.maxAbsErrorCents, std::abs (error));
            sum += std::abs (error);
            ++finiteCount;
        }

        summary.allPassed = summary.allPassed && result.passed;
    }

    summary.meanAbsErrorCents = finiteCount > 0 ? sum / (float) finiteCount : 0.0f;
    return summary;
}

inline SelfTest::Summary allPassed()
{
    return summaryWithErrors ({ 0.41f, -0.27f, 0.12f, 0.08f, -0.05f, 0.03f, 0.02f, -0.01f, 0.0f, 0.01f, -0.02f, 0.01f, 0.03f, -0.02f, 0.04f, -0.06f, 0.09f, -0.11f });
}

/** Every tone passes but the highest, A6, the last row of the table. */
inline SelfTest::Summary highestToneFailed()
{
    return summaryWithErrors ({ 0.41f, -0.27f, 0.12f, 0.08f, -0.05f, 0.03f, 0.02f, -0.01f, 0.0f, 0.01f, -0.02f, 0.01f, 0.03f, -0.02f, 0.04f, -0.06f, 0.09f, 1.73f });
}
} // namespace selfTestSummaries
