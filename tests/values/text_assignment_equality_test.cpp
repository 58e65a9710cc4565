// The fused date and time assignments (assign_date_string,
// assign_time_string) against the same statements run step by step
// (assign_string of date_string() or time_string(), then
// cleanup_temporaries). Two string storages run one random sequence of the
// benchmark's string statements side by side: the inner loop's two
// assignments, mostly, and among them the progress print's steps, a
// concatenation into a second variable, failed calendar reads and
// conversions, a pending error, a temporary left above the mark, a drained
// free stack, low-region and fixed-length destinations and large strings
// that make the heap grow. The first storage runs every statement step by
// step, the second runs lines 60 and 61 fused. After every statement the
// two must hold the same state: every field of every live record, the
// heap's size, heap_used and its bytes up to it, heap_list with its -1
// slots and count, temp_list and temp_top, the free stack's contents and
// order (the stale slots above the lists' counts and the tops, which
// nothing reads, every 256 statements and at the end), the pool's block
// position, the low region and its list, and the
// pending error. Addresses are compared as positions: a record by its
// block and index, bytes by their offset in the heap, the low region or
// the fixed-length variable.
//
// The seed is printed; set VALUES_FUSED_SEED to replay one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "runtime/values/string_storage.h"
#include "tests/values/value_test_helpers.h"

namespace {

constexpr int ITERATIONS = 40000;  // of lines 60-61: one heap_list compaction
constexpr size_t BIG_LENGTH = 300000;
constexpr int32_t FIXED_LENGTH = 12;

time_t calendar_now = 0;
time_t fake_calendar(time_t* out) {
  if (out != nullptr) *out = calendar_now;
  return calendar_now;
}

// ---- positions instead of addresses -------------------------------------------------

// A record's position: block and index, tagged so that it cannot equal an
// address (addresses of records are 8-byte aligned); other values (null,
// the dead mark, stale zeros) stay as they are.
uintptr_t record_position(const StringStorage& st, const void* p) {
  const auto* s = static_cast<const ManagedString*>(p);
  for (uint32_t k = 0; k < st.block_count; ++k) {
    const ManagedString* block = st.record_blocks[k];
    if (s >= block && s < block + RECORDS_PER_BLOCK) {
      return (uintptr_t{k} << 32 | static_cast<uintptr_t>(s - block)) << 1 | 1;
    }
  }
  return reinterpret_cast<uintptr_t>(p);
}

// Whether two arrays of record addresses name the same records slot by
// slot. The usual case (every record in the first block) is one pass that
// moves the first storage's addresses by the blocks' distance; anything
// else is compared position by position.
bool same_records(const StringStorage& a, ManagedString* const* x, const StringStorage& b,
                  ManagedString* const* y, size_t n) {
  const uintptr_t lo = reinterpret_cast<uintptr_t>(a.record_blocks[0]);
  const uintptr_t span = uintptr_t{RECORDS_PER_BLOCK} * sizeof(ManagedString);
  const uintptr_t delta = reinterpret_cast<uintptr_t>(b.record_blocks[0]) - lo;
  bool same = true;
  for (size_t i = 0; i < n; ++i) {
    const uintptr_t p = reinterpret_cast<uintptr_t>(x[i]);
    const uintptr_t expected = p - lo < span ? p + delta : p;
    same &= expected == reinterpret_cast<uintptr_t>(y[i]);
  }
  if (same) return true;
  for (size_t i = 0; i < n; ++i) {
    if (record_position(a, x[i]) != record_position(b, y[i])) return false;
  }
  return true;
}

// An address inside the heap, the low region or the side's fixed-length
// variable as its offset there, tagged by region; any other (a literal's
// bytes, null) as it is.
uintptr_t byte_position(const StringStorage& st, const uint8_t* fixed, const uint8_t* p) {
  if (p != nullptr && p >= fixed && p <= fixed + FIXED_LENGTH) {
    return static_cast<uintptr_t>(p - fixed) << 2 | 3;
  }
  if (p != nullptr && p >= st.heap_base && p <= st.heap_base + st.heap_size) {
    return static_cast<uintptr_t>(p - st.heap_base) << 2 | 1;
  }
  if (p != nullptr && p >= st.low_base && p <= st.low_base + LOW_REGION_SIZE) {
    return static_cast<uintptr_t>(p - st.low_base) << 2 | 2;
  }
  return reinterpret_cast<uintptr_t>(p);
}

// Every field of a record, its addresses as positions.
std::vector<uintptr_t> fields(const StringStorage& st, const uint8_t* fixed, const ManagedString& s) {
  return {byte_position(st, fixed, s.data), static_cast<uintptr_t>(s.length), s.in_low_region,
          byte_position(st, fixed, s.descriptor), s.descriptor_offset, static_cast<uintptr_t>(s.list_index),
          s.is_temporary, static_cast<uintptr_t>(s.temp_index), s.is_fixed, s.is_readonly,
          reinterpret_cast<uintptr_t>(s.field_link)};
}

std::string text_of_fields(const std::vector<uintptr_t>& f) {
  static const char* const names[] = {"data", "length", "in_low_region", "descriptor",
                                      "descriptor_offset", "list_index", "is_temporary",
                                      "temp_index", "is_fixed", "is_readonly", "field_link"};
  std::string text;
  for (size_t i = 0; i < f.size(); ++i) text += std::string(" ") + names[i] + " " + std::to_string(f[i]);
  return text;
}

// Number of a handed-out record in pool order (block by block).
size_t record_number(const StringStorage& st, const ManagedString* s) {
  for (uint32_t k = 0; k < st.block_count; ++k) {
    const ManagedString* block = st.record_blocks[k];
    if (s >= block && s < block + RECORDS_PER_BLOCK) return size_t{k} * RECORDS_PER_BLOCK + static_cast<size_t>(s - block);
  }
  ADD_FAILURE() << "a free stack entry outside the pool";
  return 0;
}

// A list's slots up to its count (its -1 slots included), or all of them.
bool same_list(const StringStorage& a, const StringList& x, const StringStorage& b,
               const StringList& y, bool whole) {
  const size_t n = static_cast<size_t>(whole ? x.capacity + 1 : x.count);
  return x.count == y.count && x.capacity == y.capacity && same_records(a, x.slots, b, y.slots, n);
}

// The first difference between the two storages, or "" when they agree.
// After every statement the lists are compared up to their counts, and
// temp_list up to and including the slot at temp_top (the freed slot of
// the statement's temporary); `whole` compares every slot of the lists,
// temp_list and the free stack, the stale ones above their tops included.
// `fixed_a` and `fixed_b` are the bytes of each side's fixed-length variable.
std::string difference(const StringStorage& a, const uint8_t* fixed_a, const StringStorage& b,
                       const uint8_t* fixed_b, bool whole) {
  if (std::memcmp(fixed_a, fixed_b, FIXED_LENGTH) != 0) return "fixed-length variable's bytes";
  if (a.block_count != b.block_count || a.records_taken != b.records_taken) return "block position";
  if (a.free_count != b.free_count || a.free_capacity != b.free_capacity ||
      !same_records(a, a.free_records, b, b.free_records, whole ? a.free_capacity : a.free_count)) {
    return "free stack";
  }
  if (a.heap_size != b.heap_size || a.heap_used != b.heap_used) {
    return "heap size or heap_used: " + std::to_string(a.heap_used) + " / " +
           std::to_string(b.heap_used);
  }
  if (std::memcmp(a.heap_base, b.heap_base, a.heap_used) != 0) return "heap bytes";
  if (!same_list(a, a.heap_list, b, b.heap_list, whole)) {
    return "heap_list (count " + std::to_string(a.heap_list.count) + " / " +
           std::to_string(b.heap_list.count) + ")";
  }
  if (a.temp_top != b.temp_top || a.temp_capacity != b.temp_capacity ||
      !same_records(a, a.temp_list, b, b.temp_list,
                    whole ? size_t{a.temp_capacity} + 1 : size_t{a.temp_top} + 1)) {
    return "temp_list or temp_top";
  }
  if (a.low_used != b.low_used || a.low_top != b.low_top ||
      std::memcmp(a.low_base, b.low_base, LOW_REGION_SIZE) != 0 ||
      !same_list(a, a.low_list, b, b.low_list, whole)) {
    return "low region";
  }
  if (record_position(a, a.blank) != record_position(b, b.blank) ||
      record_position(a, a.space) != record_position(b, b.space)) {
    return "start-up strings";
  }
  // Every live record: handed out and not on the free stack.
  std::vector<bool> free(size_t{a.block_count} * RECORDS_PER_BLOCK, false);
  for (uint32_t i = 0; i < a.free_count; ++i) free[record_number(a, a.free_records[i])] = true;
  for (uint32_t k = 0; k < a.block_count; ++k) {
    const uint32_t handed_out = k + 1 == a.block_count ? a.records_taken : RECORDS_PER_BLOCK;
    for (uint32_t i = 0; i < handed_out; ++i) {
      if (free[size_t{k} * RECORDS_PER_BLOCK + i]) continue;
      const std::vector<uintptr_t> x = fields(a, fixed_a, a.record_blocks[k][i]);
      const std::vector<uintptr_t> y = fields(b, fixed_b, b.record_blocks[k][i]);
      if (x != y) {
        return "record " + std::to_string(i) + " of block " + std::to_string(k) + ":" +
               text_of_fields(x) + " /" + text_of_fields(y);
      }
    }
  }
  return "";
}

// ---- the two sides ------------------------------------------------------------------

// One storage with the benchmark's variables in it.
struct Side {
  StringStorage storage;
  ManagedString* key_text = nullptr;  // the inner loop's variable
  ManagedString* other = nullptr;     // a second heap variable
  ManagedString* low = nullptr;       // a permanent low-region variable
  uint8_t fixed_bytes[FIXED_LENGTH] = {};
  ManagedString* fixed = nullptr;     // a fixed-length variable over fixed_bytes
  std::vector<ManagedString*> kept;   // permanent strings that hold records
  std::vector<ManagedString*> big;    // large permanent strings
  uint32_t mark = 0;
  uint32_t error = 0;
};

// Runs `f` with `side`'s storage as the string storage.
template <typename F>
void on(Side& side, F f) {
  std::swap(values_state.strings, side.storage);
  f();
  std::swap(values_state.strings, side.storage);
}

void make_side(Side& side) {
  reset_values_state();
  init_string_storage();
  side.key_text = new_string(0, 0);
  side.other = new_string(0, 0);
  side.low = new_low_region_string(0, 0);
  side.fixed = new_fixed_string(side.fixed_bytes, FIXED_LENGTH);
  // A record on the free stack from the start: the first line 60 is fused,
  // and it is the first statement to use temp_list's slot at the mark.
  free_string(new_string(0, 0));
  side.mark = temp_top();
  std::swap(values_state.strings, side.storage);
}

enum Statement {
  DATE,
  TIME,
  PROGRESS,       // line 11's string steps
  CONCAT,         // a number and a space into the second variable
  LEFTOVER_DATE,  // a temporary above the mark, then line 60
  PENDING_TIME,   // an error pending, then line 61
  DATE_TO_LOW,    // the date text into the low-region variable
  TIME_TO_FIXED,  // the time text into the fixed-length variable
  KEEP,           // permanent strings until the free stack is empty
  DROP,           // one kept string freed again
  BIG,            // a large text into a new permanent variable
};

// Whether the fused path may apply, as a second reading of its conditions.
bool fused_allowed(const Side& side, const ManagedString* dest, uint32_t length) {
  const StringStorage& st = side.storage;
  return side.error == 0 && st.heap_used + length + STRING_SLACK <= st.heap_size &&
         st.heap_list.count <= st.heap_list.capacity && st.temp_top <= side.mark &&
         st.temp_top <= st.temp_capacity && st.free_count > 0 && dest->in_low_region == 0;
}

void run(Side& side, Statement statement, bool fused, float number) {
  core_state.error_pending = side.error;
  core_state.event_pending = side.error != 0 ? 1 : 0;
  on(side, [&] {
    const uint32_t mark = side.mark;
    switch (statement) {
      case DATE:
      case LEFTOVER_DATE:
      case DATE_TO_LOW: {
        ManagedString* dest = statement == DATE_TO_LOW ? side.low : side.key_text;
        if (statement == LEFTOVER_DATE) string_from_single(number);
        if (fused) {
          assign_date_string(dest, mark);
        } else {
          assign_string(dest, date_string());
          cleanup_temporaries(mark, 0);
        }
        break;
      }
      case TIME:
      case PENDING_TIME:
      case TIME_TO_FIXED: {
        ManagedString* dest = statement == TIME_TO_FIXED ? side.fixed : side.key_text;
        if (statement == PENDING_TIME) raise_error(5);
        if (fused) {
          assign_time_string(dest, mark);
        } else {
          assign_string(dest, time_string());
          cleanup_temporaries(mark, 0);
        }
        break;
      }
      case PROGRESS: {
        ManagedString* t = new_string(0, 0);
        assign_string(t, string_from_literal("Progress: ", 10));
        ManagedString* space = string_from_text(" ");
        assign_string(t, concat_strings(string_from_single(number), space));
        free_string(t);
        cleanup_temporaries(mark, 0);
        break;
      }
      case CONCAT:
        assign_string(side.other, concat_strings(string_from_single(number), string_from_text(" ")));
        cleanup_temporaries(mark, 0);
        break;
      case KEEP:
        do {
          side.kept.push_back(new_string(0, 0));
        } while (values_state.strings.free_count != 0);
        break;
      case DROP:
        free_string(side.kept.back());
        side.kept.pop_back();
        break;
      case BIG: {
        ManagedString* text = new_string(BIG_LENGTH, 1);
        std::memset(text->data, 'a' + static_cast<int>(side.big.size()), BIG_LENGTH);
        side.big.push_back(new_string(0, 0));
        assign_string(side.big.back(), text);
        cleanup_temporaries(mark, 0);
        break;
      }
    }
  });
  side.error = core_state.error_pending;
}

class TextAssignmentEqualityTest : public value_test::FakeClockTest {};

TEST_F(TextAssignmentEqualityTest, FusedAssignmentsLeaveTheStepByStepStateAfterEveryStatement) {
  value_test::CriticalErrorsFail critical_errors_fail;
  use_clocks(nullptr, fake_calendar);
  uint64_t seed = std::random_device{}();
  if (const char* s = std::getenv("VALUES_FUSED_SEED")) seed = std::strtoull(s, nullptr, 10);
  std::printf("text assignment equality seed: %llu (VALUES_FUSED_SEED)\n",
              static_cast<unsigned long long>(seed));
  std::mt19937_64 rng(seed);

  Side literal, fused;
  make_side(literal);
  make_side(fused);
  ASSERT_EQ(difference(literal.storage, literal.fixed_bytes, fused.storage, fused.fixed_bytes, true), "");

  time_t clock = 1783123200;  // 2026-07-04 00:00:00 UTC
  int fused_cases = 0, heap_compactions = 0, list_compactions = 0, growths = 0, failed_reads = 0;
  std::vector<Statement> statements;
  uint64_t statements_run = 0;
  for (int iteration = 0; iteration < ITERATIONS; ++iteration) {
    statements.assign({DATE, TIME});
    const uint64_t r = rng() % 1000;
    if (r < 20) statements.insert(statements.begin(), PROGRESS);
    else if (r < 30) statements.push_back(CONCAT);
    else if (r < 33) statements[0] = LEFTOVER_DATE;
    else if (r < 35) statements[1] = PENDING_TIME;
    else if (r < 37) statements[0] = DATE_TO_LOW;
    else if (r < 39) statements[1] = TIME_TO_FIXED;
    else if (r < 47 && literal.kept.size() < 40) statements.insert(statements.begin(), KEEP);
    else if (r < 52 && !literal.kept.empty()) statements.push_back(DROP);
    // Three large strings late in the run: with two of them live, the
    // next compaction grows the heap.
    if (iteration % 1000 == 0 && iteration >= ITERATIONS * 3 / 4 && literal.big.size() < 3) {
      statements.push_back(BIG);
    }

    for (Statement statement : statements) {
      // Now and then the calendar fails, or its time cannot be converted.
      const uint64_t c = rng() % 400;
      calendar_now = c == 0 ? static_cast<time_t>(-1) : c == 1 ? INT64_MAX : clock;
      if (c <= 1 && (statement == DATE || statement == TIME)) ++failed_reads;
      clock += static_cast<time_t>(rng() % 3);
      const float number = static_cast<float>(rng() % 4000) / 2.0f;

      const size_t used = literal.storage.heap_used;
      const size_t size = literal.storage.heap_size;
      const int32_t count = literal.storage.heap_list.count;
      if (statement == DATE && fused_allowed(literal, literal.key_text, 10) && c > 1) ++fused_cases;
      if (statement == TIME && fused_allowed(literal, literal.key_text, 8) && c > 1) ++fused_cases;

      run(literal, statement, false, number);
      run(fused, statement, true, number);
      ASSERT_EQ(literal.error, fused.error) << "iteration " << iteration << " statement " << statement;
      ++statements_run;
      ASSERT_EQ(difference(literal.storage, literal.fixed_bytes, fused.storage, fused.fixed_bytes, statements_run % 256 == 0), "")
          << "iteration " << iteration << " statement " << statement;

      if (used > size / 2 && literal.storage.heap_used < used / 2) ++heap_compactions;
      if (literal.storage.heap_list.count + 1000 < count) ++list_compactions;
      if (literal.storage.heap_size != size) ++growths;
      // The statement end services the error (Yes: on with the next one).
      literal.error = fused.error = 0;
    }
  }
  ASSERT_EQ(difference(literal.storage, literal.fixed_bytes, fused.storage, fused.fixed_bytes, true), "");
  std::printf("fused cases %d, heap compactions %d, list compactions %d, growths %d, failed reads %d\n",
              fused_cases, heap_compactions, list_compactions, growths, failed_reads);
  // The run went through every case it is meant to cover.
  EXPECT_GT(fused_cases, ITERATIONS);
  EXPECT_GE(heap_compactions, 2);
  EXPECT_GE(list_compactions, 1);
  EXPECT_GE(growths, 1);
  EXPECT_GT(failed_reads, 0);

  on(literal, [] { reset_values_state(); });
  on(fused, [] { reset_values_state(); });
  core_state.error_pending = 0;
  core_state.event_pending = 0;
}

}  // namespace
