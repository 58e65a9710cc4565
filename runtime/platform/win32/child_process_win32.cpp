// Child processes on Windows: CreateProcess with the two output pipes,
// read in turn as they fill (PeekNamedPipe), GetExitCodeProcess for the end.
#include "runtime/platform/win32/windows_names.h"

#include <io.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/platform/platform.h"

namespace platform {

namespace {

std::string system_error_text(DWORD error) {
  char text[256] = {};
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, error, 0, text, sizeof text, nullptr);
  std::string message(text, n);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(error) : message;
}

// One argument as the C runtime's command-line parser reads it back:
// quoted when it has blanks or quotes; a quote and the backslashes before
// it escaped.
std::string quoted_argument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
    return argument;
  }
  std::string text = "\"";
  size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    text.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    text += c;
    backslashes = 0;
  }
  text.append(backslashes * 2, '\\');
  text += '"';
  return text;
}

void close_all(std::initializer_list<HANDLE> handles) {
  for (HANDLE h : handles) {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
}

}  // namespace

ChildEnd run_child_process(const std::string& program, const std::vector<std::string>& arguments,
                           const char* variable, const char* value, ChildOutput output,
                           void* context) {
  ChildEnd end;
  SECURITY_ATTRIBUTES inherited{};
  inherited.nLength = sizeof inherited;
  inherited.bInheritHandle = TRUE;
  HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
  if (CreatePipe(&out_read, &out_write, &inherited, 0) == 0 ||
      CreatePipe(&err_read, &err_write, &inherited, 0) == 0) {
    end.start_problem = "cannot make a pipe: " + system_error_text(GetLastError());
    close_all({out_read, out_write, err_read, err_write});
    return end;
  }
  // The child inherits only the pipes' writing ends.
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  HANDLE nothing = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                               OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing;
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  // The program's own name is quoted whole (no escapes there: a path has
  // no quotes).
  std::string command = "\"" + program + "\"";
  for (const std::string& argument : arguments) command += " " + quoted_argument(argument);

  // The child gets the variable through this process's environment block,
  // which is put back as it was right after the start.
  bool had_variable = false;
  std::string previous;
  if (variable != nullptr) {
    const DWORD needed = GetEnvironmentVariableA(variable, nullptr, 0);
    if (needed > 0) {
      std::vector<char> text(needed, '\0');
      GetEnvironmentVariableA(variable, text.data(), needed);
      previous = text.data();
      had_variable = true;
    }
    SetEnvironmentVariableA(variable, value);
  }
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, nullptr, &startup, &process);
  const DWORD start_error = GetLastError();
  if (variable != nullptr) SetEnvironmentVariableA(variable, had_variable ? previous.c_str() : nullptr);
  close_all({out_write, err_write, nothing});
  if (started == 0) {
    end.start_problem = "cannot start a run: " + system_error_text(start_error);
    close_all({out_read, err_read});
    return end;
  }
  CloseHandle(process.hThread);

  HANDLE pipes[2] = {out_read, err_read};
  bool open[2] = {true, true};
  while (open[0] || open[1]) {
    bool read_any = false;
    for (int i = 0; i < 2; ++i) {
      if (!open[i]) continue;
      DWORD available = 0;
      // Fails (a broken pipe) once the child's end is closed and all read.
      if (PeekNamedPipe(pipes[i], nullptr, 0, nullptr, &available, nullptr) == 0) {
        open[i] = false;
        continue;
      }
      if (available == 0) continue;
      char buffer[4096] = {};
      DWORD n = 0;
      const DWORD wanted = available < sizeof buffer ? available : DWORD{sizeof buffer};
      if (ReadFile(pipes[i], buffer, wanted, &n, nullptr) == 0 || n == 0) {
        open[i] = false;
        continue;
      }
      output(context, i + 1, buffer, n);
      read_any = true;
    }
    if (!read_any) Sleep(1);
  }
  close_all({out_read, err_read});
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  if (GetExitCodeProcess(process.hProcess, &code) == 0) {
    end.abnormal_end = "has no exit status: " + system_error_text(GetLastError());
  } else if (code >= 0xC0000000u) {
    // An unhandled exception's status (an access violation is 0xC0000005).
    char text[64] = {};
    std::snprintf(text, sizeof text, "was ended by exception 0x%08lX",
                  static_cast<unsigned long>(code));
    end.abnormal_end = text;
  } else {
    end.exit_status = static_cast<int>(code);
  }
  CloseHandle(process.hProcess);
  return end;
}

int stderr_terminal_columns() {
  if (_isatty(2) == 0) return 0;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) == 0) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace platform
