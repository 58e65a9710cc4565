// The texts Linux describes the machine in (os-release, /proc/meminfo,
// /proc/cpuinfo), parsed. Portable code: the tests run it everywhere.
#include <cstdlib>
#include <set>
#include <utility>

#include "runtime/platform/platform.h"

namespace platform {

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

CpuInfo parse_cpu_info(const std::string& cpuinfo_text) {
  CpuInfo info;
  std::set<std::pair<std::string, std::string>> cores;
  uint32_t processors = 0;
  std::string physical_id;
  size_t start = 0;
  while (start < cpuinfo_text.size()) {
    size_t end = cpuinfo_text.find('\n', start);
    if (end == std::string::npos) end = cpuinfo_text.size();
    const std::string line = cpuinfo_text.substr(start, end - start);
    start = end + 1;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    if (key == "processor") {
      ++processors;
      physical_id.clear();
    } else if (key == "model name" && info.model.empty()) {
      info.model = value;
    } else if (key == "physical id") {
      physical_id = value;
    } else if (key == "core id") {
      cores.emplace(physical_id, value);
    }
  }
  info.cores = cores.empty() ? processors : static_cast<uint32_t>(cores.size());
  return info;
}

}  // namespace platform
