// Files on Windows. The file system has no FIFOs, so an open or a write
// cannot wait for a reader the way it can on POSIX systems; the file is
// written in binary mode (Windows' C runtime opens files in text mode
// unless told otherwise), and stall_limit_ms and while_waiting are not
// needed.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "runtime/platform/platform.h"

namespace platform {

bool write_file_without_blocking(const std::string& path, const uint8_t* data, size_t size,
                                 int /*stall_limit_ms*/, void (*/*while_waiting*/)(),
                                 std::string* error) {
  bool created = true;
  int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = _open(path.c_str(), _O_WRONLY | _O_TRUNC | _O_BINARY);
  }
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  bool written = true;
  size_t done = 0;
  while (done < size) {
    const size_t chunk = size - done < (1u << 30) ? size - done : (1u << 30);
    const int n = _write(fd, data + done, static_cast<unsigned>(chunk));
    if (n <= 0) {
      *error = n < 0 ? std::strerror(errno) : std::strerror(ENOSPC);
      written = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (_close(fd) != 0 && written) {
    *error = std::strerror(errno);
    written = false;
  }
  if (!written && created) _unlink(path.c_str());
  return written;
}

}  // namespace platform
