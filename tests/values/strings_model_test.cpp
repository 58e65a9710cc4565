// Randomised comparison of the string storage against a plain std::string
// model: millions of mixed statements (temporaries, assignments to heap,
// low-region and fixed-length variables, concatenations, literals, frees and
// cleanups). After every step each live string must hold the model's bytes
// and the storage's invariants must hold. The seed is printed; set
// VALUES_MODEL_SEED to replay one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/values/string_storage.h"
#include "tests/values/value_test_helpers.h"

namespace {

using value_test::text_of;

// The test relies on the record keeping its address while its data moves, so s identifies the
// string and text says what it must hold.
struct Tracked {
  ManagedString* s = nullptr;
  std::string text;
  bool destination = false;  // may be assigned to
  bool dynamic = false;      // may be freed by the test
};

class StringModel {
 public:
  explicit StringModel(uint64_t seed) : rng_(seed) {
    for (int i = 0; i < 4; ++i) vars_.push_back({new_string(0, 0), "", true, false});
    vars_.push_back({new_low_region_string(0, 0), "", true, false});
    low_var_ = vars_.back().s;
    for (size_t i = 0; i < 2; ++i) {
      // The bytes are in place before their address is taken. fixed_bytes_ is a plain array, so
      // its strings do not move afterwards as vector elements might.
      fixed_bytes_[i].assign(i == 0 ? 5 : 12, ' ');
      ManagedString* f = new_fixed_string(reinterpret_cast<uint8_t*>(fixed_bytes_[i].data()),
                                          static_cast<int32_t>(fixed_bytes_[i].size()));
      vars_.push_back({f, fixed_bytes_[i], true, false});
    }
    // With both flags false these two shared strings serve as operands but are neither assigned to
    // nor freed.
    vars_.push_back({blank_string(), "", false, false});
    vars_.push_back({space_string(), " ", false, false});
    literals_ = {"", "a", "hello", "0123456789012345678901234567890123456789",
                 std::string(100, 'L'), std::string(250, 'M')};
    mark_ = temp_top();
  }

  void step(uint64_t n) {
    // Once per million steps, a burst of large temporaries outgrows the heap,
    // so that every seed exercises growth and the rebasing of live strings.
    if (n % 1000000 == 500000) {
      // Five live strings of 300000 bytes make 1500000, more than the 1048576 bytes the layout
      // test starts from. They stay in temps_, so later steps also work on a grown heap.
      for (int i = 0; i < 5; ++i) make_large_temporary(300000);
      check_strings();
      check_order();
      check_lists();
      return;
    }
    uint32_t op = pick(100);
    if (op < 22) {
      make_temporary();
    } else if (op < 50) {
      assign();
    } else if (op < 65) {
      concat();
    } else if (op < 70) {
      free_temporary();
    } else if (op < 73) {
      create_or_free_variable();
    } else if (op < 76) {
      compare();
    } else {
      end_statement();
    }
    check_strings();
    check_order();
    // These scans visit each slot, dead or live, so they run once in 512 steps, while the two
    // checks above run after each step.
    if (n % 512 == 0) check_lists();
  }

  void finish() {
    // A cleanup from slot 1 frees all temporaries at once, so temps_ is simply emptied. The scan
    // then shows that the variables are the only strings left.
    cleanup_temporaries(1, 0);
    temps_.clear();
    check_lists();
  }

  size_t max_heap_size = 0;
  // Counts assignments that leave the destination with another data pointer, whether it took over
  // a temporary's bytes or was relocated.
  uint64_t moves_seen = 0;

 private:
  // n must not be 0. The draws share one generator, so a changed number or order of picks alters
  // what a seed replays.
  uint32_t pick(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }

  uint32_t random_length() {
    uint32_t r = pick(1000);
    if (r < 2) return 20000 + pick(150000);  // rare large strings make the heap grow
    if (r < 100) return pick(300);
    return pick(40);
  }

  // The returned reference holds until temps_ next gains or loses an element.
  Tracked& add_temporary(ManagedString* s, std::string text) {
    temps_.push_back({s, std::move(text), false, false});
    return temps_.back();
  }

  void make_large_temporary(uint32_t length) {
    ManagedString* s = new_string(length, 1);
    std::string text(length, '\0');
    for (auto& c : text) c = static_cast<char>('!' + pick(90));
    std::memcpy(s->data, text.data(), length);
    add_temporary(s, text);
  }

  void make_temporary() {
    uint32_t kind = pick(10);
    if (kind < 4) {
      uint32_t length = random_length();
      ManagedString* s = new_string(length, 1);
      std::string text(length, '\0');
      for (auto& c : text) c = static_cast<char>('!' + pick(90));
      std::memcpy(s->data, text.data(), length);
      add_temporary(s, text);
    } else if (kind < 7) {
      const std::string& lit = literals_[pick(static_cast<uint32_t>(literals_.size()))];
      add_temporary(string_from_literal(lit.data(), static_cast<int32_t>(lit.size())), lit);
    } else if (kind < 9) {
      int32_t v = static_cast<int32_t>(rng_());
      // The number text has a leading blank in place of a plus sign: 42 gives " 42" and -42 gives
      // "-42".
      add_temporary(string_from_int32(v), (v < 0 ? "" : " ") + std::to_string(v));
    } else {
      uint32_t length = pick(24);
      ManagedString* s = new_low_region_string(length, 1);
      std::string text(length, 'w');
      std::memcpy(s->data, text.data(), length);
      add_temporary(s, text);
    }
  }

  // An operand: a variable, a live temporary, or a new literal.
  struct Operand {
    // An index instead of a pointer, because picking a second operand may append to temps_ and
    // move its elements. Call at() once all operands are picked.
    bool is_temp = false;
    size_t index = 0;
  };
  Operand pick_operand() {
    if (temps_.empty() || pick(3) == 0) {
      if (pick(4) == 0) {
        make_temporary();
        return {true, temps_.size() - 1};
      }
      return {false, pick(static_cast<uint32_t>(vars_.size()))};
    }
    return {true, pick(static_cast<uint32_t>(temps_.size()))};
  }
  Tracked& at(const Operand& o) { return o.is_temp ? temps_[o.index] : vars_[o.index]; }

  void consume(std::vector<size_t> indices) {
    // Sorting and removing duplicates lets a temporary that was joined with itself be dropped
    // once. Erasing from the back keeps the smaller indexes valid: {4, 2, 4} erases 4, then 2.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (size_t k = indices.size(); k-- > 0;) temps_.erase(temps_.begin() + static_cast<ptrdiff_t>(indices[k]));
  }

  void assign() {
    size_t d = pick(static_cast<uint32_t>(vars_.size()));
    if (!vars_[d].destination) return;
    Operand o = pick_operand();
    Tracked& dest = vars_[d];
    // These references are taken after pick_operand(), which may have grown temps_.
    Tracked& src = at(o);
    if (dest.s == low_var_ && src.text.size() > 200) return;  // the low region is small
    std::string value = src.text;
    if (dest.s->is_fixed) {
      // A fixed destination keeps its length, so the expected value is cut or padded with blanks:
      // 5 bytes given "a" hold "a" and four blanks.
      value.resize(dest.text.size(), ' ');
    }
    uint8_t* before = dest.s->data;
    ASSERT_EQ(assign_string(dest.s, src.s), dest.s);
    if (dest.s->data != before) ++moves_seen;
    dest.text = value;
    // An assignment uses up a temporary source whatever the destination's kind, so its entry must
    // go before the next check reads the record.
    if (o.is_temp) consume({o.index});
  }

  void concat() {
    Operand a = pick_operand();
    Operand b = pick_operand();
    ManagedString* as = at(a).s;
    ManagedString* bs = at(b).s;
    // The texts are read before the call, because concat_strings() frees temporary operands when
    // it builds a new string.
    std::string joined = at(a).text + at(b).text;
    bool a_empty = at(a).text.empty(), b_empty = at(b).text.empty();
    if (static_cast<int64_t>(joined.size()) > 400000) return;
    ManagedString* r = concat_strings(as, bs);
    // An empty operand makes the other one the result, and both stay tracked because nothing was
    // freed. The second operand is tested first, so two empty strings return the first.
    if (b_empty) {
      ASSERT_EQ(r, as);
      return;
    }
    if (a_empty) {
      ASSERT_EQ(r, bs);
      return;
    }
    ASSERT_EQ(r->is_temporary, 1);
    std::vector<size_t> used;
    if (a.is_temp) used.push_back(a.index);
    if (b.is_temp) used.push_back(b.index);
    // Both indexes go in one call, since erasing one operand first would shift the other's index.
    consume(used);
    add_temporary(r, joined);
  }

  void free_temporary() {
    if (temps_.empty()) return;
    size_t i = pick(static_cast<uint32_t>(temps_.size()));
    free_string(temps_[i].s);
    consume({i});
  }

  void create_or_free_variable() {
    // The indexes are gathered afresh on each call, because erasing a variable shifts those behind
    // it.
    std::vector<size_t> dynamic;
    for (size_t i = 0; i < vars_.size(); ++i) {
      if (vars_[i].dynamic) dynamic.push_back(i);
    }
    if (dynamic.size() < 6 && (dynamic.empty() || pick(2) == 0)) {
      vars_.push_back({new_string(0, 0), "", true, true});
    } else if (!dynamic.empty()) {
      size_t i = dynamic[pick(static_cast<uint32_t>(dynamic.size()))];
      free_string(vars_[i].s);
      vars_.erase(vars_.begin() + static_cast<ptrdiff_t>(i));
    }
  }

  void compare() {
    Operand a = pick_operand();
    Operand b = pick_operand();
    // Equality is reported as -1 and inequality as 0. The operands stay tracked, so a comparison
    // must not free temporaries.
    ASSERT_EQ(strings_equal(at(a).s, at(b).s), at(a).text == at(b).text ? -1 : 0);
  }

  // The statement's cleanup from its mark; sometimes from the very bottom.
  void end_statement() {
    uint32_t base = pick(20) == 0 ? 1 : mark_;
    temps_.erase(std::remove_if(temps_.begin(), temps_.end(),
                                [&](const Tracked& t) { return static_cast<uint32_t>(t.s->temp_index) >= base; }),
                 temps_.end());
    ASSERT_EQ(cleanup_temporaries(base, 5), 5);
    ASSERT_LE(temp_top(), base);
    mark_ = temp_top();
    max_heap_size = std::max(max_heap_size, values_state.strings.heap_size);
  }

  void check_strings() {
    for (const auto* list : {&vars_, &temps_}) {
      for (const Tracked& t : *list) {
        ASSERT_EQ(t.s->length, static_cast<int32_t>(t.text.size()));
        ASSERT_EQ(std::memcmp(t.s->data, t.text.data(), t.text.size()), 0) << "text " << t.text;
      }
    }
  }

  // Live heap strings: in their list slots, in address order, within heap_used.
  void check_order() {
    const StringStorage& st = values_state.strings;
    heap_strings_.clear();
    for (const auto* list : {&vars_, &temps_}) {
      for (const Tracked& t : *list) {
        const ManagedString* s = t.s;
        if (s->is_fixed || s->is_readonly) continue;
        const StringList& l = s->in_low_region ? st.low_list : st.heap_list;
        ASSERT_LT(s->list_index, l.count);
        ASSERT_EQ(l.slots[s->list_index], s);
        if (s->is_temporary) {
          ASSERT_LT(static_cast<uint32_t>(s->temp_index), st.temp_top);
          ASSERT_EQ(st.temp_list[s->temp_index], s);
        }
        if (s->descriptor != nullptr) {
          uint16_t w[2] = {};
          std::memcpy(w, s->descriptor, sizeof(w));
          ASSERT_EQ(w[0], static_cast<uint16_t>(s->length));
          ASSERT_EQ(w[1], static_cast<uint16_t>(s->data - st.low_base));
        }
        if (!s->in_low_region) heap_strings_.push_back(s);
      }
    }
    std::sort(heap_strings_.begin(), heap_strings_.end(),
              [](const ManagedString* x, const ManagedString* y) { return x->list_index < y->list_index; });
    const uint8_t* end = st.heap_base;
    for (const ManagedString* s : heap_strings_) {
      ASSERT_GE(s->data, end);
      end = s->data + s->length;
    }
    ASSERT_LE(static_cast<size_t>(end - st.heap_base), st.heap_used);
    ASSERT_LE(st.heap_used, st.heap_size);
  }

  // Full scans: every live slot belongs to a known string (no leaks).
  void check_lists() {
    const StringStorage& st = values_state.strings;
    size_t known_heap = 0, known_low = 0, known_temps = 0;
    for (const auto* list : {&vars_, &temps_}) {
      for (const Tracked& t : *list) {
        if (t.s->is_temporary) ++known_temps;
        if (t.s->is_fixed || t.s->is_readonly) continue;
        ++(t.s->in_low_region ? known_low : known_heap);
      }
    }
    size_t live_heap = 0, live_low = 0, live_temps = 0;
    for (int32_t i = 0; i < st.heap_list.count; ++i) {
      if (st.heap_list.slots[i] == dead_slot()) continue;
      ASSERT_EQ(st.heap_list.slots[i]->list_index, i);
      ++live_heap;
    }
    for (int32_t i = 0; i < st.low_list.count; ++i) {
      if (st.low_list.slots[i] == dead_slot()) continue;
      ASSERT_EQ(st.low_list.slots[i]->list_index, i);
      ++live_low;
    }
    ASSERT_EQ(st.temp_list[0], nullptr);
    for (uint32_t i = 1; i < st.temp_top; ++i) {
      if (st.temp_list[i] == dead_slot()) continue;
      ASSERT_EQ(st.temp_list[i]->temp_index, static_cast<int32_t>(i));
      ++live_temps;
    }
    ASSERT_EQ(live_heap, known_heap);
    ASSERT_EQ(live_low, known_low);
    ASSERT_EQ(live_temps, known_temps);
  }

  std::mt19937_64 rng_;
  std::vector<Tracked> vars_;
  std::vector<Tracked> temps_;
  std::vector<std::string> literals_;
  std::string fixed_bytes_[2];
  std::vector<const ManagedString*> heap_strings_;
  ManagedString* low_var_ = nullptr;
  uint32_t mark_ = 1;
};

TEST(StringModelTest, MillionsOfMixedOperationsMatchTheModel) {
  // The reset comes before the model is built, since leftover strings would show up as unknown
  // ones in check_lists().
  value_test::reset_values();
  uint64_t seed = std::random_device{}();
  if (const char* forced = std::getenv("VALUES_MODEL_SEED")) seed = std::strtoull(forced, nullptr, 10);
  std::printf("string model seed: %llu\n", static_cast<unsigned long long>(seed));
  ::testing::Test::RecordProperty("seed", std::to_string(seed));
  SCOPED_TRACE("seed " + std::to_string(seed));

  value_test::CriticalErrorsFail no_critical_errors;
  StringModel model(seed);
  // Three million steps include the bursts at steps 500000, 1500000 and 2500000.
  const uint64_t steps = 3000000;
  for (uint64_t n = 1; n <= steps; ++n) {
    model.step(n);
    // The ASSERT macros return from the helper they are in, so the loop asks for a failure after
    // each step and stops at the first one.
    if (::testing::Test::HasFatalFailure()) {
      ADD_FAILURE() << "at step " << n;
      return;
    }
  }
  model.finish();
  // The run must have reached heap growth and moved strings, or it proved little.
  EXPECT_GT(model.max_heap_size, INITIAL_HEAP_SIZE);
  EXPECT_GT(model.moves_seen, 1000u);
}

}  // namespace
