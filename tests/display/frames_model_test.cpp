// refresh_display against small independent models: the slot
// choice over every combination of slot states and frame numbers, the
// mode-10 palette for both phases and every attribute level, the used
// palette entries of each colour depth, frame numbering, slot sizing and the
// 32-bit build's comparison with the newest finished frame.
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "runtime/values/values.h"
#include "tests/display/frames_fixture.h"

namespace frames_test {
namespace {

using ModelTest = FramesTest;

constexpr int32_t kStates[4] = {SLOT_FREE, SLOT_FILLING, SLOT_READY, SLOT_SHOWN};
constexpr uint64_t kNumbers[5] = {0, 1, 2, 0x8000000000000000ull, 0xFFFFFFFFFFFFFFFFull};

// The slot choice of refresh_display, written out on its own: the READY
// slot with the lowest number (the set of tied slots), replaced by the
// highest-index FREE slot when there is one. Returns the acceptable choices; empty: none.
std::vector<int> model_fill_choices(const int32_t states[3], const uint64_t numbers[3]) {
  for (int i = 2; i >= 0; --i) {
    if (states[i] == SLOT_FREE) return {i};
  }
  std::vector<int> best;
  for (int i = 0; i < 3; ++i) {
    if (states[i] != SLOT_READY) continue;
    if (best.empty() || numbers[i] < numbers[best[0]]) {
      best = {i};
    } else if (numbers[i] == numbers[best[0]]) {
      best.push_back(i);
    }
  }
  return best;
}

bool contains(const std::vector<int>& v, int x) {
  for (int e : v) {
    if (e == x) return true;
  }
  return false;
}

TEST_F(ModelTest, SlotChoiceOverEveryStateAndNumberCombination) {
  int cases = 0;
  for (int32_t s0 : kStates)
    for (int32_t s1 : kStates)
      for (int32_t s2 : kStates)
        for (uint64_t n0 : kNumbers)
          for (uint64_t n1 : kNumbers)
            for (uint64_t n2 : kNumbers) {
              const int32_t states[3] = {s0, s1, s2};
              const uint64_t numbers[3] = {n0, n1, n2};
              const std::vector<int> expect = model_fill_choices(states, numbers);
              for (int i = 0; i < 3; ++i) set_slot(i, states[i], numbers[i]);
              const int32_t chosen = choose_fill_slot();
              SCOPED_TRACE(testing::Message() << "states " << s0 << s1 << s2 << " numbers " << n0
                                              << "," << n1 << "," << n2);
              if (expect.empty()) {
                ASSERT_EQ(chosen, -1);
              } else {
                ASSERT_TRUE(contains(expect, chosen)) << "chose " << chosen;
              }
              // Claiming takes that slot, numbers it and moves the counter.
              d().next_frame_number.store(41);
              const int32_t claimed = claim_fill_slot();
              ASSERT_EQ(claimed, chosen);
              for (int i = 0; i < 3; ++i) {
                if (i == claimed) {
                  ASSERT_EQ(state_of(i), SLOT_FILLING);
                  ASSERT_EQ(number_of(i), 41u);
                } else {
                  ASSERT_EQ(state_of(i), states[i]);
                  ASSERT_EQ(number_of(i), numbers[i]);
                }
              }
              ASSERT_EQ(d().next_frame_number.load(), claimed < 0 ? 41u : 42u);
              ++cases;
            }
  EXPECT_EQ(cases, 64 * 125);
}

// Mode 10: entries 0-3 from the levels in entries 4-7 and bit 9 of the
// millisecond counter; nothing else of the palette changes.
TEST_F(ModelTest, Mode10PaletteBothPhasesEveryLevel) {
  const uint32_t table[2][9] = {
      {0, 0, 0, 0x808080, 0x808080, 0x808080, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
      {0, 0x808080, 0xFFFFFF, 0, 0x808080, 0xFFFFFF, 0, 0x808080, 0xFFFFFF}};
  const int64_t times[] = {0, 511, 512, 1023, 1024, 1535, 1536, 1000000 * 1024 + 513};
  ScreenImage image;
  uint32_t palette[256];
  image.palette = palette;
  for (int64_t ms : times) {
    const int phase = static_cast<int>((ms / 512) % 2);
    for (int entry = 0; entry < 4; ++entry) {
      for (uint32_t level = 0; level <= 8; ++level) {
        for (int i = 0; i < 256; ++i) palette[i] = 0xDEAD0000u + i;
        const uint32_t levels[4] = {(level + 1) % 9, (level + 5) % 9, (level + 7) % 9, (level + 3) % 9};
        for (int i = 0; i < 4; ++i) palette[4 + i] = levels[i];
        palette[4 + entry] = level;
        apply_mode10_palette(&image, ms);
        for (int i = 0; i < 4; ++i) {
          ASSERT_EQ(palette[i], table[phase][palette[4 + i]])
              << "ms " << ms << " entry " << i << " level " << palette[4 + i];
        }
        ASSERT_EQ(palette[4 + entry], level);
        for (int i = 8; i < 256; ++i) ASSERT_EQ(palette[i], 0xDEAD0000u + i);
      }
    }
  }
}

// A mode-10 screen built through refresh_display: the blink phase changes
// the frame, the same phase does not.
TEST_F(ModelTest, Mode10FramesFollowThePhase) {
  static std::atomic<int64_t> now{0};
  values_state.clock.process_clock = [] { return now.load(); };
  TestImage screen;
  screen.make_indexed(8, 2, 10, 2);
  for (int i = 0; i < 256; ++i) screen.palette[i] = 0;
  const uint32_t levels[4] = {0, 4, 6, 8};
  for (int i = 0; i < 4; ++i) screen.palette[4 + i] = levels[i];
  for (size_t i = 0; i < screen.pixels.size(); ++i) screen.pixels[i] = static_cast<uint8_t>(i % 4);
  screen.show();
  const uint32_t expect[2][4] = {{0, 0x808080, 0xFFFFFF, 0xFFFFFF}, {0, 0x808080, 0, 0xFFFFFF}};
  const struct {
    int64_t ms;
    bool builds;
    int phase;
  } steps[] = {{0, true, 0}, {100, false, 0}, {512, true, 1}, {1000, false, 1}, {1024, true, 0}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.ms);
    now.store(s.ms);
    const uint64_t number = d().next_frame_number.load();
    refresh_display();
    const int slot = slot_with(number);
    ASSERT_EQ(slot >= 0, s.builds);
    if (slot >= 0) {
      for (size_t i = 0; i < screen.pixels.size(); ++i) {
        ASSERT_EQ(d().frame_slots[slot].pixels[i], expect[s.phase][i % 4]) << i;
      }
      choose_presented_slot();
    }
  }
  values_state.clock.process_clock = nullptr;
}

// The indexed build compares the first 2^bits palette entries: a change in
// any of them builds a frame, a change in the next one does not.
TEST_F(ModelTest, UsedPaletteEntriesOfEachDepth) {
  const struct {
    int mode, bits;
  } depths[] = {{11, 1}, {1, 2}, {12, 4}, {13, 8}};
  for (const auto& depth : depths) {
    const int used = 1 << depth.bits;
    for (int entry = 0; entry <= used && entry < 256; ++entry) {
      SCOPED_TRACE(testing::Message() << "bits " << depth.bits << " entry " << entry);
      SetUp();
      TestImage screen;
      screen.make_indexed(5, 3, depth.mode, depth.bits);
      for (int i = 0; i < 256; ++i) screen.palette[i] = 0xFF000000u + i;
      for (size_t i = 0; i < screen.pixels.size(); ++i) {
        screen.pixels[i] = static_cast<uint8_t>(i % used);
      }
      screen.show();
      refresh_display();
      ASSERT_GE(slot_with(1), 0);
      screen.palette[entry] ^= 0x00FFFFFFu;
      refresh_display();
      const bool within = entry < used;
      ASSERT_EQ(slot_with(2) >= 0, within);
      ASSERT_EQ(d().latest_frame_number.load(), 2u);
      if (within) {
        const FrameSlot& f = d().frame_slots[slot_with(2)];
        for (size_t i = 0; i < screen.pixels.size(); ++i) {
          ASSERT_EQ(f.pixels[i], screen.palette[screen.pixels[i]]) << i;
        }
      }
    }
  }
}

// Frame numbering: every refresh that takes a slot uses up one number;
// latest_frame_number follows it whether or not a frame was made; a refresh
// that finds no slot uses none.
TEST_F(ModelTest, FrameNumbering) {
  TestImage screen;
  screen.make_indexed(4, 4, 12, 4);
  screen.show();
  uint64_t expect_next = 1;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    if (round % 3 == 0) screen.pixels[round % 16] ^= 1;
    refresh_display();
    ASSERT_EQ(d().next_frame_number.load(), expect_next + 1);
    ASSERT_EQ(d().latest_frame_number.load(), expect_next);
    const int slot = slot_with(expect_next);
    ASSERT_EQ(slot >= 0, round % 3 == 0);
    ASSERT_EQ(count_state(SLOT_FILLING), 0);
    ++expect_next;
    if (round % 2 == 1) choose_presented_slot();
  }
  // No slot: nothing is used up.
  set_slot(0, SLOT_SHOWN, 100);
  set_slot(1, SLOT_FILLING, 101);
  set_slot(2, SLOT_FILLING, 102);
  refresh_display();
  EXPECT_EQ(d().next_frame_number.load(), expect_next);
  EXPECT_EQ(d().latest_frame_number.load(), expect_next - 1);
  EXPECT_EQ(alerts.size(), 1u);
}

// Sizing: the buffer grows to exactly the new frame when too small and is
// kept (same address, same capacity) when a frame fits; a steady size
// allocates nothing per frame.
TEST_F(ModelTest, SlotBuffersOnlyGrowAndAreReused) {
  FrameSlot& slot = d().frame_slots[0];
  size_slot(slot, 10, 10);
  EXPECT_EQ(slot.capacity, 400);
  uint32_t* buffer = slot.pixels;
  size_slot(slot, 5, 7);
  EXPECT_EQ(slot.capacity, 400);
  EXPECT_EQ(slot.pixels, buffer);
  EXPECT_EQ(slot.frame_width, 5);
  EXPECT_EQ(slot.frame_height, 7);
  size_slot(slot, 20, 5);
  EXPECT_EQ(slot.capacity, 400);
  EXPECT_EQ(slot.pixels, buffer);
  size_slot(slot, 21, 5);
  EXPECT_EQ(slot.capacity, 420);
  EXPECT_EQ(slot.frame_width, 21);

  // Through refresh_display: after the three slots have each held one frame,
  // no buffer moves.
  TestImage screen;
  screen.make_indexed(64, 48, 12, 4);
  screen.show();
  uint32_t* buffers[3] = {};
  uint8_t* cache = nullptr;
  for (int frame = 0; frame < 30; ++frame) {
    screen.pixels[frame] ^= 1;
    refresh_display();
    choose_presented_slot();
    if (frame == 5) {
      for (int i = 0; i < 3; ++i) buffers[i] = d().frame_slots[i].pixels;
      cache = d().pixel_cache;
    }
    if (frame > 5) {
      for (int i = 0; i < 3; ++i) ASSERT_EQ(d().frame_slots[i].pixels, buffers[i]) << frame;
      ASSERT_EQ(d().pixel_cache, cache);
    }
  }
}

// The 32-bit build compares with the READY or SHOWN slot of the highest
// number, whichever state it is in, and only at the same size.
TEST_F(ModelTest, ThirtyTwoBitComparesWithTheNewestFinishedFrame) {
  TestImage deep;
  deep.make_32bit(3, 5);
  deep.show();
  screen_state.frame_cache_valid.store(1);
  auto fill_slot = [&](int i, int32_t state, uint64_t number, uint8_t byte, int w, int h) {
    size_slot(d().frame_slots[i], w, h);
    std::memset(d().frame_slots[i].pixels, byte, static_cast<size_t>(w) * h * 4);
    set_slot(i, state, number);
  };
  const struct {
    const char* what;
    int32_t s0, s1;
    uint64_t n0, n1;
    uint8_t b0, b1;
    int w1, h1;
    uint8_t image;
    bool builds;
  } cases[] = {
      {"newest is shown, equal", SLOT_READY, SLOT_SHOWN, 3, 5, 0x11, 0x22, 3, 5, 0x22, false},
      {"newest is shown, older ready equal", SLOT_READY, SLOT_SHOWN, 3, 5, 0x11, 0x22, 3, 5, 0x11, true},
      {"newest is ready, equal", SLOT_SHOWN, SLOT_READY, 3, 5, 0x11, 0x22, 3, 5, 0x22, false},
      {"newest is ready, shown equal", SLOT_SHOWN, SLOT_READY, 3, 5, 0x11, 0x22, 3, 5, 0x11, true},
      {"newest of another size", SLOT_SHOWN, SLOT_READY, 3, 5, 0x11, 0x22, 2, 5, 0x22, true},
      {"numbers compared unsigned", SLOT_SHOWN, SLOT_READY, 0x8000000000000001ull, 5, 0x11, 0x22,
       3, 5, 0x11, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fill_slot(0, c.s0, c.n0, c.b0, 3, 5);
    fill_slot(1, c.s1, c.n1, c.b1, c.w1, c.h1);
    set_slot(2, SLOT_FREE, 0);
    std::fill(deep.pixels.begin(), deep.pixels.end(), c.image);
    d().next_frame_number.store(0x8000000000000002ull);
    screen_state.frame_cache_valid.store(1);
    refresh_display();
    EXPECT_EQ(state_of(2), c.builds ? SLOT_READY : SLOT_FREE);
    EXPECT_EQ(d().latest_frame_number.load(), 0x8000000000000002ull);
    if (c.builds) {
      EXPECT_EQ(std::memcmp(d().frame_slots[2].pixels, deep.pixels.data(), deep.pixels.size()), 0);
    }
  }
}

// Odd and tiny sizes of every kind build and compare without reading or
// writing outside their buffers (the sanitizer builds check).
TEST_F(ModelTest, OddSizes) {
  const int sizes[][2] = {{1, 1}, {1, 7}, {7, 1}, {3, 5}, {641, 3}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1]);
    for (int kind = 0; kind < 3; ++kind) {
      SetUp();
      TestImage image;
      if (kind == 0) image.make_indexed(s[0], s[1], 12, 4);
      if (kind == 1) image.make_32bit(s[0], s[1]);
      if (kind == 2) image.make_text(s[0], s[1], 16);
      image.show();
      for (int round = 0; round < 4; ++round) {
        if (round == 2) image.pixels.back() ^= 1;
        refresh_display();
        choose_presented_slot();
      }
      EXPECT_EQ(d().next_frame_number.load(), 5u);
      const int newest = newest_finished_slot();
      ASSERT_GE(newest, 0);
      const int cw = kind == 2 ? 8 : 1, ch = kind == 2 ? 16 : 1;
      EXPECT_EQ(d().frame_slots[newest].frame_width, s[0] * cw);
      EXPECT_EQ(d().frame_slots[newest].frame_height, s[1] * ch);
      EXPECT_EQ(alerts.size(), 0u);
    }
  }
}

// The builder and the presenter go for the same READY slot at the same
// moment: the builder to overwrite the oldest, the presenter to release it
// (it is older than the one shown). Exactly one of the two claims succeeds.
TEST_F(ModelTest, ClaimOfAReadySlotRacesWithThePresenter) {
  constexpr int kRounds = 4000;
  std::atomic<int> go{0};
  std::atomic<int> done{0};
  int32_t claimed = -1;
  std::thread builder([&] {
    for (int r = 1; r <= kRounds; ++r) {
      while (go.load() != r) std::this_thread::yield();
      claimed = claim_fill_slot();
      done.fetch_add(1);
    }
  });
  int bad = 0;
  int outcomes[2] = {0, 0};  // builder took the freed slot 0 / the READY slot 1
  for (int r = 1; r <= kRounds; ++r) {
    set_slot(0, SLOT_SHOWN, 1);
    set_slot(1, SLOT_READY, 2);
    set_slot(2, SLOT_READY, 3);
    d().next_frame_number.store(4);
    d().force_refresh.store(0);
    go.store(r);
    const PresentChoice choice = choose_presented_slot();
    while (done.load() != r) std::this_thread::yield();
    // The presenter shows frame 3 (slot 2); the builder took either the
    // READY frame 2 before the presenter released it, or a slot the
    // presenter freed (the highest free index).
    const int32_t s0 = state_of(0), s1 = state_of(1), s2 = state_of(2);
    if (choice.chosen != 2 || s2 != SLOT_SHOWN) ++bad;
    if (claimed != 0 && claimed != 1) ++bad;
    if (claimed >= 0 && state_of(claimed) != SLOT_FILLING) ++bad;
    if (claimed >= 0 && number_of(claimed) != 4) ++bad;
    if (count_state(SLOT_FILLING) != 1 || count_state(SLOT_SHOWN) != 1) ++bad;
    // The slot the builder did not take is free.
    if ((claimed == 0 ? s1 : s0) != SLOT_FREE) ++bad;
    if (d().next_frame_number.load() != 5) ++bad;
    ++outcomes[claimed == 1 ? 1 : 0];
    if (bad != 0) {
      ADD_FAILURE() << "round " << r << " claimed " << claimed << " states " << s0 << s1 << s2;
      break;
    }
  }
  if (bad != 0) {
    go.store(-1);
    builder.detach();
    return;
  }
  builder.join();
  RecordProperty("builder_took_ready", outcomes[1]);
  RecordProperty("builder_took_freed", outcomes[0]);
}

}  // namespace
}  // namespace frames_test

namespace frames_test {
namespace {

// The screen changes while frames are built and presented on two threads
// (frames dropped by either side, full-screen changes forcing rebuilds).
// Once both sides are quiet, one more refresh and presentation show exactly
// the frame that a full build of the last screen gives.
TEST_F(ModelTest, QuietScreenEndsInItsFullFrame) {
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    SetUp();
    TestImage image;
    if (kind == 0) image.make_indexed(40, 30, 12, 4);
    if (kind == 1) image.make_32bit(40, 30);
    if (kind == 2) image.make_text(10, 4, 16);
    image.show();
    std::atomic<bool> building{true};
    std::thread builder([&] {
      uint32_t x = 12345;
      for (int i = 0; i < 6000; ++i) {
        for (int k = 0; k < 3; ++k) {
          x = x * 1103515245u + 12345u;
          const size_t at = (x >> 8) % image.pixels.size();
          uint8_t v = static_cast<uint8_t>(x >> 20);
          if (kind == 0) v &= 15;
          if (kind == 2 && at % 2 == 1) v &= 0x7F;  // no blinking attribute
          image.pixels[at] = v;
        }
        refresh_display();
      }
      building.store(false);
    });
    uint32_t y = 1;
    while (building.load()) {
      choose_presented_slot();
      y = y * 69069u + 1u;
      if ((y >> 16) % 97 == 0) d().force_refresh.store(1);
    }
    builder.join();
    refresh_display();
    PresentChoice shown = choose_presented_slot();
    ASSERT_GE(shown.chosen, 0);
    const FrameSlot& last = d().frame_slots[shown.chosen];
    std::vector<uint32_t> got(last.pixels,
                              last.pixels + static_cast<size_t>(last.frame_width) * last.frame_height);
    screen_state.frame_cache_valid.store(0);
    refresh_display();
    shown = choose_presented_slot();
    ASSERT_TRUE(shown.is_new);
    const FrameSlot& full = d().frame_slots[shown.chosen];
    ASSERT_EQ(got.size(), static_cast<size_t>(full.frame_width) * full.frame_height);
    size_t wrong = 0;
    for (size_t i = 0; i < got.size(); ++i) wrong += got[i] != full.pixels[i];
    EXPECT_EQ(wrong, 0u);
  }
}

}  // namespace
}  // namespace frames_test
