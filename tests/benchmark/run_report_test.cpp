// The pieces of the end-of-run reports: the hash against published FNV-1a
// vectors, local time with its offset under fixed time zones (also against a
// calendar model over far years), the CPU facts
// read from sample /proc/cpuinfo texts, the progress text, and PNG writing
// read back through libpng (and what a failed write leaves behind).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "benchmark/run_report.h"
#include "runtime/platform/platform.h"
#include "tests/support/png_reading.h"
#include "tests/support/test_support.h"

namespace {

TEST(RunReport, Fnv1aMatchesPublishedVectors) {
  const struct {
    const char* input;
    uint64_t hash;
  } cases[] = {
      {"", 0xcbf29ce484222325ull},
      {"a", 0xaf63dc4c8601ec8cull},
      {"foobar", 0x85944171f73967e8ull},
  };
  for (const auto& c : cases) {
    const std::string input = c.input;
    EXPECT_EQ(fnv1a_64(0xcbf29ce484222325ull, reinterpret_cast<const uint8_t*>(input.data()),
                       input.size()),
              c.hash)
        << '"' << c.input << '"';
  }
  // Hashing in two steps continues the same hash.
  const uint8_t foo[] = {'f', 'o', 'o'};
  const uint8_t bar[] = {'b', 'a', 'r'};
  EXPECT_EQ(fnv1a_64(fnv1a_64(0xcbf29ce484222325ull, foo, 3), bar, 3), 0x85944171f73967e8ull);
  EXPECT_EQ(checksum_text(0x0000abcdef012345ull), "0000abcdef012345");
}

TEST(RunReport, LocalTimeCarriesItsOffset) {
  const char* saved = std::getenv("TZ");
  const std::string saved_tz = saved != nullptr ? saved : "";
  const struct {
    const char* tz;
    int64_t seconds;
    const char* text;
  } cases[] = {
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1797186605, "2026-12-13T19:30:05+01:00"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 1782900000, "2026-07-01T12:00:00+02:00"},
      {"<-0330>3:30", 1797186605, "2026-12-13T15:00:05-03:30"},
      {"UTC0", 0, "1970-01-01T00:00:00+00:00"},
      // An offset with seconds: the instant in UTC.
      {"<+001730>-0:17:30", 1797186605, "2026-12-13T18:30:05Z"},
      // Offsets of a whole day (the most a zone rule can give) have no
      // two-digit hour below 24 either: UTC too. 23:59 still has one.
      {"<+24>-24", 1797186605, "2026-12-13T18:30:05Z"},
      {"<-24>24", 1797186605, "2026-12-13T18:30:05Z"},
      {"<+2359>-23:59", 1797186605, "2026-12-14T18:29:05+23:59"},
      // A clock far off (faketime, a dead RTC): a year below 1000 still has four
      // digits, and one outside 0-9999 the expanded form with a sign and six
      // digits, never a bare "999-" or "10000-" that ISO 8601 readers reject.
      // Instants from the proleptic Gregorian calendar (0001-01-01 is
      // -62135596800; year 0 is a leap year of 366 days).
      {"UTC0", -30610224001, "0999-12-31T23:59:59+00:00"},
      {"UTC0", -30610224000, "1000-01-01T00:00:00+00:00"},
      {"UTC0", -62135596800, "0001-01-01T00:00:00+00:00"},
      {"UTC0", -62135596800 - 366 * 86400, "0000-01-01T00:00:00+00:00"},
      {"UTC0", -62135596800 - 366 * 86400 - 1, "-000001-12-31T23:59:59+00:00"},
      {"UTC0", 253402300799, "9999-12-31T23:59:59+00:00"},
      {"UTC0", 253402300800, "+010000-01-01T00:00:00+00:00"},
      // The local date decides, not the UTC one.
      {"<-0330>3:30", 253402300800, "9999-12-31T20:30:00-03:30"},
      {"<+01>-1", 253402300799 - 1799, "+010000-01-01T00:30:00+01:00"},
      // The UTC form for an offset with seconds pads the same way.
      {"<+001730>-0:17:30", -30610224001, "0999-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) {
    setenv("TZ", c.tz, 1);
    tzset();
    EXPECT_EQ(local_iso8601(c.seconds), c.text) << c.tz << " " << c.seconds;
  }
  if (saved != nullptr) {
    setenv("TZ", saved_tz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

// Proleptic Gregorian date of a day count from 1970-01-01 (days to civil,
// by eras of 400 years).
void civil_date(int64_t days, int64_t* year, int* month, int* day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t shifted_month = (5 * day_of_year + 2) / 153;  // March = 0
  *day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  *month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  *year = year_of_era + era * 400 + (*month <= 2 ? 1 : 0);
}

// The ISO text of instant t shown `offset` seconds east of UTC, or in UTC
// ("Z") when `offset` is not a whole number of minutes.
std::string iso_model(int64_t t, int64_t offset) {
  const bool utc = offset % 60 != 0;
  const int64_t local = t + (utc ? 0 : offset);
  const int64_t days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
  const int64_t second_of_day = local - days * 86400;
  int64_t year = 0;
  int month = 0;
  int day = 0;
  civil_date(days, &year, &month, &day);
  char text[96] = {};
  const long long magnitude = year < 0 ? -year : year;
  int n = (year >= 0 && year <= 9999)
              ? std::snprintf(text, sizeof text, "%04lld", magnitude)
              : std::snprintf(text, sizeof text, "%c%06lld", year < 0 ? '-' : '+', magnitude);
  n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "-%02d-%02dT%02lld:%02lld:%02lld",
                     month, day, static_cast<long long>(second_of_day / 3600),
                     static_cast<long long>(second_of_day / 60 % 60),
                     static_cast<long long>(second_of_day % 60));
  if (utc) return std::string(text) + "Z";
  const long long east = offset < 0 ? -offset : offset;
  std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%c%02lld:%02lld",
                offset < 0 ? '-' : '+', east / 3600, east / 60 % 60);
  return text;
}

// Random instants from the year -2000 to 12000, and the seconds around
// random New Year's midnights, in fixed zones with odd offsets: the text is
// the model's for the zone's offset. The seed is printed; set
// RUN_REPORT_SEED to replay one.
TEST(RunReport, LocalTimeMatchesACalendarModelOverFarYears) {
  uint64_t seed = std::random_device{}();
  if (const char* forced = std::getenv("RUN_REPORT_SEED")) seed = std::strtoull(forced, nullptr, 10);
  std::printf("LocalTimeMatchesACalendarModelOverFarYears seed %llu\n",
              static_cast<unsigned long long>(seed));
  std::mt19937_64 rng(seed);
  const char* saved = std::getenv("TZ");
  const std::string saved_tz = saved != nullptr ? saved : "";
  const struct {
    const char* tz;
    int64_t offset;  // seconds east of UTC
  } zones[] = {
      {"UTC0", 0},           {"<+0545>-5:45", 20700},  {"<-0930>9:30", -34200},
      {"<+14>-14", 50400},   {"<-12>12", -43200},      {"<+001730>-0:17:30", 1050},
      {"<-0044>0:44:30", -2670},
  };
  const int64_t first = -125000000000;  // about the year -1992
  const int64_t last = 316000000000;    // about the year 11983
  std::uniform_int_distribution<int64_t> instant(first, last);
  std::uniform_int_distribution<int64_t> year_start(-2000, 12000);
  std::uniform_int_distribution<int64_t> nearby(-90000, 90000);
  for (const auto& z : zones) {
    setenv("TZ", z.tz, 1);
    tzset();
    for (int i = 0; i < 2000; ++i) {
      int64_t t = instant(rng);
      if (i % 2 == 1) {
        // 1 January of the year, 00:00 UTC: days from 1970 by whole 400-year eras.
        const int64_t y = year_start(rng);
        const int64_t eras = (y >= 1600 ? (y - 1600) / 400 : -((1600 - y + 399) / 400));
        const int64_t y_in_era = y - 1600 - eras * 400;  // 0..399 from 1600
        int64_t days = eras * 146097 - 135140;           // 1600-01-01 is day -135140
        for (int64_t k = 0; k < y_in_era; ++k) {
          const int64_t year = 1600 + k;
          days += (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 366 : 365;
        }
        t = days * 86400 - z.offset + nearby(rng);
      }
      ASSERT_EQ(local_iso8601(t), iso_model(t, z.offset)) << z.tz << " t " << t << " seed " << seed;
    }
  }
  if (saved != nullptr) {
    setenv("TZ", saved_tz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(RunReport, CpuFactsFromCpuinfoTexts) {
  // Two sockets of two cores with two threads each: 8 processors, 4 cores.
  std::string two_sockets;
  int processor = 0;
  for (int socket = 0; socket < 2; ++socket) {
    for (int thread = 0; thread < 2; ++thread) {
      for (int core = 0; core < 2; ++core) {
        two_sockets += "processor\t: " + std::to_string(processor++) +
                       "\nvendor_id\t: GenuineIntel\nmodel name\t: Example CPU @ 3.00GHz\n"
                       "physical id\t: " + std::to_string(socket) +
                       "\ncore id\t\t: " + std::to_string(core) + "\n\n";
      }
    }
  }
  const struct {
    std::string text;
    const char* model;
    uint32_t cores;
  } cases[] = {
      {two_sockets, "Example CPU @ 3.00GHz", 4},
      // No topology (as on some ARM kernels): every processor counts.
      {"processor\t: 0\nBogoMIPS\t: 50.00\n\nprocessor\t: 1\nBogoMIPS\t: 50.00\n", "", 2},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    const platform::CpuInfo info = platform::parse_cpu_info(c.text);
    EXPECT_EQ(info.model, c.model);
    EXPECT_EQ(info.cores, c.cores) << c.text.substr(0, 40);
  }
}

TEST(RunReport, ProgressTextShowsPassesTimeAndEstimate) {
  const struct {
    uint32_t done;
    uint32_t total;
    double elapsed;
    const char* text;
  } cases[] = {
      {1, 4, 2.0, "1 of 4 passes done, 0:02 elapsed, about 0:06 left"},
      {500, 2000, 75.4, "500 of 2000 passes done, 1:15 elapsed, about 3:46 left"},
      {1, 2000000, 0.07, "1 of 2000000 passes done, 0:00 elapsed, about 38:53:20 left"},
      {2000, 2000, 301.0, "2000 of 2000 passes done, 5:01 elapsed"},
  };
  for (const auto& c : cases) EXPECT_EQ(progress_text(c.done, c.total, c.elapsed), c.text);
  EXPECT_EQ(clock_text(3599.4), "59:59");
  EXPECT_EQ(clock_text(3600.0), "1:00:00");
  EXPECT_EQ(clock_text(-3.0), "0:00");
}

std::string temp_folder() {
  char name[] = "/tmp/vantrel-png-XXXXXX";
  const char* made = mkdtemp(name);
  return made != nullptr ? made : "";
}

TEST(RunReport, PngHoldsThePaletteColoursOfEveryPixel) {
  const std::string folder = temp_folder();
  ASSERT_FALSE(folder.empty());
  const std::string path = folder + "/picture.png";
  uint32_t palette[256] = {};
  palette[0] = 0xFF000000;
  palette[3] = 0xFF00AAAA;
  palette[200] = 0x12345678;  // alpha is not part of the picture
  const int width = 5, height = 3;
  const uint8_t indices[width * height] = {0, 3, 200, 3, 0, 200, 200, 0, 3, 3, 3, 0, 0, 200, 0};
  std::string error;
  ASSERT_TRUE(write_indexed_png(path, width, height, indices, palette, &error)) << error;

  const test_support::Capture decoded = test_support::read_png(path);
  ASSERT_EQ(decoded.width, width);
  ASSERT_EQ(decoded.height, height);
  for (int i = 0; i < width * height; ++i) {
    EXPECT_EQ(decoded.pixels[static_cast<size_t>(i)], palette[indices[i]] & 0xFFFFFFu) << i;
  }
  std::remove(path.c_str());
  rmdir(folder.c_str());
}

TEST(RunReport, FailedPngLeavesWhatThePathNamedBefore) {
  const std::string folder = temp_folder();
  ASSERT_FALSE(folder.empty());
  const std::string link = folder + "/full.png";
  ASSERT_EQ(symlink("/dev/full", link.c_str()), 0);
  const uint32_t palette[256] = {};
  const uint8_t indices[4] = {};
  std::string error;
  EXPECT_FALSE(write_indexed_png(link, 2, 2, indices, palette, &error));
  EXPECT_EQ(error, "No space left on device");
  struct stat after {};
  EXPECT_EQ(lstat(link.c_str(), &after), 0) << "the link was removed";
  EXPECT_TRUE(S_ISLNK(after.st_mode));
  std::remove(link.c_str());

  // An existing file is overwritten in place (a hard link to it sees the picture).
  const std::string path = folder + "/old.png";
  const std::string other = folder + "/other.png";
  std::FILE* old = std::fopen(path.c_str(), "w");
  ASSERT_NE(old, nullptr);
  std::fputs("an old file, longer than nothing", old);
  std::fclose(old);
  ASSERT_EQ(::link(path.c_str(), other.c_str()), 0);
  ASSERT_TRUE(write_indexed_png(path, 2, 2, indices, palette, &error)) << error;
  const test_support::Capture decoded = test_support::read_png(other);
  EXPECT_EQ(decoded.width, 2);
  EXPECT_EQ(decoded.height, 2);
  std::remove(path.c_str());
  std::remove(other.c_str());
  rmdir(folder.c_str());
}

TEST(RunReport, PngToAPlaceThatCannotBeWrittenGivesTheReason) {
  const uint32_t palette[256] = {};
  const uint8_t indices[4] = {};
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {"/nonexistent/dir/x.png", "No such file or directory"},
      {"/tmp", "Is a directory"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(write_indexed_png(c.path, 2, 2, indices, palette, &error)) << c.path;
    EXPECT_EQ(error, c.reason) << c.path;
  }
}

// A FIFO never holds the writer: without a reader it fails at once, with a
// reader that takes nothing (its pipe full) it fails once nothing has gone
// for the stall limit, waking the waiting hook meanwhile; with a reader that
// reads, the reader gets the whole picture. The FIFO itself stays.
int waiting_calls = 0;
TEST(RunReport, PngToAFifoNeverHoldsTheWriter) {
  const std::string folder = temp_folder();
  ASSERT_FALSE(folder.empty());
  const std::string fifo = folder + "/fifo";
  const std::string copy = folder + "/copy.png";
  uint32_t palette[256] = {};
  palette[1] = 0xFF55FF55;
  const uint8_t indices[6] = {0, 1, 1, 0, 1, 0};
  enum Reader { none, taking_nothing, reading };
  const struct {
    Reader reader;
    bool written;
    const char* error;
  } cases[] = {
      {none, false, "nothing is reading it (a FIFO or device without a reader)"},
      {taking_nothing, false, "nothing was read from it for 300 ms"},
      {reading, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reader);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int held = -1;
    std::thread reader;
    if (c.reader == taking_nothing) {
      // Opened for both ends, so that it has a reader; filled to the brim.
      held = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
      ASSERT_GE(held, 0);
      const int size = fcntl(held, F_SETPIPE_SZ, 4096);
      ASSERT_GT(size, 0);
      const std::vector<char> filler(static_cast<size_t>(size), 'x');
      ASSERT_EQ(write(held, filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
    } else if (c.reader == reading) {
      held = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(held, 0);
      reader = std::thread([&] {
        std::FILE* out = std::fopen(copy.c_str(), "wb");
        char buffer[512];
        bool got_any = false;
        for (int idle = 0; idle < 2000;) {
          const ssize_t n = read(held, buffer, sizeof buffer);
          if (n > 0) {
            std::fwrite(buffer, 1, static_cast<size_t>(n), out);
            got_any = true;
          } else if (n == 0 && got_any) {
            break;  // the writer has closed its end
          } else {  // no writer yet (end of file), or nothing to read yet
            ++idle;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }
        std::fclose(out);
      });
    }
    waiting_calls = 0;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    const bool written = write_indexed_png(fifo, 3, 2, indices, palette, &error, 300,
                                           [] { ++waiting_calls; });
    const auto took = std::chrono::steady_clock::now() - start;
    if (reader.joinable()) reader.join();
    if (held >= 0) close(held);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(error, c.error);
    EXPECT_LT(took, std::chrono::seconds(3));
    EXPECT_EQ(waiting_calls > 0, c.reader == taking_nothing) << waiting_calls;
    struct stat after {};
    EXPECT_EQ(lstat(fifo.c_str(), &after), 0);
    EXPECT_TRUE(S_ISFIFO(after.st_mode));
    if (c.reader == reading) {
      const test_support::Capture decoded = test_support::read_png(copy);
      ASSERT_EQ(decoded.width, 3);
      ASSERT_EQ(decoded.height, 2);
      for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(decoded.pixels[static_cast<size_t>(i)], palette[indices[i]] & 0xFFFFFFu) << i;
      }
      std::remove(copy.c_str());
    }
    std::remove(fifo.c_str());
  }
  rmdir(folder.c_str());
}

// A write that fails while the picture is being written, not only when the
// last buffered bytes go out: a picture of noise, far larger than a stdio
// buffer, under a file size limit. The reason is the system's, not a
// generic one, and the file made for it is gone.
TEST(RunReportDeathTest, PngFailingPartWayGivesTheSystemsReason) {
  const std::string folder = temp_folder();
  ASSERT_FALSE(folder.empty());
  const std::string path = folder + "/shot.png";
  static uint8_t indices[640 * 480] = {};
  static uint32_t palette[256] = {};
  std::mt19937 noise(20261215u);
  for (uint8_t& index : indices) index = static_cast<uint8_t>(noise());
  for (uint32_t& colour : palette) colour = static_cast<uint32_t>(noise());
  EXPECT_EXIT(
      {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 1024;
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        const bool written = write_indexed_png(path, 640, 480, indices, palette, &error);
        std::fprintf(stderr, "written %d [%s] file %d\n", written ? 1 : 0, error.c_str(),
                     access(path.c_str(), F_OK) == 0 ? 1 : 0);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "written 0 \\[File too large\\] file 0");
  std::remove(path.c_str());
  rmdir(folder.c_str());
}

#ifndef VANTREL_TEST_SHADOW_MEMORY
// A 640x480 picture under an address-space limit its RGB rows do not fit
// in: the reason, as for any other failed write, and no file; nothing thrown
// out of the call.
TEST(RunReportDeathTest, PngWithoutMemoryForItsRowsGivesTheReason) {
  const std::string folder = temp_folder();
  ASSERT_FALSE(folder.empty());
  const std::string path = folder + "/shot.png";
  static uint8_t indices[640 * 480] = {};
  static const uint32_t palette[256] = {};
  EXPECT_EXIT(
      {
        // What the process maps now, and 256 KiB more: the rows take 900 KiB.
        unsigned long pages = 0;
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) std::_Exit(2);
        std::fclose(statm);
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = pages * static_cast<unsigned long>(sysconf(_SC_PAGESIZE)) + (256ul << 10);
        setrlimit(RLIMIT_AS, &limit);
        std::string error;
        bool written = true;
        try {
          written = write_indexed_png(path, 640, 480, indices, palette, &error);
        } catch (...) {
          std::fputs("thrown\n", stderr);
          std::_Exit(1);
        }
        std::fprintf(stderr, "written %d [%s] file %d\n", written ? 1 : 0, error.c_str(),
                     access(path.c_str(), F_OK) == 0 ? 1 : 0);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "written 0 \\[Cannot allocate memory\\] file 0");
  std::remove(path.c_str());
  rmdir(folder.c_str());
}
#endif

}  // namespace
