/*
 * Acts as JUCE's current logger while it lives and restores the logger it found when it was built.
 * Every message goes to standard error, and assertion failures also go to the handler.
 */
#include "AssertionLogger.h"

#include <iostream>
#include <utility>

AssertionLogger::AssertionLogger (Handler onAssertion)
    : handler (std::move (onAssertion)),
      previous (juce::Logger::getCurrentLogger())
{
    juce::Logger::setCurrentLogger (this);
}

AssertionLogger::~AssertionLogger()
{
    juce::Logger::setCurrentLogger (previous);
}

void AssertionLogger::logMessage (const juce::String& message)
{
    std::cerr << message << std::endl;

    if (message.startsWith ("JUCE Assertion failure"))
        handler (message);
}
