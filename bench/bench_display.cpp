// refresh_display on the benchmark's 640x480 mode-12 screen: a frame built
// after a change (compare, copy, convert every pixel through the palette)
// and a call that finds nothing changed (compare only).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "runtime/display/display.h"
#include "runtime/screen/screen.h"

namespace {

struct Mode12Screen {
  std::vector<uint8_t> pixels = std::vector<uint8_t>(640 * 480, 0);
  std::vector<uint32_t> palette = std::vector<uint32_t>(256, 0xFF000000u);
  ScreenImage image;

  Mode12Screen() {
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i / 640 + i / 8) & 15);
    for (uint32_t i = 0; i < 16; ++i) palette[i] = 0xFF000000u | (i * 0x111111u);
    image.in_use = 1;
    image.width = 640;
    image.height = 480;
    image.bytes_per_pixel = 1;
    image.bits_per_pixel = 4;
    image.mode = 12;
    image.font = 16;
    image.pixels = pixels.data();
    image.palette = palette.data();
    reset_display_state();
    screen_state.mode_change_state.store(0);
    screen_state.auto_display.store(1);
    screen_state.frame_cache_valid.store(0);
    screen_state.display_image.index = 2;
    screen_state.display_image.image = &image;
    refresh_display();  // first frame: caches and slot buffers exist from here on
  }
  ~Mode12Screen() {
    screen_state.display_image.index = 0;
    screen_state.display_image.image.store(nullptr);
    reset_display_state();
  }
};

void BM_RefreshChangedMode12(benchmark::State& state) {
  Mode12Screen screen;
  size_t at = 0;
  for (auto _ : state) {
    // One pixel somewhere changes, as when a line or a character is drawn.
    at = (at + 7919) % screen.pixels.size();
    screen.pixels[at] ^= 1;
    refresh_display();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 640 * 480);
}
BENCHMARK(BM_RefreshChangedMode12);

void BM_RefreshUnchangedMode12(benchmark::State& state) {
  Mode12Screen screen;
  for (auto _ : state) refresh_display();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 640 * 480);
}
BENCHMARK(BM_RefreshUnchangedMode12);

}  // namespace

BENCHMARK_MAIN();
