// The runtime's line input behind the prompting form of randomize_seed:
// typed keys from the key buffer are echoed, Backspace erases, Enter ends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/core.h"
#include "runtime/core/core_internal.h"
#include "runtime/display/display.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"
#include "tests/support/screen_pictures.h"
#include "tests/support/test_support.h"

namespace {

class LineInput : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::prepare_runtime(12);
    install_line_input();
  }
  void TearDown() override { reset_values_state(); }

  static void type(const std::vector<int32_t>& codes) {
    for (int32_t code : codes) {
      key_down(code);
      key_up(code);
    }
  }
};

TEST_F(LineInput, PromptedSeedIsTypedEchoedAndCorrected) {
  type({'1', '2', 8, '3', 13});
  randomize_seed(0.0, 0);
  EXPECT_EQ(values_state.random.random_state, (13u << 8) | (0x50000u & 0xFF));

  test_support::IndexedPicture expected;
  test_support::paint_text(expected, 1, 1, "Random-number seed (-32768 to 32767)? 13", 15);
  const ScreenImage* image = screen_state.destination_image.image;
  EXPECT_EQ(std::memcmp(image->pixels, expected.pixels.data(), expected.pixels.size()), 0);
  EXPECT_EQ(image->cursor_row, 2);
  EXPECT_EQ(image->cursor_column, 1);
}

TEST_F(LineInput, NegativeSeedAndARepeatedPromptForBadInput) {
  // "x5" is no number: the prompt comes again on the next line.
  type({'x', '5', 13, '-', '5', 13});
  randomize_seed(0.0, 0);
  EXPECT_EQ(values_state.random.random_state, (0xFFFBu << 8) | (0x50000u & 0xFF));
  const ScreenImage* image = screen_state.destination_image.image;
  EXPECT_EQ(image->cursor_row, 3);
}

TEST_F(LineInput, EndingProgramAbandonsTheLine) {
  core_state.exit_in_progress = 1;
  char line[16] = {'z', 0};
  EXPECT_FALSE(read_line(line, sizeof line));
  const uint32_t before = values_state.random.random_state;
  randomize_seed(0.0, 0);
  EXPECT_EQ(values_state.random.random_state, before);
}

// A line holds at most capacity - 1 characters: keys beyond that are neither
// kept nor echoed. Backspace on an empty line does nothing. What stays on
// row 1 is exactly the line returned.
TEST_F(LineInput, LineIsBoundedByItsCapacityAndBackspaceStopsAtItsStart) {
  const struct {
    std::vector<int32_t> keys;
    uint32_t capacity;
    const char* line;
  } cases[] = {
      {{'a', 'b', 'c', 'd', 'e', 13}, 4, "abc"},
      {{'a', 'b', 8, 'c', 'd', 13}, 3, "ac"},
      {{8, 8, 'x', 13}, 16, "x"},
      {{'a', 8, 8, 'b', 13}, 16, "b"},
      {{'q', 13}, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "capacity " << c.capacity << ", line \"" << c.line << "\"");
    test_support::prepare_runtime(12);
    type(c.keys);
    std::vector<char> buffer(c.capacity + 8, '#');  // room past the capacity, to see overruns
    ASSERT_TRUE(read_line(buffer.data(), c.capacity));
    EXPECT_STREQ(buffer.data(), c.line);
    for (size_t i = c.capacity; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], '#') << i;

    test_support::IndexedPicture expected;
    test_support::paint_text(expected, 1, 1, c.line, 15);
    const ScreenImage* image = screen_state.destination_image.image;
    EXPECT_EQ(std::memcmp(image->pixels, expected.pixels.data(), expected.pixels.size()), 0);
    EXPECT_EQ(image->cursor_row, 2);
  }
}

}  // namespace
