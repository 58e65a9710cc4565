// The OpenGL side of frame presentation, the one file of the runtime that
// draws with GL: GLEW and what the window's OpenGL offers, textures made
// from frames (with two fallbacks for drivers that refuse the frame's own
// size), the cached GL state and the vertex batch. GL 1.x and GLEW are the
// same on every platform; the window itself is the platform's.
//
// Every call here runs on the window thread, where the window's context is
// current. GL state is changed only when it differs from what the cache says
// is set; batched rectangles are drawn before any state change.
#include <GL/glew.h>
#include <GL/glu.h>

#include <cstdio>
#include <new>
#include <utility>

#include "runtime/core/core.h"
#include "runtime/display/display.h"
#include "runtime/display/frames_internal.h"
#include "runtime/platform/platform.h"

namespace {

int32_t store_texture(const TextureRecord& record) {
  DisplayState& d = display_state;
  for (size_t i = 0; i < d.texture_store.size(); ++i) {
    if (d.texture_store[i].in_use == 0) {
      d.texture_store[i] = record;
      return static_cast<int32_t>(i) + 1;
    }
  }
  // A store that cannot grow is exhausted memory, critical as for the frame
  // buffers (ends the process); it must not end it by abort() on the way.
  try {
    d.texture_store.push_back(record);
  } catch (const std::bad_alloc&) {
    raise_error(ERROR_OUT_OF_MEMORY);
    return 0;
  }
  return static_cast<int32_t>(d.texture_store.size());
}

// 2-D drawing into the window: projection with y growing downward from the
// top edge, texturing on, lighting off.
void enter_2d_mode() {
  DisplayState& d = display_state;
  GlStateCache& cache = d.gl_cache;
  if (cache.in_2d != 0) return;
  flush_vertex_batch();
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_LIGHTING);
  glEnable(GL_TEXTURE_2D);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glCullFace(GL_BACK);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, d.window_width, 0.0, d.window_height, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glScalef(1.0f, -1.0f, 1.0f);
  glTranslatef(0.0f, static_cast<float>(-d.window_height), 0.0f);
  glViewport(0, 0, d.window_width, d.window_height);
  cache.in_2d = 1;
}

void bind_texture(TextureRecord& texture, bool smooth) {
  GlStateCache& cache = display_state.gl_cache;
  if (cache.bound_texture != static_cast<int64_t>(texture.gl_name)) {
    flush_vertex_batch();
    glBindTexture(GL_TEXTURE_2D, texture.gl_name);
    cache.bound_texture = texture.gl_name;
  }
  const int32_t filter = (smooth || texture.texture_build == 2) ? GL_LINEAR : GL_NEAREST;
  if (texture.filter != filter) {
    flush_vertex_batch();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    texture.filter = filter;
  }
  if (texture.wrap_set == 0) {
    flush_vertex_batch();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    texture.wrap_set = 1;
  }
}

void set_plain_drawing() {
  GlStateCache& cache = display_state.gl_cache;
  if (cache.blend != 0) {
    flush_vertex_batch();
    glDisable(GL_BLEND);
    cache.blend = 0;
  }
  if (cache.depth_test != 0) {
    flush_vertex_batch();
    glDisable(GL_DEPTH_TEST);
    cache.depth_test = 0;
  }
  if (cache.alpha_always != 1) {
    flush_vertex_batch();
    glAlphaFunc(GL_ALWAYS, 0.0f);
    cache.alpha_always = 1;
  }
  if (cache.cull_face != 0) {
    flush_vertex_batch();
    glDisable(GL_CULL_FACE);
    cache.cull_face = 0;
  }
}

}  // namespace

int32_t create_texture(const uint32_t* pixels, int32_t w, int32_t h) {
  DisplayState& d = display_state;
  flush_vertex_batch();
  GLuint name = 0;
  glGenTextures(1, &name);
  if (name == 0) return 0;
  glBindTexture(GL_TEXTURE_2D, name);
  glGetError();  // clears an earlier error

  TextureRecord record;
  record.gl_name = name;
  record.image_width = w;
  record.image_height = h;
  record.texture_width = w;
  record.texture_height = h;
  record.in_use = 1;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  if (glGetError() != GL_NO_ERROR) {
    const int32_t W = next_power_of_two(w);
    const int32_t H = next_power_of_two(h);
    const size_t words = static_cast<size_t>(W) * H;
    // A driver short of memory refuses the frame's own size too, and the
    // padded copy is then the first to find none: exhausted memory, as for
    // the texture store, not an abort.
    if (d.pad_buffer.size() < words) {
      try {
        d.pad_buffer.resize(words);
      } catch (const std::bad_alloc&) {
        raise_error(ERROR_OUT_OF_MEMORY);
        return 0;
      }
    }
    pad_frame(pixels, w, h, d.pad_buffer.data(), W, H);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, W, H, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 d.pad_buffer.data());
    record.texture_build = 1;
    record.texture_width = W;
    record.texture_height = H;
    if (glGetError() != GL_NO_ERROR) {
      const GLint result =
          gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
      // GLU returns 0 even when the driver refused its uploads; GL's error
      // says so then.
      const GLenum upload_error = glGetError();
      record.texture_build = 2;
      record.texture_width = w;
      record.texture_height = h;
      if (upload_error != GL_NO_ERROR || result != 0) {
        const long error = upload_error != GL_NO_ERROR ? static_cast<long>(upload_error) : result;
        char code[24] = {};
        std::snprintf(code, sizeof code, "%ld", error);
        show_display_alert("gluBuild2DMipmaps failed");
        show_display_alert(code);
      }
    }
  }
  // The new texture is bound now; the next draw binds its own explicitly.
  d.gl_cache.bound_texture = -1;
  return store_texture(record);
}

void delete_texture(int32_t handle) {
  TextureRecord* record = texture_record(handle);
  if (record == nullptr) return;
  flush_vertex_batch();
  GLuint name = record->gl_name;
  glDeleteTextures(1, &name);
  if (display_state.gl_cache.bound_texture == static_cast<int64_t>(name)) {
    display_state.gl_cache.bound_texture = -1;
  }
  *record = TextureRecord{};
}

bool update_texture(int32_t handle, const uint32_t* pixels, int32_t w, int32_t h) {
  TextureRecord* record = texture_record(handle);
  if (record == nullptr || record->texture_build != 0 || record->image_width != w ||
      record->image_height != h) {
    return false;
  }
  flush_vertex_batch();
  glBindTexture(GL_TEXTURE_2D, record->gl_name);
  display_state.gl_cache.bound_texture = record->gl_name;
  glGetError();  // clears an earlier error
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  return glGetError() == GL_NO_ERROR;
}

void begin_window_pass() {
  DisplayState& d = display_state;
  if (d.gl_cache.window_is_destination == 0) {
    flush_vertex_batch();
    d.gl_cache.in_2d = 0;
    if (d.has_framebuffer_objects != 0) glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    d.gl_cache.window_is_destination = 1;
  }
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void draw_texture_rect(int32_t handle, int32_t x1, int32_t y1, int32_t x2,
                       int32_t y2, int32_t p1, int32_t q1, int32_t p2, int32_t q2, bool smooth) {
  DisplayState& d = display_state;
  if (x2 < x1) {
    std::swap(x1, x2);
    std::swap(p1, p2);
  }
  if (y2 < y1) {
    std::swap(y1, y2);
    std::swap(q1, q2);
  }
  ViewRect view;
  view.left = d.view_left;
  view.top = d.view_top;
  view.scale_x = d.scale_x;
  view.scale_y = d.scale_y;
  draw_texture_window_rect(handle, map_frame_rect(x1, y1, x2, y2, view), p1, q1, p2, q2, smooth);
}

void draw_texture_window_rect(int32_t handle, const WindowRect& r, int32_t p1, int32_t q1,
                              int32_t p2, int32_t q2, bool smooth) {
  TextureRecord* texture = texture_record(handle);
  if (texture == nullptr) return;
  enter_2d_mode();
  bind_texture(*texture, smooth);
  set_plain_drawing();

  const int32_t tw = texture->texture_width;
  const int32_t th = texture->texture_height;
  append_rect_vertices(r, texture_coordinate_start(p1, tw), texture_coordinate_start(q1, th),
                       texture_coordinate_end(p2, tw), texture_coordinate_end(q2, th));
}

void flush_vertex_batch() {
  DisplayState& d = display_state;
  if (d.vertex_count == 0) return;
  glVertexPointer(2, GL_FLOAT, 8, d.vertex_positions.data());
  glTexCoordPointer(2, GL_FLOAT, 8, d.vertex_texcoords.data());
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(d.vertex_count));
  d.vertex_count = 0;
}

void prepare_window_gl() {
  DisplayState& d = display_state;
  // 15. GLEW.
  const GLenum glew_status = glewInit();
  if (glew_status != GLEW_OK) {
    show_message(reinterpret_cast<const char*>(glewGetErrorString(glew_status)), "Alert",
                 platform::MB_OK);
  }
  // 16.
  if (glewIsSupported("GL_EXT_framebuffer_object")) d.has_framebuffer_objects = 1;
  GLint viewport_limit[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport_limit);
  d.max_window_width = viewport_limit[0];
  d.max_window_height = viewport_limit[1];
}
