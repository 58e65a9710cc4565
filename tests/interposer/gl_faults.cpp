// Test-only interposer, loaded with LD_PRELOAD into a real program under
// Xvfb, that makes chosen GL, GLU and GLEW calls fail the way a refusing
// driver would. Mesa's software GL accepts every upload, so the upload
// fallbacks cannot be reached otherwise. Chosen by environment variables:
//   VANTREL_FAULT_TEX_IMAGE=npot|above512|all  glTexImage2D on
//       GL_TEXTURE_2D refuses sizes that are not powers of two, sizes with a
//       side above 512, or every size, with GL_INVALID_VALUE (GLU's own
//       uploads included)
//   VANTREL_FAULT_TEX_SUB_IMAGE=1     glTexSubImage2D fails with
//       GL_INVALID_OPERATION
//   VANTREL_FAULT_GEN_TEXTURES=1      glGenTextures hands out no names (0)
//   VANTREL_FAULT_NO_FBO=1            "GL_EXT_framebuffer_object" is not in
//       the extension strings
//   VANTREL_FAULT_GLEW_INIT=N         glewInit returns N without
//       initialising anything
//   VANTREL_FAULT_DISPLAY_MODE=1      the windowing library reports the
//       chosen display mode as not possible
//   VANTREL_FAULT_NEW_AFTER_UPLOAD=1|refused  the first operator new on a
//       thread after each texture upload (glTexImage2D) it made, or after
//       each one refused above, throws std::bad_alloc, as when memory runs
//       out there
//   VANTREL_FAULT_NEW_OF_SIZE=N       every operator new of exactly N
//       bytes throws std::bad_alloc, as when memory runs out at that request
//   VANTREL_FAULT_BOX_LOG=PATH        every message box's title and text
//       is appended to PATH ("title|text" lines) before it is shown
//   VANTREL_EXEC_LOG=PATH             every program started with execv is
//       appended to PATH (its arguments, one line a call) before it starts
//   VANTREL_EXEC_PASSES=K:N           with VANTREL_EXEC_LOG, the K-th
//       program started (K-1 lines logged before it) gets "--passes N"
//       instead of its own number, as a run that did other work
#include <dlfcn.h>
#include <unistd.h>

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glx.h>
#include <SDL2/SDL_messagebox.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

const char kFbo[] = "GL_EXT_framebuffer_object";
// Same length, so that strings can be rewritten in place of the name.
const char kHidden[] = "GL_EXT_framebuffer_absent";
static_assert(sizeof kFbo == sizeof kHidden);

thread_local GLenum pending_error = GL_NO_ERROR;
thread_local bool fail_next_new = false;

const char* setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool power_of_two(GLsizei n) { return n > 0 && (n & (n - 1)) == 0; }

void fail(GLenum error) {
  if (pending_error == GL_NO_ERROR) pending_error = error;
}

bool hide_fbo() { return std::strcmp(setting("VANTREL_FAULT_NO_FBO"), "1") == 0; }

const GLubyte* hidden_fbo_string(const GLubyte* real) {
  if (real == nullptr) return real;
  thread_local std::string copy;
  copy = reinterpret_cast<const char*>(real);
  for (size_t at = copy.find(kFbo); at != std::string::npos; at = copy.find(kFbo, at + 1)) {
    const size_t end = at + sizeof kFbo - 1;
    if (end == copy.size() || copy[end] == ' ') copy.replace(at, sizeof kFbo - 1, kHidden);
  }
  return reinterpret_cast<const GLubyte*>(copy.c_str());
}

using GetStringi = const GLubyte* (*)(GLenum, GLuint);
GetStringi real_get_stringi = nullptr;

const GLubyte* APIENTRY hiding_get_stringi(GLenum name, GLuint index) {
  return hidden_fbo_string(real_get_stringi(name, index));
}

// GLEW reads glGetStringi through the proc-address query.
using ProcAddress = void (*)();
ProcAddress wrapped_proc(const GLubyte* name, ProcAddress real) {
  if (real != nullptr && hide_fbo() &&
      std::strcmp(reinterpret_cast<const char*>(name), "glGetStringi") == 0) {
    real_get_stringi = reinterpret_cast<GetStringi>(real);
    return reinterpret_cast<ProcAddress>(hiding_get_stringi);
  }
  return real;
}

}  // namespace

// The program's operator new (its delete stays the library's, which frees
// what malloc gave).
void* operator new(std::size_t size) {
  if (fail_next_new) {
    fail_next_new = false;
    throw std::bad_alloc();
  }
  static const unsigned long long refused_size =
      std::strtoull(setting("VANTREL_FAULT_NEW_OF_SIZE"), nullptr, 10);
  if (refused_size != 0 && size == refused_size) throw std::bad_alloc();
  void* block = std::malloc(size != 0 ? size : 1);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

extern "C" {

void glTexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width,
                  GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels) {
  const char* mode = setting("VANTREL_FAULT_TEX_IMAGE");
  if (target == GL_TEXTURE_2D &&
      (std::strcmp(mode, "all") == 0 ||
       (std::strcmp(mode, "npot") == 0 && (!power_of_two(width) || !power_of_two(height))) ||
       (std::strcmp(mode, "above512") == 0 && (width > 512 || height > 512)))) {
    fail(GL_INVALID_VALUE);
    if (std::strcmp(setting("VANTREL_FAULT_NEW_AFTER_UPLOAD"), "refused") == 0) {
      fail_next_new = true;
    }
    return;
  }
  static const auto real = next<decltype(&glTexImage2D)>("glTexImage2D");
  real(target, level, internal_format, width, height, border, format, type, pixels);
  if (std::strcmp(setting("VANTREL_FAULT_NEW_AFTER_UPLOAD"), "1") == 0) fail_next_new = true;
}

void glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                     GLenum format, GLenum type, const void* pixels) {
  if (std::strcmp(setting("VANTREL_FAULT_TEX_SUB_IMAGE"), "1") == 0) {
    fail(GL_INVALID_OPERATION);
    return;
  }
  static const auto real = next<decltype(&glTexSubImage2D)>("glTexSubImage2D");
  real(target, level, x, y, width, height, format, type, pixels);
}

void glGenTextures(GLsizei count, GLuint* names) {
  if (std::strcmp(setting("VANTREL_FAULT_GEN_TEXTURES"), "1") == 0) {
    for (GLsizei i = 0; i < count; ++i) names[i] = 0;
    fail(GL_INVALID_OPERATION);
    return;
  }
  static const auto real = next<decltype(&glGenTextures)>("glGenTextures");
  real(count, names);
}

// A made-up error comes first; GL keeps its own for the following calls.
GLenum glGetError() {
  if (pending_error != GL_NO_ERROR) {
    const GLenum error = pending_error;
    pending_error = GL_NO_ERROR;
    return error;
  }
  static const auto real = next<decltype(&glGetError)>("glGetError");
  return real();
}

const GLubyte* glGetString(GLenum name) {
  static const auto real = next<decltype(&glGetString)>("glGetString");
  const GLubyte* value = real(name);
  return name == GL_EXTENSIONS && hide_fbo() ? hidden_fbo_string(value) : value;
}

ProcAddress glXGetProcAddressARB(const GLubyte* name) {
  static const auto real = next<ProcAddress (*)(const GLubyte*)>("glXGetProcAddressARB");
  return wrapped_proc(name, real(name));
}

ProcAddress glXGetProcAddress(const GLubyte* name) {
  static const auto real = next<ProcAddress (*)(const GLubyte*)>("glXGetProcAddress");
  return wrapped_proc(name, real(name));
}

GLenum glewInit() {
  const char* code = setting("VANTREL_FAULT_GLEW_INIT");
  if (code[0] != '\0') return static_cast<GLenum>(std::strtoul(code, nullptr, 10));
  static const auto real = next<GLenum (*)()>("glewInit");
  return real();
}

int glutGet(GLenum query) {
  if (query == GLUT_DISPLAY_MODE_POSSIBLE && setting("VANTREL_FAULT_DISPLAY_MODE")[0] == '1') {
    return 0;
  }
  static const auto real = next<decltype(&glutGet)>("glutGet");
  return real(query);
}

int SDL_ShowMessageBox(const SDL_MessageBoxData* data, int* button) {
  const char* path = setting("VANTREL_FAULT_BOX_LOG");
  if (path[0] != '\0') {
    if (FILE* log = std::fopen(path, "a")) {
      std::fprintf(log, "%s|%s\n", data->title, data->message);
      std::fclose(log);
    }
  }
  static const auto real = next<decltype(&SDL_ShowMessageBox)>("SDL_ShowMessageBox");
  return real(data, button);
}

int execv(const char* path, char* const argv[]) {
  const char* log_path = setting("VANTREL_EXEC_LOG");
  // Each program is started from a fork of its own: the log's lines count them.
  int started = 0;
  if (FILE* log = log_path[0] != '\0' ? std::fopen(log_path, "r") : nullptr) {
    for (int c = 0; (c = std::fgetc(log)) != EOF;) started += c == '\n' ? 1 : 0;
    std::fclose(log);
  }
  int chosen = 0;
  char passes[32] = {};
  std::sscanf(setting("VANTREL_EXEC_PASSES"), "%d:%31s", &chosen, passes);
  char* changed[64] = {};
  for (int i = 0; i < 63 && argv[i] != nullptr; ++i) {
    const bool replace = chosen == started + 1 && i > 0 && std::strcmp(argv[i - 1], "--passes") == 0;
    changed[i] = replace ? passes : argv[i];
  }
  if (log_path[0] != '\0') {
    if (FILE* log = std::fopen(log_path, "a")) {
      for (int i = 0; changed[i] != nullptr; ++i) std::fprintf(log, i == 0 ? "%s" : " %s", changed[i]);
      std::fputc('\n', log);
      std::fclose(log);
    }
  }
  static const auto real = next<decltype(&execv)>("execv");
  return real(path, changed);
}

}  // extern "C"
