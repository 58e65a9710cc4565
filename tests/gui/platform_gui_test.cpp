// The X11 platform layer against a real server: ending the process while the
// display-connection lock is held.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "runtime/platform/platform.h"
#include "tests/support/gui_support.h"

namespace {

// A library that calls exit() inside the locked start of the window (as the
// windowing library does when the display lets it down) must end the
// process: exit closes the thread's key-state connection, which takes the
// lock again on the same thread.
TEST(PlatformX11DeathTest, ExitWhileHoldingTheConnectionLockEnds) {
  test_support::XvfbSession xvfb;
  ASSERT_TRUE(xvfb.running());
  setenv("DISPLAY", xvfb.display().c_str(), 1);
  // The "fast" style forks here: the child must not start a server of its own.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        alarm(10);  // a deadlock ends in SIGALRM instead of hanging the suite
        platform::select_backend(platform::Backend::x11);
        platform::key_state(platform::VK_RSHIFT);  // opens this thread's connection
        platform::lock_display_connections();
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
  unsetenv("DISPLAY");
}

}  // namespace
