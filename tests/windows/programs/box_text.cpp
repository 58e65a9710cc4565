// A Windows test tool, run under Wine beside the program under test: finds
// the top-level window titled TITLE (waiting up to 10 s) and prints what a
// message box shows, read back through the window system:
//   owner <the owner window's title, or "none">
//   buttons <the standard buttons shown, e.g. "Yes No">
//   text <the box's text, line ends as \n>
// Exit status 1 when no such window appeared.
//   box_text TITLE
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string window_text(HWND window) {
  char text[4096] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: box_text TITLE\n");
    return 2;
  }
  HWND box = nullptr;
  for (int waited = 0; box == nullptr && waited < 10000; waited += 50) {
    box = FindWindowA(nullptr, argv[1]);
    if (box == nullptr) Sleep(50);
  }
  if (box == nullptr) {
    std::printf("no window titled %s\n", argv[1]);
    return 1;
  }
  HWND owner = GetWindow(box, GW_OWNER);
  std::printf("owner %s\n", owner != nullptr ? window_text(owner).c_str() : "none");
  std::string buttons;
  const struct {
    int id;
    const char* name;
  } standard[] = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}, {IDYES, "Yes"}, {IDNO, "No"}};
  for (const auto& b : standard) {
    HWND button = GetDlgItem(box, b.id);
    if (button != nullptr && IsWindowVisible(button)) buttons += std::string(buttons.empty() ? "" : " ") + b.name;
  }
  std::printf("buttons %s\n", buttons.c_str());
  // A message box's text is its static control 0xFFFF.
  char text[4096] = {};
  GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
  std::string shown;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '\r') continue;
    shown += *c == '\n' ? std::string("\\n") : std::string(1, *c);
  }
  std::printf("text %s\n", shown.c_str());
  return 0;
}
