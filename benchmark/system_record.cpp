// The system record: facts of the machine read from the system, facts of
// the build fixed when it was compiled, the window's GL strings handed over
// by the display.
#include "benchmark/system_record.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "benchmark/build_info.h"
#include "benchmark/run_report.h"
#include "benchmark/source_revision.h"
#include "runtime/display/display.h"
#include "runtime/platform/platform.h"

const char* build_platform() {
#ifdef _WIN32
  return "Windows";
#else
  return "Linux";
#endif
}

std::string compiler_text() {
#if defined(__clang__)
  return std::string("Clang ") + __clang_version__;
#elif defined(__GNUC__)
  return "GCC " + std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) + "." +
         std::to_string(__GNUC_PATCHLEVEL__);
#elif defined(_MSC_VER)
  return "MSVC " + std::to_string(_MSC_FULL_VER);
#else
  return "unknown";
#endif
}

namespace {

std::string read_text(const char* path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

std::string parse_os_release(const std::string& os_release_text) {
  size_t start = 0;
  while (start < os_release_text.size()) {
    size_t end = os_release_text.find('\n', start);
    if (end == std::string::npos) end = os_release_text.size();
    const std::string line = os_release_text.substr(start, end - start);
    start = end + 1;
    const std::string key = "PRETTY_NAME=";
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    // Shell quoting as os-release allows it: one pair of quotes, backslash escapes.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    std::string plain;
    for (size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      plain += value[i];
    }
    return plain;
  }
  return std::string();
}

uint64_t parse_mem_total(const std::string& meminfo_text) {
  const std::string key = "MemTotal:";
  const size_t at = meminfo_text.find(key);
  if (at == std::string::npos || (at > 0 && meminfo_text[at - 1] != '\n')) return 0;
  const char* number = meminfo_text.c_str() + at + key.size();
  char* end = nullptr;
  const unsigned long long kib = std::strtoull(number, &end, 10);
  if (end == number) return 0;
  return static_cast<uint64_t>(kib) * 1024u;
}

SystemRecord read_system_record(bool headless) {
  SystemRecord r;
  utsname names{};
  const bool named = uname(&names) == 0;
  r.os = parse_os_release(read_text("/etc/os-release"));
  if (r.os.empty()) r.os = parse_os_release(read_text("/usr/lib/os-release"));
  if (r.os.empty() && named) r.os = names.sysname;
  if (named) {
    r.kernel = std::string(names.sysname) + " " + names.release + " " + names.version;
    r.machine = names.machine;
  }
  r.platform = build_platform();
  r.compiler = compiler_text();
  r.build_type = build_type;
  r.lto = build_lto;
  r.revision = source_revision;
  r.memory_bytes = parse_mem_total(read_text("/proc/meminfo"));
  const CpuInfo cpu = parse_cpu_info(read_text("/proc/cpuinfo"));
  r.cpu_model = cpu.model;
  r.cpu_cores = cpu.cores;
  r.logical_cpus = std::thread::hardware_concurrency();
  const std::string governor =
      first_line(read_text("/sys/devices/system/cpu/cpu0/cpufreq/scaling_governor"));
  if (!governor.empty()) r.cpu_governor = governor;
  r.display = headless ? "headless" : "window";
  if (!headless) {
    // A short run can end before the window has drawn its first frame.
    std::string renderer;
    std::string version;
    for (int waited = 0; waited < 5000; waited += 10) {
      if (window_gl_strings(&renderer, &version)) {
        r.gl_renderer = renderer;
        r.gl_version = version;
        break;
      }
      platform::sleep_ms(10);
    }
  }
  if (const char* tz = std::getenv("TZ")) r.tz = std::string(tz);
  return r;
}

void add_system_record(const SystemRecord& r, nlohmann::ordered_json* object) {
  nlohmann::ordered_json& o = *object;
  auto optional = [](const std::optional<std::string>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
  };
  o["os"] = r.os;
  o["kernel"] = r.kernel;
  o["machine"] = r.machine;
  o["platform"] = r.platform;
  o["compiler"] = r.compiler;
  o["build_type"] = r.build_type;
  o["lto"] = r.lto;
  o["revision"] = r.revision;
  o["memory_bytes"] = r.memory_bytes;
  o["cpu_model"] = r.cpu_model;
  o["cpu_cores"] = r.cpu_cores;
  o["logical_cpus"] = r.logical_cpus;
  o["cpu_governor"] = optional(r.cpu_governor);
  o["display"] = r.display;
  o["gl_renderer"] = optional(r.gl_renderer);
  o["gl_version"] = optional(r.gl_version);
  o["tz"] = optional(r.tz);
}
