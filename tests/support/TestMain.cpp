#include "AssertionLogger.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace
{
/** JUCE's message manager and fonts for every test; editors can be built and rendered headless. */
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
} // namespace

int main (int argc, char** argv)
{
    const TemporaryHome processHome;

    // A failed jassert on any thread fails the test that was running (or the whole run, outside a test).
    const AssertionLogger assertionsFail ([] (const juce::String& message)
                                          { ADD_FAILURE() << message; });

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
