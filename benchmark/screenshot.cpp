// PNG output of the emulated screen: palette indices turned into 8-bit RGB
// through the image's palette and written with libpng's simplified API.
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#ifdef _WIN32
// Windows files open in text mode unless told otherwise, and have no
// close-on-exec flag.
constexpr int SCREENSHOT_OPEN_FLAGS = O_BINARY;
#else
constexpr int SCREENSHOT_OPEN_FLAGS = O_CLOEXEC;
#endif
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "benchmark/run_report.h"

bool write_indexed_png(const std::string& path, int width, int height, const uint8_t* indices,
                       const uint32_t* palette, std::string* error) {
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

  // Only a file this call created is removed again after a failure: what
  // the path named before (a file, a link, a device) is not ours to delete.
  bool created = true;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | SCREENSHOT_OPEN_FLAGS, 0666);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = open(path.c_str(), O_WRONLY | O_TRUNC | SCREENSHOT_OPEN_FLAGS);
  }
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    *error = std::strerror(errno);
    close(fd);
    if (created) unlink(path.c_str());
    return false;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  errno = 0;
  bool written = png_image_write_to_stdio(&image, file, 0, rgb.data(), 0, nullptr) != 0;
  // libpng says only "Write Error" when a write fails part-way; the stream
  // knows the system's reason.
  const int write_errno = errno;
  if (!written) *error = std::ferror(file) != 0 && write_errno != 0 ? std::strerror(write_errno)
                                                                    : image.message;
  png_image_free(&image);
  // A full disk may show only when the buffered bytes go out.
  if (std::fflush(file) != 0 && written) {
    *error = std::strerror(errno);
    written = false;
  }
  if (std::fclose(file) != 0 && written) {
    *error = std::strerror(errno);
    written = false;
  }
  if (!written && created) unlink(path.c_str());
  return written;
}
