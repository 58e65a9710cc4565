// Results as sets of runs: the statistics against values worked out by
// hand, result files of every shape read back (and the ones refused), the
// comparison and its uncertainty against the formula written out here, and
// the Markdown table's shape.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "benchmark/results.h"

namespace {

TEST(Results, SpreadOfRuns) {
  const double nan = std::nan("");
  const struct {
    std::vector<double> values;
    double mean, stddev, median, min, max;
  } cases[] = {
      {{}, nan, nan, nan, nan, nan},
      // One run has no spread.
      {{2.5}, 2.5, nan, 2.5, 2.5, 2.5},
      // Sample deviation: squares 4 + 0 + 4 over n - 1 = 2.
      {{5.0, 1.0, 3.0}, 3.0, 2.0, 3.0, 1.0, 5.0},
      // An even count: the middle two's mean; squares 2.25 + .25 + .25 + 2.25 over 3.
      {{4.0, 1.0, 3.0, 2.0}, 2.5, std::sqrt(5.0 / 3.0), 2.5, 1.0, 4.0},
  };
  auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::fabs(a - b) < 1e-12; };
  for (const auto& c : cases) {
    const Spread s = spread_of(c.values);
    SCOPED_TRACE(c.values.size());
    EXPECT_EQ(s.count, c.values.size());
    EXPECT_TRUE(same(s.mean, c.mean)) << s.mean;
    EXPECT_TRUE(same(s.stddev, c.stddev)) << s.stddev;
    EXPECT_TRUE(same(s.median, c.median)) << s.median;
    EXPECT_TRUE(same(s.min, c.min)) << s.min;
    EXPECT_TRUE(same(s.max, c.max)) << s.max;
  }
  // Without a spread the JSON says so with null, not a number.
  EXPECT_EQ(spread_json(spread_of({2.5})).dump(),
            R"({"count":1,"mean":2.5,"stddev":null,"median":2.5,"min":2.5,"max":2.5})");
}

// A run's record as the program writes it, cut to the fields that matter here.
std::string record(const std::string& cpu, double timed, int passes = 20,
                   const std::string& checksum = "afa579cc2d47adf9",
                   const std::string& started = "2027-01-04T10:00:00+00:00") {
  return R"({"format_version":2,"passes":)" + std::to_string(passes) + R"(,"result":"Result: x","elapsed":)" +
         std::to_string(timed + 0.01) + R"(,"timed_seconds":)" + std::to_string(timed) +
         R"(,"checksum":")" + checksum + R"(","started_at":")" + started + R"(","cpu_model":")" + cpu +
         R"(","platform":"Linux"})";
}

TEST(Results, ResultFilesOfEveryShape) {
  const std::string series = R"({"format_version":2,"runs":[)" + record("A", 1.0) + "," +
                             record("A", 3.0) + R"(],"summary":{"count":99}})";
  const struct {
    const char* name;
    std::string text;
    std::vector<std::vector<double>> times;  // per result, its runs
  } cases[] = {
      {"one record", record("A", 1.5), {{1.5}}},
      // The series' own runs count, not the summary it carries.
      {"a series", series, {{1.0, 3.0}}},
      // Runs collected in one file, each started at another time, are one result.
      {"JSON Lines of one setup",
       record("A", 1.0, 20, "afa579cc2d47adf9", "2027-01-04T10:00:00+00:00") + "\n\n" +
           record("A", 2.0, 20, "afa579cc2d47adf9", "2027-01-05T11:00:00+01:00") + "\n",
       {{1.0, 2.0}}},
      // Another machine between them: two results, in the order first seen.
      {"JSON Lines of two machines",
       record("A", 1.0) + "\n" + record("B", 5.0) + "\n" + record("A", 2.0) + "\n",
       {{1.0, 2.0}, {5.0}}},
      {"series and records", series + "\n" + record("A", 7.0) + "\r\n", {{1.0, 3.0}, {7.0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Result> results;
    std::string error;
    ASSERT_TRUE(results_from_text(c.text, "saved.json", &results, &error)) << error;
    ASSERT_EQ(results.size(), c.times.size());
    for (size_t i = 0; i < results.size(); ++i) {
      EXPECT_EQ(results[i].timed_seconds, c.times[i]);
      EXPECT_EQ(results[i].elapsed.size(), c.times[i].size());
      EXPECT_EQ(results[i].source, "saved.json");
      EXPECT_EQ(results[i].passes, 20);
      EXPECT_EQ(results[i].checksum, "afa579cc2d47adf9");
    }
    EXPECT_EQ(result_label(results[0]), "A, Linux, 2027-01-04");
  }
}

TEST(Results, FilesThatHoldNoResultsAreRefused) {
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"", "no results in it"},
      {"\n  \n", "no results in it"},
      {record("A", 1.0) + "\n{\"passes\":", "line 2: not JSON"},
      {R"({"passes":20,"checksum":"x","elapsed":1})", "not a vantrel-bench result (no \"timed_seconds\")"},
      {R"({"passes":"20","checksum":"x","elapsed":1,"timed_seconds":1})",
       "not a vantrel-bench result (a field of the wrong kind)"},
      {R"({"runs":[]})", "a series without runs"},
      {R"({"runs":[)" + record("A", 1.0) + "," + record("A", 1.0, 21) + "]}",
       "a series whose runs did not do the same work"},
      {"[1, 2]", "not a JSON object"},
  };
  for (const auto& c : cases) {
    std::vector<Result> results;
    std::string error;
    EXPECT_FALSE(results_from_text(c.text, "f", &results, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
    EXPECT_TRUE(results.empty());
  }
}

Result result_of(std::vector<double> times, const std::string& source = "",
                 const std::string& checksum = "afa579cc2d47adf9", int64_t passes = 20) {
  Result r;
  r.source = source;
  r.cpu_model = "AMD EPYC";
  r.platform = "Linux";
  r.date = "2027-01-04";
  r.passes = passes;
  r.checksum = checksum;
  r.timed_seconds = times;
  r.elapsed = times;
  return r;
}

TEST(Results, ComparisonRatioAndItsUncertainty) {
  // means 2 and 2.36 (ratio 1.18), deviations 0.02 and 0.0472 (1 % and 2 %).
  const Result base = result_of({1.98, 2.0, 2.02});
  const Result slower = result_of({2.36 - 0.0472, 2.36, 2.36 + 0.0472}, "b.json");
  const Comparison c = compare_results(base, slower);
  EXPECT_TRUE(c.faster);
  EXPECT_NEAR(c.ratio, 1.18, 1e-12);
  EXPECT_NEAR(c.uncertainty, 1.18 * std::sqrt(0.01 * 0.01 + 0.02 * 0.02), 1e-12);
  EXPECT_EQ(comparison_text(c, "AMD EPYC, Linux, 2027-01-04 (b.json)"),
            "1.18 ± 0.03 times faster than AMD EPYC, Linux, 2027-01-04 (b.json)");
  // The other way round the same ratio, slower.
  const Comparison back = compare_results(slower, base);
  EXPECT_FALSE(back.faster);
  EXPECT_NEAR(back.ratio, 1.18, 1e-12);
  EXPECT_EQ(comparison_text(back, "X"), "1.18 ± 0.03 times slower than X");
  // Single runs on both sides: no uncertainty to give.
  const Comparison single = compare_results(result_of({1.0}), result_of({1.25}));
  EXPECT_TRUE(std::isnan(single.uncertainty));
  EXPECT_EQ(comparison_text(single, "X"), "1.25 times faster than X");
  // A single run against several: only the several's spread counts.
  const Comparison mixed = compare_results(result_of({2.0}), slower);
  EXPECT_NEAR(mixed.uncertainty, 1.18 * 0.02, 1e-12);
  EXPECT_EQ(comparison_text(compare_results(result_of({1.0}), result_of({1.0})), "X"),
            "as fast as X");
}

TEST(Results, OtherWorkIsNamed) {
  const Result base = result_of({1.0});
  EXPECT_EQ(different_work(base, result_of({1.0}, "same.json")), "");
  EXPECT_EQ(different_work(base, result_of({1.0}, "p.json", "afa579cc2d47adf9", 200)),
            "p.json (AMD EPYC, Linux, 2027-01-04) ran 200 passes, this run (AMD EPYC, Linux, "
            "2027-01-04) 20: not the same work");
  EXPECT_EQ(different_work(base, result_of({1.0}, "c.json", "0000000000000000")),
            "c.json (AMD EPYC, Linux, 2027-01-04) has the checksum 0000000000000000, this run "
            "(AMD EPYC, Linux, 2027-01-04) afa579cc2d47adf9: not the same drawing work");
}

// Splits a table row into its cells at the unescaped bars.
std::vector<std::string> cells_of(const std::string& row) {
  std::vector<std::string> cells;
  std::string current;
  for (size_t i = 1; i + 1 < row.size(); ++i) {
    if (row[i] == '\\' && row[i + 1] == '|') {
      current += '|';
      ++i;
    } else if (row[i] == '|') {
      cells.push_back(current);
      current.clear();
    } else {
      current += row[i];
    }
  }
  cells.push_back(current);
  return cells;
}

TEST(Results, MarkdownTableRowsLineUp) {
  Result odd = result_of({3.0, 5.0}, "odd|name.json");
  odd.cpu_model = "CPU | with a bar";
  const std::string table = markdown_table({result_of({2.0, 2.0}), odd}, "this run");
  std::vector<std::string> lines;
  for (size_t start = 0; start < table.size();) {
    const size_t end = table.find('\n', start);
    lines.push_back(table.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), 6u) << table;
  EXPECT_EQ(lines[0], "Timed section of 20 passes (checksum afa579cc2d47adf9), in seconds.");
  EXPECT_EQ(lines[1], "");
  for (size_t i = 2; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].front(), '|') << lines[i];
    EXPECT_EQ(lines[i].back(), '|') << lines[i];
    EXPECT_EQ(cells_of(lines[i]).size(), 6u) << lines[i];
  }
  EXPECT_EQ(lines[3], "|---|---:|---:|---:|---:|---:|");
  const auto first = cells_of(lines[4]);
  EXPECT_EQ(first[0], " this run: AMD EPYC, Linux, 2027-01-04 ");
  EXPECT_EQ(first[5], " 1.00 ");
  const auto second = cells_of(lines[5]);
  EXPECT_EQ(second[0], " odd|name.json: CPU | with a bar, Linux, 2027-01-04 ");
  EXPECT_EQ(second[1], " 2 ");
  // Mean 4 ± 1.4142, median 4, 3 … 5: twice the first's time; only the
  // second has a spread (35.36 % of its mean).
  EXPECT_EQ(second[2], " 4.000 ± 1.414 ");
  EXPECT_EQ(second[4], " 3.000 … 5.000 ");
  EXPECT_EQ(second[5], " 2.00 ± 0.71 ");
}

TEST(Results, SummaryNamesSpreadAndEveryElapsedValue) {
  Result r = result_of({0.5, 0.7, 0.6});
  r.elapsed = {0.546875, 0.6015625, 0.5};
  EXPECT_EQ(summary_text(r),
            "Timed section: 0.6000 s ± 0.1000 s (mean ± σ of 3 runs), median 0.6000 s, "
            "min … max 0.5000 s … 0.7000 s\nResult line elapsed: 0.546875, 0.6015625, 0.5\n");
  // The spread has its mean's decimals.
  EXPECT_EQ(summary_text(result_of({5.3, 5.4}))
                .rfind("Timed section: 5.350 s ± 0.071 s (mean ± σ of 2 runs), median 5.350 s, "
                       "min … max 5.300 s … 5.400 s\n",
                       0),
            0u);
  EXPECT_EQ(summary_text(result_of({12.25})),
            "Timed section: 12.250 s (1 run)\nResult line elapsed: 12.25\n");
}

}  // namespace
