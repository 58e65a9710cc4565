// The system record: facts of the machine read from the system, facts of
// the build fixed when it was compiled, the window's GL strings handed over
// by the display.
#include "benchmark/system_record.h"

#include <cstdlib>
#include <utility>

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

SystemRecord read_system_record(bool headless) {
  SystemRecord r;
  platform::SystemFacts facts = platform::read_system_facts();
  r.os = std::move(facts.os);
  r.kernel = std::move(facts.kernel);
  r.machine = std::move(facts.machine);
  r.platform = build_platform();
  r.compiler = compiler_text();
  r.build_type = build_type;
  r.lto = build_lto;
  r.revision = source_revision;
  r.memory_bytes = facts.memory_bytes;
  r.cpu_model = std::move(facts.cpu_model);
  r.cpu_cores = facts.cpu_cores;
  r.logical_cpus = facts.logical_cpus;
  if (!facts.cpu_governor.empty()) r.cpu_governor = std::move(facts.cpu_governor);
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
