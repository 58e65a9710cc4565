// The system record's parsers on sample texts of /etc/os-release and
// /proc/meminfo, and the record of this process against what the test reads
// from the system itself.
#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "benchmark/system_record.h"
#include "runtime/platform/platform.h"

namespace {

TEST(SystemRecord, OsReleaseAndMemoryFromSampleTexts) {
  const struct {
    const char* text;
    const char* name;
  } releases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME='Alpine Linux v3.19'\n", "Alpine Linux v3.19"},
      {"PRETTY_NAME=Plain\n", "Plain"},
      {"PRETTY_NAME=\"Quoted \\\"name\\\" \\\\ here\"\n", "Quoted \"name\" \\ here"},
      // A key that only ends like it does not count.
      {"X_PRETTY_NAME=\"no\"\n", ""},
      {"", ""},
  };
  for (const auto& r : releases) EXPECT_EQ(platform::parse_os_release(r.text), r.name) << r.text;

  const struct {
    const char* text;
    uint64_t bytes;
  } memories[] = {
      {"MemTotal:       24677024 kB\nMemFree:         1000 kB\n", 24677024ull * 1024},
      {"Other:  5 kB\nMemTotal: 2 kB\n", 2048},
      {"XMemTotal: 2 kB\n", 0},
      {"MemTotal: kB\n", 0},
      {"", 0},
  };
  for (const auto& m : memories) EXPECT_EQ(platform::parse_mem_total(m.text), m.bytes) << m.text;
}

std::string file_text(const char* path) {
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text;
}

TEST(SystemRecord, ThisProcessRecordMatchesTheSystem) {
  const char* saved = std::getenv("TZ");
  const std::string saved_tz = saved != nullptr ? saved : "";
  setenv("TZ", "Europe/Vienna", 1);
  const SystemRecord r = read_system_record(true);
  if (saved != nullptr) {
    setenv("TZ", saved_tz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  EXPECT_EQ(r.kernel, std::string(names.sysname) + " " + names.release + " " + names.version);
  EXPECT_EQ(r.machine, names.machine);
  EXPECT_EQ(r.platform, "Linux");
  EXPECT_EQ(r.compiler.rfind("GCC ", 0) == 0 || r.compiler.rfind("Clang ", 0) == 0, true)
      << r.compiler;
  EXPECT_EQ(r.logical_cpus, std::thread::hardware_concurrency());
  // MemTotal as the test reads it.
  const std::string meminfo = file_text("/proc/meminfo");
  const size_t at = meminfo.find("MemTotal:");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(r.memory_bytes, std::stoull(meminfo.substr(at + 9)) * 1024);
  const std::string governor = file_text("/sys/devices/system/cpu/cpu0/cpufreq/scaling_governor");
  if (governor.empty()) {
    EXPECT_FALSE(r.cpu_governor.has_value());
  } else {
    EXPECT_EQ(r.cpu_governor.value_or(""), governor.substr(0, governor.find('\n')));
  }
  EXPECT_EQ(r.display, "headless");
  EXPECT_FALSE(r.gl_renderer.has_value());
  EXPECT_FALSE(r.gl_version.has_value());
  EXPECT_EQ(r.tz.value_or("(unset)"), "Europe/Vienna");
}

}  // namespace
