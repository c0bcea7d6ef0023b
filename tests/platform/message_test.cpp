/*
 * Checks where error boxes and debug text end up by capturing standard error. An error box goes to
 * the installed hook first and is printed only when there is no hook or the hook returns false.
 * Hook and debug setting are process-wide, so the tests set them explicitly and clear them at the
 * end.
 */
#include "platform/os/message.h"

#include "platform/display/sdl_error_box.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string g_title;
std::string g_text;

bool AcceptingHook(const char* title, const char* text)
{
    // Copies the text, so the checks do not depend on the caller's pointers.
    g_title = title;
    g_text = text;
    return true;
}

bool FailingHook(const char*, const char*)
{
    return false;
}

TEST(ErrorBox, GoesToTheDisplayHookOrElseStandardError)
{
    os::SetErrorBoxHook(AcceptingHook);
    testing::internal::CaptureStderr();
    os::ShowErrorBox("ERROR", "no display mode");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(g_title, "ERROR");
    EXPECT_EQ(g_text, "no display mode");

    os::SetErrorBoxHook(FailingHook);
    testing::internal::CaptureStderr();
    os::ShowErrorBox("ERROR", "no display mode");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: no display mode\n");

    os::SetErrorBoxHook(nullptr);
    testing::internal::CaptureStderr();
    // A null text prints as empty, with the separator and newline kept.
    os::ShowErrorBox("ERROR", nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: \n");
}

TEST(ErrorBox, WithoutADisplayTheSdlBoxFallsBackToStandardError)
{
    const char* display = std::getenv("DISPLAY");
    // Copied because changing the environment may invalidate the pointer from getenv.
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    os::SetErrorBoxHook(platform::ShowSdlErrorBox);
    testing::internal::CaptureStderr();
    os::ShowErrorBox("ERROR", "mode not available");
    const std::string written = testing::internal::GetCapturedStderr();
    os::SetErrorBoxHook(nullptr);
    if (display) setenv("DISPLAY", saved.c_str(), 1);
    // Searched for, not compared whole, as other output may surround it.
    EXPECT_NE(written.find("ERROR: mode not available\n"), std::string::npos) << written;
}

TEST(DebugOutput, WrittenOnlyWhenEnabled)
{
    const struct {
        const char* env;  // null: unset
        bool shown;
    } cases[] = {{nullptr, false}, {"0", false}, {"", false}, {"1", true}, {"yes", true}};
    // Drops any forced setting. The loop never clears again, so each case shows that the variable
    // is read afresh.
    os::ClearDebugOutputSetting();
    for (const auto& c : cases) {
        if (c.env)
            setenv("HEARTHMOOR_DEBUG", c.env, 1);
        else
            unsetenv("HEARTHMOOR_DEBUG");
        testing::internal::CaptureStderr();
        os::DebugOutput("tick 5");
        os::DebugPrintf("player %d", 3);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.shown ? "tick 5\nplayer 3\n" : "")
            << (c.env ? c.env : "unset");
    }
    unsetenv("HEARTHMOOR_DEBUG");
    os::SetDebugOutput(true);
    testing::internal::CaptureStderr();
    // A text that already ends in a newline gets no second one, unlike "tick 5" above.
    os::DebugOutput("forced\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "forced\n");
    os::ClearDebugOutputSetting();
}

}  // namespace
