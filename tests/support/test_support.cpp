#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "runtime/core/core.h"
#include "runtime/display/display.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"

namespace test_support {

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A non-fatal check: the test is marked failed but carries on, with an empty vector if the file
  // did not open.
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string glyph_file_path(const std::string& name) {
  return std::string(VANTREL_TEST_DATA) + "/" + name;
}

void prepare_runtime(int32_t mode) {
  reset_core_state();
  reset_screen_state();
  prepare_screen_tables();
  reset_values_state();
  init_string_storage();
  reset_keyboard_state();
  load_palettes_and_glyphs();
  set_screen_mode(mode, 0, 0, 0, 0, 1);
}

int print_message_box(const char* text, const char* title, uint32_t) {
  std::fprintf(stderr, "box [%s] [%s]\n", title, text);
  return platform::IDOK;
}

}  // namespace test_support
