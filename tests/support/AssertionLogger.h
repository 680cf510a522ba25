#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Installs itself as JUCE's logger for its lifetime and hands every logged JUCE assertion to a handler
    (builds with JUCE_LOG_ASSERTIONS log each failed jassert as "JUCE Assertion failure in FILE:LINE").
    Other messages go to the standard error stream as JUCE's default logging sends them. */
class AssertionLogger : public juce::Logger
{
public:
    using Handler = std::function<void (const juce::String& message)>;

    explicit AssertionLogger (Handler onAssertion);
    ~AssertionLogger() override;

    /** Whether failed jasserts reach the logger in this build at all. */
    static constexpr bool assertionsAreLogged = JUCE_LOG_ASSERTIONS != 0;

protected:
    void logMessage (const juce::String& message) override;

private:
    Handler handler;
    juce::Logger* previous = nullptr;

    JUCE_DECLARE_NON_COPYABLE (AssertionLogger)
};
