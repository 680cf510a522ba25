#pragma once

#include "analysis/SelfTest.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

/** Self-test runs written by hand, over the engine's 18 tones. */
namespace selfTestSummaries
{
inline constexpr float nothingDetected = std::numeric_limits<float>::quiet_NaN();

/** One result per tone with the given errors in cents; nothingDetected gives a tone with no detection.
    Pass limit, maximum, mean and allPassed follow the engine's rules. */
inline SelfTest::Summary summaryWithErrors (const std::vector<float>& errorsCents)
{
    const auto& tones = SelfTest::getTestPoints();
    SelfTest::Summary summary;
    float sum = 0.0f;
    int finiteCount = 0;

    for (size_t i = 0; i < errorsCents.size(); ++i)
    {
        const auto error = errorsCents[i];
        const auto finite = std::isfinite (error);
        const auto& tone = tones[i % tones.size()];

        SelfTest::Result result;
        result.targetHz = tone.frequencyHz;
        result.noteName = tone.noteName;
        result.detectedHz = finite ? tone.frequencyHz * std::exp2 (error / 1200.0f) : 0.0f;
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
