// PNG output of the emulated screen: palette indices turned into 8-bit RGB
// through the image's palette, encoded in memory with libpng's simplified API
// and written so that no path can block the program.
#include <png.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "benchmark/run_report.h"
#include "runtime/platform/platform.h"

bool write_indexed_png(const std::string& path, int width, int height, const uint8_t* indices,
                       const uint32_t* palette, std::string* error, int stall_limit_ms,
                       void (*while_waiting)()) {
  if (width <= 0 || height <= 0 || indices == nullptr || palette == nullptr) {
    *error = "there is no picture to write";
    return false;
  }
  // Rows that cannot be had are a reason like any other; nothing is created.
  std::vector<uint8_t> rgb;
  try {
    rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  } catch (const std::bad_alloc&) {
    *error = std::strerror(ENOMEM);
    return false;
  }
  for (size_t i = 0, n = static_cast<size_t>(width) * static_cast<size_t>(height); i < n; ++i) {
    const uint32_t colour = palette[indices[i]];
    rgb[i * 3] = static_cast<uint8_t>(colour >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(colour >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(colour);
  }

  // The whole PNG is made in memory first: nothing is opened for a picture
  // that cannot be made.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  std::vector<uint8_t> png;
  bool made = png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr) != 0;
  if (made) {
    try {
      png.resize(size);
    } catch (const std::bad_alloc&) {
      png_image_free(&image);
      *error = std::strerror(ENOMEM);
      return false;
    }
    made = png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), 0, nullptr) != 0;
  }
  if (!made) {
    *error = image.message[0] != '\0' ? image.message : std::strerror(ENOMEM);
    png_image_free(&image);
    return false;
  }
  png_image_free(&image);
  png.resize(size);

  return platform::write_file_without_blocking(path, png.data(), png.size(), stall_limit_ms,
                                               while_waiting, error);
}
