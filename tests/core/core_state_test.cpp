// Variable storage and the command-line text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/core.h"
#include "runtime/core/core_internal.h"
#include "runtime/platform/platform.h"
#include "runtime/values/values.h"
#include "tests/support/test_support.h"

namespace {

// Releases the blocks a test obtained (the runtime itself never does).
class AllocateVariable : public ::testing::Test {
 protected:
  // core_state is global, so the reset before a test gives it the default block size and an empty
  // block list whatever ran earlier, and the reset after it leaves no blocks behind.
  void SetUp() override { reset_core_state(); }
  void TearDown() override { reset_core_state(); }
};

// All five requests fit in one block of 1048576 bytes, so the distance between neighbouring
// pointers is the space each request took: 4 takes 8, 8 takes 8, 13 takes 16. The fifth request
// serves only to measure the fourth.
TEST_F(AllocateVariable, RequestsAreRoundedToEightAndAligned) {
  allocate_variable_block(1048576);
  auto* first = static_cast<uint8_t*>(allocate_variable(4));
  auto* second = static_cast<uint8_t*>(allocate_variable(8));
  auto* third = static_cast<uint8_t*>(allocate_variable(4));
  auto* fourth = static_cast<uint8_t*>(allocate_variable(13));
  auto* fifth = static_cast<uint8_t*>(allocate_variable(1));
  EXPECT_EQ(second - first, 8);
  EXPECT_EQ(third - second, 8);
  EXPECT_EQ(fourth - third, 8);
  EXPECT_EQ(fifth - fourth, 16);
  // Checking the first pointer is enough: the distances above are multiples of 8, so its alignment
  // carries over to the others.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 8, 0u);
}

TEST_F(AllocateVariable, AFullBlockIsReplacedByALargerOne) {
  core_state.variable_block_size = 64;
  allocate_variable_block(64);
  uint8_t* start = core_state.variable_block_start;
  // 56 bytes leave 8: the next 8-byte request would fit exactly, which counts as full.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(allocate_variable(8), start + 8 * i);
  auto* moved = static_cast<uint8_t*>(allocate_variable(8));
  EXPECT_NE(core_state.variable_block_start, start);
  EXPECT_EQ(moved, core_state.variable_block_start);
  // The new size is the request plus twice the old size, 8 + 2 * 64 = 136, so the request that
  // forced the change fits in the new block.
  EXPECT_EQ(core_state.variable_block_size, 8u + 2u * 64u);
  EXPECT_EQ(core_state.variable_block_end - core_state.variable_block_start, 136);
  // The request that caused the replacement has already used the first 8 bytes of the new block,
  // so the next one follows it directly.
  EXPECT_EQ(allocate_variable(4), moved + 8);
}

using AllocateVariableDeathTest = AllocateVariable;

// Sizes near 4 GiB must neither round to 0 nor wrap the new block's size to
// a few megabytes: no block can hold them, which is the out-of-memory error.
TEST_F(AllocateVariableDeathTest, ASizeNoBlockCanHoldIsOutOfMemory) {
  // This is set ahead of EXPECT_EXIT so that it is in place in each child too; the expected
  // pattern is matched against the child's stderr.
  platform::set_message_box_override(test_support::print_message_box);
  allocate_variable_block(1048576);
  // 0xFFFFFFF0 is already a multiple of 8, so it tests the sum: in 32 bits, adding 2 * 1048576
  // would wrap to 0x1FFFF0, about 2 MB. The other two test the rounding: in 32 bits, 0xFFFFFFF9 +
  // 7 would wrap to 0.
  for (const uint32_t size : {0xFFFFFFF0u, 0xFFFFFFF9u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(::testing::Message() << "size " << size);
    EXPECT_EXIT(allocate_variable(size), ::testing::ExitedWithCode(0),
                "box \\[Critical Error #4\\] \\[Out of memory\\]");
  }
  // The allocations ran in children, so the override is still set in this process, and the
  // fixture's TearDown does not remove it.
  platform::set_message_box_override(nullptr);
}

// Every field after a run that touched it, then the reset, against a state
// as the process starts with it.
TEST_F(AllocateVariable, ResetReturnsEveryFieldToItsProcessStartValue) {
  core_state.variable_block_size = 64;
  allocate_variable_block(64);
  for (int i = 0; i < 9; ++i) allocate_variable(8);  // a second, larger block
  raise_error(7);
  core_state.suspended.store(1);
  core_state.error_line = 12;
  core_state.error_include_line = 3;
  core_state.error_include_file = "inc.bi";
  core_state.stop_requested.store(1);
  core_state.close_requested.store(1);
  core_state.exit_in_progress.store(1);
  core_state.stopped_threads.store(3);
  core_state.exit_code.store(1);
  core_state.threads_started.store(1);
  core_state.window_created.store(1);
  core_state.main_module_thread.store(platform::thread_number());
  core_state.housekeeping_thread.store(platform::thread_number());
  core_state.connection_loss_reported.store(true);
  char program[] = "prog";
  char* argv[] = {program, nullptr};
  ManagedString line;
  core_state.command_line = &line;
  core_state.argument_count = 1;
  core_state.argument_vector = argv;
  core_state.headless = true;
  ASSERT_EQ(core_state.variable_blocks.size(), 2u);

  reset_core_state();
  const CoreState fresh;
  EXPECT_EQ(core_state.event_pending.load(), fresh.event_pending.load());
  EXPECT_EQ(core_state.error_pending.load(), fresh.error_pending.load());
  EXPECT_EQ(core_state.suspended.load(), fresh.suspended.load());
  EXPECT_EQ(core_state.error_line, fresh.error_line);
  EXPECT_EQ(core_state.error_include_line, fresh.error_include_line);
  EXPECT_EQ(core_state.error_include_file, fresh.error_include_file);
  EXPECT_EQ(core_state.stop_requested.load(), fresh.stop_requested.load());
  EXPECT_EQ(core_state.close_requested.load(), fresh.close_requested.load());
  EXPECT_EQ(core_state.exit_in_progress.load(), fresh.exit_in_progress.load());
  EXPECT_EQ(core_state.stopped_threads.load(), fresh.stopped_threads.load());
  EXPECT_EQ(core_state.exit_code.load(), fresh.exit_code.load());
  EXPECT_EQ(core_state.threads_started.load(), fresh.threads_started.load());
  EXPECT_EQ(core_state.window_created.load(), fresh.window_created.load());
  EXPECT_EQ(core_state.main_module_thread.load(), fresh.main_module_thread.load());
  EXPECT_EQ(core_state.housekeeping_thread.load(), fresh.housekeeping_thread.load());
  EXPECT_EQ(core_state.connection_loss_reported.load(), fresh.connection_loss_reported.load());
  EXPECT_EQ(core_state.variable_block_start, fresh.variable_block_start);
  EXPECT_EQ(core_state.variable_block_next, fresh.variable_block_next);
  EXPECT_EQ(core_state.variable_block_end, fresh.variable_block_end);
  EXPECT_EQ(core_state.variable_block_size, fresh.variable_block_size);
  EXPECT_EQ(core_state.variable_block_size, 1048576u);
  EXPECT_TRUE(core_state.variable_blocks.empty());
  EXPECT_EQ(core_state.command_line, fresh.command_line);
  EXPECT_EQ(core_state.argument_count, fresh.argument_count);
  EXPECT_EQ(core_state.argument_vector, fresh.argument_vector);
  EXPECT_EQ(core_state.headless, fresh.headless);
}

// The program name is left out, and an empty argument still gets its separator: "" and "x" give "
// x". Without quoting, "a", "b c" and "a", "b", "c" yield the same text.
TEST(CommandLine, ArgumentsAreJoinedBySingleSpacesWithoutQuoting) {
  const struct {
    std::vector<std::string> args;
    std::string text;
  } cases[] = {
      {{"prog"}, ""},
      {{"prog", "one"}, "one"},
      {{"prog", "a", "b c"}, "a b c"},
      {{"prog", "a", "b", "c"}, "a b c"},
      {{"prog", "", "x"}, " x"},
  };
  for (const auto& c : cases) {
    std::vector<char*> argv;
    // The pointers borrow the buffers of the strings in c.args, which outlive the call. No closing
    // null pointer is added, so the count passed below is the only bound.
    for (const auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    EXPECT_EQ(command_line_text(static_cast<int>(argv.size()), argv.data()), c.text);
  }
}

}  // namespace

namespace {

// The stop protocol's operations set only their own flags, keep the other
// bits, and leave event_pending to the pause (the one that needs the main
// module at its next statement end); a resume takes the pause bit once.
TEST(StopProtocol, OperationsSetTheirFlagsAndOnlyThose) {
  const struct {
    const char* name;
    void (*operation)();
    uint8_t stop;
    uint32_t close;
    uint8_t suspended;
    uint32_t event;
  } cases[] = {
      {"request_stop", request_stop, 1, 4, 2, 0},
      {"request_close", request_close, 0, 5, 2, 0},
      {"request_pause", request_pause, 0, 4, 3, 1},
  };
  for (const auto& c : cases) {
    reset_core_state();
    core_state.close_requested.store(4);  // other bits stay
    core_state.suspended.store(2);
    c.operation();
    EXPECT_EQ(core_state.stop_requested.load(), c.stop) << c.name;
    EXPECT_EQ(core_state.close_requested.load(), c.close) << c.name;
    EXPECT_EQ(core_state.suspended.load(), c.suspended) << c.name;
    EXPECT_EQ(core_state.event_pending.load(), c.event) << c.name;
  }
  reset_core_state();
  EXPECT_FALSE(resume_if_paused());
  request_pause();
  EXPECT_TRUE(resume_if_paused());
  EXPECT_EQ(core_state.suspended.load(), 0);
  EXPECT_FALSE(resume_if_paused());
  park_if_exiting();  // returns: no exit announced
  reset_core_state();
}

}  // namespace
