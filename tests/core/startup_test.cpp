// Start-up in the test's own process: what happens when the system refuses
// a worker thread.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include "runtime/core/core.h"

namespace {

void never_runs(int32_t) {}

// Every thread the child makes from here on asks for a stack no address
// space can hold, so the system refuses the main module's thread, the first
// one start-up makes.
void refuse_new_threads() {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, size_t{1} << 62);
  pthread_setattr_default_np(&attributes);
  pthread_attr_destroy(&attributes);
}

void start_without_threads() {
  refuse_new_threads();
  core_state.headless = true;
  char name[] = "startup_test";
  char* argv[] = {name, nullptr};
  process_main(1, argv, never_runs);
}

// A refused worker thread ends start-up with status 1 and the reason on
// stderr, as a display that cannot be had does, rather than aborting.
TEST(StartupDeathTest, AWorkerThreadTheSystemRefusesEndsWithStatusOne) {
  EXPECT_EXIT(start_without_threads(), ::testing::ExitedWithCode(1),
              "vantrel-bench: cannot start the main module thread: ");
}

}  // namespace
