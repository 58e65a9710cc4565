// Speed of the screen operations on the benchmark's road: one hexagon edge,
// a whole hexagon drawn and erased, a 16-character print, and a scroll of
// the full text view, all on the 640x480 sixteen-colour screen.
#include <benchmark/benchmark.h>

#include <string>

#include "runtime/core/core.h"
#include "runtime/screen/screen.h"
#include "runtime/values/values.h"

namespace {

void start_mode12() {
  reset_core_state();
  reset_screen_state();
  prepare_screen_tables();
  load_palettes_and_glyphs();
  set_screen_mode(0, 0, 0, 0, 0, 1);
  set_screen_mode(12, 0, 0, 0, 0, 1);
}

void BM_DrawHexagonEdge(benchmark::State& state) {
  start_mode12();
  for (auto _ : state) {
    draw_line(137, 412, 522, 188, 9, 0, 0, 9);  // 386 pixels, x-major
  }
  benchmark::DoNotOptimize(destination()->pixels[188 * 640 + 522]);
  state.SetItemsProcessed(state.iterations() * 386);
}
BENCHMARK(BM_DrawHexagonEdge);

void BM_DrawAndEraseHexagon(benchmark::State& state) {
  start_mode12();
  const float x[6] = {640, 412, 77, 0, 301, 566};
  const float y[6] = {300, 480, 455, 198, 70, 121};
  for (auto _ : state) {
    for (uint32_t colour : {11u, 0u}) {
      for (int i = 0; i < 6; ++i) draw_line(x[i], y[i], x[(i + 1) % 6], y[(i + 1) % 6], colour, 0, 0, 9);
    }
  }
  benchmark::DoNotOptimize(destination()->pixels[0]);
}
BENCHMARK(BM_DrawAndEraseHexagon);

void BM_PrintSixteenCharacters(benchmark::State& state) {
  start_mode12();
  std::string text = "Progress: 1999  ";
  ManagedString s;
  s.data = reinterpret_cast<uint8_t*>(text.data());
  s.length = static_cast<int32_t>(text.size());
  for (auto _ : state) {
    locate_cursor(4, 1, 0, 0, 0, 3);
    print_string(&s, 0);
  }
  benchmark::DoNotOptimize(destination()->pixels[3 * 16 * 640]);
  state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_PrintSixteenCharacters);

void BM_ScrollFullView(benchmark::State& state) {
  start_mode12();
  const ManagedString blank{};
  for (auto _ : state) {
    locate_cursor(29, 1, 0, 0, 0, 3);
    print_string(&blank, 1);  // line end on the view's last row: scrolls rows 1-29
  }
  benchmark::DoNotOptimize(destination()->pixels[0]);
  state.SetBytesProcessed(state.iterations() * 29 * 16 * 640);
}
BENCHMARK(BM_ScrollFullView);

}  // namespace

BENCHMARK_MAIN();
