#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdio>

namespace
{
/** Reports an X protocol error and carries on, as the toolkit of every desktop host does.

    Neither this test host nor a plug-in replaces Xlib's default handler, which ends the process.
    Under a bare Xvfb, with no window manager, JUCE's window hints name atoms that nobody has
    created yet, and the server answers with BadAtom errors that a real desktop never produces. */
int reportXError (Display* display, XErrorEvent* event)
{
    char text[128] = {};
    XGetErrorText (display, event->error_code, text, sizeof (text));
    std::fprintf (stderr, "X error ignored: %s (request %d)\n", text, (int) event->request_code);
    return 0;
}

class TolerantXErrors : public ::testing::Environment
{
public:
    void SetUp() override { XSetErrorHandler (reportXError); }
};

[[maybe_unused]] auto* const tolerantXErrors = ::testing::AddGlobalTestEnvironment (new TolerantXErrors());
} // namespace
