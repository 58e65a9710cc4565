// The stored colour tables: the VGA default 256-colour palette and the EGA
// 64-colour palette, as 0x00RRGGBB. The VGA table is built at compile time
// from its 6-bit DAC levels, each widened to 8 bits as c * 255 / 63 rounded.
#include <array>

#include "runtime/screen/screen_internal.h"

namespace {

constexpr uint32_t widen(uint32_t c) { return (c * 255 + 31) / 63; }

constexpr uint32_t rgb6(uint32_t r, uint32_t g, uint32_t b) {
  return (widen(r) << 16) | (widen(g) << 8) | widen(b);
}

// The sixteen text colours in 6-bit levels.
constexpr uint8_t kTextColours[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

constexpr uint8_t kGreyRamp[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// The nine hue rings: the five levels each channel passes through between
// the ring's low and peak value (brightness 63, 28, 16; three saturations each).
constexpr uint8_t kRingLevels[9][5] = {
    {0, 16, 31, 47, 63},  {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},   {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};

constexpr std::array<uint32_t, 256> build_vga_palette() {
  std::array<uint32_t, 256> p{};
  for (int i = 0; i < 16; ++i) p[i] = rgb6(kTextColours[i][0], kTextColours[i][1], kTextColours[i][2]);
  for (int i = 0; i < 16; ++i) p[16 + i] = rgb6(kGreyRamp[i], kGreyRamp[i], kGreyRamp[i]);
  for (int ring = 0; ring < 9; ++ring) {
    const uint8_t* v = kRingLevels[ring];
    const uint8_t lo = v[0];
    const uint8_t hi = v[4];
    // Blue -> magenta -> red -> yellow -> green -> cyan -> back to blue;
    // each sextant raises or lowers one channel in four steps.
    uint32_t* q = &p[32 + ring * 24];
    for (int k = 0; k < 4; ++k) q[k] = rgb6(v[k], lo, hi);           // red rises
    for (int k = 0; k < 4; ++k) q[4 + k] = rgb6(hi, lo, v[4 - k]);   // blue falls
    for (int k = 0; k < 4; ++k) q[8 + k] = rgb6(hi, v[k], lo);       // green rises
    for (int k = 0; k < 4; ++k) q[12 + k] = rgb6(v[4 - k], hi, lo);  // red falls
    for (int k = 0; k < 4; ++k) q[16 + k] = rgb6(lo, hi, v[k]);      // blue rises
    for (int k = 0; k < 4; ++k) q[20 + k] = rgb6(lo, v[4 - k], hi);  // green falls
  }
  return p;  // 248-255 stay black
}

constexpr std::array<uint32_t, 64> build_ega_palette() {
  std::array<uint32_t, 64> p{};
  for (uint32_t i = 0; i < 64; ++i) {
    uint32_t r = ((i & 4) ? 0xAA : 0) + ((i & 32) ? 0x55 : 0);
    uint32_t g = ((i & 2) ? 0xAA : 0) + ((i & 16) ? 0x55 : 0);
    uint32_t b = ((i & 1) ? 0xAA : 0) + ((i & 8) ? 0x55 : 0);
    p[i] = (r << 16) | (g << 8) | b;
  }
  return p;
}

}  // namespace

constinit const std::array<uint32_t, 256> stored_palette_256 = build_vga_palette();
constinit const std::array<uint32_t, 64> stored_palette_ega64 = build_ega_palette();
