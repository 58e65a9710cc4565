// Runtime errors: the message tables, raise_error's recording rules, the
// error dialog's texts and answers, the order in which a statement end
// takes the exit, a pause and a pending error, and the critical errors that
// end the process (checked in death tests, which run in a child process).
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>

#include "runtime/core/core.h"
#include "runtime/platform/platform.h"
#include "tests/support/test_support.h"

namespace {

// Replaces the platform's message box with functions that record, print or count, so that the
// dialogs behind raise_error and statement_event can be checked without a window. The usual path
// is that raise_error leaves an error pending in core_state and statement_event then shows it and
// acts on the answer. Tests that stay in the process read the last box from shown; those where the
// process ends or a thread parks run in a child and report through its exit code and stderr. The
// override has to be in place before an error is raised, because some critical numbers show their
// box inside raise_error.
struct ShownBox {
  std::string text;
  std::string title;
  uint32_t style = 0;
  int count = 0;
};
ShownBox shown;
// The code record_box hands back as the user's answer. With 0, which stands for a box that was not
// shown, the program continues as with Yes.
int next_answer = 0;

// Copies the texts into strings, so the tests can read them after the caller's buffers are gone.
// Only the last box is kept; count tells whether there were others.
int record_box(const char* text, const char* title, uint32_t style) {
  shown.text = text;
  shown.title = title;
  shown.style = style;
  ++shown.count;
  return next_answer;
}

// Death-test children report the box on stderr, where EXPECT_EXIT reads it.
int print_box(const char* text, const char* title, uint32_t style) {
  // The death tests match this exact layout, with the style in decimal, so a change here must be
  // repeated in their patterns.
  std::fprintf(stderr, "title=[%s] text=[%s] style=%u\n", title, text, style);
  return platform::IDOK;
}

// Installs the recording box before each test. Death tests that need another box set it inside the
// child, where the change does not reach the parent.
class ErrorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_core_state();
    shown = ShownBox{};
    next_answer = 0;
    platform::set_message_box_override(record_box);
  }
  void TearDown() override { platform::set_message_box_override(nullptr); }
};

// Checks both directions: each listed number has its own text, and each other number below 1000
// falls back to "Unprintable error", so an entry added to the runtime's table without one here
// fails.
TEST_F(ErrorsTest, EveryNumberHasItsMessage) {
  const struct {
    uint32_t number;
    const char* text;
  } listed[] = {
      {1, "NEXT without FOR"}, {2, "Syntax error"}, {3, "RETURN without GOSUB"},
      {4, "Out of DATA"}, {5, "Illegal function call"}, {6, "Overflow"}, {7, "Out of memory"},
      {8, "Label not defined"}, {9, "Subscript out of range"}, {10, "Duplicate definition"},
      {12, "Illegal in direct mode"}, {13, "Type mismatch"}, {14, "Out of string space"},
      {16, "String formula too complex"}, {17, "Cannot continue"}, {18, "Function not defined"},
      {19, "No RESUME"}, {20, "RESUME without error"}, {24, "Device timeout"},
      {25, "Device fault"}, {26, "FOR without NEXT"}, {27, "Out of paper"},
      {29, "WHILE without WEND"}, {30, "WEND without WHILE"}, {33, "Duplicate label"},
      {35, "Subprogram not defined"}, {37, "Argument-count mismatch"},
      {38, "Array not defined"}, {40, "Variable required"}, {50, "FIELD overflow"},
      {51, "Internal error"}, {52, "Bad file name or number"}, {53, "File not found"},
      {54, "Bad file mode"}, {55, "File already open"}, {56, "FIELD statement active"},
      {57, "Device I/O error"}, {58, "File already exists"}, {59, "Bad record length"},
      {61, "Disk full"}, {62, "Input past end of file"}, {63, "Bad record number"},
      {64, "Bad file name"}, {67, "Too many files"}, {68, "Device unavailable"},
      {69, "Communication-buffer overflow"}, {70, "Permission denied"},
      {71, "Disk not ready"}, {72, "Disk-media error"}, {73, "Feature unavailable"},
      {74, "Rename across disks"}, {75, "Path/File access error"}, {76, "Path not found"},
      {258, "Invalid handle"}, {300, "Memory region out of range"}, {301, "Invalid size"},
      {302, "Source memory region out of range"},
      {303, "Destination memory region out of range"},
      {304, "Source and destination memory regions out of range"},
      {305, "Source memory has been freed"}, {306, "Destination memory has been freed"},
      {307, "Memory already freed"}, {308, "Memory has been freed"},
      {309, "Memory not initialized"}, {310, "Source memory not initialized"},
      {311, "Destination memory not initialized"},
      {312, "Source and destination memory not initialized"},
      {313, "Source and destination memory have been freed"},
  };
  // Indexed directly by error number, so a number added to the list above must stay below 1000.
  bool is_listed[1000] = {};
  for (const auto& entry : listed) {
    EXPECT_STREQ(error_message(entry.number), entry.text) << entry.number;
    is_listed[entry.number] = true;
  }
  for (uint32_t n = 0; n < 1000; ++n) {
    if (!is_listed[n]) {
      EXPECT_STREQ(error_message(n), "Unprintable error") << n;
    }
  }
  // The largest 32-bit value must get the fallback too, instead of being used as an index far past
  // the tables.
  EXPECT_STREQ(error_message(0xFFFFFFFFu), "Unprintable error");
}

// From 502 to 518 the title carries the number minus 500, so 504 gives "#4", while 257 has the
// fixed suffix "#1" and the remaining numbers have none.
TEST_F(ErrorsTest, CriticalNumbersHaveTextAndTitle) {
  const struct {
    int32_t number;
    const char* text;
    const char* title;
  } cases[] = {
      {11, "Division by zero", "Critical Error"},
      {256, "Out of stack space", "Critical Error"},
      {257, "Out of memory", "Critical Error #1"},
      {259, "Cannot find dynamic library file", "Critical Error"},
      {260, "Sub/Function does not exist in dynamic library", "Critical Error"},
      {261, "Sub/Function does not exist in dynamic library", "Critical Error"},
      {270, "_GL command called outside of SUB _GL's scope", "Critical Error"},
      {271, "END/SYSTEM called within SUB _GL's scope", "Critical Error"},
      {502, "Out of memory", "Critical Error #2"},
      {504, "Out of memory", "Critical Error #4"},
      {518, "Out of memory", "Critical Error #18"},
  };
  for (const auto& c : cases) {
    const char* text = nullptr;
    // The caller supplies the storage for the title, while the text comes back as a pointer.
    char title[32] = {};
    ASSERT_TRUE(critical_error_text(c.number, &text, title)) << c.number;
    EXPECT_STREQ(text, c.text) << c.number;
    EXPECT_STREQ(title, c.title) << c.number;
  }
  // Mostly the neighbours of the critical numbers: 10 and 12 around 11, 255 and 258 around 256 and
  // 257, 501 and 519 around 502 to 518. 301 is refused here although its dialog is titled
  // critical, because it is reported at a statement end and not at once.
  for (int32_t n : {0, 5, 10, 12, 255, 258, 262, 263, 301, 501, 519}) {
    const char* text = nullptr;
    char title[32] = {};
    EXPECT_FALSE(critical_error_text(n, &text, title)) << n;
  }
}

// Zero and negative numbers are recorded as 5, so a pending error is never 0, which means none. An
// unlisted number such as 99 is kept as it is. A second error does not replace the first: 5 then 7
// leaves 5.
TEST_F(ErrorsTest, RaiseErrorRecordsTheFirstErrorOnly) {
  const struct {
    int32_t raised;
    uint32_t recorded;
  } cases[] = {{5, 5}, {0, 5}, {-3, 5}, {99, 99}, {301, 301}};
  for (const auto& c : cases) {
    reset_core_state();
    raise_error(c.raised);
    EXPECT_EQ(core_state.error_pending.load(), c.recorded) << c.raised;
    EXPECT_EQ(core_state.event_pending.load(), 1u) << c.raised;
  }
  reset_core_state();
  raise_error(5);
  raise_error(7);
  EXPECT_EQ(core_state.error_pending.load(), 5u);
}

TEST_F(ErrorsTest, DialogTextsAndYesContinues) {
  raise_error(5);
  next_answer = platform::IDYES;
  // An include line of 0 and a null file name make the text say "in main module" with the first
  // argument as the line.
  statement_event(46, 0, nullptr);
  EXPECT_EQ(shown.count, 1);
  EXPECT_EQ(shown.title, "Unhandled Error #5");
  EXPECT_EQ(shown.text, "Line: 46 (in main module)\nIllegal function call\nContinue?");
  EXPECT_EQ(shown.style, platform::MB_SYSTEMMODAL | platform::MB_YESNO);
  // A continued error must leave nothing behind, or the next statement end would report it again;
  // only the line stays recorded.
  EXPECT_EQ(core_state.error_pending.load(), 0u);
  EXPECT_EQ(core_state.event_pending.load(), 0u);
  EXPECT_EQ(core_state.error_line, 46);
  EXPECT_EQ(core_state.stop_requested.load(), 0);
}

// The number 99 survives raise_error and appears in the title; only its message falls back.
TEST_F(ErrorsTest, UnshownBoxCountsAsYesAndUnlistedNumbersAreUnprintable) {
  raise_error(99);
  next_answer = 0;
  statement_event(3, 0, nullptr);
  EXPECT_EQ(shown.title, "Unhandled Error #99");
  EXPECT_EQ(shown.text, "Line: 3 (in main module)\nUnprintable error\nContinue?");
  EXPECT_EQ(core_state.error_pending.load(), 0u);
}

TEST_F(ErrorsTest, IncludeFileLocationIsReported) {
  raise_error(13);
  next_answer = platform::IDYES;
  statement_event(7, 12, "lib.inc");
  EXPECT_EQ(shown.text, "Line: 12 (in lib.inc)\nType mismatch\nContinue?");
}

// An event flag without an error behind it is simply cleared, and no box appears.
TEST_F(ErrorsTest, StatementEventWithNothingPendingShowsNothing) {
  core_state.event_pending = 1;
  statement_event(1, 0, nullptr);
  EXPECT_EQ(shown.count, 0);
  EXPECT_EQ(core_state.event_pending.load(), 0u);
}

TEST_F(ErrorsTest, PauseHoldsTheStatementEndUntilResumed) {
  core_state.suspended = 1;
  core_state.event_pending = 1;
  std::atomic<bool> returned{false};
  // statement_event blocks while suspended is set, so it needs its own thread; this one stays free
  // to observe it and to lift the pause.
  std::thread main_module([&] {
    statement_event(20, 0, nullptr);
    returned = true;
  });
  platform::sleep_ms(60);
  EXPECT_FALSE(returned.load());
  // This has to come before the join, which would otherwise wait on a thread that is still held.
  core_state.suspended = 0;
  main_module.join();
  EXPECT_TRUE(returned.load());
}

using ErrorsDeathTest = ErrorsTest;

// After No, statement_event does not return: it sets stop_requested, and bit 0 of stopped_threads
// shows that the main module has parked. It therefore runs on a detached thread while the child's
// first thread polls that bit. Code 42 is given only if the stop was requested after exactly one
// box.
TEST_F(ErrorsDeathTest, AnswerNoRequestsTheStopAndParks) {
  EXPECT_EXIT(
      {
        platform::set_message_box_override(record_box);
        next_answer = platform::IDNO;
        raise_error(5);
        std::thread([] { statement_event(46, 0, nullptr); }).detach();
        while ((core_state.stopped_threads.load() & 1) == 0) platform::sleep_ms(1);
        std::exit(core_state.stop_requested.load() == 1 && shown.count == 1 ? 42 : 1);
      },
      ::testing::ExitedWithCode(42), "");
}

// No error is raised, so the announced exit alone must park the thread. The child reaches its exit
// with 42 only once bit 0 of stopped_threads is set.
TEST_F(ErrorsDeathTest, ExitInProgressParksTheMainModule) {
  EXPECT_EXIT(
      {
        core_state.exit_in_progress = 1;
        core_state.event_pending = 1;
        std::thread([] { statement_event(9, 0, nullptr); }).detach();
        while ((core_state.stopped_threads.load() & 1) == 0) platform::sleep_ms(1);
        std::exit(42);
      },
      ::testing::ExitedWithCode(42), "");
}

// raise_error(301) returns and leaves the error pending; the box appears in statement_event,
// without the "Continue?" line. The process then ends with 0, and the exit with 1 is reached only
// if statement_event came back.
TEST_F(ErrorsDeathTest, CriticalDialogErrorShowsOnlyOkAndEnds) {
  EXPECT_EXIT(
      {
        platform::set_message_box_override(print_box);
        raise_error(301);
        statement_event(8, 0, nullptr);
        std::exit(1);
      },
      ::testing::ExitedWithCode(0),
      "title=\\[Critical Error #301\\] text=\\[Line: 8 \\(in main module\\)\nInvalid size\\] "
      "style=0\n");
}

// No statement_event is called: for 504 the box and the end of the process both happen inside
// raise_error. Style 4096 is 0x1000, system-modal with just an OK button.
TEST_F(ErrorsDeathTest, CriticalNumbersEndTheProcessAtOnce) {
  EXPECT_EXIT(
      {
        platform::set_message_box_override(print_box);
        raise_error(504);
        std::exit(1);
      },
      ::testing::ExitedWithCode(0), "title=\\[Critical Error #4\\] text=\\[Out of memory\\] style=4096");
}

// Raising SIGFPE directly reaches the handler without a real division. If the handler returned,
// the child would go on to exit with 1 and the test would fail.
TEST_F(ErrorsDeathTest, ArithmeticFaultSignalIsDivisionByZero) {
  EXPECT_EXIT(
      {
        platform::set_message_box_override(print_box);
        platform::install_arithmetic_fault_handler(arithmetic_fault_handler);
        std::raise(SIGFPE);
        std::exit(1);
      },
      ::testing::ExitedWithCode(0), "title=\\[Critical Error\\] text=\\[Division by zero\\]");
}

// ---- the order of a statement end's work, and the dialog's answers ----------
// Each case runs statement_event on a thread of its own in a child process
// (parking never returns) and ends the child with 0 when everything held.

std::atomic<int> boxes_shown{0};
// Atomic, like the counter above, because count_box runs on the thread inside statement_event
// while the child's first thread sets the answer and reads the count.
std::atomic<int> box_answer{0};
int count_box(const char*, const char*, uint32_t) {
  boxes_shown.fetch_add(1);
  return box_answer.load();
}

using test_support::kChildPassed;

// The text on stderr tells which check failed, since the exit code is 1 for all of them.
[[noreturn]] void child_fails(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  platform::end_process(1);
}

// Polls up to `ms` milliseconds for `condition`.
template <typename Condition>
bool within_ms(int ms, Condition condition) {
  // Counts only the time asked of sleep_ms, so the real wait can be longer than ms when the sleeps
  // or the condition take longer.
  for (int waited = 0; waited < ms; waited += 2) {
    if (condition()) return true;
    platform::sleep_ms(2);
  }
  // One last look after the final sleep, so a condition that became true during it still counts.
  // With ms at 0 this is the only check.
  return condition();
}

// A call that returns gives control back to its caller; one that parks sets bit 0 of
// stopped_threads and stays there.
enum class Outcome { returns, parks };

// One row of the order test: the state before statement_event starts, an optional change while it
// is held, and the expected end. An error of 0 means that none is raised.
struct StatementEndCase {
  const char* name;
  uint8_t suspended;
  uint8_t exit_in_progress;
  uint32_t error;
  // What another thread does while the statement end is held by a pause.
  enum { nothing, resume, announce_exit } while_held;
  Outcome outcome;
  int boxes;  // dialogs shown in all
};

// By hand from the order of the work: the exit is looked at before a pause
// and both before the pending error; a pause holds the error back.
constexpr StatementEndCase kStatementEndCases[] = {
    {"error while the exit is announced", 0, 1, 5, StatementEndCase::nothing, Outcome::parks, 0},
    {"pause and exit together", 1, 1, 0, StatementEndCase::nothing, Outcome::parks, 0},
    {"error held by a pause, then resumed", 1, 0, 5, StatementEndCase::resume, Outcome::returns,
     1},
    {"error held by a pause, then the exit", 1, 0, 5, StatementEndCase::announce_exit,
     Outcome::parks, 0},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in
// failure messages instead of the raw bytes of the struct.
void PrintTo(const StatementEndCase& c, std::ostream* os) { *os << c.name; }

// Must run in a fresh child: it relies on boxes_shown starting at 0, and it may leave a parked
// thread behind that only the end of the process removes.
[[noreturn]] void statement_end_in_order(const StatementEndCase& c) {
  platform::set_message_box_override(count_box);
  // Yes lets a dialog that appears wrongly continue, so it shows up as a wrong count or a wrong
  // return and not as a requested stop.
  box_answer = platform::IDYES;
  // The 0 has to be skipped here, because raise_error(0) would record error 5.
  if (c.error != 0) raise_error(static_cast<int32_t>(c.error));
  core_state.suspended = c.suspended;
  core_state.exit_in_progress = c.exit_in_progress;
  // Set by hand for the case without an error, where no raise_error has set it.
  core_state.event_pending = 1;
  static std::atomic<bool> returned{false};
  std::thread([] {
    statement_event(31, 0, nullptr);
    returned = true;
  }).detach();
  // Bit 0 of stopped_threads stands for the main module, the role the detached thread plays here.
  const auto parked = [] { return (core_state.stopped_threads.load() & 1) != 0; };
  if (c.while_held != StatementEndCase::nothing) {
    platform::sleep_ms(60);
    // During the pause nothing may have happened yet: no return, no parking and, with error 5
    // pending, no dialog.
    if (returned || parked() || boxes_shown != 0) child_fails("the pause did not hold");
    if (c.while_held == StatementEndCase::resume) core_state.suspended = 0;
    // suspended stays 1 here, so the thread has to notice the exit from inside the pause and park
    // without ever being resumed.
    if (c.while_held == StatementEndCase::announce_exit) core_state.exit_in_progress = 1;
  }
  // The limit turns a thread that hangs into a failed check; without it the child would wait for
  // ever.
  if (!within_ms(3000, [&] { return returned || parked(); })) child_fails("still held");
  // One of the two has happened by now, so a thread that has not returned is parked, and a single
  // comparison covers both outcomes.
  if (returned != (c.outcome == Outcome::returns)) child_fails("returned or parked wrongly");
  if (boxes_shown != c.boxes) child_fails("wrong number of dialogs");
  if (core_state.stop_requested != 0) child_fails("stop requested by a statement end");
  // Checked only when the call returned; a parked statement end makes no promise about the pending
  // error.
  if (c.outcome == Outcome::returns && core_state.error_pending != 0) {
    child_fails("the error stayed pending");
  }
  platform::end_process(kChildPassed);
}

class StatementEndOrder : public ::testing::TestWithParam<StatementEndCase> {
 protected:
  void SetUp() override {
    // In this style the child is a new run of the test program and not a plain fork, so it starts
    // with its own fresh counters and static flags. That suits cases that start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    reset_core_state();
  }
};

TEST_P(StatementEndOrder, ExitBeforePauseBeforeError) {
  EXPECT_EXIT(statement_end_in_order(GetParam()), ::testing::ExitedWithCode(kChildPassed), "");
}

// The generator turns each case's name into a test name. GoogleTest requires these to be unique,
// so two names must differ in more than spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, StatementEndOrder, ::testing::ValuesIn(kStatementEndCases),
                         [](const ::testing::TestParamInfo<StatementEndCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p != 0; ++p) {
                             // Spaces and commas are not allowed in test names and are dropped:
                             // "pause and exit together" becomes "pauseandexittogether". The cast
                             // is needed because isalnum is undefined for negative char values.
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

// Every answer code: No and OK end the program, anything else (Yes, no box,
// or a code no Yes/No box gives) continues with the error cleared.
struct AnswerCase {
  int answer;
  bool ends;
};
constexpr AnswerCase kAnswers[] = {{platform::IDYES, false}, {0, false}, {2, false},
                                   {platform::IDOK, true},   {platform::IDNO, true}};

// Runs one dialog with the given answer. The statement end has its own thread because an ending
// answer parks it, and the child could then not check anything itself.
[[noreturn]] void answer_dialog(const AnswerCase& a) {
  platform::set_message_box_override(count_box);
  box_answer = a.answer;
  raise_error(5);
  static std::atomic<bool> returned{false};
  std::thread([] {
    statement_event(46, 0, nullptr);
    returned = true;
  }).detach();
  const auto parked = [] { return (core_state.stopped_threads.load() & 1) != 0; };
  if (!within_ms(3000, [&] { return returned || parked(); })) {
    child_fails("no end to the dialog");
  }
  if (boxes_shown != 1) child_fails("not one dialog");
  // An ending answer must leave the thread parked with the stop requested. Any other answer must
  // let it return with no stop requested and no error pending.
  if (a.ends) {
    if (returned || core_state.stop_requested != 1) child_fails("the answer did not end it");
  } else if (!returned || core_state.stop_requested != 0 || core_state.error_pending != 0) {
    child_fails("the answer did not continue with the error cleared");
  }
  platform::end_process(kChildPassed);
}

TEST_F(ErrorsDeathTest, EachDialogAnswerEndsOrContinues) {
  // Each answer gets a newly started child, so boxes_shown begins at 0 every time and the check
  // for exactly one dialog holds for each row.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const AnswerCase& a : kAnswers) {
    EXPECT_EXIT(answer_dialog(a), ::testing::ExitedWithCode(kChildPassed), "") << "answer " << a.answer;
  }
}

// The dialog at the edges of the critical range and of the line's width:
// 300 and 313 are the first and last numbers reported with an OK box only
// and no continuation, after which the process ends; their neighbours 299
// and 314 are unprintable and may be continued; the line is shown unsigned.
// The child's box answers Yes, so a dialog that may be continued returns.
int print_box_answer_yes(const char* text, const char* title, uint32_t style) {
  std::fprintf(stderr, "title=[%s] text=[%s] style=%u\n", title, text, style);
  return platform::IDYES;
}

// Puts a backslash before each regex metacharacter so that the box's brackets and question marks
// match literally: "(in main module)" becomes "\(in main module\)". Line breaks pass through
// unchanged.
std::string regex_quoted(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

struct DialogEdgeCase {
  int32_t error;
  // Signed, so that -1 can be passed to statement_event; the dialog shows it as 4294967295, which
  // is 2^32 - 1.
  int32_t line;
  const char* title;
  const char* text;
  uint32_t style;  // 0: OK box; 4100: system-modal Yes/No (0x1000 | 4)
  bool ends;
};

constexpr DialogEdgeCase kDialogEdges[] = {
    {299, 12, "Unhandled Error #299", "Line: 12 (in main module)\nUnprintable error\nContinue?",
     4100, false},
    {300, 12, "Critical Error #300", "Line: 12 (in main module)\nMemory region out of range", 0,
     true},
    {313, 12, "Critical Error #313",
     "Line: 12 (in main module)\nSource and destination memory have been freed", 0, true},
    {314, 12, "Unhandled Error #314", "Line: 12 (in main module)\nUnprintable error\nContinue?",
     4100, false},
    {5, -1, "Unhandled Error #5", "Line: 4294967295 (in main module)\nIllegal function call\nContinue?",
     4100, false},
};

// The exit code separates the two behaviours. A critical error ends the child with 0 inside
// statement_event; a continued one returns, and the child then gives kChildPassed if the error was
// cleared. No extra thread is needed, since none of these cases should park.
TEST_F(ErrorsDeathTest, DialogAtTheEdgesOfTheCriticalRangeAndOfTheLine) {
  for (const DialogEdgeCase& c : kDialogEdges) {
    // Rebuilds the line that print_box_answer_yes writes, including the final line break, so both
    // must keep the same layout.
    const std::string shown_box = "title=[" + std::string(c.title) + "] text=[" + c.text +
                                  "] style=" + std::to_string(c.style) + "\n";
    EXPECT_EXIT(
        {
          platform::set_message_box_override(print_box_answer_yes);
          raise_error(c.error);
          statement_event(c.line, 0, nullptr);
          platform::end_process(core_state.error_pending.load() == 0 ? kChildPassed : 1);
        },
        ::testing::ExitedWithCode(c.ends ? 0 : kChildPassed), regex_quoted(shown_box))
        << "error " << c.error << " on line " << c.line;
  }
}

}  // namespace
