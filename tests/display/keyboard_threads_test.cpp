// The key buffer between threads: the window thread queues keys while the
// main module reads them, and the housekeeping thread changes the held lock
// keys at the same time. Every key must arrive once and in order.
#include "runtime/core/core.h"
#include "runtime/display/display.h"
#include "runtime/display/keyboard_internal.h"
#include "runtime/platform/platform.h"
#include "runtime/values/values.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Key i of the stream and the text inkey must give for it.
int32_t stream_code(int i) {
  const int k = i % 37;
  if (k < 26) return 'a' + k;
  if (k < 36) return (59 + k - 26) << 8;  // F1-F10
  return 0;
}

std::string stream_text(int i) {
  const int32_t code = stream_code(i);
  if (code == 0) return std::string(1, '\0');
  if (code < 256) return std::string(1, static_cast<char>(code));
  return std::string{'\0', static_cast<char>(code >> 8)};
}

bool buffer_full() {
  const KeyBuffer& b = keyboard_state.key_buffer;
  const uint16_t tail = b.tail.load(std::memory_order_relaxed);
  const uint16_t next = tail == 60 ? 30 : static_cast<uint16_t>(tail + 2);
  return next == b.head.load(std::memory_order_acquire);
}

TEST(KeyboardThreads, EveryKeyArrivesOnceInOrder) {
  platform::select_backend(platform::Backend::headless);
  reset_values_state();
  init_string_storage();
  reset_core_state();
  reset_display_state();
  reset_keyboard_state();
  constexpr int kKeys = 20000;

  std::atomic<bool> writer_done{false};
  std::thread window_thread([] {
    for (int i = 0; i < kKeys; ++i) {
      while (buffer_full()) std::this_thread::yield();
      key_down(stream_code(i));
      key_up(stream_code(i));
    }
  });
  std::thread housekeeping_thread([&writer_done] {
    // Caps Lock held here, then dropped again because the platform says off.
    while (!writer_done.load()) {
      key_down(KEY_CAPS_LOCK);
      sync_lock_keys();
    }
  });

  const uint32_t mark = temp_top();
  int received = 0;
  int mismatches = 0;
  std::string first_mismatch;
  while (received < kKeys) {
    ManagedString* s = inkey();
    if (s->length != 0) {
      const std::string text(reinterpret_cast<const char*>(s->data), static_cast<size_t>(s->length));
      if (text != stream_text(received)) {
        if (mismatches++ == 0) first_mismatch = "key " + std::to_string(received);
      }
      ++received;
    }
    cleanup_temporaries(mark, 0);
  }
  window_thread.join();
  writer_done.store(true);
  housekeeping_thread.join();

  EXPECT_EQ(mismatches, 0) << "first at " << first_mismatch;
  ManagedString* rest = inkey();
  EXPECT_EQ(rest->length, 0);  // nothing twice
  cleanup_temporaries(mark, 0);
  // Every press was released and the last lock-key sync dropped Caps Lock.
  EXPECT_TRUE(keyboard_state.held_keys.empty());
}

}  // namespace
