// Helpers shared by the tests: reading the raw glyph files, building
// expected pictures, and (for GUI tests) Xvfb, processes and window captures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// Bytes of a file; fails the current test when it cannot be read.
std::vector<uint8_t> read_file(const std::string& path);

// Path of a file in the shared glyph data folder.
std::string shared_data_path(const std::string& name);

}  // namespace test_support
