#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace test_support {

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string shared_data_path(const std::string& name) {
  return std::string(VANTREL_SHARED_DATA) + "/" + name;
}

}  // namespace test_support
