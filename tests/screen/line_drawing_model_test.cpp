// Line drawing against a second model written from the drawing rules alone:
// every image kind and depth, clipping boxes of any size inside the image,
// all three coordinate mappings, relative points and the graphics cursor,
// dash patterns, box outlines and filled boxes, and coordinates out to the
// ends of 32 bits. Each call is compared pixel for pixel, together with the
// graphics cursor and the colour of the latest line.
//
// The model keeps whole pixels in 64 bits, so no step of it can overflow;
// calls whose mapped coordinates do not fit in 32 bits are left out (how
// such values round is the implementation's choice, tested elsewhere).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>

#include "tests/screen/screen_test_support.h"

namespace {

using screen_test::ScreenTest;

struct Pt {
  int64_t x = 0;
  int64_t y = 0;
  bool operator==(const Pt&) const = default;
};

// What drawing reads and changes of an image.
struct Model {
  int64_t width = 0;
  int64_t height = 0;
  bool four_bytes = false;
  uint32_t mask = 0;
  bool blend_off = false;
  int64_t left = 0, top = 0, right = 0, bottom = 0;
  int coord_mode = 0;
  int64_t origin_x = 0, origin_y = 0;
  float scale_x = 1, scale_y = 1, offset_x = 0, offset_y = 0;
  float cursor_x = 0, cursor_y = 0;
  uint32_t foreground = 0;
  uint32_t draw_colour = 0;
  std::vector<uint32_t> pixels;
  std::string fault;  // set when the model itself would write outside the image
  // Segments whose first / second end point was moved onto the right, left,
  // top and bottom edge: the test makes sure every case is reached.
  size_t moved_onto[2][4] = {};
};

// Nearest whole number, ties to even; nothing when beyond 32 bits.
std::optional<int64_t> nearest(float v) {
  const double r = std::nearbyint(double(v));  // a single is exact as a double
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return std::nullopt;
  return int64_t(r);
}

std::optional<int64_t> map_coordinate(const Model& m, float v, bool is_x) {
  std::optional<int64_t> r;
  if (m.coord_mode == 0) return nearest(v);
  if (m.coord_mode == 1) {
    r = nearest(v);
  } else {
    const float scaled = (is_x ? m.scale_x : m.scale_y) * v;
    const float moved = scaled + (is_x ? m.offset_x : m.offset_y);
    r = nearest(moved);
  }
  if (!r) return r;
  const int64_t p = *r + (is_x ? m.origin_x : m.origin_y);
  if (p < -2147483648LL || p > 2147483647LL) return std::nullopt;
  return p;
}

bool in_box(const Model& m, Pt p) { return p.x >= m.left && p.x <= m.right && p.y >= m.top && p.y <= m.bottom; }

// The end point p moved along the segment towards q onto the first edge
// whose rule applies and whose crossing lies on the box; `edge` says which.
std::optional<Pt> onto_edge(const Model& m, Pt p, Pt q, int* edge) {
  const double inf = std::numeric_limits<double>::infinity();
  const double run = double(q.x - p.x);
  const double rise = double(q.y - p.y);
  const double mx = rise != 0 ? run / std::fabs(rise) : std::copysign(inf, run);
  const double my = run != 0 ? rise / std::fabs(run) : std::copysign(inf, rise);
  const auto rn = [](double v) { return int64_t(std::nearbyint(float(v))); };
  const double l = double(m.left), t = double(m.top), r = double(m.right), b = double(m.bottom);
  const double px = double(p.x), py = double(p.y);
  if (px > r && mx < 0) {
    const double yy = py + (px - r) * my;
    if (t <= yy && yy <= b) return *edge = 0, Pt{m.right, rn(yy)};
  }
  if (px < l && mx > 0) {
    const double yy = py + (l - px) * my;
    if (t <= yy && yy <= b) return *edge = 1, Pt{m.left, rn(yy)};
  }
  if (py < t && my > 0) {
    const double xx = px + (t - py) * mx;
    if (l <= xx && xx <= r) return *edge = 2, Pt{rn(xx), m.top};
  }
  if (py > b && my < 0) {
    const double xx = px + (py - b) * mx;
    if (l <= xx && xx <= r) return *edge = 3, Pt{rn(xx), m.bottom};
  }
  return std::nullopt;
}

void put(Model& m, int64_t x, int64_t y, uint32_t colour) {
  if (x < 0 || x >= m.width || y < 0 || y >= m.height) {
    if (m.fault.empty()) m.fault = "pixel (" + std::to_string(x) + "," + std::to_string(y) + ") off the image";
    return;
  }
  uint32_t& px = m.pixels[size_t(y * m.width + x)];
  if (!m.four_bytes) {
    px = colour & m.mask;
  } else if (m.blend_off || colour >> 24 == 0xFF) {
    px = colour;
  }  // alpha 0 keeps the pixel; the test makes no other alpha without blend_off
}

// One straight segment: both end points mapped (the caller checked that
// they fit), clipped, then stepped along the major axis.
void segment(Model& m, float fx1, float fy1, float fx2, float fy2, uint32_t colour, uint32_t pattern) {
  Pt a{*map_coordinate(m, fx1, true), *map_coordinate(m, fy1, false)};
  Pt b{*map_coordinate(m, fx2, true), *map_coordinate(m, fy2, false)};
  int64_t phase = 0;
  int edge = 0;
  if (!in_box(m, a)) {
    if (a == b) return;
    if ((a.x < m.left && b.x < m.left) || (a.x > m.right && b.x > m.right) || (a.y < m.top && b.y < m.top) ||
        (a.y > m.bottom && b.y > m.bottom)) {
      return;
    }
    const std::optional<Pt> c = onto_edge(m, a, b, &edge);
    if (!c) return;
    ++m.moved_onto[0][edge];
    phase = std::max(std::llabs(c->x - a.x), std::llabs(c->y - a.y)) % 16;
    a = *c;
  }
  if (!in_box(m, b)) {
    const std::optional<Pt> c = onto_edge(m, b, a, &edge);
    if (!c) return;
    ++m.moved_onto[1][edge];
    b = *c;
  }
  const int64_t dx = b.x - a.x;
  const int64_t dy = b.y - a.y;
  const bool x_major = std::llabs(dx) > std::llabs(dy);
  const int64_t n = std::max(std::llabs(dx), std::llabs(dy));
  const int64_t dir = x_major ? (dx > 0) - (dx < 0) : (dy > 0) - (dy < 0);
  float t = float(x_major ? a.y : a.x);
  const float slope = n == 0 ? 0.0f : float(double(x_major ? dy : dx) / double(n));
  for (int64_t i = 0; i <= n; ++i) {
    const int64_t major = (x_major ? a.x : a.y) + dir * i;
    const int64_t minor = int64_t(std::round(double(t)));  // half away from zero
    // Pattern bit 15 governs the first stepped position, counted from the
    // unclipped start.
    if ((pattern >> (15 - (phase + i) % 16)) & 1) {
      put(m, x_major ? major : minor, x_major ? minor : major, colour);
    }
    t = t + slope;
  }
}

void filled_box(Model& m, float fx1, float fy1, float fx2, float fy2, uint32_t colour) {
  int64_t x1 = *map_coordinate(m, fx1, true), y1 = *map_coordinate(m, fy1, false);
  int64_t x2 = *map_coordinate(m, fx2, true), y2 = *map_coordinate(m, fy2, false);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (x2 < m.left || x1 > m.right || y2 < m.top || y1 > m.bottom) return;
  for (int64_t y = std::max(y1, m.top); y <= std::min(y2, m.bottom); ++y) {
    for (int64_t x = std::max(x1, m.left); x <= std::min(x2, m.right); ++x) put(m, x, y, colour);
  }
}

// The whole call; false when a mapped coordinate would not fit in 32 bits
// (the model is then left as it was).
bool model_draw_line(Model& m, float x1, float y1, float x2, float y2, uint32_t colour, int32_t kind,
                     int32_t style, int32_t passed) {
  Model next = m;
  if (passed & 1) {
    if (passed & 4) {
      x1 = next.cursor_x + x1;
      y1 = next.cursor_y + y1;
    }
    next.cursor_x = x1;
    next.cursor_y = y1;
  } else {
    x1 = next.cursor_x;
    y1 = next.cursor_y;
  }
  if (passed & 2) {
    x2 = next.cursor_x + x2;
    y2 = next.cursor_y + y2;
  }
  next.cursor_x = x2;
  next.cursor_y = y2;
  if (!map_coordinate(next, x1, true) || !map_coordinate(next, x2, true) || !map_coordinate(next, y1, false) ||
      !map_coordinate(next, y2, false)) {
    return false;
  }
  if (kind >= 0 && kind <= 2) {
    const uint32_t pattern = (passed & 16) ? uint32_t(style) & 0xFFFF : 0xFFFF;
    if (!(passed & 8)) colour = next.foreground;
    next.draw_colour = colour;
    if (kind == 0) segment(next, x1, y1, x2, y2, colour, pattern);
    if (kind == 1) {
      segment(next, x1, y1, x2, y1, colour, pattern);
      segment(next, x2, y1, x2, y2, colour, pattern);
      segment(next, x2, y2, x1, y2, colour, pattern);
      segment(next, x1, y2, x1, y1, colour, pattern);
    }
    if (kind == 2) filled_box(next, x1, y1, x2, y2, colour);
  }
  m = std::move(next);
  return true;
}

// ---- the comparison ----------------------------------------------------------

struct Kind {
  int32_t number;
  int bits;  // colour depth from the mode table
};

constexpr Kind kinds[] = {{1, 2},  {2, 1},  {7, 4},  {8, 4},   {9, 4}, {10, 2},
                          {11, 1}, {12, 4}, {13, 8}, {256, 8}, {32, 32}};

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}
  int64_t integer(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng_); }
  bool chance(int percent) { return integer(0, 99) < percent; }
  uint32_t bits32() { return uint32_t(integer(0, 0xFFFFFFFFLL)); }

  // A coordinate around [lo, hi]: on the edges, just beyond them, ties and
  // fractions, far away, and at the ends of 32 bits.
  float coordinate(int64_t lo, int64_t hi) {
    switch (integer(0, 15)) {
      case 0: return float(lo - integer(0, 4));
      case 1: return float(hi + integer(0, 4));
      case 2: return float(integer(2 * lo - 8, 2 * hi + 8)) / 2.0f;
      case 3: return float(lo - 8) + float(hi - lo + 16) * std::uniform_real_distribution<float>(0, 1)(rng_);
      case 4: return float(integer(-300000, 300000));
      case 5: {  // ends of 32 bits: -2^31 and the singles just inside
        const float ends[] = {-2147483648.0f, -2147483520.0f, 2147483520.0f, 2147483392.0f,
                              -2147483392.0f, -16777217.0f,   16777216.0f,   -8388608.5f};
        return ends[integer(0, 7)];
      }
      case 6: {  // any magnitude up to 2^31, either sign
        const float m = std::exp2(std::uniform_real_distribution<float>(0, 31)(rng_));
        return chance(50) ? m : -m;
      }
      default: return float(integer(lo - 20, hi + 20));
    }
  }

 private:
  std::mt19937_64 rng_;
};

std::string describe(float x1, float y1, float x2, float y2, uint32_t colour, int32_t kind, int32_t style,
                     int32_t passed, const Model& m) {
  std::ostringstream s;
  s << std::setprecision(10) << "draw_line(" << x1 << ", " << y1 << ", " << x2 << ", " << y2 << ", 0x" << std::hex
    << colour << std::dec << ", " << kind << ", 0x" << std::hex << style << std::dec << ", " << passed
    << ") on " << m.width << "x" << m.height << " box (" << m.left << "," << m.top << ")-(" << m.right << ","
    << m.bottom << ") coord_mode " << m.coord_mode << " origin (" << m.origin_x << "," << m.origin_y
    << ") scale (" << m.scale_x << "," << m.scale_y << ") offset (" << m.offset_x << "," << m.offset_y
    << ") cursor before (" << m.cursor_x << "," << m.cursor_y << ")";
  return s.str();
}

::testing::AssertionResult same_as_model(const Model& m, const ScreenImage* d) {
  for (size_t i = 0; i < m.pixels.size(); ++i) {
    uint32_t real = 0;
    if (m.four_bytes) {
      std::memcpy(&real, d->pixels + 4 * i, 4);
    } else {
      real = d->pixels[i];
    }
    if (real != m.pixels[i]) {
      return ::testing::AssertionFailure() << "pixel (" << i % m.width << "," << i / m.width << ") is 0x"
                                           << std::hex << real << ", model 0x" << m.pixels[i];
    }
  }
  if (std::memcmp(&d->gcursor_x, &m.cursor_x, 4) != 0 || std::memcmp(&d->gcursor_y, &m.cursor_y, 4) != 0) {
    return ::testing::AssertionFailure() << std::setprecision(10) << "cursor (" << d->gcursor_x << ","
                                         << d->gcursor_y << "), model (" << m.cursor_x << "," << m.cursor_y << ")";
  }
  if (d->draw_colour != m.draw_colour) {
    return ::testing::AssertionFailure() << "draw_colour " << d->draw_colour << ", model " << m.draw_colour;
  }
  return ::testing::AssertionSuccess();
}

TEST_F(ScreenTest, RandomCallsOnEveryImageKindMatchTheModel) {
  const uint32_t seed = std::random_device{}();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  RecordProperty("seed", std::to_string(seed));
  Generator g(seed);

  size_t compared = 0, left_out = 0, visible = 0, invisible = 0;
  size_t moved_onto[2][4] = {};
  for (const Kind& kind : kinds) {
    for (int image_round = 0; image_round < 6; ++image_round) {
      SCOPED_TRACE(::testing::Message() << "kind " << kind.number << ", image " << image_round);
      const int32_t w = int32_t(g.chance(10) ? g.integer(1, 3) : g.integer(4, 96));
      const int32_t h = int32_t(g.chance(10) ? g.integer(1, 3) : g.integer(4, 80));
      const int32_t index = create_image(w, h, kind.number);
      ASSERT_NE(index, 0);
      select_destination_image(index);
      ScreenImage* d = destination();

      Model m;
      m.width = w;
      m.height = h;
      m.four_bytes = kind.bits == 32;
      m.mask = kind.bits == 32 ? 0xFFFFFFFFu : (1u << kind.bits) - 1;
      m.blend_off = m.four_bytes && g.chance(50);
      d->blend_off = m.blend_off;
      // The whole image, as every image has it, or a smaller box inside it.
      if (g.chance(50)) {
        m.left = g.integer(0, w - 1);
        m.right = g.integer(m.left, w - 1);
        m.top = g.integer(0, h - 1);
        m.bottom = g.integer(m.top, h - 1);
      } else {
        m.right = w - 1;
        m.bottom = h - 1;
      }
      d->clip_left = int32_t(m.left);
      d->clip_top = int32_t(m.top);
      d->clip_right = int32_t(m.right);
      d->clip_bottom = int32_t(m.bottom);
      m.coord_mode = int(g.integer(0, 2));
      m.origin_x = g.integer(-40, 40);
      m.origin_y = g.integer(-40, 40);
      const float scales[] = {1.0f, 2.0f, 0.5f, -1.0f, 0.75f, -2.5f, 3.0f};
      m.scale_x = scales[g.integer(0, 6)];
      m.scale_y = scales[g.integer(0, 6)];
      m.offset_x = float(g.integer(-60, 60)) / 4.0f;
      m.offset_y = float(g.integer(-60, 60)) / 4.0f;
      d->coord_mode = uint8_t(m.coord_mode);
      d->origin_x = int32_t(m.origin_x);
      d->origin_y = int32_t(m.origin_y);
      d->window_scale_x = m.scale_x;
      d->window_scale_y = m.scale_y;
      d->window_offset_x = m.offset_x;
      d->window_offset_y = m.offset_y;
      m.cursor_x = d->gcursor_x;
      m.cursor_y = d->gcursor_y;
      m.draw_colour = d->draw_colour;

      // A colour as a call passes it: anything, masked by the depth, but on
      // 4-byte pixels that blend only fully opaque or fully clear.
      auto colour = [&]() -> uint32_t {
        uint32_t c = g.chance(50) ? uint32_t(g.integer(0, 300)) : g.bits32();
        if (m.four_bytes && !m.blend_off) c = (c & 0xFFFFFF) | (g.chance(80) ? 0xFF000000u : 0u);
        return c;
      };
      m.foreground = colour();
      d->foreground = m.foreground;
      m.pixels.resize(size_t(w) * h);
      for (size_t i = 0; i < m.pixels.size(); ++i) {
        m.pixels[i] = g.bits32() & m.mask;
        if (m.four_bytes) {
          std::memcpy(d->pixels + 4 * i, &m.pixels[i], 4);
        } else {
          d->pixels[i] = uint8_t(m.pixels[i]);
        }
      }

      for (int call = 0; call < 400; ++call) {
        // Pixel positions around the box, taken back through the mapping so
        // that most calls cross the box whatever the mapping is.
        const auto unmapped = [&](float p, bool is_x) {
          if (std::fabs(p) > 1e6f) return p;
          if (m.coord_mode == 1) return p - float(is_x ? m.origin_x : m.origin_y);
          if (m.coord_mode == 2) {
            return (p - float(is_x ? m.origin_x : m.origin_y) - (is_x ? m.offset_x : m.offset_y)) /
                   (is_x ? m.scale_x : m.scale_y);
          }
          return p;
        };
        const float x1 = unmapped(g.coordinate(m.left, m.right), true);
        const float y1 = unmapped(g.coordinate(m.top, m.bottom), false);
        const float x2 = unmapped(g.coordinate(m.left, m.right), true);
        const float y2 = unmapped(g.coordinate(m.top, m.bottom), false);
        const uint32_t c = colour();
        const int32_t draw_kind = g.chance(60) ? 0 : g.chance(50) ? 1 : g.chance(80) ? 2 : int32_t(g.integer(-2, 5));
        const int32_t style = g.chance(70) ? int32_t(g.integer(0, 0xFFFF)) : int32_t(g.bits32());
        const int32_t passed = int32_t(g.chance(50) ? (1 | 8 | (g.chance(50) ? 16 : 0)) : g.integer(0, 31));
        const std::string call_text = describe(x1, y1, x2, y2, c, draw_kind, style, passed, m);
        const std::vector<uint32_t> before = m.pixels;
        if (!model_draw_line(m, x1, y1, x2, y2, c, draw_kind, style, passed)) {
          ++left_out;
          // Keep the cursor near the image so that later calls relative to
          // it stay comparable.
          m.cursor_x = d->gcursor_x = float(g.integer(-5, w + 5));
          m.cursor_y = d->gcursor_y = float(g.integer(-5, h + 5));
          continue;
        }
        ASSERT_EQ(m.fault, "") << call_text;
        draw_line(x1, y1, x2, y2, c, draw_kind, style, passed);
        ASSERT_EQ(core_state.error_pending.load(), 0u) << call_text;
        ASSERT_TRUE(same_as_model(m, d)) << "call " << call << ": " << call_text;
        ++compared;
        if (draw_kind >= 0 && draw_kind <= 2) ++(m.pixels != before ? visible : invisible);
      }
      for (int end = 0; end < 2; ++end) {
        for (int edge = 0; edge < 4; ++edge) moved_onto[end][edge] += m.moved_onto[end][edge];
      }
    }
  }
  // The mix must keep reaching both outcomes, clip either end onto every
  // edge, and seldom leave calls out.
  EXPECT_GT(visible, compared / 8);
  EXPECT_GT(invisible, compared / 20);
  EXPECT_GT(compared, 4 * left_out);
  for (int end = 0; end < 2; ++end) {
    for (int edge = 0; edge < 4; ++edge) EXPECT_GT(moved_onto[end][edge], 20u) << "end " << end << " edge " << edge;
  }
  std::cout << "seed " << seed << ": compared " << compared << " calls (" << visible << " drawing, " << invisible
            << " not), left out " << left_out << "; end points moved onto an edge:";
  for (int end = 0; end < 2; ++end) {
    for (int edge = 0; edge < 4; ++edge) std::cout << " " << moved_onto[end][edge];
  }
  std::cout << "\n";
}

// Far from the origin a single's steps are coarse, and over a long line the
// accumulator can drift past the end points: in these images the stepping
// rule taken literally would reach one row (or column) beyond the image.
// Every pixel stays between the end points' rows (columns) instead, one
// per step, both end points lit, and nothing is written past the image.
TEST_F(ScreenTest, LongLinesStayBetweenTheirEndPoints) {
  struct Case {
    int32_t width, height;
    int32_t x1, y1, x2, y2;
  };
  for (const Case& c : {Case{1601, 8194, 0, 8192, 1600, 8193}, Case{1601, 8194, 1600, 8192, 0, 8193},
                        Case{8194, 1601, 8192, 0, 8193, 1600}}) {
    SCOPED_TRACE(::testing::Message() << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")");
    Model literal;
    literal.width = c.width;
    literal.height = c.height;
    literal.mask = 0xFF;
    literal.right = c.width - 1;
    literal.bottom = c.height - 1;
    literal.pixels.assign(size_t(c.width) * c.height, 0);
    segment(literal, float(c.x1), float(c.y1), float(c.x2), float(c.y2), 7, 0xFFFF);
    ASSERT_NE(literal.fault, "") << "the case no longer leaves the image when stepped literally";

    // The image draws into a buffer of ours with a guard band behind it.
    const size_t size = size_t(c.width) * c.height;
    std::vector<uint8_t> buffer(size + 4 * size_t(c.width), 0);
    const int32_t index = init_image(buffer.data(), c.width, c.height, 256);
    ASSERT_NE(index, 0);
    select_destination_image(index);
    draw_line(float(c.x1), float(c.y1), float(c.x2), float(c.y2), 7, 0, 0, 9);
    EXPECT_EQ(std::count(buffer.begin() + std::ptrdiff_t(size), buffer.end(), 0), std::ptrdiff_t(buffer.size() - size))
        << "written past the image";

    const bool x_major = std::abs(c.x2 - c.x1) > std::abs(c.y2 - c.y1);
    const int32_t steps = std::max(std::abs(c.x2 - c.x1), std::abs(c.y2 - c.y1));
    std::vector<int> per_step(size_t(steps) + 1, 0);
    size_t lit = 0, astray = 0;
    for (int32_t y = 0; y < c.height; ++y) {
      for (int32_t x = 0; x < c.width; ++x) {
        if (buffer[size_t(y) * c.width + x] == 0) continue;
        ++lit;
        const int32_t minor = x_major ? y : x;
        const int32_t major = x_major ? x : y;
        const int32_t lo = x_major ? std::min(c.y1, c.y2) : std::min(c.x1, c.x2);
        const int32_t hi = x_major ? std::max(c.y1, c.y2) : std::max(c.x1, c.x2);
        const int32_t first = x_major ? std::min(c.x1, c.x2) : std::min(c.y1, c.y2);
        if (minor < lo || minor > hi || major < first || major > first + steps) {
          ++astray;
        } else {
          ++per_step[size_t(major - first)];
        }
      }
    }
    EXPECT_EQ(astray, 0u);
    EXPECT_EQ(lit, size_t(steps) + 1);
    EXPECT_EQ(std::count(per_step.begin(), per_step.end(), 1), std::ptrdiff_t(steps) + 1);
    EXPECT_EQ(buffer[size_t(c.y1) * c.width + c.x1], 7);
    EXPECT_EQ(buffer[size_t(c.y2) * c.width + c.x2], 7);
  }
}

// Whatever the coordinates and the mapping (infinities, NaN, values and
// origins at the ends of 32 bits), a call writes only inside the clipping
// box and raises no error. The image draws into a buffer of ours with guard
// bands on both sides.
TEST_F(ScreenTest, AnyCoordinatesWriteOnlyInsideTheClippingBox) {
  const uint32_t seed = std::random_device{}();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  RecordProperty("seed", std::to_string(seed));
  Generator g(seed);
  const float specials[] = {NAN,  -NAN,          INFINITY,        -INFINITY, 3e38f, -3e38f, 2147483648.0f,
                            -2147483904.0f, 4294967296.0f, 1e10f, -1e10f,   0.0f,  5.0f,   1.5f};
  const auto special = [&] { return specials[g.integer(0, std::size(specials) - 1)]; };
  constexpr size_t guard = 128;
  size_t drawing = 0;
  for (int image_round = 0; image_round < 100; ++image_round) {
    const int32_t w = int32_t(g.integer(1, 40));
    const int32_t h = int32_t(g.integer(1, 40));
    const size_t bytes_per_pixel = g.chance(20) ? 4 : 1;
    std::vector<uint8_t> buffer(size_t(w) * h * bytes_per_pixel + 2 * guard, 0);
    const int32_t index = init_image(buffer.data() + guard, w, h, bytes_per_pixel == 4 ? 32 : 256);
    ASSERT_NE(index, 0);
    select_destination_image(index);
    ScreenImage* d = destination();
    d->blend_off = 1;
    d->clip_left = int32_t(g.integer(0, w - 1));
    d->clip_right = int32_t(g.integer(d->clip_left, w - 1));
    d->clip_top = int32_t(g.integer(0, h - 1));
    d->clip_bottom = int32_t(g.integer(d->clip_top, h - 1));
    d->coord_mode = uint8_t(g.integer(0, 2));
    d->origin_x = int32_t(g.chance(80) ? g.integer(-5, 5) : int64_t(g.bits32()) - 2147483648LL);
    d->origin_y = int32_t(g.chance(80) ? g.integer(-5, 5) : int64_t(g.bits32()) - 2147483648LL);
    d->window_scale_x = g.chance(50) ? 1.0f : special();
    d->window_scale_y = g.chance(50) ? 1.0f : special();
    d->window_offset_x = g.chance(50) ? 0.0f : special();
    d->window_offset_y = g.chance(50) ? 0.0f : special();
    for (int call = 0; call < 100; ++call) {
      const auto v = [&](int64_t size) { return g.chance(30) ? special() : g.coordinate(0, size - 1); };
      const float x1 = v(w), y1 = v(h), x2 = v(w), y2 = v(h);
      const int32_t kind = int32_t(g.integer(0, 2));
      draw_line(x1, y1, x2, y2, 0xFFFFFFFFu, kind, int32_t(g.bits32()), int32_t(g.integer(0, 31)));
      ASSERT_EQ(core_state.error_pending.load(), 0u);
      bool lit = false;
      for (size_t i = 0; i < buffer.size(); ++i) {
        if (buffer[i] == 0) continue;
        lit = true;
        const int64_t offset = int64_t(i) - int64_t(guard);
        const int64_t pixel = offset / int64_t(bytes_per_pixel);
        ASSERT_TRUE(offset >= 0 && pixel < int64_t(w) * h && pixel % w >= d->clip_left &&
                    pixel % w <= d->clip_right && pixel / w >= d->clip_top && pixel / w <= d->clip_bottom)
            << "byte " << offset << " of a " << w << "x" << h << " image written by draw_line(" << x1 << ", "
            << y1 << ", " << x2 << ", " << y2 << ") kind " << kind << ", coord_mode " << int(d->coord_mode);
      }
      drawing += lit;
      std::fill(buffer.begin(), buffer.end(), 0);
    }
  }
  EXPECT_GT(drawing, 500u);  // the property is not met by drawing nothing
}

}  // namespace
