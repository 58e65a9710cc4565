// Reading PNG files the program writes, through libpng's own decoder, into
// the same Capture shape as window captures.
#pragma once

#include <string>

#include "tests/support/gui_support.h"

namespace test_support {

// Decodes the PNG at `path` to 0xRRGGBB pixels; width 0 when it cannot be
// read or is not a PNG.
Capture read_png(const std::string& path);

}  // namespace test_support
