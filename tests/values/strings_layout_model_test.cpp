// Randomised comparison of the string storage's layout against a second,
// independent bookkeeping of the same rules: where each string's bytes lie
// (heap offset or low-region offset), its list and temp_list slots, the
// heap's used part and size, the lists' counts and capacities, temp_top and
// the low region's used and top offsets, after every step. The text model
// test checks contents and invariants; this one checks the decisions (grow
// in place or relocate, which gaps compaction keeps, how far temp_top and the
// list counts fall, how much the heap grows).
//
// The statements nest their cleanup marks, assign to temporaries as well as
// to variables, and now and then flood the storage with tens of thousands of
// temporaries so that temp_list, heap_list, the low region's list, the heap
// and the record pool grow. The seed is printed; set VALUES_LAYOUT_SEED to
// replay one (and VALUES_LAYOUT_STEPS for a longer run).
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

// Entry ids are indexes into entries_ and start at 0, which leaves -1 free to mark a slot whose
// string is gone.
constexpr int DEAD = -1;
enum Kind { HEAP, LOW, READONLY, FIXED };

// One string as the model sees it.
struct Entry {
  // Stays null for a concatenation result until concat() fills it in, after the model has placed
  // the string.
  ManagedString* real = nullptr;
  std::string text;
  Kind kind = HEAP;
  size_t offset = 0;  // from the heap's or the low region's base
  int32_t slot = 0;   // in its region's list
  // 0 means not a temporary: slot 0 of temp_list is reserved and temporaries start at slot 1.
  uint32_t temp_slot = 0;
  // Entries stay in entries_ after their string is gone, so ids remain valid indexes;
  // forget_dead() filters by this flag.
  bool live = true;
  uint32_t descriptor_offset = 0;  // 0: none
};

// count is the part of slots in use, and what lies behind it is stale. capacity is the modelled
// threshold for squeezing and doubling, separate from the vector's own size.
struct ModelList {
  std::vector<int> slots;  // entry ids; DEAD for a freed slot
  int32_t count = 0;
  int32_t capacity = 65535;
};

class LayoutModel {
 public:
  // The order matters: blank_string gets id 0 and space_string id 1, and low_permanent_start_up()
  // and check_live() use those numbers directly. The storage must be freshly reset, because the
  // offsets here start from fixed values.
  explicit LayoutModel(uint64_t seed) : rng_(seed) {
    // The start-up strings: the empty blank string and the space, both
    // permanent in the low region, each with a descriptor below the 8
    // reserved top bytes.
    low_used_ = 256;
    // This is 65528, so the two 4-byte descriptors land at 65524 for the blank string and 65520
    // for the space.
    low_top_ = 65536 - 8;
    adopt_low_permanent(blank_string(), "");
    adopt_low_permanent(space_string(), " ");
    // Slot 0 holds a value other than DEAD, so the walk over dead slots in model_free() stops
    // there and temp_top_model_ cannot fall below 1.
    temp_slots_.assign(1, 0);
    for (int i = 0; i < 3; ++i) vars_.push_back(make_heap(0, 0, false));
    vars_.push_back(make_low(0, false));
    for (size_t n : {0, 5, 12}) {
      fixed_bytes_.emplace_back(n, '.');
    }
    // The addresses are taken in a second loop, once fixed_bytes_ has its final size. Growing the
    // vector moves its strings, and a short string's bytes can move with it, which would leave the
    // fixed strings pointing at old memory.
    for (std::string& bytes : fixed_bytes_) {
      auto* data = reinterpret_cast<uint8_t*>(bytes.data());
      ManagedString* f = new_fixed_string(bytes.empty() ? nullptr : data, static_cast<int32_t>(bytes.size()));
      Entry e;
      e.real = f;
      e.text = bytes;
      e.kind = FIXED;
      vars_.push_back(add(e));
    }
    literals_ = {"", "z", "ab", "hello", std::string(31, 'k'), std::string(33, 'm'), std::string(200, 'L')};
    // This bottom mark is not popped by end_statement(), so marks_.back() has a value there at any
    // time.
    marks_.push_back(temp_top());
  }

  void run_step(uint64_t n) {
    // With the default million steps this hits steps 150000, 450000 and 750000. flood() runs its
    // own checks before it returns.
    if (n % 300000 == 150000) return flood();
    uint32_t op = pick(100);
    if (op < 20) {
      temps_.push_back(make_random_heap_temporary());
    } else if (op < 27) {
      temps_.push_back(make_literal());
    } else if (op < 30) {
      temps_.push_back(make_low(pick(20), true));
    } else if (op < 55) {
      assign();
    } else if (op < 66) {
      concat();
    } else if (op < 70) {
      free_some_temporary();
    } else if (op < 73) {
      create_or_free_variable();
    } else if (op < 76) {
      compare();
    } else if (op < 86) {
      if (marks_.size() < 6) marks_.push_back(temp_top());
    } else {
      end_statement();
    }
    check_live();
    // The full scan costs time for each slot, dead ones included, while check_live() visits just
    // the strings in use, so the scan runs once in 1024 steps.
    if (n % 1024 == 0) check_slots();
  }

  void finish() {
    cleanup(1);
    check_live();
    check_slots();
  }

  uint64_t relocations = 0, growths = 0, floods = 0, low_relocations = 0;
  int32_t low_list_capacity() const { return low_list_.capacity; }

 private:
  // n must not be 0. The draws share one generator, so adding, removing or reordering a pick()
  // changes the rest of a run replayed from the same seed.
  uint32_t pick(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }

  // push_back may move the entries, so an Entry reference taken before add() must not be used
  // after it; keep the id instead.
  int add(const Entry& e) {
    entries_.push_back(e);
    return static_cast<int>(entries_.size()) - 1;
  }

  void adopt_low_permanent(ManagedString* s, const std::string& text) {
    Entry e;
    e.real = s;
    e.text = text;
    e.kind = LOW;
    e.offset = low_used_;
    low_used_ += static_cast<uint32_t>(text.size());
    int id = add(e);
    list_append(low_list_, id);
    low_top_ -= 4;
    entries_[id].descriptor_offset = low_top_;
  }

  // ---- the model's rules ---------------------------------------------------------

  void list_append(ModelList& list, int id) {
    // At a count of 65535 the slot with that number is still filled; the squeeze comes with the
    // next append, at a count of 65536. Live ids move down in their old order, and each entry's
    // slot has to follow or later frees would kill the wrong slot.
    if (list.count > list.capacity) {
      int32_t kept = 0;
      for (int32_t i = 0; i < list.count; ++i) {
        if (list.slots[i] == DEAD) continue;
        list.slots[kept] = list.slots[i];
        entries_[list.slots[kept]].slot = kept;
        ++kept;
      }
      list.count = kept;
      // Doubling depends on the survivors: at capacity 65535, 32767 kept strings are below 32767.5
      // and leave it alone, while 32768 double it to 131070.
      if (!(kept < list.capacity / 2.0)) list.capacity *= 2;
    }
    if (list.slots.size() <= static_cast<size_t>(list.count)) list.slots.resize(list.count + 1024);
    list.slots[list.count] = id;
    entries_[id].slot = list.count;
    ++list.count;
  }

  void push_temp(int id) {
    // temp_list doubles without being squeezed, because marks and cleanup bases are slot numbers
    // and would go wrong if temporaries changed slots.
    if (temp_top_model_ > temp_capacity_) temp_capacity_ *= 2;
    if (temp_slots_.size() <= temp_top_model_) temp_slots_.resize(temp_top_model_ + 1024, 0);
    temp_slots_[temp_top_model_] = id;
    entries_[id].temp_slot = temp_top_model_;
    ++temp_top_model_;
  }

  // Walks the list in address order and closes a gap only when it is wider than 32 bytes. If one
  // string ends at 30, a next one at offset 62 stays, but one at 63 moves to 30. Reserved bytes
  // beyond a string's length count as gap, and heap_used_ ends up at the last live string's end
  // with no spare bytes.
  void compact_heap(size_t need) {
    if (heap_list_.count > 0) {
      size_t cursor = 0;
      heap_used_ = 0;
      for (int32_t i = 0; i < heap_list_.count; ++i) {
        if (heap_list_.slots[i] == DEAD) continue;
        Entry& e = entries_[heap_list_.slots[i]];
        if (e.offset > cursor + 32) e.offset = cursor;
        cursor = e.offset + e.text.size();
        heap_used_ = cursor;
      }
    }
    // Growth is decided after the squeeze. With a need of 100032, 500000 bytes used and a size of
    // 1048576, the sum 100032 + 1000000 + 32 is not below the size, so the heap grows to 100032 +
    // 2097152 = 2197184.
    if (need + 2 * heap_used_ + 32 < heap_size_) return;
    heap_size_ = need + 2 * heap_size_;
    ++growths;
  }

  // Unlike the heap, the low region closes even the smallest gap and does not grow, so its live
  // strings have to fit below low_top_.
  void compact_low() {
    size_t cursor = 256;
    for (int32_t i = 0; i < low_list_.count; ++i) {
      if (low_list_.slots[i] == DEAD) continue;
      Entry& e = entries_[low_list_.slots[i]];
      e.offset = cursor;
      cursor += e.text.size();
    }
    low_used_ = static_cast<uint32_t>(cursor);
  }

  // A new heap string of `reserved` bytes whose length is then cut to
  // `length` (as the number texts do).
  int make_heap(uint32_t reserved, uint32_t length, bool temporary) {
    // The text goes in through s->data at once, before another storage call can move the bytes.
    // The model then repeats the placement from its own numbers, so both sides must see the
    // operations in the same order.
    ManagedString* s = new_string(reserved, temporary ? 1 : 0);
    std::string text(length, '\0');
    for (char& c : text) c = static_cast<char>('A' + pick(60));
    if (length > 0) std::memcpy(s->data, text.data(), length);
    s->length = static_cast<int32_t>(length);

    // The 32 spare bytes count in the fit test and in the need alike. With heap_used_ at 64, a
    // string reserving 10 bytes lies at 64 and the next one starts at 106.
    if (heap_used_ + reserved + 32 > heap_size_) compact_heap(reserved + size_t{32});
    Entry e;
    e.real = s;
    e.text = text;
    e.offset = heap_used_;
    heap_used_ += reserved + size_t{32};
    int id = add(e);
    list_append(heap_list_, id);
    if (temporary) push_temp(id);
    return id;
  }

  int make_random_heap_temporary() {
    uint32_t r = pick(1000);
    // Two in 1000 strings have 20000 to 169999 bytes, about a tenth have up to 299, and the rest
    // up to 39.
    uint32_t length = r < 2 ? 20000 + pick(150000) : r < 100 ? pick(300) : pick(40);
    uint32_t reserved = pick(8) == 0 ? length + pick(20) : length;
    return make_heap(reserved, length, true);
  }

  int make_literal() {
    const std::string& lit = literals_[pick(static_cast<uint32_t>(literals_.size()))];
    Entry e;
    e.real = string_from_literal(lit.data(), static_cast<int32_t>(lit.size()));
    e.text = lit;
    // A literal takes a temp_list slot but no list slot and no offset, so model_free() returns
    // before it touches either list.
    e.kind = READONLY;
    int id = add(e);
    push_temp(id);
    return id;
  }

  int make_low(uint32_t length, bool temporary) {
    ManagedString* s = new_low_region_string(length, temporary ? 1 : 0);
    std::string text(length, '\0');
    for (char& c : text) c = static_cast<char>('a' + pick(26));
    if (length > 0) std::memcpy(s->data, text.data(), length);

    if (low_used_ + length > low_top_) compact_low();
    Entry e;
    e.real = s;
    e.text = text;
    e.kind = LOW;
    e.offset = low_used_;
    low_used_ += length;
    int id = add(e);
    list_append(low_list_, id);
    if (temporary) {
      push_temp(id);
    } else {
      low_top_ -= 4;
      entries_[id].descriptor_offset = low_top_;
      ++low_permanents_made_;
    }
    return id;
  }

  // A string that is gone keeps only its id.
  void bury(int id) {
    // kind, slot and temp_slot stay as they are, because model_free() still reads them after this
    // call. The swap gives back the text's memory, which matters since entries_ grows for the
    // whole run.
    entries_[id].live = false;
    std::string().swap(entries_[id].text);
  }

  // Kills the temp slot, then lets temp_top_model_ fall over the whole run of dead slots at the
  // top. During cleanup() this can carry it below the statement's base, if slots just under the
  // base died earlier.
  void model_free(int id) {
    Entry& e = entries_[id];
    if (e.temp_slot != 0) {
      temp_slots_[e.temp_slot] = DEAD;
      while (temp_slots_[temp_top_model_ - 1] == DEAD) --temp_top_model_;
    }
    bury(id);
    if (e.kind == FIXED || e.kind == READONLY) return;
    // The low list drops a single slot and low_used_ stays put. For the slots A, DEAD, B, freeing
    // B leaves a count of 2 here but 1 in the heap's list, whose loop goes on over the dead slot.
    if (e.kind == LOW) {
      low_list_.slots[e.slot] = DEAD;
      if (e.slot == low_list_.count - 1) --low_list_.count;
      return;
    }
    heap_list_.slots[e.slot] = DEAD;
    while (heap_list_.count > 0 && heap_list_.slots[heap_list_.count - 1] == DEAD) --heap_list_.count;
    if (heap_list_.count == 0) {
      heap_used_ = 0;
    } else {
      const Entry& last = entries_[heap_list_.slots[heap_list_.count - 1]];
      // The spare bytes behind the last string count as used again, capped at the heap's size
      // because a grown or relocated string may end right at the heap's end.
      heap_used_ = std::min(last.offset + last.text.size() + 32, heap_size_);
    }
  }

  // The old slot dies before a compaction, so the compaction skips this string and may reuse its
  // bytes. Relocated text gets no 32 spare bytes: the used part ends exactly where the text does.
  // e stays valid because nothing here calls add().
  void relocate(int d, const std::string& value) {
    Entry& e = entries_[d];
    size_t length = value.size();
    if (e.kind == LOW) {
      low_list_.slots[e.slot] = DEAD;
      if (low_used_ + length > low_top_) compact_low();
      list_append(low_list_, d);
      e.offset = low_used_;
      low_used_ += static_cast<uint32_t>(length);
      ++low_relocations;
    } else {
      heap_list_.slots[e.slot] = DEAD;
      if (heap_used_ + length > heap_size_) compact_heap(length);
      list_append(heap_list_, d);
      e.offset = heap_used_;
      heap_used_ += length;
      ++relocations;
    }
    e.text = value;
  }

  void model_grow(int d, int s) {
    Entry& e = entries_[d];
    const std::string value = entries_[s].text;
    const bool low = e.kind == LOW;
    ModelList& list = low ? low_list_ : heap_list_;
    const size_t end = low ? low_top_ : heap_size_;
    const size_t new_end = e.offset + value.size();
    // The last string may grow up to the region's end, equality included, and the used part then
    // ends with it.
    if (e.slot == list.count - 1) {
      if (new_end > end) return relocate(d, value);
      e.text = value;
      if (low) {
        low_used_ = static_cast<uint32_t>(new_end);
      } else {
        heap_used_ = new_end;
      }
      return;
    }
    const bool src_temporary = entries_[s].temp_slot != 0;
    for (int32_t i = e.slot + 1; i < list.count; ++i) {
      int id = list.slots[i];
      if (id == DEAD || (id == s && src_temporary)) continue;
      // The first live string behind decides, since offsets rise along the list. At offset 100 a
      // 40-byte value ends at 140: a neighbour at 140 still leaves room, one at 139 forces a
      // relocation.
      if (new_end > entries_[id].offset) return relocate(d, value);
      e.text = value;
      return;
    }
    if (new_end > end) return relocate(d, value);
    // The slots behind are all dead here, so the list is cut right after this string. Such a dead
    // tail arises, for example, when a takeover in model_assign() kills the last slot without
    // lowering the count.
    list.count = e.slot + 1;
    e.text = value;
    if (low) {
      low_used_ = static_cast<uint32_t>(new_end);
    } else {
      heap_used_ = new_end;
    }
  }

  // The order of the cases is itself a rule: fixed destinations first, then the takeover of a
  // temporary, then a copy in place if the value is no longer than the old text, and growth last.
  void model_assign(int d, int s) {
    if (d == s) return;
    Entry& dest = entries_[d];
    Entry& src = entries_[s];
    if (dest.kind == FIXED) {
      std::string value = src.text;
      // A fixed string keeps its length: one of 5 bytes given "hi" holds "hi" and three blanks,
      // and "hello world" is cut to "hello".
      value.resize(dest.text.size(), ' ');
      dest.text = value;
    } else if (src.temp_slot != 0 && (src.kind == HEAP || src.kind == LOW) && (src.kind == LOW) == (dest.kind == LOW)) {
      // In a takeover the bytes stay where they are and the destination adopts the source's slot
      // and offset. Its own old slot becomes a hole.
      ModelList& list = dest.kind == LOW ? low_list_ : heap_list_;
      list.slots[dest.slot] = DEAD;
      dest.slot = src.slot;
      list.slots[src.slot] = d;
      temp_slots_[src.temp_slot] = DEAD;
      // One step down at most, without the walk over older dead slots that model_free() makes.
      if (src.temp_slot == temp_top_model_ - 1) --temp_top_model_;
      dest.offset = src.offset;
      dest.text = src.text;
      // model_free() would be wrong here: it would kill the list slot that now belongs to the
      // destination.
      bury(s);
      return;
    } else if (src.text.size() <= dest.text.size()) {
      // Offset and used part stay, so a shortened string leaves a gap that it can later grow back
      // into.
      dest.text = src.text;
    } else {
      model_grow(d, s);
    }
    if (entries_[s].temp_slot != 0) model_free(s);
  }

  int model_concat(int a, int b) {
    // The second operand is tested first, so two empty strings give a. Neither operand is freed on
    // these two paths.
    if (entries_[b].text.empty()) return a;
    if (entries_[a].text.empty()) return b;
    std::string joined = entries_[a].text + entries_[b].text;
    uint32_t length = static_cast<uint32_t>(joined.size());
    // The result is placed while both operands are live, so it cannot reuse their space; they are
    // freed afterwards.
    if (heap_used_ + length + 32 > heap_size_) compact_heap(length + size_t{32});
    Entry e;
    e.text = joined;
    e.offset = heap_used_;
    heap_used_ += length + size_t{32};
    int r = add(e);
    list_append(heap_list_, r);
    push_temp(r);
    if (entries_[a].temp_slot != 0) model_free(a);
    // Joining a temporary with itself must free it once, hence b != a.
    if (entries_[b].temp_slot != 0 && b != a) model_free(b);
    return r;
  }

  void cleanup(uint32_t base) {
    // Works from the top down. The top is lowered before the slot is looked at, so the loop also
    // gets past dead slots.
    while (temp_top_model_ > base) {
      --temp_top_model_;
      int id = temp_slots_[temp_top_model_];
      if (id != DEAD) model_free(id);
    }
    ASSERT_EQ(cleanup_temporaries(base, 9), 9);
    forget_dead();
  }

  // ---- statements ----------------------------------------------------------------

  void forget_dead() {
    // Dead ids must leave the working lists before the next pick, or the record of a freed string
    // would be handed to the storage.
    auto dead = [&](int id) { return !entries_[id].live; };
    temps_.erase(std::remove_if(temps_.begin(), temps_.end(), dead), temps_.end());
    vars_.erase(std::remove_if(vars_.begin(), vars_.end(), dead), vars_.end());
    dynamic_.erase(std::remove_if(dynamic_.begin(), dynamic_.end(), dead), dynamic_.end());
  }

  // Any string: a variable, a live temporary, or (now and then) a new literal.
  int pick_operand() {
    if (temps_.empty() || pick(3) == 0) {
      if (pick(5) == 0) {
        temps_.push_back(make_literal());
        return temps_.back();
      }
      return pick(8) == 0 ? low_permanent_start_up() : vars_[pick(static_cast<uint32_t>(vars_.size()))];
    }
    return temps_[pick(static_cast<uint32_t>(temps_.size()))];
  }
  int low_permanent_start_up() { return pick(2); }  // blank_string or space_string

  void assign() {
    // Mostly into variables; sometimes into a temporary that is still waiting
    // for its cleanup.
    int d = -1;
    if (!temps_.empty() && pick(6) == 0) {
      d = temps_[pick(static_cast<uint32_t>(temps_.size()))];
      if (entries_[d].kind == READONLY) return;
    } else {
      d = vars_[pick(static_cast<uint32_t>(vars_.size()))];
    }
    int s = pick_operand();
    if (entries_[d].kind == LOW && entries_[s].text.size() > 300) return;  // the low region is small
    ManagedString* dest = entries_[d].real;
    ASSERT_EQ(assign_string(dest, entries_[s].real), dest);
    model_assign(d, s);
    forget_dead();
  }

  void concat() {
    int a = pick_operand();
    int b = pick_operand();
    // Results can be operands again, so without a limit their length could double over and over.
    if (entries_[a].text.size() + entries_[b].text.size() > 400000) return;
    ManagedString* r = concat_strings(entries_[a].real, entries_[b].real);
    int id = model_concat(a, b);
    if (id != a && id != b) {
      entries_[id].real = r;
      temps_.push_back(id);
    } else {
      ASSERT_EQ(r, entries_[id].real);
    }
    forget_dead();
  }

  void free_some_temporary() {
    if (temps_.empty()) return;
    // The choice may fall on an outer statement's temporary, which leaves a dead slot in the
    // middle of temp_list.
    int id = temps_[pick(static_cast<uint32_t>(temps_.size()))];
    free_string(entries_[id].real);
    model_free(id);
    forget_dead();
  }

  void create_or_free_variable() {
    if (dynamic_.size() < 6 && (dynamic_.empty() || pick(2) == 0)) {
      // Permanent low-region strings keep their descriptors for good: few of them.
      int id = low_permanents_made_ < 500 && pick(4) == 0 ? make_low(pick(8), false) : make_heap(0, 0, false);
      vars_.push_back(id);
      dynamic_.push_back(id);
    } else if (!dynamic_.empty()) {
      int id = dynamic_[pick(static_cast<uint32_t>(dynamic_.size()))];
      free_string(entries_[id].real);
      model_free(id);
      forget_dead();
    }
  }

  void compare() {
    int a = pick_operand();
    int b = pick_operand();
    ASSERT_EQ(strings_equal(entries_[a].real, entries_[b].real), entries_[a].text == entries_[b].text ? -1 : 0);
  }

  // The innermost statement ends: cleanup from its mark (from the very
  // bottom now and then).
  void end_statement() {
    uint32_t base = marks_.back();
    if (marks_.size() > 1) marks_.pop_back();
    // Cleaning from 1 also frees the temporaries of outer statements, whose marks may then lie
    // above temp_top. The bottom mark is lowered to match below because it stays in use.
    if (pick(25) == 0) base = 1;
    cleanup(base);
    if (marks_.size() == 1) marks_.back() = std::min(marks_.back(), temp_top());
  }

  // Tens of thousands of temporaries at once (outgrowing temp_list, the heap's
  // list and the record pool's first block), assignments among them, then
  // the cleanup of them all.
  void flood() {
    ++floods;
    // With 70000 temporaries temp_list passes 65535 and doubles to 131070; the second flood adds
    // 66000 more, passes that too and brings it to 262140.
    for (int i = 0; i < 70000; ++i) {
      uint32_t length = pick(40);
      temps_.push_back(pick(3) == 0 ? make_literal() : make_heap(length, length, true));
    }
    // Every second flood also fills the low region's list past its capacity.
    if (floods % 2 == 0) {
      // Lengths of 0 or 1 fill 66000 slots with only about 33000 bytes of text, which the low
      // region can hold.
      for (int i = 0; i < 66000; ++i) temps_.push_back(make_low(pick(2), true));
    }
    // A few large ones outgrow the heap again.
    for (int i = 0; i < 3; ++i) temps_.push_back(make_heap(100000 + pick(300000), 1000, true));
    check_live();
    check_slots();
    for (int i = 0; i < 2000; ++i) {
      assign();
      // A failed ASSERT inside assign() returns from assign() alone, so the loop has to ask for
      // the failure itself.
      if (::testing::Test::HasFatalFailure()) return;
    }
    check_slots();
    cleanup(1);
    marks_.assign(1, temp_top());
    check_live();
    check_slots();
  }

  // ---- comparisons ---------------------------------------------------------------

  void check_globals() {
    const StringStorage& st = values_state.strings;
    ASSERT_EQ(st.heap_size, heap_size_);
    ASSERT_EQ(st.heap_used, heap_used_);
    ASSERT_EQ(st.heap_list.count, heap_list_.count);
    ASSERT_EQ(st.heap_list.capacity, heap_list_.capacity);
    ASSERT_EQ(st.low_list.count, low_list_.count);
    ASSERT_EQ(st.low_list.capacity, low_list_.capacity);
    ASSERT_EQ(st.low_used, low_used_);
    ASSERT_EQ(st.low_top, low_top_);
    ASSERT_EQ(st.temp_top, temp_top_model_);
    ASSERT_EQ(st.temp_capacity, temp_capacity_);
  }

  // Streamed only when a check fails.
  std::string where(int id) const {
    return "string " + std::to_string(id) + " of kind " + std::to_string(entries_[id].kind);
  }

  void check_entry(int id) {
    const StringStorage& st = values_state.strings;
    const Entry& e = entries_[id];
    const ManagedString* s = e.real;
    ASSERT_EQ(s->length, static_cast<int32_t>(e.text.size())) << where(id);
    if (!e.text.empty() && std::memcmp(s->data, e.text.data(), e.text.size()) != 0) {
      FAIL() << where(id) << " holds \"" << text_of(s) << "\" instead of \"" << e.text << "\"";
    }
    ASSERT_EQ(s->is_temporary, e.temp_slot != 0 ? 1 : 0) << where(id);
    ASSERT_EQ(s->temp_index, static_cast<int32_t>(e.temp_slot)) << where(id);
    ASSERT_EQ(s->is_fixed, e.kind == FIXED ? 1 : 0) << where(id);
    ASSERT_EQ(s->is_readonly, e.kind == READONLY ? 1 : 0) << where(id);
    ASSERT_EQ(s->in_low_region, e.kind == LOW ? 1 : 0) << where(id);
    if (e.kind == HEAP) {
      ASSERT_EQ(static_cast<size_t>(s->data - st.heap_base), e.offset) << where(id);
      ASSERT_EQ(s->list_index, e.slot) << where(id);
    } else if (e.kind == LOW) {
      ASSERT_EQ(static_cast<size_t>(s->data - st.low_base), e.offset) << where(id);
      ASSERT_EQ(s->list_index, e.slot) << where(id);
    }
    if (e.descriptor_offset != 0) {
      ASSERT_EQ(s->descriptor_offset, e.descriptor_offset) << where(id);
      ASSERT_EQ(s->descriptor, st.low_base + e.descriptor_offset) << where(id);
      uint16_t words[2] = {};
      std::memcpy(words, s->descriptor, sizeof(words));
      ASSERT_EQ(words[0], e.text.size()) << where(id);
      ASSERT_EQ(words[1], e.offset) << where(id);
    } else {
      ASSERT_EQ(s->descriptor, nullptr) << where(id);
    }
  }

  void check_live() {
    check_globals();
    for (int id : vars_) check_entry(id);
    for (int id : temps_) check_entry(id);
    // The two start-up strings are in neither vars_ nor temps_, so they are checked by id.
    check_entry(0);
    check_entry(1);
  }

  // Every slot of both lists and of temp_list names the model's string.
  void check_slots() {
    const StringStorage& st = values_state.strings;
    auto real_of = [&](int id) { return id == DEAD ? dead_slot() : entries_[id].real; };
    for (int32_t i = 0; i < heap_list_.count; ++i) ASSERT_EQ(st.heap_list.slots[i], real_of(heap_list_.slots[i])) << i;
    for (int32_t i = 0; i < low_list_.count; ++i) ASSERT_EQ(st.low_list.slots[i], real_of(low_list_.slots[i])) << i;
    ASSERT_EQ(st.temp_list[0], nullptr);
    for (uint32_t i = 1; i < temp_top_model_; ++i) ASSERT_EQ(st.temp_list[i], real_of(temp_slots_[i])) << i;
  }

  std::mt19937_64 rng_;
  std::vector<Entry> entries_;
  // These hold entry ids. A dynamic string is in vars_ as well, so that statements use it like the
  // permanent variables.
  std::vector<int> vars_, temps_, dynamic_;
  std::vector<std::string> literals_, fixed_bytes_;
  std::vector<uint32_t> marks_;
  ModelList heap_list_, low_list_;
  // The starting values must equal the storage's state after a reset, since check_globals()
  // compares for exact equality.
  size_t heap_size_ = 1048576, heap_used_ = 0;
  uint32_t low_used_ = 0, low_top_ = 0, low_permanents_made_ = 0;
  std::vector<int> temp_slots_;
  uint32_t temp_top_model_ = 1, temp_capacity_ = 65535;
};

TEST(StringLayoutModelTest, PlacementOfEveryStringFollowsTheRules) {
  value_test::reset_values();
  uint64_t seed = std::random_device{}();
  if (const char* forced = std::getenv("VALUES_LAYOUT_SEED")) seed = std::strtoull(forced, nullptr, 10);
  std::printf("string layout seed: %llu\n", static_cast<unsigned long long>(seed));
  ::testing::Test::RecordProperty("seed", std::to_string(seed));
  SCOPED_TRACE("seed " + std::to_string(seed));

  value_test::CriticalErrorsFail no_critical_errors;
  LayoutModel model(seed);
  // A run shorter than 450000 steps does not reach the second flood, and the expectation on floods
  // at the end then fails.
  uint64_t steps = 1000000;
  if (const char* forced = std::getenv("VALUES_LAYOUT_STEPS")) steps = std::strtoull(forced, nullptr, 10);
  for (uint64_t n = 1; n <= steps; ++n) {
    model.run_step(n);
    // Stops at the first step that differs, since later mismatches would mostly be its
    // consequences.
    if (::testing::Test::HasFatalFailure()) {
      ADD_FAILURE() << "at step " << n;
      return;
    }
  }
  model.finish();
  // The run must have reached the paths it is about.
  EXPECT_GT(model.relocations, 100u);
  EXPECT_GT(model.low_relocations, 10u);
  EXPECT_GT(model.growths, 0u);
  EXPECT_GT(model.floods, 1u);
  EXPECT_GT(model.low_list_capacity(), 65535);
}

}  // namespace
