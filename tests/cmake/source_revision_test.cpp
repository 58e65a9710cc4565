// cmake/source_revision.cmake in a git repository made here: "unknown"
// before the first commit and outside a checkout, the commit once there is
// one, the new commit after another (as a rebuild after a commit must
// record), and an unchanged header left untouched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/gui_support.h"

namespace {

std::string run(const std::vector<std::string>& argv) {
  const test_support::CommandResult r = test_support::run_command(argv, "", 60000);
  EXPECT_EQ(r.status, 0) << argv[0] << " " << argv[1] << ": " << r.err;
  return r.out.substr(0, r.out.find('\n'));
}

std::string header_after_run(const std::string& source, const std::string& header) {
  run({"cmake", "-DSOURCE_DIR=" + source, "-DOUTPUT=" + header, "-P",
       std::string(VANTREL_SOURCE_DIR) + "/cmake/source_revision.cmake"});
  std::ifstream in(header);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string declared(const std::string& revision) {
  return "inline constexpr const char source_revision[] = \"" + revision + "\";";
}

TEST(SourceRevision, FollowsTheCheckoutsCommits) {
  char name[] = "/tmp/vantrel-revision-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string folder = name;
  const std::string repo = folder + "/repo";
  const std::string header = folder + "/source_revision.h";
  ASSERT_EQ(mkdir(repo.c_str(), 0700), 0);
  // Not a checkout (the folder is under /tmp, outside any repository).
  EXPECT_NE(header_after_run(repo, header).find(declared("unknown")), std::string::npos);

  run({"git", "-C", repo, "init", "-q"});
  EXPECT_NE(header_after_run(repo, header).find(declared("unknown")), std::string::npos);
  const std::vector<std::string> commit = {"git", "-C", repo, "-c", "user.name=t", "-c",
                                           "user.email=t@example.org", "commit", "-q",
                                           "--allow-empty", "-m", "x"};
  run(commit);
  const std::string first = run({"git", "-C", repo, "rev-parse", "HEAD"});
  EXPECT_NE(header_after_run(repo, header).find(declared(first)), std::string::npos);
  run(commit);
  const std::string second = run({"git", "-C", repo, "rev-parse", "HEAD"});
  ASSERT_NE(first, second);
  EXPECT_NE(header_after_run(repo, header).find(declared(second)), std::string::npos);

  // Unchanged: the file is not written again (nothing is recompiled).
  struct stat before {};
  ASSERT_EQ(stat(header.c_str(), &before), 0);
  sleep(1);
  header_after_run(repo, header);
  struct stat after {};
  ASSERT_EQ(stat(header.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtime, before.st_mtime);

  // A folder inside the checkout is not the checkout's top: not its sources.
  const std::string inner = repo + "/inner";
  ASSERT_EQ(mkdir(inner.c_str(), 0700), 0);
  EXPECT_NE(header_after_run(inner, header).find(declared("unknown")), std::string::npos);

  run({"rm", "-rf", folder});
}

}  // namespace
