// Managed strings: takeover, in-place growth and relocation, fixed-length
// destinations, concatenation, freeing and cleanup, compaction and growth of
// the heap and its list, the low region, and out-of-memory ends.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/platform/platform.h"
#include "runtime/values/string_storage.h"
#include "tests/support/test_support.h"
#include "tests/values/value_test_helpers.h"

namespace {

using value_test::text_of;

ManagedString* literal(const char* text) { return string_from_text(text); }

// A permanent heap string holding `text`.
ManagedString* variable(const std::string& text) {
  ManagedString* s = new_string(0, 0);
  ManagedString* t = new_string(static_cast<uint32_t>(text.size()), 1);
  std::memcpy(t->data, text.data(), text.size());
  return assign_string(s, t);
}

size_t offset(const ManagedString* s) { return static_cast<size_t>(s->data - values_state.strings.heap_base); }

uint16_t descriptor_word(const ManagedString* s, int word) {
  uint16_t w[2] = {};
  std::memcpy(w, s->descriptor, sizeof(w));
  return w[word];
}

class StringsTest : public ::testing::Test {
 protected:
  void SetUp() override { value_test::reset_values(); }
  StringStorage& st = values_state.strings;
};

TEST_F(StringsTest, NewStringsAreCarvedFromTheHeapEndWithSlack) {
  ManagedString* a = new_string(5, 0);
  ManagedString* b = new_string(0, 1);
  EXPECT_EQ(offset(a), 0u);
  EXPECT_EQ(offset(b), 37u);
  EXPECT_EQ(st.heap_used, 69u);
  EXPECT_EQ(a->list_index, 0);
  EXPECT_EQ(b->list_index, 1);
  EXPECT_EQ(a->temp_index, 0);
  EXPECT_EQ(b->temp_index, 1);
  EXPECT_EQ(temp_top(), 2u);
  EXPECT_EQ(st.temp_list[1], b);
}

TEST_F(StringsTest, TakeoverOfATemporaryMovesNoBytes) {
  ManagedString* v = variable("old");
  ManagedString* t = string_from_single(2000.0f);
  uint8_t* bytes = t->data;
  int32_t slot = t->list_index;
  int32_t old_slot = v->list_index;
  size_t used = st.heap_used;
  uint32_t free_before = st.free_count;
  EXPECT_EQ(assign_string(v, t), v);
  EXPECT_EQ(v->data, bytes);
  EXPECT_EQ(text_of(v), " 2000");
  EXPECT_EQ(v->list_index, slot);
  EXPECT_EQ(st.heap_list.slots[slot], v);
  EXPECT_EQ(st.heap_list.slots[old_slot], dead_slot());
  EXPECT_EQ(st.heap_used, used);  // the old bytes are a gap now
  ASSERT_EQ(st.free_count, free_before + 1);
  EXPECT_EQ(st.free_records[st.free_count - 1], t);  // the record is released
  EXPECT_EQ(temp_top(), 1u);
  EXPECT_EQ(take_record(), t);  // and handed out again first
}

TEST_F(StringsTest, LiteralIsCopiedIntoTheNewestStringInPlace) {
  ManagedString* v = new_string(0, 0);
  uint8_t* at = v->data;
  uint32_t top = temp_top();
  assign_string(v, literal("hello, world"));
  EXPECT_EQ(v->data, at);
  EXPECT_EQ(text_of(v), "hello, world");
  EXPECT_EQ(st.heap_used, offset(v) + 12);
  EXPECT_EQ(temp_top(), top);  // the literal was freed
  // Shrinking copies over the start.
  assign_string(v, literal("bye"));
  EXPECT_EQ(v->data, at);
  EXPECT_EQ(text_of(v), "bye");
}

TEST_F(StringsTest, OlderStringGrowsIntoItsSlackOrRelocates) {
  ManagedString* a = new_string(0, 0);
  ManagedString* b = new_string(0, 0);
  uint8_t* a_at = a->data;
  assign_string(a, literal("0123456789012345678901234567890"));  // 31 bytes: fits before b
  EXPECT_EQ(a->data, a_at);
  EXPECT_EQ(a->list_index, 0);
  size_t used = st.heap_used;
  std::string longer(40, 'x');
  assign_string(a, literal(longer.c_str()));  // would run into b: relocated
  EXPECT_EQ(st.heap_list.slots[0], dead_slot());
  EXPECT_EQ(a->list_index, 2);
  EXPECT_EQ(offset(a), used);
  EXPECT_EQ(st.heap_used, used + 40);  // no slack behind a relocated string
  EXPECT_EQ(text_of(a), longer);
  EXPECT_EQ(offset(b), 32u);
}

// Growth stays in place when the new end reaches exactly the next live
// string or the heap's end, and relocates one byte later. Three positions:
// the newest string; an older one with a live successor 32 bytes on; an
// older one followed only by a dead slot (its place taken over from a
// temporary at the heap's start).
TEST_F(StringsTest, GrowthInPlaceReachesExactlyTheNextStringOrTheHeapEnd) {
  enum Position { NEWEST, BEFORE_LIVE, BEFORE_DEAD };
  const size_t heap = INITIAL_HEAP_SIZE;
  struct Case {
    Position position;
    size_t length;
    int32_t slot;  // expected afterwards
    size_t at;
    size_t used;
    size_t size;
  };
  const Case cases[] = {
      {NEWEST, heap, 0, 0, heap, heap},
      // Relocation: the only slot is dead, so compaction leaves nothing and
      // the heap grows to the need plus twice its size.
      {NEWEST, heap + 1, 1, 0, heap + 1, 3 * heap + 1},
      {BEFORE_LIVE, 32, 0, 0, 64, heap},
      {BEFORE_LIVE, 33, 2, 64, 97, heap},
      {BEFORE_DEAD, heap, 0, 0, heap, heap},
      {BEFORE_DEAD, heap + 1, 2, 0, heap + 1, 3 * heap + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("position " + std::to_string(c.position) + ", length " + std::to_string(c.length));
    value_test::reset_values();
    ManagedString* v = nullptr;
    if (c.position == BEFORE_DEAD) {
      ManagedString* t = new_string(3, 1);
      v = new_string(0, 0);
      assign_string(v, t);  // v now at 0 in slot 0; slot 1 is dead
      ASSERT_EQ(offset(v), 0u);
    } else {
      v = new_string(0, 0);
      if (c.position == BEFORE_LIVE) new_string(0, 0);
    }
    std::string text(c.length, 'g');
    text.back() = 'h';
    assign_string(v, string_from_literal(text.data(), static_cast<int32_t>(text.size())));
    EXPECT_EQ(text_of(v), text);
    EXPECT_EQ(v->list_index, c.slot);
    EXPECT_EQ(offset(v), c.at);
    EXPECT_EQ(st.heap_used, c.used);
    EXPECT_EQ(st.heap_size, c.size);
    EXPECT_EQ(temp_top(), 1u);
  }
}

// A new string whose bytes and slack end exactly at the heap's end is placed
// without compaction; one byte more compacts (the gap of 32 bytes behind the
// empty first string stays) and, finding too little room, grows the heap.
TEST_F(StringsTest, NewStringFillsTheHeapExactlyBeforeCompacting) {
  const size_t heap = INITIAL_HEAP_SIZE;
  struct Case {
    uint32_t length;
    size_t at;
    size_t size;
  };
  const Case cases[] = {
      {static_cast<uint32_t>(heap - 64), 32, heap},
      {static_cast<uint32_t>(heap - 63), 0, (heap - 63 + 32) + 2 * heap},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length));
    value_test::reset_values();
    ManagedString* first = new_string(0, 0);
    ManagedString* s = new_string(c.length, 0);
    EXPECT_EQ(offset(s), c.at);
    EXPECT_EQ(st.heap_size, c.size);
    EXPECT_EQ(st.heap_used, c.at + c.length + 32);
    EXPECT_EQ(offset(first), 0u);
  }
}

TEST_F(StringsTest, GrowthOverDeadSuccessorsCutsTheList) {
  ManagedString* t = new_string(3, 1);
  std::memcpy(t->data, "abc", 3);
  ManagedString* v = new_string(0, 0);
  assign_string(v, t);  // v takes slot 0; its own slot 1 is dead and trails
  EXPECT_EQ(v->list_index, 0);
  EXPECT_EQ(st.heap_list.count, 2);
  EXPECT_EQ(st.heap_list.slots[1], dead_slot());
  std::string text(100, 'q');
  assign_string(v, literal(text.c_str()));
  EXPECT_EQ(st.heap_list.count, 1);
  EXPECT_EQ(offset(v), 0u);
  EXPECT_EQ(st.heap_used, 100u);
  EXPECT_EQ(text_of(v), text);
}

TEST_F(StringsTest, FreeingTheNewestRestoresTheEndOfThePreviousPlusSlack) {
  ManagedString* a = variable("abcdef");
  ManagedString* b = new_string(10, 0);
  ManagedString* c = new_string(20, 0);
  free_string(b);
  size_t used = st.heap_used;
  free_string(c);
  EXPECT_EQ(st.heap_used, offset(a) + 6 + 32);
  EXPECT_LT(st.heap_used, used);
  free_string(a);
  EXPECT_EQ(st.heap_used, 0u);
  EXPECT_EQ(st.heap_list.count, 0);
}

TEST_F(StringsTest, FixedLengthDestinationPadsOrCuts) {
  uint8_t bytes[5] = {'#', '#', '#', '#', '#'};
  ManagedString* f = new_fixed_string(bytes, 5);
  assign_string(f, literal("ab"));
  EXPECT_EQ(text_of(f), "ab   ");
  assign_string(f, literal("abcdefg"));
  EXPECT_EQ(text_of(f), "abcde");
  assign_string(f, string_from_int32(-42));  // a heap temporary is copied, not taken over
  EXPECT_EQ(text_of(f), "-42  ");
  EXPECT_EQ(f->data, bytes);
  EXPECT_EQ(temp_top(), 1u);
  // A fixed source is copied like any other.
  ManagedString* v = new_string(0, 0);
  assign_string(v, f);
  EXPECT_EQ(text_of(v), "-42  ");
  size_t count = st.heap_list.count;
  free_string(f);  // only the record goes
  EXPECT_EQ(static_cast<size_t>(st.heap_list.count), count);
}

// A text from a null address is empty and has no bytes at all: assigning it
// copies nothing from it (the sanitizer build checks that no null address
// reaches a copy), and an empty fixed destination takes it too.
TEST_F(StringsTest, EmptyTextWithoutBytesIsAssignedEverywhere) {
  ManagedString* v = new_string(0, 0);
  assign_string(v, literal("abc"));
  assign_string(v, string_from_text(nullptr));
  EXPECT_EQ(text_of(v), "");
  uint8_t bytes[3] = {'x', 'y', 'z'};
  ManagedString* f = new_fixed_string(bytes, 3);
  assign_string(f, string_from_text(nullptr));
  EXPECT_EQ(text_of(f), "   ");
  ManagedString* none = new_fixed_string(nullptr, 0);
  assign_string(none, string_from_text(nullptr));
  EXPECT_EQ(none->length, 0);
  EXPECT_EQ(temp_top(), 1u);
}

TEST_F(StringsTest, ConcatenationAndEmptyOperands) {
  ManagedString* empty = new_string(0, 1);
  ManagedString* word = literal("word");
  uint32_t top = temp_top();
  EXPECT_EQ(concat_strings(word, empty), word);
  EXPECT_EQ(concat_strings(empty, word), word);
  EXPECT_EQ(temp_top(), top);  // nothing was freed
  EXPECT_EQ(st.temp_list[1], empty);

  ManagedString* v = variable("x=");
  ManagedString* r = concat_strings(v, concat_strings(string_from_single(-2.5f), space_string()));
  EXPECT_EQ(text_of(r), "x=-2.5 ");
  EXPECT_EQ(r->is_temporary, 1);
  EXPECT_EQ(text_of(v), "x=");  // permanent operands stay
  EXPECT_EQ(text_of(space_string()), " ");
  cleanup_temporaries(1, 0);
  EXPECT_EQ(temp_top(), 1u);

  ManagedString* t = literal("ab");
  EXPECT_EQ(text_of(concat_strings(t, t)), "abab");  // one operand twice is freed once
  cleanup_temporaries(1, 0);
  EXPECT_EQ(temp_top(), 1u);
}

TEST_F(StringsTest, CleanupTemporaries) {
  ManagedString* keep = literal("keep");
  uint32_t base = temp_top();
  EXPECT_EQ(cleanup_temporaries(base, 77), 77);
  EXPECT_EQ(temp_top(), base);
  ManagedString* a = string_from_double(1.5);
  string_from_text(nullptr);
  int32_t c_slot = string_from_int8(3)->temp_index;
  free_string(a);  // an inner slot becomes -1 and is skipped
  EXPECT_EQ(st.temp_list[base], dead_slot());
  EXPECT_EQ(cleanup_temporaries(base, -1), -1);
  EXPECT_LE(temp_top(), base);
  EXPECT_EQ(st.temp_list[c_slot], dead_slot());
  EXPECT_EQ(st.temp_list[keep->temp_index], keep);
  EXPECT_EQ(st.heap_list.count, 0);
  // Freeing temporaries below a dead top lowers temp_top over every -1 slot.
  free_string(keep);
  EXPECT_EQ(temp_top(), 1u);
}

// A cleanup from 0 (below the first usable slot) frees every temporary and
// stops at slot 0, which is never a string; temp_list keeps working.
TEST_F(StringsTest, CleanupFromZeroStopsAtTheFirstSlot) {
  literal("a");
  new_string(4, 1);
  uint32_t free_before = st.free_count;
  EXPECT_EQ(cleanup_temporaries(0, 3), 3);
  EXPECT_EQ(temp_top(), 1u);
  EXPECT_EQ(st.free_count, free_before + 2);
  EXPECT_EQ(st.temp_list[0], nullptr);
  EXPECT_EQ(st.heap_list.count, 0);
  EXPECT_EQ(literal("b")->temp_index, 1);
}

// A string assigned to itself keeps its value, its record and its places;
// a temporary among them is freed once, by its cleanup.
TEST_F(StringsTest, AssigningAStringToItselfChangesNothing) {
  ManagedString* v = variable("vv");
  ManagedString* t = new_string(3, 1);
  std::memcpy(t->data, "ttt", 3);
  ManagedString* low = new_low_region_string(2, 0);
  std::memcpy(low->data, "lo", 2);
  uint32_t free_before = st.free_count;
  size_t used = st.heap_used;
  for (ManagedString* s : {v, t, low}) {
    uint8_t* data = s->data;
    int32_t slot = s->list_index;
    EXPECT_EQ(assign_string(s, s), s);
    EXPECT_EQ(s->data, data);
    EXPECT_EQ(s->list_index, slot);
  }
  EXPECT_EQ(text_of(v), "vv");
  EXPECT_EQ(text_of(t), "ttt");
  EXPECT_EQ(text_of(low), "lo");
  EXPECT_EQ(st.free_count, free_before);  // no record was released
  EXPECT_EQ(st.heap_used, used);
  EXPECT_EQ(st.temp_list[t->temp_index], t);
  EXPECT_EQ(descriptor_word(low, 0), 2);
  cleanup_temporaries(1, 0);
  EXPECT_EQ(st.free_count, free_before + 1);
  EXPECT_EQ(st.heap_list.slots[v->list_index], v);
}

TEST_F(StringsTest, Equality) {
  EXPECT_EQ(strings_equal(new_string(0, 1), literal("")), -1);
  EXPECT_EQ(strings_equal(literal("a"), literal("b")), 0);
  EXPECT_EQ(strings_equal(literal("a"), literal("ab")), 0);
  EXPECT_EQ(strings_equal(literal("abc"), variable("abc")), -1);
  EXPECT_EQ(strings_equal(blank_string(), literal("")), -1);
}

TEST_F(StringsTest, HeapListIsCompactedWithoutGrowingWhenFewAreLive) {
  ManagedString* v = new_string(0, 0);
  uint32_t base = temp_top();
  for (int i = 0; i < 70000; ++i) {
    ManagedString* t = new_string(3, 1);
    std::memcpy(t->data, "abc", 3);
    t->data[2] = static_cast<uint8_t>('0' + i % 10);
    assign_string(v, t);
    cleanup_temporaries(base, 0);
  }
  EXPECT_EQ(st.heap_list.capacity, 65535);
  EXPECT_LT(st.heap_list.count, 65535 - 60000);
  EXPECT_EQ(st.heap_list.slots[v->list_index], v);
  EXPECT_EQ(text_of(v), "ab9");
  EXPECT_EQ(st.heap_size, INITIAL_HEAP_SIZE);  // compaction alone kept up
}

TEST_F(StringsTest, HeapListGrowsWhenMoreThanHalfIsLive) {
  std::vector<ManagedString*> all;
  for (int i = 0; i < 65536; ++i) all.push_back(new_string(0, 0));
  EXPECT_EQ(st.heap_list.count, 65536);
  EXPECT_EQ(st.heap_list.capacity, 65535);
  all.push_back(new_string(0, 0));
  EXPECT_EQ(st.heap_list.capacity, 131070);
  for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(st.heap_list.slots[i], all[i]);
}

TEST_F(StringsTest, CompactionKeepsSmallGapsAndClosesLargeOnes) {
  ManagedString* a = new_string(4, 0);  // 0..4, then its slack
  ManagedString* b = new_string(4, 0);  // 32 bytes behind a's end: stays
  ManagedString* c = new_string(4, 0);
  ManagedString* d = new_string(4, 0);
  std::memcpy(a->data, "aaaa", 4);
  std::memcpy(d->data, "dddd", 4);
  free_string(c);  // d is now 68 bytes beyond b's end: moves down
  compact_string_heap(0);
  EXPECT_EQ(offset(a), 0u);
  EXPECT_EQ(offset(b), 36u);
  EXPECT_EQ(offset(d), 40u);
  EXPECT_EQ(text_of(a), "aaaa");
  EXPECT_EQ(text_of(d), "dddd");
  EXPECT_EQ(st.heap_used, 44u);  // no slack behind the last
  EXPECT_EQ(st.heap_size, INITIAL_HEAP_SIZE);
}

TEST_F(StringsTest, HeapGrowsWhenCompactionCannotMakeRoomAndStringsFollow) {
  std::vector<ManagedString*> big;
  const uint32_t length = 40000;
  while (st.heap_used + length + 32 <= st.heap_size) {
    ManagedString* s = new_string(length, 0);
    std::memset(s->data, 'a' + static_cast<int>(big.size() % 26), length);
    big.push_back(s);
  }
  size_t used_after_compaction = big.size() * (length + 32) - 32;
  ManagedString* next = new_string(length, 0);
  EXPECT_EQ(st.heap_size, length + 32 + 2 * INITIAL_HEAP_SIZE);
  EXPECT_EQ(offset(next), used_after_compaction);
  for (size_t i = 0; i < big.size(); ++i) {
    EXPECT_EQ(offset(big[i]), i * (length + 32));
    EXPECT_EQ(text_of(big[i]), std::string(length, static_cast<char>('a' + i % 26)));
  }
}

TEST_F(StringsTest, TempListGrowsByDoubling) {
  for (int i = 0; i < 70000; ++i) literal("t");
  EXPECT_EQ(st.temp_capacity, 131070u);
  EXPECT_EQ(temp_top(), 70001u);
  cleanup_temporaries(1, 0);
  EXPECT_EQ(temp_top(), 1u);
  EXPECT_EQ(st.free_count, 70000u);  // every record went back to the free stack
}

TEST_F(StringsTest, RecordPoolTakesNewBlocksAndGrowsTheFreeStack) {
  std::vector<ManagedString*> all;
  for (uint32_t i = 0; i < RECORDS_PER_BLOCK + 10; ++i) all.push_back(new_fixed_string(nullptr, 0));
  EXPECT_EQ(st.block_count, 2u);
  for (ManagedString* s : all) free_string(s);
  EXPECT_EQ(st.free_capacity, 2 * INITIAL_FREE_STACK_CAPACITY);
  ManagedString* again = take_record();
  EXPECT_EQ(again, all.back());  // newest released first
  EXPECT_EQ(again->is_fixed, 0);  // zero-filled
}

// A new heap string writes every field of its record itself: a record
// released by any other kind of string comes back with nothing of its
// earlier use.
TEST_F(StringsTest, ReusedRecordCarriesNothingIntoANewHeapString) {
  const struct {
    const char* kind;
    ManagedString* (*make)();
  } earlier[] = {
      {"fixed", [] { return new_fixed_string(nullptr, 4); }},
      {"literal", [] { return literal("lit"); }},
      {"low-region permanent", [] { return new_low_region_string(2, 0); }},
      {"bound to a record buffer", [] {
         ManagedString* s = new_string(6, 0);
         s->field_link = s;
         return s;
       }},
  };
  for (const auto& e : earlier) {
    for (uint8_t temporary : {uint8_t{0}, uint8_t{1}}) {
      value_test::reset_values();
      ManagedString* old = e.make();
      free_string(old);
      const uint32_t top = temp_top();
      const size_t used = st.heap_used;
      const int32_t count = st.heap_list.count;
      ManagedString* s = new_string(3, temporary);
      ASSERT_EQ(s, old) << e.kind;  // the newest released record
      EXPECT_EQ(s->data, st.heap_base + used) << e.kind;
      EXPECT_EQ(s->length, 3) << e.kind;
      EXPECT_EQ(s->in_low_region, 0) << e.kind;
      EXPECT_EQ(s->descriptor, nullptr) << e.kind;
      EXPECT_EQ(s->descriptor_offset, 0u) << e.kind;
      EXPECT_EQ(s->list_index, count) << e.kind;
      EXPECT_EQ(s->is_temporary, temporary) << e.kind;
      EXPECT_EQ(s->temp_index, temporary ? static_cast<int32_t>(top) : 0) << e.kind;
      EXPECT_EQ(s->is_fixed, 0) << e.kind;
      EXPECT_EQ(s->is_readonly, 0) << e.kind;
      EXPECT_EQ(s->field_link, nullptr) << e.kind;
      EXPECT_EQ(temp_top(), top + temporary) << e.kind;
    }
  }
}

// The longest string a record can describe (2^31 - 1 bytes) is made behind
// an older one, grows the heap by the rule (the need plus twice the old
// size), keeps its first and last byte through a takeover, and gives its
// bytes back when freed.
TEST_F(StringsTest, StringOfTheGreatestLengthIsMadeTakenOverAndFreed) {
  const uint32_t longest = 0x7FFFFFFF;
  ManagedString* v = variable("ab");  // at 32, behind its dead first place
  ASSERT_EQ(offset(v), 32u);
  ManagedString* big = new_string(longest, 1);
  EXPECT_EQ(st.heap_size, size_t{longest} + 32 + 2 * INITIAL_HEAP_SIZE);
  EXPECT_EQ(offset(v), 32u);   // a gap of 32 bytes is kept
  EXPECT_EQ(offset(big), 34u);  // compaction left no slack behind v
  EXPECT_EQ(st.heap_used, 34u + longest + 32);
  EXPECT_EQ(big->length, static_cast<int32_t>(longest));
  big->data[0] = '<';
  big->data[longest - 1] = '>';
  ManagedString* w = new_string(0, 0);
  EXPECT_EQ(assign_string(w, big), w);
  EXPECT_EQ(w->length, static_cast<int32_t>(longest));
  EXPECT_EQ(offset(w), 34u);
  EXPECT_EQ(w->data[0], '<');
  EXPECT_EQ(w->data[longest - 1], '>');
  EXPECT_EQ(temp_top(), 1u);
  EXPECT_EQ(text_of(v), "ab");
  free_string(w);
  EXPECT_EQ(st.heap_used, 34u + 32);  // the end of v plus its slack
  EXPECT_EQ(st.heap_list.count, 2);
}

TEST_F(StringsTest, LowRegionStartUpStringsAndDescriptors) {
  ManagedString* blank = blank_string();
  ManagedString* space = space_string();
  EXPECT_EQ(blank->length, 0);
  EXPECT_EQ(blank->in_low_region, 1);
  EXPECT_EQ(blank->descriptor_offset, 65524u);
  EXPECT_EQ(descriptor_word(blank, 0), 0);
  EXPECT_EQ(descriptor_word(blank, 1), 256);
  EXPECT_EQ(text_of(space), " ");
  EXPECT_EQ(space->descriptor_offset, 65520u);
  EXPECT_EQ(descriptor_word(space, 0), 1);
  EXPECT_EQ(descriptor_word(space, 1), 256);
  for (uint32_t i = LOW_REGION_SIZE - LOW_REGION_RESERVED_TOP; i < LOW_REGION_SIZE; ++i) {
    EXPECT_EQ(st.low_base[i], 0) << i;
  }

  // A low-region temporary is taken over by a low-region variable; the
  // descriptor follows every change of length and place.
  ManagedString* p = new_low_region_string(0, 0);
  ManagedString* t = new_low_region_string(3, 1);
  EXPECT_EQ(t->descriptor, nullptr);
  std::memcpy(t->data, "xyz", 3);
  uint8_t* bytes = t->data;
  assign_string(p, t);
  EXPECT_EQ(p->data, bytes);
  EXPECT_EQ(descriptor_word(p, 0), 3);
  EXPECT_EQ(descriptor_word(p, 1), bytes - st.low_base);
  assign_string(p, literal("hello world"));  // p is the region's last string: grows in place
  EXPECT_EQ(p->data, bytes);
  EXPECT_EQ(text_of(p), "hello world");
  EXPECT_EQ(descriptor_word(p, 0), 11);
  EXPECT_EQ(st.low_used, static_cast<uint32_t>(bytes - st.low_base) + 11);
  // A heap temporary into a low-region string is copied.
  assign_string(p, string_from_int16(-5));
  EXPECT_EQ(text_of(p), "-5");
  EXPECT_EQ(descriptor_word(p, 0), 2);
  EXPECT_EQ(st.heap_list.count, 0);
}

TEST_F(StringsTest, LowRegionIsCompactedWhenFull) {
  ManagedString* a = new_low_region_string(30000, 0);
  ManagedString* b = new_low_region_string(30000, 0);
  std::memset(b->data, 'b', 30000);
  free_string(a);
  ManagedString* c = new_low_region_string(30000, 0);  // fits only after compaction
  EXPECT_EQ(b->data - st.low_base, 257);
  EXPECT_EQ(descriptor_word(b, 1), 257);
  EXPECT_EQ(text_of(b), std::string(30000, 'b'));
  EXPECT_EQ(c->data - st.low_base, 30257);
  EXPECT_EQ(text_of(space_string()), " ");
}

// ---- out of memory -----------------------------------------------------------------

using test_support::print_message_box;

using StringsDeathTest = StringsTest;

TEST_F(StringsDeathTest, ImpossibleSizesAndAFullLowRegionAreCritical) {
  platform::set_message_box_override(print_message_box);
  EXPECT_EXIT(new_string(0x80000000u, 1), ::testing::ExitedWithCode(0),
              "box \\[Critical Error #12\\] \\[Out of memory\\]");
  EXPECT_EXIT(new_low_region_string(65536, 1), ::testing::ExitedWithCode(0), "Critical Error #13\\]");
  // Bytes that fit, but leave no room for the descriptor.
  EXPECT_EXIT(new_low_region_string(st.low_top - st.low_used - 2, 0), ::testing::ExitedWithCode(0),
              "Critical Error #14\\]");
  platform::set_message_box_override(nullptr);
}

#ifndef VANTREL_TEST_SHADOW_MEMORY
TEST_F(StringsDeathTest, HeapGrowthFailureIsCritical) {
  platform::set_message_box_override(print_message_box);
  EXPECT_EXIT(
      {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = 1024ull << 20;  // 1 GiB of address space
        setrlimit(RLIMIT_AS, &limit);
        for (;;) new_string(64u << 20, 0);
      },
      ::testing::ExitedWithCode(0), "Critical Error #12\\] \\[Out of memory\\]");
  platform::set_message_box_override(nullptr);
}

// Address space in use by the process now.
uint64_t address_space_in_use() {
  unsigned long long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// Records for the free stack, so that taking them later needs no new block.
void stock_free_records(uint32_t count) {
  std::vector<ManagedString*> all;
  for (uint32_t i = 0; i < count; ++i) all.push_back(new_fixed_string(nullptr, 0));
  for (ManagedString* s : all) free_string(s);
}

// Each structure that grows on demand names its own critical error when the
// growth finds no memory. The limit leaves 256 KiB beyond what is in use,
// less than any of these growths asks for; the death tests run in a fresh
// process so that no memory freed by earlier tests can serve them.
TEST_F(StringsDeathTest, EachStructureNamesItsErrorWhenItCannotGrow) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  platform::set_message_box_override(print_message_box);
  struct Case {
    const char* structure;
    void (*prepare)();
    void (*exhaust)();
    const char* message;
  };
  const Case cases[] = {
      {"record pool", [] {}, [] { for (;;) new_fixed_string(nullptr, 0); },
       "Critical Error #8\\] \\[Out of memory\\]"},
      {"low region list", [] { stock_free_records(70000); },
       [] { for (;;) new_low_region_string(0, 1); }, "Critical Error #9\\] \\[Out of memory\\]"},
      {"heap list",
       [] {
         stock_free_records(70000);
         free_string(new_string(4u << 20, 0));  // room in the heap for every string below
       },
       [] { for (;;) new_string(0, 0); }, "Critical Error #10\\] \\[Out of memory\\]"},
      {"temp_list", [] { stock_free_records(70000); }, [] { for (;;) string_from_literal("t", 1); },
       "Critical Error #11\\] \\[Out of memory\\]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.structure);
    EXPECT_EXIT(
        {
          c.prepare();
          rlimit limit{};
          getrlimit(RLIMIT_AS, &limit);
          limit.rlim_cur = address_space_in_use() + (256u << 10);
          setrlimit(RLIMIT_AS, &limit);
          c.exhaust();
        },
        ::testing::ExitedWithCode(0), c.message);
  }
  platform::set_message_box_override(nullptr);
}
#endif

}  // namespace
