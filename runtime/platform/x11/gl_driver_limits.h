// The software OpenGL driver's share of the process: the settings it gets
// (render threads, shader cache) and a trial of the display side under an
// address-space or data-size limit, so that lacking memory ends the program
// with a message instead of a crash or a hang inside the driver. Its
// settings live in x11_state (x11_internal.h).
#pragma once

#include <cstdint>
#include <string>

#include "runtime/platform/x11/memory_limits.h"

namespace platform {

// Sets the driver's defaults where the user set nothing: no render threads
// (LP_NUM_THREADS=0, the drawing thread rasterises) and no shader disk cache
// (MESA_SHADER_CACHE_DISABLE, unless MESA_GLSL_CACHE_DISABLE is given).
// Changes the environment: call before any other thread exists.
void give_gl_driver_what_it_needs();

// What became of the display side set up in a forked child: a window's
// OpenGL context made current, a 640x480 texture uploaded, drawn and
// swapped, as the window will do.
struct GlTrialOutcome {
  enum Kind { fine, cannot_try, signalled, timed_out, refused } kind = fine;
  int detail = 0;  // cannot_try: errno; signalled: the signal; refused: the child's status
};
// Runs the trial and waits up to timeout_ms for it (then kills it). Blocks
// the calling thread; call from the thread that will make the window,
// before the driver is loaded in the process. A display the child cannot
// open, or without the mode, is "fine": the window's own checks report it.
GlTrialOutcome try_gl_display(int timeout_ms);

// The message for a trial that failed under `limit` (empty for a fine one):
// it names the lack of memory, the limit and what went wrong.
std::string describe_gl_trial(const GlTrialOutcome& outcome, const AddressSpaceLimit& limit);

// With a limit in force, runs the trial; when it fails for lack of memory
// (a crash, a hang, the driver not loaded with little room left, or no
// memory for the fork), says so on stderr and returns 1 (the exit status),
// else 0. Without a
// limit it does nothing and returns 0. Window thread, before glutInit.
int check_gl_display_under_memory_limit();

// For a display that gave no OpenGL context: when a limit in force leaves
// less room than the display side takes, says on stderr that memory is
// lacking and returns true; otherwise says nothing and returns false (the
// display's own refusal). Window thread.
bool report_context_lacking_memory();

}  // namespace platform
