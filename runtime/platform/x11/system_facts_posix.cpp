// The machine's facts on Linux: os-release, uname, /proc and /sys.
#include <sys/utsname.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "runtime/platform/platform.h"

namespace platform {

namespace {

std::string read_text(const char* path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace

SystemFacts read_system_facts() {
  SystemFacts facts;
  utsname names{};
  const bool named = uname(&names) == 0;
  facts.os = parse_os_release(read_text("/etc/os-release"));
  if (facts.os.empty()) facts.os = parse_os_release(read_text("/usr/lib/os-release"));
  if (facts.os.empty() && named) facts.os = names.sysname;
  if (named) {
    facts.kernel = std::string(names.sysname) + " " + names.release + " " + names.version;
    facts.machine = names.machine;
  }
  facts.memory_bytes = parse_mem_total(read_text("/proc/meminfo"));
  const CpuInfo cpu = parse_cpu_info(read_text("/proc/cpuinfo"));
  facts.cpu_model = cpu.model;
  facts.cpu_cores = cpu.cores;
  facts.logical_cpus = std::thread::hardware_concurrency();
  facts.cpu_governor =
      first_line(read_text("/sys/devices/system/cpu/cpu0/cpufreq/scaling_governor"));
  return facts;
}

}  // namespace platform
