#include "analysis/MPMPitchDetector.h"

void MPMPitchDetector::prepare (double newSampleRate, int newWindowSize)
{
    sampleRate = newSampleRate;
    windowSize = newWindowSize;
}

MPMPitchDetector::Result MPMPitchDetector::process (const float*, int)
{
    return {};
}
