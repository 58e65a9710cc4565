// The window's size as the software OpenGL learns it.
//
// Mesa's software renderer asks XGetGeometry for the window's size when it
// sizes its back buffer, and sends that whole buffer at each swap. Another
// client can make the window up to 32767 pixels square: one image of 4 GB,
// on which the X library aborts. A resize can land at any moment, so the
// size is limited where the renderer reads it: this program defines
// XGetGeometry itself (the executables export it, and the renderer's call
// binds to it). For the program's window, a size beyond what GL can draw
// into is reported as the size of the frame, which is the size the program
// asks the window back to. Every other call is passed on unchanged.
#include <dlfcn.h>

#include <atomic>

#include "runtime/display/display.h"
#include "runtime/display/frames_internal.h"

#include <X11/Xlib.h>

namespace {

using GetGeometry = Status (*)(Display*, Drawable, Window*, int*, int*, unsigned int*,
                               unsigned int*, unsigned int*, unsigned int*);

struct GeometryLimit {
  std::atomic<Window> window{None};             // the program's window; None before it exists
  std::atomic<GetGeometry> real_call{nullptr};  // the X library's XGetGeometry
};
GeometryLimit geometry_limit;

}  // namespace

void limit_window_geometry(unsigned long window) { geometry_limit.window.store(window); }

extern "C" Status XGetGeometry(Display* display, Drawable drawable, Window* root, int* x, int* y,
                               unsigned int* width, unsigned int* height, unsigned int* border,
                               unsigned int* depth) {
  GetGeometry real = geometry_limit.real_call.load();
  if (real == nullptr) {
    real = reinterpret_cast<GetGeometry>(dlsym(RTLD_NEXT, "XGetGeometry"));
    if (real == nullptr) return 0;
    geometry_limit.real_call.store(real);
  }
  const Status status = real(display, drawable, root, x, y, width, height, border, depth);
  const Window window = geometry_limit.window.load();
  if (status == 0 || window == None || drawable != window) return status;
  // Only the window thread asks about the program's window (the renderer
  // and the windowing library), so the display state below is its own.
  const DisplayState& d = display_state;
  const auto too_wide = [&](unsigned int w, int32_t limit) {
    return limit > 0 && w > static_cast<unsigned int>(limit);
  };
  if (too_wide(*width, d.max_window_width) || too_wide(*height, d.max_window_height)) {
    *width = static_cast<unsigned int>(d.source_width > 0 ? d.source_width : d.max_window_width);
    *height =
        static_cast<unsigned int>(d.source_height > 0 ? d.source_height : d.max_window_height);
  }
  return status;
}
