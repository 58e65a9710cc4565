// Files on POSIX systems: a write that no path can block (FIFOs and devices
// are opened without blocking and written in short waits).
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "runtime/platform/platform.h"

namespace platform {

bool write_file_without_blocking(const std::string& path, const uint8_t* data, size_t size,
                                 int stall_limit_ms, void (*while_waiting)(), std::string* error) {
  // Opened without blocking: a FIFO that nobody reads (or a device that
  // waits for a line) would hold the program here for ever. A FIFO with a
  // reader, a terminal or a pipe behind /dev/stdout opens at once.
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
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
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

}  // namespace platform
