// The values subsystem's one reset: every part of values_state starts over,
// and the string memory it held is given back (the ASan build's leak check
// fails the run otherwise).
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/values/value_test_helpers.h"

namespace {

int64_t frozen_process_clock() { return 123456; }
time_t frozen_calendar(time_t* out) {
  if (out != nullptr) *out = 1000;
  return 1000;
}
int prompts_printed = 0;
void count_prompt(ManagedString*) { ++prompts_printed; }
bool type_seven(char* buffer, uint32_t capacity) {
  std::snprintf(buffer, capacity, "7");
  return true;
}

TEST(ValuesState, ResetStartsEveryPartOver) {
  value_test::reset_values();
  // Leave a mark on every part: strings in use, a grown temp_list, stand-in
  // clocks and a calibration, an advanced generator, installed hooks.
  new_string(100, 0);
  for (int i = 0; i < 70000; ++i) new_string(1, 1);
  ASSERT_GT(values_state.strings.temp_capacity, 65535u);
  values_state.clock.process_clock = frozen_process_clock;
  values_state.clock.calendar_time = frozen_calendar;
  values_state.clock.clock_base_ms = 5;
  values_state.clock.midnight_offset_ms = 7;
  values_state.clock.zone_checked_at = 1000;
  random_single(1.0f, 1);
  values_state.hooks.print_prompt = count_prompt;
  values_state.hooks.read_line = type_seven;

  reset_values_state();

  // No string storage is held until init_string_storage makes it again.
  EXPECT_EQ(values_state.strings.heap_base, nullptr);
  EXPECT_EQ(values_state.strings.temp_list, nullptr);
  EXPECT_EQ(values_state.strings.record_blocks, nullptr);
  EXPECT_EQ(values_state.strings.low_base, nullptr);
  EXPECT_EQ(values_state.strings.heap_used, 0u);
  EXPECT_EQ(values_state.strings.temp_top, 0u);
  EXPECT_EQ(blank_string(), nullptr);
  // The platform's clocks again, uncalibrated.
  EXPECT_EQ(values_state.clock.process_clock, nullptr);
  EXPECT_EQ(values_state.clock.calendar_time, nullptr);
  EXPECT_EQ(values_state.clock.clock_base_ms, 0u);
  EXPECT_EQ(values_state.clock.midnight_offset_ms, 0u);
  EXPECT_EQ(values_state.clock.zone_checked_at, static_cast<time_t>(-1));

  init_string_storage();
  // The generator's first value from its start seed (0x50000 advanced once).
  EXPECT_EQ(random_single(1.0f, 1), static_cast<float>(0xB49EC3) / 16777216.0f);
  // Without hooks the prompting form neither prompts nor reseeds.
  prompts_printed = 0;
  const uint32_t state = values_state.random.random_state;
  randomize_seed(0.0, 0);
  EXPECT_EQ(prompts_printed, 0);
  EXPECT_EQ(values_state.random.random_state, state);
  // The storage works as after start-up.
  EXPECT_EQ(temp_top(), 1u);
  EXPECT_EQ(blank_string()->length, 0);
  ManagedString* joined = concat_strings(string_from_text("ab"), string_from_text("c"));
  EXPECT_EQ(value_test::text_of(joined), "abc");
}

}  // namespace
