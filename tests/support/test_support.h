// Helpers shared by the tests: reading the raw glyph files, building
// expected pictures, and (for GUI tests) Xvfb, processes and window captures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Set in AddressSanitizer and ThreadSanitizer builds, whose shadow memory
// leaves no room under an address-space limit: the tests that exhaust
// memory with one are left out there. GCC announces these sanitizers with
// macros, clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VANTREL_TEST_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VANTREL_TEST_SHADOW_MEMORY 1
#endif
#endif

namespace test_support {

// The status a death test's child ends with once its checks have passed:
// not 0, which a critical error (ending the process with 0) would also give.
constexpr int kChildPassed = 3;

// Bytes of a file; fails the current test when it cannot be read.
std::vector<uint8_t> read_file(const std::string& path);

// Path of a raw glyph file in tests/data/ (font_8x16.bin, font_8x8.bin).
std::string glyph_file_path(const std::string& name);

// The runtime's tables, strings, keyboard, generator and glyphs as start-up
// leaves them (without the worker threads), on screen mode `mode`. Test
// thread only; the screens made by earlier tests are released.
void prepare_runtime(int32_t mode);

// A message box override for death tests: writes "box [title] [text]" to
// stderr, where EXPECT_EXIT reads it, and answers OK.
int print_message_box(const char* text, const char* title, uint32_t style);

}  // namespace test_support
