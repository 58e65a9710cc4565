// Line drawing: the exact pixels and their order, the dash pattern and its
// phase after clipping, boxes, the graphics cursor and coordinate mapping.
//
// Plot order is observed through the pattern: drawing a segment sixteen
// times on an 8-bit image, pass k with only pattern bit 15-k set and colour
// k+1, labels every pixel with its position in the stepping order modulo 16.
// A randomised test compares thousands of segments with a plain model of the
// clipping and stepping rules written here.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>

#include "tests/screen/screen_test_support.h"

namespace {

using screen_test::Mode12Test;
using screen_test::ScreenTest;

struct Px {
  int x = 0;
  int y = 0;
  bool operator==(const Px&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Px& p) { return os << "(" << p.x << "," << p.y << ")"; }

struct Box {
  int left, top, right, bottom;
};

// ---- the model -------------------------------------------------------------

struct ModelLine {
  std::vector<Px> pixels;  // in plotting order
  int phase = 0;
};

bool in_box(Px p, const Box& b) { return b.left <= p.x && p.x <= b.right && b.top <= p.y && p.y <= b.bottom; }

// Moves `from` along the line towards `to` onto the first box edge of the
// four rules that applies.
std::optional<Px> model_clip_point(Px from, Px to, const Box& b) {
  const double inf = std::numeric_limits<double>::infinity();
  const double ddx = double(to.x) - from.x;
  const double ddy = double(to.y) - from.y;
  const double mx = ddy == 0 ? std::copysign(inf, ddx) : ddx / std::abs(ddy);
  const double my = ddx == 0 ? std::copysign(inf, ddy) : ddy / std::abs(ddx);
  const auto whole = [](double v) { return int(std::lrint(float(v))); };
  struct Rule {
    bool applies;
    bool vertical_edge;  // the edge is x = const
    int edge;
    double other;        // the other coordinate at the edge
  };
  const Rule rules[4] = {
      {from.x > b.right && mx < 0, true, b.right, from.y + (from.x - b.right) * my},
      {from.x < b.left && mx > 0, true, b.left, from.y + (b.left - from.x) * my},
      {from.y < b.top && my > 0, false, b.top, from.x + (b.top - from.y) * mx},
      {from.y > b.bottom && my < 0, false, b.bottom, from.x + (from.y - b.bottom) * mx},
  };
  for (const Rule& r : rules) {
    if (!r.applies) continue;
    if (r.vertical_edge && r.other >= b.top && r.other <= b.bottom) return Px{r.edge, whole(r.other)};
    if (!r.vertical_edge && r.other >= b.left && r.other <= b.right) return Px{whole(r.other), r.edge};
  }
  return std::nullopt;
}

ModelLine model_line(float fx1, float fy1, float fx2, float fy2, const Box& b) {
  ModelLine out;
  Px p{int(std::lrint(fx1)), int(std::lrint(fy1))};
  Px q{int(std::lrint(fx2)), int(std::lrint(fy2))};
  if (!in_box(p, b)) {
    if (p == q) return out;
    if ((p.x < b.left && q.x < b.left) || (p.x > b.right && q.x > b.right) ||
        (p.y < b.top && q.y < b.top) || (p.y > b.bottom && q.y > b.bottom)) {
      return out;
    }
    const std::optional<Px> c = model_clip_point(p, q, b);
    if (!c) return out;
    out.phase = std::max(std::abs(c->x - p.x), std::abs(c->y - p.y)) % 16;
    p = *c;
  }
  if (!in_box(q, b)) {
    const std::optional<Px> c = model_clip_point(q, p, b);
    if (!c) return out;
    q = *c;
  }
  const int dx = q.x - p.x;
  const int dy = q.y - p.y;
  const bool x_major = std::abs(dx) > std::abs(dy);
  const int n = std::max(std::abs(dx), std::abs(dy));
  // The minor coordinate walks from its start in single-precision steps,
  // each position rounded half away from zero (std::round).
  float t = float(x_major ? p.y : p.x);
  const float slope = n == 0 ? 0.0f : float(double(x_major ? dy : dx) / n);
  for (int i = 0; i <= n; ++i) {
    const int major = (x_major ? p.x : p.y) + (x_major ? (dx > 0) - (dx < 0) : (dy > 0) - (dy < 0)) * i;
    const int minor = int(std::round(t));
    out.pixels.push_back(x_major ? Px{major, minor} : Px{minor, major});
    t += slope;
  }
  return out;
}

// ---- tracing ---------------------------------------------------------------

// Draws the line sixteen times, pass k with pattern bit 15-k in colour k+1,
// on the current (8-bit) destination, which must be all zero.
void trace_line(float x1, float y1, float x2, float y2) {
  for (int k = 0; k < 16; ++k) draw_line(x1, y1, x2, y2, uint32_t(k + 1), 0, 0x8000 >> k, 1 | 8 | 16);
}

// Checks a traced image against an expected order and phase; clears the
// image again.
::testing::AssertionResult traced_as(const std::vector<Px>& order, int phase) {
  ScreenImage* d = destination();
  std::vector<uint8_t> expected(size_t(d->width) * d->height, 0);
  for (size_t i = 0; i < order.size(); ++i) {
    expected[size_t(order[i].y) * d->width + order[i].x] = uint8_t((phase + i) % 16 + 1);
  }
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  for (size_t i = 0; i < expected.size(); ++i) {
    if (d->pixels[i] != expected[i]) {
      result = ::testing::AssertionFailure()
               << "pixel (" << i % d->width << "," << i / d->width << ") has label " << int(d->pixels[i])
               << ", expected " << int(expected[i]) << " (" << order.size() << " pixels, phase " << phase << ")";
      break;
    }
  }
  std::fill(d->pixels, d->pixels + expected.size(), 0);
  return result;
}

// An 8-bit image of the screen's size with the same clipping box.
class LineTest : public Mode12Test {
 protected:
  void SetUp() override {
    Mode12Test::SetUp();
    select_destination_image(create_image(640, 480, 256));
  }
};

TEST_F(LineTest, DocumentedSegmentsLightTheirPixelsInOrder) {
  struct Case {
    float x1, y1, x2, y2;
    std::vector<Px> order;  // empty: as the model, checked by first/last/count below
    size_t count;
    Px first, last;
    int phase;
  };
  const Box screen{0, 0, 639, 479};
  const std::vector<Case> cases = {
      {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}, 6, {0, 0}, {5, 2}, 0},
      {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}, 5, {0, 0}, {4, 2}, 0},
      {4, 2, 0, 0, {{4, 2}, {3, 2}, {2, 1}, {1, 1}, {0, 0}}, 5, {4, 2}, {0, 0}, 0},
      {10, 10, 10, 10, {{10, 10}}, 1, {10, 10}, {10, 10}, 0},
      {640, 300, 100, 200, {}, 540, {639, 300}, {100, 200}, 1},
      {640, 480, 0, 70, {}, 639, {638, 479}, {0, 70}, 2},
      {640, 480, 640, 100, {}, 0, {}, {}, 0},
      // The right edge is crossed at y = 362 - 22357 * 360 / 22640 = 6.5 exactly; the
      // double arithmetic gives a hair above 6.5, which as a single is 6.5 again and
      // rounds to the even 6. Phase 22357 % 16 = 5.
      {22996, 362, 356, 2, {}, 284, {639, 6}, {356, 2}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")");
    const ModelLine model = model_line(c.x1, c.y1, c.x2, c.y2, screen);
    std::vector<Px> order = c.order.empty() ? model.pixels : c.order;
    ASSERT_EQ(order.size(), c.count);
    if (c.count > 0) {
      EXPECT_EQ(order.front(), c.first);
      EXPECT_EQ(order.back(), c.last);
    }
    EXPECT_EQ(model.pixels, order);
    EXPECT_EQ(model.phase, c.phase);
    trace_line(c.x1, c.y1, c.x2, c.y2);
    EXPECT_TRUE(traced_as(order, c.phase));
  }
  // The first pixels of the clipped long line, as documented.
  const ModelLine clipped = model_line(640, 300, 100, 200, screen);
  EXPECT_EQ(clipped.pixels[1], (Px{638, 300}));
  EXPECT_EQ(clipped.pixels[2], (Px{637, 300}));
  EXPECT_EQ(clipped.pixels[3], (Px{636, 299}));
}

TEST_F(LineTest, RandomSegmentsMatchTheModel) {
  const uint32_t seed = std::random_device{}();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  RecordProperty("seed", std::to_string(seed));
  std::mt19937 rng(seed);

  // A small image with a clipping box away from its edges.
  select_destination_image(create_image(160, 120, 256));
  ScreenImage* d = destination();
  const Box box{7, 5, 150, 111};
  d->clip_left = box.left;
  d->clip_top = box.top;
  d->clip_right = box.right;
  d->clip_bottom = box.bottom;

  auto coordinate = [&](int low, int high) -> float {
    std::uniform_int_distribution<int> kind(0, 9);
    switch (kind(rng)) {
      case 0: return float(low);
      case 1: return float(high);
      case 2: return float(low - std::uniform_int_distribution<int>(1, 4)(rng));
      case 3: return float(high + std::uniform_int_distribution<int>(1, 4)(rng));
      case 4: return float(std::uniform_int_distribution<int>(-200000, 200000)(rng));
      case 5: return float(std::uniform_int_distribution<int>(-400, 400)(rng));
      case 6: return float(std::uniform_int_distribution<int>(low * 2, high * 2)(rng)) / 2.0f;  // halves
      default: return float(std::uniform_int_distribution<int>(low, high)(rng));
    }
  };
  size_t drawn = 0;
  for (int i = 0; i < 5000; ++i) {
    const float x1 = coordinate(box.left, box.right);
    const float y1 = coordinate(box.top, box.bottom);
    const float x2 = coordinate(box.left, box.right);
    const float y2 = coordinate(box.top, box.bottom);
    const ModelLine model = model_line(x1, y1, x2, y2, box);
    drawn += !model.pixels.empty();
    trace_line(x1, y1, x2, y2);
    ASSERT_TRUE(traced_as(model.pixels, model.phase))
        << "segment " << i << ": (" << x1 << "," << y1 << ")-(" << x2 << "," << y2 << ")";
  }
  EXPECT_GT(drawn, 2500u);  // the mix keeps most segments partly visible
}

TEST_F(Mode12Test, DrawingThenErasingRestoresEveryPixel) {
  const uint32_t seed = std::random_device{}();
  SCOPED_TRACE(::testing::Message() << "seed " << seed);
  RecordProperty("seed", std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> x(-20, 660);
  std::uniform_int_distribution<int> y(-20, 500);
  ScreenImage* d = destination();
  const size_t n = 640 * 480;
  for (int i = 0; i < 300; ++i) {
    clear_screen(0, 5, 3);
    const float x1 = float(x(rng)), y1 = float(y(rng)), x2 = float(x(rng)), y2 = float(y(rng));
    draw_line(x1, y1, x2, y2, 12, 0, 0, 9);
    std::vector<size_t> touched;
    for (size_t p = 0; p < n; ++p) {
      if (d->pixels[p] == 12) touched.push_back(p);
    }
    draw_line(x1, y1, x2, y2, 0, 0, 0, 9);
    for (size_t p : touched) ASSERT_EQ(d->pixels[p], 0) << "segment " << i;
    ASSERT_EQ(size_t(std::count(d->pixels, d->pixels + n, 5)), n - touched.size()) << "segment " << i;
  }
}

TEST_F(Mode12Test, ColoursAreMaskedToTheImageDepth) {
  clear_screen(0, 5, 3);
  draw_line(0, 0, 3, 0, 16, 0, 0, 9);
  draw_line(0, 1, 3, 1, 17, 0, 0, 9);
  EXPECT_EQ(destination()->pixels[2], 0);
  EXPECT_EQ(destination()->pixels[640 + 2], 1);
  EXPECT_EQ(destination()->draw_colour, 17u);
  draw_line(0, 2, 3, 2, 0, 0, 0, 1);  // colour not given: the foreground
  EXPECT_EQ(destination()->pixels[2 * 640 + 2], 15);
  EXPECT_EQ(destination()->draw_colour, 15u);
}

TEST_F(LineTest, PointsComeFromTheGraphicsCursorWhenNotGivenOrRelative) {
  ScreenImage* d = destination();
  draw_line(30, 40, 100, 100, 1, 0, 0, 9);
  clear_screen(0, 0, 3);
  d->gcursor_x = 100;
  d->gcursor_y = 100;
  // First point not given: from the cursor.
  for (int k = 0; k < 16; ++k) {
    d->gcursor_x = 100;
    d->gcursor_y = 100;
    draw_line(0, 0, 200, 50, uint32_t(k + 1), 0, 0x8000 >> k, 8 | 16);
  }
  EXPECT_TRUE(traced_as(model_line(100, 100, 200, 50, {0, 0, 639, 479}).pixels, 0));
  EXPECT_EQ(d->gcursor_x, 200.0f);
  EXPECT_EQ(d->gcursor_y, 50.0f);

  struct Case {
    int32_t passed;
    float x1, y1, x2, y2;
    Px from, to;  // expected end points, cursor starting at (50, 60)
  };
  for (const Case& c : {Case{1 | 2, 10, 20, 5, -4, {10, 20}, {15, 16}},
                        Case{1 | 4, 10, 20, 5, 4, {60, 80}, {5, 4}},
                        Case{1 | 2 | 4, 10, 20, 5, -4, {60, 80}, {65, 76}},
                        Case{2, 99, 99, -30, 7, {50, 60}, {20, 67}}}) {
    SCOPED_TRACE(::testing::Message() << "passed " << c.passed);
    d->gcursor_x = 50;
    d->gcursor_y = 60;
    draw_line(c.x1, c.y1, c.x2, c.y2, 7, 0, 0, c.passed | 8);
    EXPECT_EQ(d->gcursor_x, float(c.to.x));
    EXPECT_EQ(d->gcursor_y, float(c.to.y));
    const ModelLine expected = model_line(float(c.from.x), float(c.from.y), float(c.to.x), float(c.to.y),
                                          {0, 0, 639, 479});
    size_t lit = size_t(std::count(d->pixels, d->pixels + 640 * 480, 7));
    EXPECT_EQ(lit, expected.pixels.size());
    for (const Px& p : expected.pixels) EXPECT_EQ(d->pixels[p.y * 640 + p.x], 7) << p;
    clear_screen(0, 0, 3);
  }
}

TEST_F(LineTest, CursorMovesEvenWhenNothingIsDrawn) {
  draw_line(640, 480, 640, 100, 3, 0, 0, 9);
  EXPECT_EQ(destination()->gcursor_x, 640.0f);
  EXPECT_EQ(destination()->gcursor_y, 100.0f);
  draw_line(1, 2, 3, 4, 3, 7, 0, 9);  // unknown kind
  EXPECT_EQ(destination()->gcursor_x, 3.0f);
  EXPECT_EQ(std::count(destination()->pixels, destination()->pixels + 640 * 480, 0), 640 * 480);
}

TEST_F(LineTest, BoxesOutlineAndFill) {
  ScreenImage* d = destination();
  auto lit = [&] { return std::count_if(d->pixels, d->pixels + 640 * 480, [](uint8_t v) { return v != 0; }); };
  draw_line(10, 10, 20, 15, 4, 1, 0, 9);
  EXPECT_EQ(lit(), 30);
  for (int x = 10; x <= 20; ++x) {
    EXPECT_EQ(d->pixels[10 * 640 + x], 4);
    EXPECT_EQ(d->pixels[15 * 640 + x], 4);
  }
  EXPECT_EQ(d->pixels[12 * 640 + 15], 0);
  clear_screen(0, 0, 3);
  draw_line(10, 10, 20, 15, 4, 2, 0x1111, 25);  // style ignored when filling
  EXPECT_EQ(lit(), 66);
  clear_screen(0, 0, 3);
  // Each side starts the pattern afresh: a one-pixel dash lights the four
  // starting corners.
  draw_line(10, 10, 20, 15, 4, 1, 0x8000, 25);
  EXPECT_EQ(lit(), 4);
  for (Px p : {Px{10, 10}, Px{20, 10}, Px{20, 15}, Px{10, 15}}) EXPECT_EQ(d->pixels[p.y * 640 + p.x], 4) << p;
  clear_screen(0, 0, 3);
  // A filled box is clamped to the clipping box.
  draw_line(630, -5, 700, 3, 6, 2, 0, 9);
  EXPECT_EQ(lit(), 10 * 4);
  EXPECT_EQ(d->pixels[3 * 640 + 639], 6);
}

TEST_F(LineTest, CoordinatesRoundTiesToEvenAndFollowTheMapping) {
  ScreenImage* d = destination();
  struct Case {
    uint8_t coord_mode;
    float x, y;
    Px pixel;
  };
  for (const Case& c : {Case{0, 2.5f, 3.5f, {2, 4}}, Case{0, 7.49f, 0.51f, {7, 1}},
                        Case{1, 2.5f, 1.0f, {12, 21}}, Case{2, 3.0f, 4.0f, {16, 30}}}) {
    SCOPED_TRACE(::testing::Message() << "mode " << int(c.coord_mode) << " (" << c.x << "," << c.y << ")");
    d->coord_mode = c.coord_mode;
    d->origin_x = 10;
    d->origin_y = 20;
    d->window_scale_x = 2.0f;
    d->window_scale_y = 0.5f;
    d->window_offset_x = 0.5f;  // 2 * 3 + 0.5 = 6.5 rounds to 6, plus origin 10
    d->window_offset_y = 8.0f;  // 0.5 * 4 + 8 = 10, plus origin 20
    draw_line(c.x, c.y, c.x, c.y, 9, 0, 0, 9);
    const auto at = std::find(d->pixels, d->pixels + 640 * 480, 9) - d->pixels;
    EXPECT_EQ((Px{int(at % 640), int(at / 640)}), c.pixel);
    std::fill(d->pixels, d->pixels + 640 * 480, 0);
  }
}

// Coordinates far beyond 32 bits still lie in their own direction: the line
// runs from its first point to the image edge on that side.
TEST_F(LineTest, FarCoordinatesAreClippedTowardsTheirSide) {
  ScreenImage* d = destination();
  struct Case {
    uint8_t coord_mode;
    float x1, y1, x2, y2;
    int32_t draw_kind;
    Px first, last;  // lit box corners, inclusive
  };
  const std::vector<Case> cases = {
      {0, 100, 100, 3e9f, 100, 0, {100, 100}, {639, 100}},
      {0, 100, 100, 2147483648.0f, 100, 0, {100, 100}, {639, 100}},  // 2^31, the first beyond
      {0, 100, 100, -3e9f, 100, 0, {0, 100}, {100, 100}},
      {0, 100, 100, 100, 1e30f, 0, {100, 100}, {100, 479}},
      {0, 3e9f, 200, 300, 200, 0, {300, 200}, {639, 200}},
      {1, 100, 100, 2147483520.0f, 100, 0, {110, 120}, {639, 120}},  // plus the origin
      {0, 600, 400, 1e10f, 1e10f, 2, {600, 400}, {639, 479}},
      {0, -1e10f, -1e10f, 5, 3, 2, {0, 0}, {5, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << int(c.coord_mode) << " (" << c.x1 << "," << c.y1
                                      << ")-(" << c.x2 << "," << c.y2 << ") kind " << c.draw_kind);
    std::fill(d->pixels, d->pixels + 640 * 480, 0);
    d->coord_mode = c.coord_mode;
    d->origin_x = 10;
    d->origin_y = 20;
    draw_line(c.x1, c.y1, c.x2, c.y2, 9, c.draw_kind, 0, 9);
    EXPECT_EQ(take_error(), 0u);
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const bool expected = x >= c.first.x && x <= c.last.x && y >= c.first.y && y <= c.last.y;
        ASSERT_EQ(d->pixels[y * 640 + x], expected ? 9 : 0) << Px{x, y};
      }
    }
  }
}

TEST_F(ScreenTest, LinesOnATextScreenAreRefused) {
  const float gx = destination()->gcursor_x;
  draw_line(0, 0, 5, 5, 3, 0, 0, 9);
  EXPECT_EQ(take_error(), 5u);
  EXPECT_EQ(destination()->gcursor_x, gx);
}

}  // namespace
