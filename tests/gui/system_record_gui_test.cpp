// The system record of the real vantrel-bench's JSON: every field, the
// revision against the checkout's own, the kernel and TZ as this test sees
// them, and the window's OpenGL strings under Xvfb.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/gui_support.h"

namespace {

using nlohmann::json;
using test_support::ChildProcess;
using test_support::CommandResult;

std::string bench() { return test_support::built_program("vantrel-bench"); }

std::string git_head() {
  const CommandResult r =
      test_support::run_command({"git", "-C", VANTREL_SOURCE_DIR, "rev-parse", "HEAD"}, "");
  return r.status == 0 ? r.out.substr(0, r.out.find('\n')) : "unknown";
}

void expect_system_record(const json& record, bool headless) {
  for (const char* field : {"format_version", "os", "kernel", "machine", "platform", "compiler",
                            "build_type", "lto", "revision", "memory_bytes", "cpu_model",
                            "cpu_cores", "logical_cpus", "cpu_governor", "display",
                            "gl_renderer", "gl_version", "tz"}) {
    EXPECT_TRUE(record.contains(field)) << field;
  }
  EXPECT_EQ(record.value("format_version", 0), 2);
  EXPECT_EQ(record.value("revision", ""), git_head());
  EXPECT_EQ(record.value("platform", ""), "Linux");
  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  EXPECT_NE(record.value("kernel", "").find(names.release), std::string::npos);
  EXPECT_FALSE(record.value("os", "").empty());
  EXPECT_TRUE(record.at("lto").is_boolean());
  EXPECT_FALSE(record.value("build_type", "").empty());
  EXPECT_GT(record.value("memory_bytes", uint64_t{0}), 0u);
  EXPECT_TRUE(record.at("cpu_governor").is_null() || record.at("cpu_governor").is_string());
  EXPECT_EQ(record.value("display", ""), headless ? "headless" : "window");
  if (headless) {
    EXPECT_TRUE(record.at("gl_renderer").is_null());
    EXPECT_TRUE(record.at("gl_version").is_null());
  } else {
    EXPECT_FALSE(record.value("gl_renderer", "").empty()) << record.dump();
    // "major.minor", then whatever the driver adds.
    EXPECT_TRUE(std::regex_search(record.value("gl_version", ""), std::regex("^[0-9]+\\.[0-9]+")))
        << record.dump();
  }
}

TEST(SystemRecordProgram, EveryFieldHeadlessWithTheCheckoutsRevision) {
  const struct {
    std::vector<std::string> env;
    json tz;
  } cases[] = {
      {{"env", "-u", "TZ"}, nullptr},
      {{"env", "TZ=America/New_York"}, "America/New_York"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = c.env;
    for (const char* a : {"--headless", "--json", "--passes", "1"}) argv.push_back(a);
    argv.insert(argv.begin() + static_cast<long>(c.env.size()), bench());
    const CommandResult r = test_support::run_command(argv, "", 60000);
    ASSERT_EQ(r.status, 0) << r.err;
    const json record = json::parse(r.out, nullptr, false);
    ASSERT_TRUE(record.is_object()) << r.out;
    expect_system_record(record, true);
    EXPECT_EQ(record.at("tz"), c.tz);
  }
}

TEST(SystemRecordProgram, WindowRecordsItsOpenGLStrings) {
  test_support::XvfbSession xvfb;
  ASSERT_TRUE(xvfb.running());
  ChildProcess child({bench(), "--json", "--passes", "1"}, xvfb.display());
  const unsigned long window =
      test_support::find_window(xvfb.display(), "^Vantrel bench test$", 15000);
  ASSERT_NE(window, 0u) << child.err();
  ASSERT_TRUE(child.wait_for_output("}\n", 60000)) << child.err();
  const json record = json::parse(child.out(), nullptr, false);
  ASSERT_TRUE(record.is_object()) << child.out();
  expect_system_record(record, false);
  test_support::send_keys(xvfb.display(), window, {"space"});
  test_support::pause_ms(300);
  test_support::send_keys(xvfb.display(), window, {"x"});
  ASSERT_TRUE(child.wait_for_exit(10000));
  EXPECT_EQ(child.exit_status(), 0);
}

}  // namespace
