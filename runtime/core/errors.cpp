// Runtime errors: the error table, raise_error (with the critical numbers
// that end the process at once), the statement-end service statement_event
// and the error dialog of report_error.
//
// A failing operation records its error with raise_error and returns; the
// main module's next statement end calls statement_event, which shows the
// dialog. Only the critical path of raise_error may run on another thread
// (the arithmetic-fault handler).
#include <cstdio>
#include <cstdlib>

#include "runtime/core/core.h"
#include "runtime/core/core_internal.h"
#include "runtime/platform/platform.h"

namespace {

// The texts are string literals, so an entry owns nothing and error_message can hand out its
// pointer without anyone freeing it.
struct ErrorText {
  uint32_t number;
  const char* text;
};

// Searched from the front, so the order is free, but a number entered twice would always give its
// first text. Numbers that critical_error_text accepts, such as 11 or 257, need no entry:
// raise_error ends the process before they are looked up.
constexpr ErrorText error_table[] = {
    {1, "NEXT without FOR"},
    {2, "Syntax error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {8, "Label not defined"},
    {9, "Subscript out of range"},
    {10, "Duplicate definition"},
    {12, "Illegal in direct mode"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {16, "String formula too complex"},
    {17, "Cannot continue"},
    {18, "Function not defined"},
    {19, "No RESUME"},
    {20, "RESUME without error"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {26, "FOR without NEXT"},
    {27, "Out of paper"},
    {29, "WHILE without WEND"},
    {30, "WEND without WHILE"},
    {33, "Duplicate label"},
    {35, "Subprogram not defined"},
    {37, "Argument-count mismatch"},
    {38, "Array not defined"},
    {40, "Variable required"},
    {50, "FIELD overflow"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {56, "FIELD statement active"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {69, "Communication-buffer overflow"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {73, "Feature unavailable"},
    {74, "Rename across disks"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {258, "Invalid handle"},
    {300, "Memory region out of range"},
    {301, "Invalid size"},
    {302, "Source memory region out of range"},
    {303, "Destination memory region out of range"},
    {304, "Source and destination memory regions out of range"},
    {305, "Source memory has been freed"},
    {306, "Destination memory has been freed"},
    {307, "Memory already freed"},
    {308, "Memory has been freed"},
    {309, "Memory not initialized"},
    {310, "Source memory not initialized"},
    {311, "Destination memory not initialized"},
    {312, "Source and destination memory not initialized"},
    {313, "Source and destination memory have been freed"},
};

// Formats into a buffer of exactly the needed size; the process ends at
// once (status 0, no message) when that memory cannot be had.
char* format_text(const char* format, const char* a, uint32_t number, const char* b, const char* c,
                  bool location_form) {
  // The first snprintf only measures; its result leaves out the zero byte, hence the + 1 below.
  // The two forms pass their arguments in different orders, so format must match the chosen form:
  // number, a, b, c with location_form, otherwise a, number.
  const int length = location_form ? std::snprintf(nullptr, 0, format, number, a, b, c)
                                   : std::snprintf(nullptr, 0, format, a, number);
  char* text = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
  if (text == nullptr) platform::end_process(0);
  if (location_form) {
    std::snprintf(text, static_cast<size_t>(length) + 1, format, number, a, b, c);
  } else {
    std::snprintf(text, static_cast<size_t>(length) + 1, format, a, number);
  }
  // The caller owns the text and releases it with std::free.
  return text;
}

}  // namespace

const char* error_message(uint32_t n) {
  for (const ErrorText& entry : error_table) {
    if (entry.number == n) return entry.text;
  }
  return "Unprintable error";
}

// On true both *text and title_buffer are filled; on false neither is touched. title_buffer must
// hold at least 32 bytes.
bool critical_error_text(int32_t n, const char** text, char* title_buffer) {
  const char* message = nullptr;
  const char* title = "Critical Error";
  switch (n) {
    case 11: message = "Division by zero"; break;
    case 256: message = "Out of stack space"; break;
    case 257: message = "Out of memory"; title = "Critical Error #1"; break;
    case 259: message = "Cannot find dynamic library file"; break;
    case 260:
    case 261: message = "Sub/Function does not exist in dynamic library"; break;
    case 270: message = "_GL command called outside of SUB _GL's scope"; break;
    case 271: message = "END/SYSTEM called within SUB _GL's scope"; break;
    default:
      // The title counts from 500: 504, raised when a variable block cannot be had, gives
      // "Critical Error #4".
      if (n >= 502 && n <= 518) {
        message = "Out of memory";
        std::snprintf(title_buffer, 32, "Critical Error #%d", n - 500);
        *text = message;
        return true;
      }
      return false;
  }
  std::snprintf(title_buffer, 32, "%s", title);
  *text = message;
  return true;
}

int show_message(const char* text, const char* title, uint32_t style) {
  return platform::message_box(text, title, style);
}

void raise_error(int32_t n) {
  const char* text = nullptr;
  char title[32] = {};
  if (critical_error_text(n, &text, title)) {
    show_message(text, title, platform::MB_SYSTEMMODAL | platform::MB_OK);
    platform::end_process(0);
  }
  if (core_state.error_pending.load(std::memory_order_relaxed) != 0) return;
  if (n <= 0) n = 5;
  core_state.error_pending.store(static_cast<uint32_t>(n), std::memory_order_relaxed);
  mark_event_pending(std::memory_order_release);
}

// 11 takes the critical path, so error_pending is never touched here and control does not go back
// to the faulting instruction.
void arithmetic_fault_handler(int) { raise_error(11); }

void statement_event(int32_t line, int32_t include_line, const char* include_file) {
  core_state.event_pending.store(0, std::memory_order_seq_cst);
  while (core_state.suspended.load() != 0 || core_state.exit_in_progress.load() != 0) {
    park_if_exiting();
    platform::sleep_ms(10);
  }
  if (core_state.error_pending.load() != 0) {
    core_state.error_line = line;
    core_state.error_include_line = include_line;
    core_state.error_include_file = include_file;
    report_error();
  }
  // User-defined event handlers would be serviced here; this system has none.
}

void report_error() {
  const uint32_t error = core_state.error_pending.load();
  const bool critical = error >= 300 && error <= 313;
  const char* message = error_message(error);
  uint32_t location_line = static_cast<uint32_t>(core_state.error_line);
  const char* location_name = "main module";
  if (core_state.error_include_line != 0) {
    location_line = static_cast<uint32_t>(core_state.error_include_line);
    location_name = core_state.error_include_file != nullptr ? core_state.error_include_file : "";
  }
  char* body = format_text("Line: %u (in %s)\n%s%s", location_name, location_line, message,
                           critical ? "" : "\nContinue?", true);
  char* title = format_text("%s%u", critical ? "Critical Error #" : "Unhandled Error #", error,
                            nullptr, nullptr, false);
  if (critical) {
    show_message(body, title, platform::MB_OK);
    platform::end_process(0);
  }
  const int answer =
      show_message(body, title, platform::MB_SYSTEMMODAL | platform::MB_YESNO);
  std::free(body);
  std::free(title);
  if (answer == platform::IDNO || answer == platform::IDOK) {
    stop_program();
  }
  core_state.error_pending.store(0);
}
