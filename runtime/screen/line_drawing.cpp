// Line drawing on the destination image: lines, box outlines and filled
// boxes, with the optional 16-bit dash pattern and the graphics cursor.
//
// The lit pixels are fixed exactly: end points are rounded to whole pixels,
// the segment is clipped once with double-precision intersections, and the
// pixels are stepped with a single-precision accumulator rounded half away
// from zero. Drawing the same segment again in another colour therefore
// lights the same pixels, which is how the benchmark erases its hexagons.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "runtime/core/core.h"
#include "runtime/screen/screen_internal.h"

namespace {

// Nearest whole number, ties to even. Values beyond int32 are held at its
// ends, so a far point still lies in its own direction and the clipping
// finds the right edge; NaN gives INT32_MIN.
int32_t round_even(float v) {
  const float r = std::nearbyint(v);
  if (r >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (r >= -2147483648.0f) return static_cast<int32_t>(r);
  return std::numeric_limits<int32_t>::min();  // below int32, or NaN
}

// a + b held within int32 (a coordinate near an end plus an origin).
int32_t add_held(int32_t a, int32_t b) {
  const int64_t sum = int64_t{a} + b;
  return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Division where a zero divisor gives an infinity of the numerator's sign.
double slope_ratio(double num, double den) {
  if (den == 0.0) return std::copysign(std::numeric_limits<double>::infinity(), num);
  return num / den;
}

int32_t round_clip(double v) { return round_even(static_cast<float>(v)); }

bool inside(int32_t x, int32_t y, int32_t l, int32_t t, int32_t r, int32_t b) {
  return x >= l && x <= r && y >= t && y <= b;
}

// Moves (x, y) along the segment towards (ox, oy) onto the box edge;
// false when no edge case applies.
bool clip_end(int32_t* x, int32_t* y, int32_t ox, int32_t oy, int32_t l, int32_t t, int32_t r,
              int32_t b) {
  const double px = *x;
  const double py = *y;
  const double mx = slope_ratio(ox - px, std::fabs(oy - py));
  const double my = slope_ratio(oy - py, std::fabs(ox - px));
  if (px > r && mx < 0) {
    const double yy = py + (px - r) * my;
    if (yy >= t && yy <= b) {
      *x = r;
      *y = round_clip(yy);
      return true;
    }
  }
  if (px < l && mx > 0) {
    const double yy = py + (l - px) * my;
    if (yy >= t && yy <= b) {
      *x = l;
      *y = round_clip(yy);
      return true;
    }
  }
  if (py < t && my > 0) {
    const double xx = px + (t - py) * mx;
    if (xx >= l && xx <= r) {
      *x = round_clip(xx);
      *y = t;
      return true;
    }
  }
  if (py > b && my < 0) {
    const double xx = px + (py - b) * mx;
    if (xx >= l && xx <= r) {
      *x = round_clip(xx);
      *y = b;
      return true;
    }
  }
  return false;
}

// Whole pixel of a stepping value, rounded half away from zero (exact in
// double for every coordinate an image can have).
inline int32_t half_away(float t) {
  const double v = t;
  return static_cast<int32_t>(v >= 0.0 ? v + 0.5 : v - 0.5);
}

// Steps the clipped segment, calling put(x, y) for every pixel the pattern
// lets through. The pixel count and direction are fixed before the loop;
// with `clamp` the minor coordinate is held between the end points, needed
// only when the accumulator could drift by half a pixel (very long lines).
template <bool clamp, typename Put>
void step_segment(const ClippedSegment& c, uint32_t pattern_register, Put put) {
  uint32_t p = pattern_register;
  const int32_t dx = std::abs(c.x1 - c.x2);
  const int32_t dy = std::abs(c.y1 - c.y2);
  if (dx > dy) {
    float t = static_cast<float>(c.y1);
    const float slope = static_cast<float>(static_cast<double>(c.y2 - c.y1) / dx);
    const int32_t step = c.x2 >= c.x1 ? 1 : -1;
    const int32_t lo = std::min(c.y1, c.y2);
    const int32_t hi = std::max(c.y1, c.y2);
    int32_t x = c.x1;
    for (int32_t i = 0; i <= dx; ++i) {
      int32_t y = half_away(t);
      if constexpr (clamp) y = std::clamp(y, lo, hi);
      p = std::rotl(p, 1);
      if (p & 1) put(x, y);
      x += step;
      t = t + slope;
    }
  } else {
    float t = static_cast<float>(c.x1);
    float slope = 0.0f;
    int32_t step = 1;
    if (dy != 0) {
      slope = static_cast<float>(static_cast<double>(c.x2 - c.x1) / dy);
      step = c.y2 >= c.y1 ? 1 : -1;
    }
    const int32_t lo = std::min(c.x1, c.x2);
    const int32_t hi = std::max(c.x1, c.x2);
    int32_t y = c.y1;
    for (int32_t i = 0; i <= dy; ++i) {
      int32_t x = half_away(t);
      if constexpr (clamp) x = std::clamp(x, lo, hi);
      p = std::rotl(p, 1);
      if (p & 1) put(x, y);
      y += step;
      t = t + slope;
    }
  }
}

template <typename Put>
void step_checked(const ClippedSegment& c, uint32_t pattern_register, Put put) {
  // Accumulated rounding stays below half a pixel while
  // steps * (largest coordinate + 2) < 2^23.
  const int64_t steps = std::max(std::abs(c.x1 - c.x2), std::abs(c.y1 - c.y2));
  const int64_t largest = std::max({std::abs(c.x1), std::abs(c.x2), std::abs(c.y1), std::abs(c.y2)});
  if (steps * (largest + 2) < (int64_t{1} << 23)) {
    step_segment<false>(c, pattern_register, put);
  } else {
    step_segment<true>(c, pattern_register, put);
  }
}

}  // namespace

int32_t map_x(const ScreenImage* image, float x) {
  switch (image->coord_mode) {
    case 0: return round_even(x);
    case 1: return add_held(round_even(x), image->origin_x);
    default: {
      const float scaled = image->window_scale_x * x;
      return add_held(round_even(scaled + image->window_offset_x), image->origin_x);
    }
  }
}

int32_t map_y(const ScreenImage* image, float y) {
  switch (image->coord_mode) {
    case 0: return round_even(y);
    case 1: return add_held(round_even(y), image->origin_y);
    default: {
      const float scaled = image->window_scale_y * y;
      return add_held(round_even(scaled + image->window_offset_y), image->origin_y);
    }
  }
}

ClippedSegment clip_segment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t left,
                            int32_t top, int32_t right, int32_t bottom) {
  ClippedSegment out;
  out.x1 = x1;
  out.y1 = y1;
  out.x2 = x2;
  out.y2 = y2;
  if (!inside(x1, y1, left, top, right, bottom)) {
    if ((x1 == x2 && y1 == y2) || (x1 < left && x2 < left) || (x1 > right && x2 > right) ||
        (y1 < top && y2 < top) || (y1 > bottom && y2 > bottom)) {
      return out;
    }
    if (!clip_end(&out.x1, &out.y1, x2, y2, left, top, right, bottom)) return out;
    const int64_t moved_x = std::abs(static_cast<int64_t>(x1) - out.x1);
    const int64_t moved_y = std::abs(static_cast<int64_t>(y1) - out.y1);
    out.style_phase = static_cast<int32_t>(std::max(moved_x, moved_y) % 16);
  } else if (x1 == x2 && y1 == y2) {
    out.visible = true;
    return out;
  }
  if (!inside(x2, y2, left, top, right, bottom) &&
      !clip_end(&out.x2, &out.y2, out.x1, out.y1, left, top, right, bottom)) {
    return out;
  }
  out.visible = true;
  return out;
}

void draw_segment(float x1, float y1, float x2, float y2, uint32_t colour, uint32_t pattern) {
  ScreenImage* d = destination();
  const ClippedSegment c = clip_segment(map_x(d, x1), map_y(d, y1), map_x(d, x2), map_y(d, y2),
                                        d->clip_left, d->clip_top, d->clip_right, d->clip_bottom);
  if (!c.visible) return;
  const uint32_t pattern_register = std::rotl((pattern & 0xFFFF) * 65537u, c.style_phase);
  const size_t width = d->width;
  if (d->bytes_per_pixel == 1) {
    uint8_t* pixels = d->pixels;
    const uint8_t value = static_cast<uint8_t>(colour & d->colour_mask);
    step_checked(c, pattern_register,
                 [=](int32_t x, int32_t y) { pixels[static_cast<size_t>(y) * width + x] = value; });
  } else if (d->bytes_per_pixel == 4) {
    uint32_t* pixels = reinterpret_cast<uint32_t*>(d->pixels);
    step_checked(c, pattern_register, [=](int32_t x, int32_t y) {
      store_pixel_32(d, pixels + static_cast<size_t>(y) * width + x, colour);
    });
  }
}

void fill_box(float x1, float y1, float x2, float y2, uint32_t colour) {
  ScreenImage* d = destination();
  int32_t ax = map_x(d, x1);
  int32_t ay = map_y(d, y1);
  int32_t bx = map_x(d, x2);
  int32_t by = map_y(d, y2);
  if (ax > bx) std::swap(ax, bx);
  if (ay > by) std::swap(ay, by);
  if (bx < d->clip_left || ax > d->clip_right || by < d->clip_top || ay > d->clip_bottom) return;
  ax = std::max(ax, d->clip_left);
  ay = std::max(ay, d->clip_top);
  bx = std::min(bx, d->clip_right);
  by = std::min(by, d->clip_bottom);
  const size_t width = d->width;
  const size_t count = static_cast<size_t>(bx - ax + 1);
  if (d->bytes_per_pixel == 1) {
    const uint8_t value = static_cast<uint8_t>(colour & d->colour_mask);
    for (int32_t y = ay; y <= by; ++y) std::fill_n(d->pixels + y * width + ax, count, value);
  } else if (d->bytes_per_pixel == 4) {
    uint32_t* pixels = reinterpret_cast<uint32_t*>(d->pixels);
    for (int32_t y = ay; y <= by; ++y) {
      uint32_t* row = pixels + y * width + ax;
      for (size_t i = 0; i < count; ++i) store_pixel_32(d, row + i, colour);
    }
  }
}

void draw_line(float x1, float y1, float x2, float y2, uint32_t colour, int32_t draw_kind,
               int32_t line_style, int32_t passed) {
  if (error_is_pending()) return;
  ScreenImage* d = destination();
  if (d->is_text) {
    raise_error(5);
    return;
  }
  if (passed & 1) {
    if (passed & 4) {
      x1 = d->gcursor_x + x1;
      y1 = d->gcursor_y + y1;
    }
    d->gcursor_x = x1;
    d->gcursor_y = y1;
  } else {
    x1 = d->gcursor_x;
    y1 = d->gcursor_y;
  }
  if (passed & 2) {
    x2 = d->gcursor_x + x2;
    y2 = d->gcursor_y + y2;
  }
  d->gcursor_x = x2;
  d->gcursor_y = y2;

  if (draw_kind < 0 || draw_kind > 2) return;
  const uint32_t pattern = (passed & 16) ? static_cast<uint32_t>(line_style) : 0xFFFFu;
  if (!(passed & 8)) colour = d->foreground;
  d->draw_colour = colour;
  switch (draw_kind) {
    case 0: draw_segment(x1, y1, x2, y2, colour, pattern); break;
    case 1:
      draw_segment(x1, y1, x2, y1, colour, pattern);
      draw_segment(x2, y1, x2, y2, colour, pattern);
      draw_segment(x2, y2, x1, y2, colour, pattern);
      draw_segment(x1, y2, x1, y1, colour, pattern);
      break;
    default: fill_box(x1, y1, x2, y2, colour); break;
  }
}
