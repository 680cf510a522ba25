/*
 * Checks NumberText's fixed-decimal strings, plain and with a forced leading plus, and then checks
 * that these strings and TunerDisplay's labels keep a decimal point while the C numeric locale
 * uses a comma. The locale helper restores "C" when it goes out of scope, and the locale test
 * skips when no comma locale could be built.
 */
#include "ui/NumberText.h"
#include "ui/TunerDisplay.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

namespace
{
/** Switches the process to a numeric locale with a decimal comma, as a host toolkit may do on a
    German desktop; built with localedef into a temporary folder, so no installed locale is needed. */
class CommaDecimalLocale
{
public:
    CommaDecimalLocale()
    {
        const auto command = "localedef -i de_DE -f UTF-8 " + folder.getFile().getChildFile ("de_DE.UTF-8").getFullPathName().quoted()
                             + " > /dev/null 2>&1";

        // Returning here leaves active false, so the test is skipped rather than failed on hosts
        // without localedef or a writable temporary folder.
        if (! folder.getFile().createDirectory() || std::system (command.toRawUTF8()) != 0)
            return;

        ::setenv ("LOCPATH", folder.getFile().getFullPathName().toRawUTF8(), 1);
        // setlocale returns null when the name cannot be resolved under LOCPATH, which also leaves
        // active false.
        active = std::setlocale (LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }

    ~CommaDecimalLocale()
    {
        // Runs even when setlocale failed, so every later test in the process sees the C point
        // again.
        std::setlocale (LC_NUMERIC, "C");
        ::unsetenv ("LOCPATH");
    }

    bool isActive() const { return active; }

private:
    juce::TemporaryFile folder;
    bool active = false;
};
} // namespace

TEST (NumberText, WritesFixedDecimalsWithASignWhereAsked)
{
    struct Case
    {
        double value;
        int decimals;
        const char* fixed;
        const char* signedFixed;
    };

    // Rounding is checked at the edges: 9.96 to one decimal carries into "10.0", and -0.001 keeps
    // its minus as "-0.00", so only values that are not negative gain a plus.
    const Case cases[] = {
        { 110.0, 2, "110.00", "+110.00" },
        { 82.4069, 2, "82.41", "+82.41" },
        { 0.0, 1, "0.0", "+0.0" },
        { -1.25, 2, "-1.25", "-1.25" },
        { 9.96, 1, "10.0", "+10.0" },
        { -0.001, 2, "-0.00", "-0.00" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (NumberText::fixed (c.value, c.decimals), c.fixed) << c.value;
        EXPECT_EQ (NumberText::signedFixed (c.value, c.decimals), c.signedFixed) << c.value;
    }
}

TEST (NumberText, KeepsTheDecimalPointUnderAHostsCommaLocale)
{
    const CommaDecimalLocale locale;

    if (! locale.isActive())
        GTEST_SKIP() << "localedef could not build a de_DE locale here";

    // Proves that printf-style formatting really prints a comma here, so the point in the
    // expectations below shows NumberText and TunerDisplay do not follow the C locale.
    ASSERT_EQ (juce::String::formatted ("%.1f", 2.5), "2,5") << "the comma locale is not in effect";

    EXPECT_EQ (NumberText::fixed (110.0, 2), "110.00");
    EXPECT_EQ (TunerDisplay::centsText (0, 2.5f), "+2.5 CENTS");
    EXPECT_EQ (TunerDisplay::targetText (45, 440.0f), "Target  A2  (110.00 Hz)");
    EXPECT_EQ (TunerDisplay::detectedText (110.37f), "Detected  110.37 Hz");
}
