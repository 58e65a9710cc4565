// The program file's folder, by the path rules of Linux and of Windows.
// Both rules are plain text work, built into every build so that each can be
// tested anywhere; program_folder uses the one of the system it runs on.
#include <string>

#include "runtime/platform/platform.h"

namespace platform {

// Only '/' separates folders here: a backslash or a colon may be part of a
// file name.
std::string posix_program_folder(const std::string& path) {
  const size_t cut = path.rfind('/');
  if (cut == std::string::npos) return std::string();
  return path.substr(0, cut == 0 ? 1 : cut);  // the root folder keeps its slash
}

// "C:\games\vantrel-bench.exe" -> "C:\games"; a '\' or '/' goes, a drive's
// ':' stays ("C:bench.exe" -> "C:"). A program at a drive's root (or the
// current drive's root) keeps its separator: "C:" alone would name the
// drive's current folder instead of its root.
std::string windows_program_folder(const std::string& path) {
  const size_t cut = path.find_last_of("\\/:");
  if (cut == std::string::npos) return std::string();
  if (path[cut] == ':') return path.substr(0, cut + 1);
  const bool drive_root = cut == 0 || (cut == 2 && path[1] == ':');
  return path.substr(0, drive_root ? cut + 1 : cut);
}

std::string program_folder(const std::string& path) {
#ifdef _WIN32
  return windows_program_folder(path);
#else
  return posix_program_folder(path);
#endif
}

}  // namespace platform
