// What the software OpenGL driver (Mesa's llvmpipe) is given, and a trial
// of the display side under an address-space limit.
//
// By default llvmpipe starts one render thread per processor and a thread
// for its shader disk cache; with glibc each thread costs an 8 MiB stack and
// a 64 MiB malloc arena of address space. The program draws one 640x480
// textured rectangle per frame, which the calling thread rasterises in well
// under a millisecond: it needs neither. Under `ulimit -v` those reservations
// were what ran the driver out of memory, and the driver (its code generator
// above all) does not survive running out: it crashed, aborted or waited for
// render threads that never started. So the driver gets no render threads
// and no disk cache unless the user asks for them, and when an address-space
// or data limit is in force the display side is first set up in a forked
// child: if the child does not come through, the program says that memory is
// lacking and ends with status 1 before the driver is loaded in the process
// itself.
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/platform/x11/gl_driver_limits.h"
#include "runtime/platform/platform.h"
#include "runtime/platform/x11/memory_limits.h"
#include "runtime/platform/x11/x11_internal.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

namespace platform {

namespace {

// The trial child's answers (its exit status).
constexpr int TRIAL_FINE = 0;
constexpr int TRIAL_NO_DISPLAY = 20;  // cannot tell: the window's own checks follow
constexpr int TRIAL_NO_CONTEXT = 21;
constexpr int TRIAL_NOT_CURRENT = 22;
constexpr int TRIAL_GL_ERROR = 23;
constexpr int TRIAL_NO_ROOM = 24;

// Address space the process takes after the trial and the child does not
// (the windowing library's state, frame buffers, the window's own buffers);
// held back in the child so that a trial that just fits is not taken for
// one the process will survive.
constexpr size_t TRIAL_MARGIN_BYTES = size_t{48} << 20;

int on_trial_x_error(Display*, XErrorEvent*) {
  x11_state.trial_x_error = true;
  return 0;
}

// In the child: what the window will do, on an unmapped window. Returns the
// child's exit status.
int trial_in_child() {
  // The trial's own complaints (the driver's "libGL error" lines) would
  // precede the program's one clear message.
  const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (quiet >= 0) {
    dup2(quiet, STDOUT_FILENO);
    dup2(quiet, STDERR_FILENO);
  }
  // Writable, though never touched, so that a data-size limit counts it too.
  void* margin = mmap(nullptr, TRIAL_MARGIN_BYTES, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (margin == MAP_FAILED) return TRIAL_NO_ROOM;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return TRIAL_NO_DISPLAY;
  XSetErrorHandler(on_trial_x_error);
  int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 1, None};
  XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
  if (visual == nullptr) return x11_state.trial_x_error ? TRIAL_NO_CONTEXT : TRIAL_NO_DISPLAY;
  GLXContext context = glXCreateContext(display, visual, nullptr, True);
  XSync(display, False);
  if (context == nullptr || x11_state.trial_x_error) return TRIAL_NO_CONTEXT;
  XSetWindowAttributes window_attributes{};
  window_attributes.colormap =
      XCreateColormap(display, RootWindow(display, visual->screen), visual->visual, AllocNone);
  const Window window =
      XCreateWindow(display, RootWindow(display, visual->screen), 0, 0, 640, 480, 0, visual->depth,
                    InputOutput, visual->visual, CWColormap, &window_attributes);
  if (!glXMakeCurrent(display, window, context)) return TRIAL_NOT_CURRENT;
  std::vector<uint32_t> pixels(size_t{640} * 480, 0xFF808080u);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 640, 480, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
  glViewport(0, 0, 640, 480);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 640, 0, 480, -1, 1);
  glEnable(GL_TEXTURE_2D);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glBegin(GL_TRIANGLE_STRIP);
  glTexCoord2f(0, 0);
  glVertex2f(0, 0);
  glTexCoord2f(1, 0);
  glVertex2f(640, 0);
  glTexCoord2f(0, 1);
  glVertex2f(0, 480);
  glTexCoord2f(1, 1);
  glVertex2f(640, 480);
  glEnd();
  glXSwapBuffers(display, window);
  glFinish();
  const GLenum error = glGetError();
  XSync(display, False);
  if (error == GL_OUT_OF_MEMORY || x11_state.trial_x_error) return TRIAL_GL_ERROR;
  return TRIAL_FINE;
}

}  // namespace

void give_gl_driver_what_it_needs() {
  // A value the user gave, even an empty one, is the user's.
  setenv("LP_NUM_THREADS", "0", 0);
  if (std::getenv("MESA_GLSL_CACHE_DISABLE") == nullptr) {
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  }
  // Each thread's first allocation may reserve a malloc arena of 64 MiB;
  // when that happens after the trial, the trial's answer no longer holds.
  // Under a limit every thread shares the one arena, so the process's
  // address space grows only by what it uses.
  if (address_space_limit().bytes != 0 && std::getenv("MALLOC_ARENA_MAX") == nullptr) {
    mallopt(M_ARENA_MAX, 1);
  }
}

std::string describe_gl_trial(const GlTrialOutcome& outcome, const AddressSpaceLimit& limit) {
  std::string cause;
  switch (outcome.kind) {
    case GlTrialOutcome::fine:
      return std::string();
    case GlTrialOutcome::cannot_try:
      cause = "the trial could not be started (" + std::string(std::strerror(outcome.detail)) + ")";
      break;
    case GlTrialOutcome::signalled:
      cause = std::string("the OpenGL driver failed (") + strsignal(outcome.detail) + ")";
      break;
    case GlTrialOutcome::timed_out:
      cause = "the OpenGL driver stopped responding";
      break;
    case GlTrialOutcome::refused:
      switch (outcome.detail) {
        case TRIAL_NO_CONTEXT: cause = "the OpenGL driver could not be loaded"; break;
        case TRIAL_NOT_CURRENT: cause = "the OpenGL context could not be used"; break;
        case TRIAL_NO_ROOM: cause = "too little is left for the OpenGL driver"; break;
        default: cause = "the OpenGL driver ran out of memory"; break;
      }
      break;
  }
  return "not enough memory for the OpenGL display under " + limit_text(limit) + ": " + cause +
         "; raise the limit or run with --headless";
}

GlTrialOutcome try_gl_display(int timeout_ms) {
  GlTrialOutcome outcome;
  // Started with SIGCHLD ignored, the child would be reaped unseen and its
  // end unknown: for the trial the signal has its default.
  struct sigaction default_child {};
  default_child.sa_handler = SIG_DFL;
  sigemptyset(&default_child.sa_mask);
  struct sigaction child_before {};
  sigaction(SIGCHLD, &default_child, &child_before);
  // The fork waits for any display connection being opened elsewhere (see
  // lock_display_connections), so the child finds Xlib in order.
  const pid_t child = fork();
  if (child == 0) _exit(trial_in_child());
  const int fork_errno = errno;
  int status = 0;
  pid_t ended = 0;
  if (child < 0) {
    outcome.kind = GlTrialOutcome::cannot_try;
    outcome.detail = fork_errno;
  } else {
    for (int waited = 0; (ended = waitpid(child, &status, WNOHANG)) == 0; waited += 10) {
      if (waited >= timeout_ms) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        outcome.kind = GlTrialOutcome::timed_out;
        break;
      }
      sleep_ms(10);
    }
  }
  sigaction(SIGCHLD, &child_before, nullptr);
  if (child < 0 || outcome.kind == GlTrialOutcome::timed_out || ended < 0) return outcome;
  if (WIFSIGNALED(status)) {
    outcome.kind = GlTrialOutcome::signalled;
    outcome.detail = WTERMSIG(status);
  } else if (WIFEXITED(status) && WEXITSTATUS(status) != TRIAL_FINE &&
             WEXITSTATUS(status) != TRIAL_NO_DISPLAY) {
    outcome.kind = GlTrialOutcome::refused;
    outcome.detail = WEXITSTATUS(status);
  }
  return outcome;
}

namespace {
// Whether the limit leaves less room than the display side takes.
bool too_little_room(const AddressSpaceLimit& limit) {
  return limit.bytes != 0 && limit.bytes - std::min<uint64_t>(limit.bytes, mapped_bytes()) <
                                 x11_state.driver_needs_bytes;
}
}  // namespace

int check_gl_display_under_memory_limit() {
  const AddressSpaceLimit limit = address_space_limit();
  if (limit.bytes == 0) return 0;
  const GlTrialOutcome outcome = try_gl_display(x11_state.trial_timeout_ms);
  if (outcome.kind == GlTrialOutcome::fine) return 0;
  // A fork refused for another reason (a process count limit) says nothing
  // about memory: the start goes on untried.
  if (outcome.kind == GlTrialOutcome::cannot_try && outcome.detail != ENOMEM) return 0;
  // A context refused with ample room left is the display's refusal, not a
  // lack of memory: the window's own check says so.
  if (outcome.kind == GlTrialOutcome::refused && outcome.detail == TRIAL_NO_CONTEXT &&
      !too_little_room(limit)) {
    return 0;
  }
  std::fprintf(stderr, "vantrel-bench: %s\n", describe_gl_trial(outcome, limit).c_str());
  return 1;
}

bool report_context_lacking_memory() {
  const AddressSpaceLimit limit = address_space_limit();
  if (!too_little_room(limit)) return false;
  GlTrialOutcome outcome;
  outcome.kind = GlTrialOutcome::refused;
  outcome.detail = TRIAL_NO_CONTEXT;
  std::fprintf(stderr, "vantrel-bench: %s\n", describe_gl_trial(outcome, limit).c_str());
  return true;
}

}  // namespace platform
