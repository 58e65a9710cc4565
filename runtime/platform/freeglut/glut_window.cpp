// The FreeGLUT half of a window backend: the window with its OpenGL context,
// the callbacks, the ticks and the event loop on the initial thread, and
// the window requests. The key callbacks read what the platform's half
// carried on each key event (window_events.h) and hand the display explicit
// arguments.
#include "runtime/platform/freeglut/glut_window.h"

#include <cstdio>

#include <GL/freeglut.h>

#include "runtime/platform/key_codes.h"
#include "runtime/platform/window_events.h"

static_assert(KEY_MOD_SHIFT == GLUT_ACTIVE_SHIFT && KEY_MOD_CTRL == GLUT_ACTIVE_CTRL &&
              KEY_MOD_ALT == GLUT_ACTIVE_ALT);

namespace platform {

GlutWindowState glut_window_state;

void reset_glut_window_state() {
  glut_window_state.events = nullptr;
  glut_window_state.applied_title.clear();
}

namespace {

const WindowEvents& events() { return *glut_window_state.events; }

void on_display() { events().display(); }

void on_character_key(unsigned char key, int x, int y) {
  const CarriedKeyFacts facts = glut_native_key_facts(x, y);
  events().character_key(key, glutGetModifiers(), facts.taken, true, facts.typed_ahead);
}

void on_character_key_release(unsigned char key, int, int) {
  events().character_key(key, glutGetModifiers(), 0, false, false);
}

// A carried Pause or Break, or any other special key. A keypad key with
// Num Lock off arrives here too, with what was taken for its character.
void on_special_key(int key, int x, int y) {
  const CarriedKeyFacts facts = glut_native_key_facts(x, y);
  if (facts.hooked_key != 0) {
    events().pause_key(facts.hooked_key, true);
    return;
  }
  const int32_t code = special_key_code(key);
  if (code != 0) events().special_key(code, glutGetModifiers(), facts.taken, true, facts.typed_ahead);
}

void on_special_key_release(int key, int x, int y) {
  const CarriedKeyFacts facts = glut_native_key_facts(x, y);
  if (facts.hooked_key != 0) {
    events().pause_key(facts.hooked_key, false);
    return;
  }
  const int32_t code = special_key_code(key);
  if (code != 0) events().special_key(code, glutGetModifiers(), 0, false, false);
}

// A window in the program's full screen that the window manager took out
// of it (its key binding or menu, or the window withdrawn and shown again)
// is a window again: the program's full-screen mode follows.
void on_reshape(int width, int height) {
  if (glut_native_full_screen_taken(width, height) && events().full_screen_ended()) {
    glut_native_full_screen_left();
  }
  events().reshape(width, height);
}

// The windowing library draws only a window some of which can be seen.
void on_window_status(int state) { events().covered(state == GLUT_FULLY_COVERED); }

// FreeGLUT must only be called from the thread that runs its loop: titles
// and typed-ahead keys are served here.
void tick(int) {
  glut_native_tick();
  events().tick();
  glutTimerFunc(15, tick, 0);
}

// The mouse is not part of this system: its state is recorded nowhere.
void on_mouse_button(int, int, int, int) {}
void on_mouse_motion(int, int) {}
void on_mouse_wheel(int, int, int, int) {}

}  // namespace

int32_t special_key_code(int glut_key) {
  if (glut_key >= GLUT_KEY_F1 && glut_key <= GLUT_KEY_F10) {
    return (0x3B + glut_key - GLUT_KEY_F1) << 8;
  }
  switch (glut_key) {
    case GLUT_KEY_F11: return 0x8500;
    case GLUT_KEY_F12: return 0x8600;
    case GLUT_KEY_LEFT: return 0x4B00;
    case GLUT_KEY_UP: return 0x4800;
    case GLUT_KEY_RIGHT: return 0x4D00;
    case GLUT_KEY_DOWN: return 0x5000;
    case GLUT_KEY_PAGE_UP: return 0x4900;
    case GLUT_KEY_PAGE_DOWN: return 0x5100;
    case GLUT_KEY_HOME: return 0x4700;
    case GLUT_KEY_END: return 0x4F00;
    case GLUT_KEY_INSERT: return KEY_INSERT;
    // The keypad's Delete (Num Lock off) arrives here rather than as 127.
    case GLUT_KEY_DELETE: return KEY_DELETE;
    case GLUT_KEY_SHIFT_L: return KEY_LEFT_SHIFT;
    case GLUT_KEY_SHIFT_R: return KEY_RIGHT_SHIFT;
    case GLUT_KEY_CTRL_L: return KEY_LEFT_CTRL;
    case GLUT_KEY_CTRL_R: return KEY_RIGHT_CTRL;
    case GLUT_KEY_ALT_L: return KEY_LEFT_ALT;
    case GLUT_KEY_ALT_R: return KEY_RIGHT_ALT;
    default: return 0;
  }
}

int glut_run_window(int argc, char** argv, const WindowEvents* window_events) {
  glut_window_state.events = window_events;
  // FreeGLUT ends the process itself when it cannot open the display or
  // the display has no OpenGL; check first so that the program can say so
  // and end with status 1.
  if (!glut_native_display_usable()) return 1;
  // 11. The windowing library. Its initialisation opens the display
  // connection; see lock_display_connections.
  // It gets the program's name alone: none of the arguments is meant for
  // it, and one that looks like its options (a screenshot path "-display",
  // say) would be taken for one, to the point of ending the process.
  int library_argc = argc > 0 ? 1 : 0;
  lock_display_connections();
  glutInit(&library_argc, argv);
  unlock_display_connections();
  // 12. RGBA, double-buffered, with depth (display-mode value 18), 640 x 400.
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(640, 400);
  // 13.
  // Such a display (a 15-bit screen, say) is as unusable as one without
  // OpenGL: the same advice, which scripts/run.sh acts on.
  if (glutGet(GLUT_DISPLAY_MODE_POSSIBLE) == 0) {
    std::fprintf(stderr,
                 "vantrel-bench: the display offers no double-buffered RGBA mode; run with "
                 "--headless\n");
    return 1;
  }
  if (!glut_native_context_possible()) return 1;
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
  const WindowPlacement placement = glut_native_placement();
  if (placement.chosen) glutInitWindowPosition(placement.x, placement.y);
  // 14. The window, with the title stored by then.
  glut_window_state.applied_title = events().initial_title();
  glutCreateWindow(glut_window_state.applied_title.c_str());
  events().window_made();
  glut_native_window_made(window_events);
  // 15-16. GLEW and what the window's OpenGL offers.
  events().window_ready();
  glut_native_window_ready();
  // 17. Callbacks, in this order (the display's redisplay timer was started
  // by window_ready).
  glutDisplayFunc(on_display);
  glutKeyboardFunc(on_character_key);
  glutKeyboardUpFunc(on_character_key_release);
  glutSpecialFunc(on_special_key);
  glutSpecialUpFunc(on_special_key_release);
  glutMouseFunc(on_mouse_button);
  glutMotionFunc(on_mouse_motion);
  glutPassiveMotionFunc(on_mouse_motion);
  glutReshapeFunc(on_reshape);
  glutMouseWheelFunc(on_mouse_wheel);
  glutWindowStatusFunc(on_window_status);
  glutTimerFunc(15, tick, 0);
  // 18.
  glutMainLoop();
  return 0;
}

void glut_set_window_title(const std::string& title) {
  if (title == glut_window_state.applied_title) return;
  glutSetWindowTitle(title.c_str());
  glut_window_state.applied_title = title;
}

void glut_request_client_size(int32_t width, int32_t height) {
  glut_native_release_size();
  glutReshapeWindow(width, height);
}

void glut_request_full_screen() {
  if (!glut_native_full_screen()) glutFullScreen();
}

void glut_post_redisplay() { glutPostRedisplay(); }
void glut_swap_buffers() { glutSwapBuffers(); }
void glut_start_timer(uint32_t ms, void (*callback)(int), int value) {
  glutTimerFunc(ms, callback, value);
}

}  // namespace platform
