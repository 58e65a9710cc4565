// The benchmark's hexagon and colour picks, written from their rules
// (generator, whole parts, acceptance tests), the pixels of their edges, and
// the workload checksum built over them: an independent model of what a run
// draws.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "tests/support/screen_pictures.h"

namespace test_support {

struct Hexagon {
  int x[6] = {};
  int y[6] = {};
  int colour = 0;
};

struct PickModel {
  uint32_t state = 0x50000;
  float next() {
    state = (state * 0xFD43FDu + 0xC39EC3u) & 0xFFFFFFu;
    return static_cast<float>(state) / 16777216.0f;
  }
  int whole(float k) {
    return static_cast<int>(std::floor(static_cast<float>(next() * static_cast<long double>(k))));
  }
  Hexagon pick() {
    Hexagon h;
    for (;;) {
      for (int& v : h.x) v = whole(700.0f);
      for (int& v : h.y) v = whole(500.0f);
      bool ok = true;
      for (int v : h.x) ok = ok && v <= 640;
      for (int v : h.y) ok = ok && v <= 480 && v >= 70;
      if (ok) break;
    }
    do h.colour = whole(100.0f);
    while (h.colour > 15 || h.colour == 0);
    return h;
  }
};

// The line rules for segments inside the screen: whole-pixel end points,
// single-precision stepping along the major axis, half away from zero.
inline void draw_model_line(IndexedPicture& picture, int x1, int y1, int x2, int y2, uint8_t colour) {
  const int dx = std::abs(x1 - x2);
  const int dy = std::abs(y1 - y2);
  auto half_away = [](float t) {
    return static_cast<int>(t >= 0 ? std::trunc(t + 0.5f) : std::trunc(t - 0.5f));
  };
  if (dx > dy) {
    float t = static_cast<float>(y1);
    const float slope = static_cast<float>(static_cast<double>(y2 - y1) / dx);
    const int step = x2 >= x1 ? 1 : -1;
    for (int i = 0, x = x1; i <= dx; ++i, x += step, t = t + slope) picture.at(x, half_away(t)) = colour;
  } else {
    float t = static_cast<float>(x1);
    const float slope = dy != 0 ? static_cast<float>(static_cast<double>(x2 - x1) / dy) : 0.0f;
    const int step = y2 >= y1 ? 1 : -1;
    for (int i = 0, y = y1; i <= dy; ++i, y += step, t = t + slope) picture.at(half_away(t), y) = colour;
  }
}

// A hexagon edge in the benchmark's range (0..640, 70..480): an end point
// on x = 640 or y = 480 lies one pixel beyond the screen and is moved along
// the segment onto the right or bottom edge (intersection in double, rounded
// through single, ties to even), the other end point then from the moved one.
// The stepping skips the clipped-away pixels only through where it starts.
inline void draw_model_edge(IndexedPicture& picture, int x1, int y1, int x2, int y2, uint8_t colour) {
  const auto onto_edge = [](int& x, int& y, int ox, int oy) {
    const double inf = std::numeric_limits<double>::infinity();
    const double mx = oy == y ? std::copysign(inf, double(ox - x)) : double(ox - x) / std::abs(oy - y);
    const double my = ox == x ? std::copysign(inf, double(oy - y)) : double(oy - y) / std::abs(ox - x);
    const auto whole = [](double v) { return static_cast<int>(std::nearbyint(static_cast<float>(v))); };
    if (x > 639 && mx < 0) {
      const double yy = y + (x - 639) * my;
      if (yy >= 0 && yy <= 479) {
        x = 639;
        y = whole(yy);
        return true;
      }
    }
    if (y > 479 && my < 0) {
      const double xx = x + (y - 479) * mx;
      if (xx >= 0 && xx <= 639) {
        x = whole(xx);
        y = 479;
        return true;
      }
    }
    return false;
  };
  const auto outside = [](int x, int y) { return x > 639 || y > 479; };
  if (outside(x1, y1)) {
    if ((x1 > 639 && x2 > 639) || (y1 > 479 && y2 > 479)) return;
    if (!onto_edge(x1, y1, x2, y2)) return;
  }
  if (outside(x2, y2) && !onto_edge(x2, y2, x1, y1)) return;
  draw_model_line(picture, x1, y1, x2, y2, colour);
}

// The six edges of a hexagon in its colour.
inline void draw_model_hexagon(IndexedPicture& picture, const Hexagon& h) {
  for (int i = 0; i < 6; ++i) {
    draw_model_edge(picture, h.x[i], h.y[i], h.x[(i + 1) % 6], h.y[(i + 1) % 6],
                    static_cast<uint8_t>(h.colour));
  }
}

// FNV-1a 64 over the first `passes` hexagons: x1..x6, y1..y6 and the colour
// of each, every value as four little-endian bytes.
inline uint64_t model_checksum(int passes) {
  uint64_t hash = 14695981039346656037ull;
  auto add = [&](int value) {
    const uint32_t n = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
      hash ^= (n >> (8 * i)) & 0xFFu;
      hash *= 1099511628211ull;
    }
  };
  PickModel model;
  for (int p = 0; p < passes; ++p) {
    const Hexagon h = model.pick();
    for (int v : h.x) add(v);
    for (int v : h.y) add(v);
    add(h.colour);
  }
  return hash;
}

}  // namespace test_support
