// The X11 platform layer against a real server: ending the process while the
// display-connection lock is held, and windowed starts of the real program
// under address-space limits.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/platform/platform.h"
#include "tests/support/gui_support.h"

namespace {

using test_support::ChildProcess;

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

// The names of the process's threads.
std::vector<std::string> thread_names(pid_t pid) {
  std::vector<std::string> names;
  const std::string folder = "/proc/" + std::to_string(pid) + "/task";
  DIR* tasks = opendir(folder.c_str());
  if (tasks == nullptr) return names;
  while (const dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::ifstream comm(folder + "/" + task->d_name + "/comm");
    std::string name;
    std::getline(comm, name);
    names.push_back(name);
  }
  closedir(tasks);
  return names;
}

int count_prefixed(const std::vector<std::string>& names, const std::string& prefix) {
  int count = 0;
  for (const auto& name : names) count += name.rfind(prefix, 0) == 0 ? 1 : 0;
  return count;
}

// Windowed starts under address-space limits from far too small to ample,
// across the bands where the OpenGL driver used to crash, abort or hang,
// with the driver's render threads left to the program and set by the user
// as on a 2-core and on a 15-core machine. Each start must end in one of
// three orderly ways: the result (then a close request ends it with status
// 0), the critical "Out of memory" box (answered, status 0), or status 1
// with a message naming memory. Never a signal, never a hang.
TEST(PlatformX11Limits, WindowedStartsUnderAddressSpaceLimitsEndInOrder) {
  test_support::XvfbSession xvfb;
  ASSERT_TRUE(xvfb.running());
  const std::string bench = test_support::built_program("vantrel-bench");
  const struct {
    const char* render_threads;  // LP_NUM_THREADS as the user set it; null: not set
    std::vector<int> limits_mib;
  } cases[] = {
      {nullptr, {30, 45, 60, 100, 200, 300, 320, 330, 340, 350, 400, 450, 500, 550, 700, 1000, 2000}},
      {"2", {350, 400, 500, 550, 1000}},
      {"15", {350, 400, 500, 550, 1000, 2000}},
  };
  int results = 0;
  int refusals = 0;
  for (const auto& c : cases) {
    for (const int limit : c.limits_mib) {
      const std::string trace = std::string("LP_NUM_THREADS=") +
                                (c.render_threads != nullptr ? c.render_threads : "(unset)") +
                                ", ulimit -v " + std::to_string(limit) + " MiB";
      SCOPED_TRACE(trace);
      std::vector<std::string> command = {"env", "-u", "LP_NUM_THREADS"};
      if (c.render_threads != nullptr) {
        command.push_back(std::string("LP_NUM_THREADS=") + c.render_threads);
      }
      const std::vector<std::string> rest = {
          "sh", "-c", "ulimit -v " + std::to_string(limit * 1024) + " && exec \"$0\" --json --passes 1",
          bench};
      command.insert(command.end(), rest.begin(), rest.end());
      ChildProcess child(command, xvfb.display());
      // The benchmark runs beside the window's set-up: its result may come
      // before the display side is found wanting.
      bool closed = false;
      bool answered = false;
      bool ended_in_order = false;
      const int64_t give_up = test_support::now_ms() + 60000;
      while (test_support::now_ms() < give_up) {
        if (!child.running()) {
          ended_in_order = true;
          if (closed || answered) {
            EXPECT_EQ(child.exit_status(), 0) << child.err();
            results += closed ? 1 : 0;
          } else {
            ASSERT_EQ(child.exit_status(), 1) << "ended by a signal or oddly: " << child.err();
            EXPECT_NE(child.err().find("memory"), std::string::npos) << child.err();
            ++refusals;
          }
          break;
        }
        if (const unsigned long box =
                test_support::find_window(xvfb.display(), "^Critical Error #[0-9]+$", 0)) {
          EXPECT_TRUE(test_support::answer_box(xvfb.display(), box, "Return"));
          answered = true;
        } else if (!closed && child.out().find("}\n") != std::string::npos) {
          if (const unsigned long window =
                  test_support::find_window(xvfb.display(), "^Vantrel bench test$", 0)) {
            // The driver's render threads are as the user asked, or none.
            EXPECT_EQ(count_prefixed(thread_names(child.pid()), "llvmpipe"),
                      c.render_threads != nullptr ? std::atoi(c.render_threads) : 0);
            test_support::request_close(xvfb.display(), window);
            closed = true;
          }
        }
        test_support::pause_ms(50);
      }
      EXPECT_TRUE(ended_in_order) << "no end within 60 s: " << child.err();
    }
  }
  // The bands are real: the smaller limits refuse, the larger ones run.
  EXPECT_GT(results, 0);
  EXPECT_GT(refusals, 0);
}

}  // namespace
