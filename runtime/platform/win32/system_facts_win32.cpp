// The machine's facts on Windows: RtlGetVersion (GetVersionEx reports the
// version the program's manifest claims, not the system's), the native
// system information, GlobalMemoryStatusEx, the registry's processor name
// and GetLogicalProcessorInformation.
#include "runtime/platform/win32/windows_names.h"

#include <cstdio>
#include <vector>

#include "runtime/platform/platform.h"

namespace platform {

namespace {

struct WindowsVersion {
  unsigned long major = 0;
  unsigned long minor = 0;
  unsigned long build = 0;
  bool known = false;
};

WindowsVersion windows_version() {
  WindowsVersion version;
  using RtlGetVersionCall = LONG(WINAPI*)(OSVERSIONINFOW*);
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  const auto call = ntdll != nullptr ? reinterpret_cast<RtlGetVersionCall>(reinterpret_cast<void*>(
                                           GetProcAddress(ntdll, "RtlGetVersion")))
                                     : nullptr;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (call != nullptr && call(&info) == 0) {
    version.major = info.dwMajorVersion;
    version.minor = info.dwMinorVersion;
    version.build = info.dwBuildNumber;
    version.known = true;
  }
  return version;
}

const char* architecture_name(WORD architecture) {
  switch (architecture) {
    case PROCESSOR_ARCHITECTURE_AMD64: return "x86_64";
    case PROCESSOR_ARCHITECTURE_INTEL: return "x86";
    case PROCESSOR_ARCHITECTURE_ARM64: return "aarch64";
    case PROCESSOR_ARCHITECTURE_ARM: return "arm";
    default: return "";
  }
}

std::string processor_name() {
  char name[256] = {};
  DWORD size = sizeof name;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                   "ProcessorNameString", RRF_RT_REG_SZ, nullptr, name, &size) != ERROR_SUCCESS) {
    return std::string();
  }
  std::string text(name);
  // Some processors pad their name with spaces at either end.
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Physical cores, and the logical processors on them.
void count_processors(uint32_t* cores, uint32_t* logical) {
  DWORD size = 0;
  GetLogicalProcessorInformation(nullptr, &size);
  if (size == 0) return;
  std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> entries(
      size / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION) + 1);
  size = static_cast<DWORD>(entries.size() * sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION));
  if (GetLogicalProcessorInformation(entries.data(), &size) == 0) return;
  entries.resize(size / sizeof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION));
  uint32_t core_count = 0;
  uint32_t logical_count = 0;
  for (const SYSTEM_LOGICAL_PROCESSOR_INFORMATION& entry : entries) {
    if (entry.Relationship != RelationProcessorCore) continue;
    ++core_count;
    for (ULONG_PTR mask = entry.ProcessorMask; mask != 0; mask &= mask - 1) ++logical_count;
  }
  *cores = core_count;
  *logical = logical_count;
}

}  // namespace

SystemFacts read_system_facts() {
  SystemFacts facts;
  const WindowsVersion version = windows_version();
  if (version.known) {
    char text[96] = {};
    std::snprintf(text, sizeof text, "Windows %lu.%lu (build %lu)", version.major, version.minor,
                  version.build);
    facts.os = text;
    std::snprintf(text, sizeof text, "Windows NT %lu.%lu.%lu", version.major, version.minor,
                  version.build);
    facts.kernel = text;
  } else {
    facts.os = "Windows";
  }
  SYSTEM_INFO system{};
  GetNativeSystemInfo(&system);
  facts.machine = architecture_name(system.wProcessorArchitecture);
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof memory;
  if (GlobalMemoryStatusEx(&memory) != 0) facts.memory_bytes = memory.ullTotalPhys;
  facts.cpu_model = processor_name();
  count_processors(&facts.cpu_cores, &facts.logical_cpus);
  if (facts.logical_cpus == 0) facts.logical_cpus = system.dwNumberOfProcessors;
  return facts;
}

}  // namespace platform
