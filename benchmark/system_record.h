// The system record of a run's JSON: what the result was measured on and
// with (operating system, kernel, platform, compiler, build, source
// revision, memory, processor, frequency governor, display, TZ), so that
// saved results can be told apart and compared honestly.
//
// Main module thread (or the thread of a series of runs); the machine's
// facts come from the platform layer (platform::read_system_facts). Returned strings are owned by the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// "Linux" or "Windows", fixed when the program is compiled.
const char* build_platform();

// The compiler that built the program and its version, e.g. "GCC 12.2.0".
std::string compiler_text();

struct SystemRecord {
  std::string os;              // PRETTY_NAME of /etc/os-release, else the kernel's name
  std::string kernel;          // kernel name, release and version (uname)
  std::string machine;         // processor architecture (uname), e.g. "x86_64"
  std::string platform;        // build_platform()
  std::string compiler;        // compiler_text()
  std::string build_type;      // CMake build type, e.g. "RelWithDebInfo"
  bool lto = false;            // the program linked with link-time optimisation
  std::string revision;        // git commit of the sources built, or "unknown"
  uint64_t memory_bytes = 0;   // total memory; 0 when unknown
  std::string cpu_model;       // first "model name" of /proc/cpuinfo
  uint32_t cpu_cores = 0;      // physical cores
  uint32_t logical_cpus = 0;   // processors online
  std::optional<std::string> cpu_governor;  // cpu0's scaling governor, where the system tells it
  std::string display;         // "headless" or "window"
  std::optional<std::string> gl_renderer;   // the window's GL_RENDERER; none headless
  std::optional<std::string> gl_version;    // the window's GL_VERSION; none headless
  std::optional<std::string> tz;            // the TZ variable; none when unset
};

// Reads the record of this process. Without `headless` it waits (at most
// about five seconds, never in the timed section) until the window has
// read its OpenGL strings; if it never does they are left out.
SystemRecord read_system_record(bool headless);

// Adds the record's fields to a JSON object (absent values as null).
void add_system_record(const SystemRecord& record, nlohmann::ordered_json* object);
