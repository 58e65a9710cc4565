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

#include <X11/Xlib.h>

#include "runtime/platform/platform.h"
#include "runtime/platform/x11/x11_internal.h"

namespace {

using GetGeometry = Status (*)(Display*, Drawable, Window*, int*, int*, unsigned int*,
                               unsigned int*, unsigned int*, unsigned int*);

}  // namespace

extern "C" Status XGetGeometry(Display* display, Drawable drawable, Window* root, int* x, int* y,
                               unsigned int* width, unsigned int* height, unsigned int* border,
                               unsigned int* depth) {
  platform::X11State& state = platform::x11_state;
  auto real = reinterpret_cast<GetGeometry>(state.real_get_geometry.load());
  if (real == nullptr) {
    real = reinterpret_cast<GetGeometry>(dlsym(RTLD_NEXT, "XGetGeometry"));
    if (real == nullptr) return 0;
    state.real_get_geometry.store(reinterpret_cast<void*>(real));
  }
  const Status status = real(display, drawable, root, x, y, width, height, border, depth);
  const Window window = state.limited_window.load();
  if (status == 0 || window == None || drawable != window || state.events == nullptr) {
    return status;
  }
  // Only the window thread asks about the program's window (the renderer
  // and the windowing library), so the display's sizes are its own.
  int32_t max_width = 0;
  int32_t max_height = 0;
  int32_t frame_width = 0;
  int32_t frame_height = 0;
  state.events->size_limit(&max_width, &max_height, &frame_width, &frame_height);
  const auto too_wide = [&](unsigned int w, int32_t limit) {
    return limit > 0 && w > static_cast<unsigned int>(limit);
  };
  if (too_wide(*width, max_width) || too_wide(*height, max_height)) {
    *width = static_cast<unsigned int>(frame_width > 0 ? frame_width : max_width);
    *height = static_cast<unsigned int>(frame_height > 0 ? frame_height : max_height);
  }
  return status;
}
