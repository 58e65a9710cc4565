// PNG output of the emulated screen: palette indices turned into 8-bit RGB
// through the image's palette, encoded in memory with libpng's simplified API
// and written so that no path can block the program.
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "benchmark/run_report.h"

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

  // Opened without blocking: a FIFO that nobody reads (or a device that
  // waits for a line) would hold the program here for ever. A FIFO with a
  // reader, a terminal or a pipe behind /dev/stdout opens at once.
  // Only a file this call created is removed again after a failure: what
  // the path named before (a file, a link, a device) is not ours to delete.
  bool created = true;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
  }
  if (fd < 0) {
    *error = errno == ENXIO ? "nothing is reading it (a FIFO or device without a reader)"
                            : std::strerror(errno);
    return false;
  }
  bool written = true;
  size_t done = 0;
  int stalled_ms = 0;
  while (done < png.size()) {
    const ssize_t n = write(fd, png.data() + done, png.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      stalled_ms = 0;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      *error = std::strerror(errno);
      written = false;
      break;
    }
    // The reader is not taking the bytes: wait for room in short steps, so
    // that the program can still end meanwhile, and give up when it takes
    // nothing for stall_limit_ms.
    if (stalled_ms >= stall_limit_ms) {
      *error = "nothing was read from it for " +
               (stall_limit_ms % 1000 == 0 ? std::to_string(stall_limit_ms / 1000) + " seconds"
                                           : std::to_string(stall_limit_ms) + " ms");
      written = false;
      break;
    }
    if (while_waiting != nullptr) while_waiting();
    pollfd room{fd, POLLOUT, 0};
    const int step_ms = std::min(100, stall_limit_ms - stalled_ms);
    const auto before = std::chrono::steady_clock::now();
    poll(&room, 1, step_ms);
    stalled_ms += static_cast<int>(std::max<int64_t>(
        1, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 before)
               .count()));
  }
  if (close(fd) != 0 && written) {
    *error = std::strerror(errno);
    written = false;
  }
  if (!written && created) unlink(path.c_str());
  return written;
}
