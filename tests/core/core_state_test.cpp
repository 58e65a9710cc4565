// Variable storage and the command-line text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/core.h"
#include "runtime/core/core_internal.h"
#include "runtime/platform/platform.h"
#include "tests/support/test_support.h"

namespace {

// Releases the blocks a test obtained (the runtime itself never does).
class AllocateVariable : public ::testing::Test {
 protected:
  void SetUp() override { reset_core_state(); }
  void TearDown() override { reset_core_state(); }
};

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
  EXPECT_EQ(core_state.variable_block_size, 8u + 2u * 64u);
  EXPECT_EQ(core_state.variable_block_end - core_state.variable_block_start, 136);
  EXPECT_EQ(allocate_variable(4), moved + 8);
}

using AllocateVariableDeathTest = AllocateVariable;

// Sizes near 4 GiB must neither round to 0 nor wrap the new block's size to
// a few megabytes: no block can hold them, which is the out-of-memory error.
TEST_F(AllocateVariableDeathTest, ASizeNoBlockCanHoldIsOutOfMemory) {
  platform::set_message_box_override(test_support::print_message_box);
  allocate_variable_block(1048576);
  for (const uint32_t size : {0xFFFFFFF0u, 0xFFFFFFF9u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(::testing::Message() << "size " << size);
    EXPECT_EXIT(allocate_variable(size), ::testing::ExitedWithCode(0),
                "box \\[Critical Error #4\\] \\[Out of memory\\]");
  }
  platform::set_message_box_override(nullptr);
}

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
    for (const auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    EXPECT_EQ(command_line_text(static_cast<int>(argv.size()), argv.data()), c.text);
  }
}

}  // namespace
