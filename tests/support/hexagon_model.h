// The benchmark's hexagon and colour picks, written from their rules
// (generator, whole parts, acceptance tests), and the workload checksum
// built over them: an independent model of what a run draws.
#pragma once

#include <cmath>
#include <cstdint>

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
