// scripts/chart.sh from two saved result files made here (JSON Lines of
// single runs, and a series object): the PNG decoded with libpng has the
// size asked for, one bar per result whose heights stand in the ratio of
// the results' mean timed seconds, and the first bar's max whisker where
// its slowest run puts it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/gui_support.h"
#include "tests/support/png_reading.h"

namespace {

std::string record(double timed, const std::string& started) {
  return R"({"format_version":2,"passes":20,"result":"Result: 1","elapsed":1.0,"timed_seconds":)" +
         std::to_string(timed) + R"(,"checksum":"afa579cc2d47adf9","started_at":")" + started +
         R"(","cpu_model":"Example CPU","platform":"Linux"})";
}

TEST(ChartScript, BarsAndWhiskersOfTwoSavedFiles) {
  char name[] = "/tmp/vantrel-chart-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string folder = name;
  // Three runs collected in one file (mean 3, min 2, max 4) and a series
  // of two (mean 1.25).
  std::ofstream(folder + "/a.jsonl") << record(2.0, "2027-01-04T10:00:00+00:00") << "\n"
                                     << record(4.0, "2027-01-04T10:01:00+00:00") << "\n"
                                     << record(3.0, "2027-01-04T10:02:00+00:00") << "\n";
  std::ofstream(folder + "/b.json") << R"({"format_version":2,"runs":[)"
                                    << record(1.0, "2027-01-03T09:00:00+00:00") << ","
                                    << record(1.5, "2027-01-03T09:01:00+00:00") << "]}\n";
  const std::string png = folder + "/chart.png";
  const test_support::CommandResult r = test_support::run_command(
      {std::string(VANTREL_SOURCE_DIR) + "/scripts/chart.sh", "--width", "640", "--height", "400",
       "-o", png, folder + "/a.jsonl", folder + "/b.json"},
      "", 120000);
  ASSERT_EQ(r.status, 0) << r.err;

  const test_support::Capture chart = test_support::read_png(png);
  ASSERT_EQ(chart.width, 640);
  ASSERT_EQ(chart.height, 400);
  // The bars' columns, in runs of the bar colour, with their top and bottom rows.
  struct Bar {
    int left = -1, right = -1, top = 1 << 30, bottom = -1;
  };
  std::vector<Bar> bars;
  for (int x = 0; x < chart.width; ++x) {
    int top = -1, bottom = -1;
    for (int y = 0; y < chart.height; ++y) {
      if (chart.at(x, y) == 0x3b6ea5u) {
        if (top < 0) top = y;
        bottom = y;
      }
    }
    if (top < 0) continue;
    if (bars.empty() || bars.back().right != x - 1) bars.push_back(Bar{x, x});
    Bar& bar = bars.back();
    bar.right = x;
    bar.top = std::min(bar.top, top);
    bar.bottom = std::max(bar.bottom, bottom);
  }
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_GT(bars[0].right - bars[0].left, 50);
  // One baseline; heights as 3 to 1.25 (within a pixel or two of rounding).
  EXPECT_NEAR(bars[0].bottom, bars[1].bottom, 1);
  const double first = bars[0].bottom - bars[0].top + 1;
  const double second = bars[1].bottom - bars[1].top + 1;
  EXPECT_NEAR(first / second, 3.0 / 1.25, 0.05) << first << " " << second;
  // The max whisker of the first result: dark pixels at its centre at the
  // height of 4 (a third above the bar's top), none far above it.
  const int centre = (bars[0].left + bars[0].right) / 2;
  const double whisker_top = bars[0].bottom + 1 - first * 4.0 / 3.0;
  auto dark = [&](int x, int y) {
    const uint32_t c = chart.at(x, y);
    return (c >> 16) < 0x60 && ((c >> 8) & 0xff) < 0x60 && (c & 0xff) < 0x60;
  };
  bool cap = false;
  for (int y = static_cast<int>(whisker_top) - 3; y <= static_cast<int>(whisker_top) + 3; ++y) {
    cap = cap || dark(centre, y);
  }
  EXPECT_TRUE(cap) << whisker_top;
  EXPECT_FALSE(dark(centre, static_cast<int>(whisker_top) - 12));
  for (const char* f : {"a.jsonl", "b.json", "chart.png"}) std::remove((folder + "/" + f).c_str());
  rmdir(folder.c_str());
}

// A file that holds no result is refused with its name, and no picture.
TEST(ChartScript, FileWithoutResultsIsRefused) {
  char name[] = "/tmp/vantrel-chart-XXXXXX";
  ASSERT_NE(mkdtemp(name), nullptr);
  const std::string folder = name;
  std::ofstream(folder + "/bad.json") << "{\"passes\": 20}\n";
  const test_support::CommandResult r = test_support::run_command(
      {std::string(VANTREL_SOURCE_DIR) + "/scripts/chart.sh", "-o", folder + "/chart.png",
       folder + "/bad.json"},
      "", 120000);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find(folder + "/bad.json: not a vantrel-bench result"), std::string::npos) << r.err;
  EXPECT_NE(access((folder + "/chart.png").c_str(), F_OK), 0);
  std::remove((folder + "/bad.json").c_str());
  rmdir(folder.c_str());
}

}  // namespace
