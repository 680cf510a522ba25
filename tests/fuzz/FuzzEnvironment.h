#pragma once

#include "AssertionLogger.h"
#include "TemporaryHome.h"

#include <cstddef>
#include <cstdint>

/** What every fuzz target sets up once: a temporary HOME, so that the readers load their files from a
    settings folder of their own, and JUCE assertions that end the run as a crash does. */
class FuzzEnvironment
{
public:
    static FuzzEnvironment& get();

    /** The settings folder, made when missing, where the readers look for their files. */
    juce::File getSettingsFolder() const;

    /** Puts the bytes in the file exactly: none at all makes an empty file rather than no file. */
    static void layFile (const juce::File& file, const void* data, size_t size);

    /** Ends the run as a crash when the rule is broken, so that libFuzzer keeps the input that broke it. */
    static void require (bool rule, const char* what);

private:
    FuzzEnvironment();

    TemporaryHome home;
    AssertionLogger assertionsAbort;
};

/** libFuzzer's entry point, which each fuzz target defines. */
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);
