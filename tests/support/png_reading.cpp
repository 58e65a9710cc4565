// PNG decoding for the tests, with libpng's simplified reading API.
#include "tests/support/png_reading.h"

#include <png.h>

#include <vector>

namespace test_support {

Capture read_png(const std::string& path) {
  Capture capture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return capture;
  // The format is chosen after the header is read and before PNG_IMAGE_SIZE, which depends on it:
  // libpng then converts any colour type to three bytes per pixel.
  image.format = PNG_FORMAT_RGB;
  // Zeroed because libpng blends transparent pixels onto the buffer's contents, which makes their
  // backdrop black.
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image), 0);
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return capture;
  }
  // The size is set only once decoding has succeeded, so both failure returns keep width 0.
  capture.width = static_cast<int>(image.width);
  capture.height = static_cast<int>(image.height);
  capture.pixels.resize(static_cast<size_t>(capture.width) * static_cast<size_t>(capture.height));
  for (size_t i = 0; i < capture.pixels.size(); ++i) {
    capture.pixels[i] = (uint32_t{rgb[i * 3]} << 16) | (uint32_t{rgb[i * 3 + 1]} << 8) | rgb[i * 3 + 2];
  }
  return capture;
}

}  // namespace test_support
