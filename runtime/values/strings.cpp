// Operations on managed strings: assignment (with takeover of temporaries and
// in-place growth), concatenation, freeing, the per-statement cleanup of
// temporaries, and comparison.
//
// Any step that creates or relocates a heap string may compact or move the
// heap, so `data` of other strings is read again after such a step.
#include <algorithm>
#include <cstring>

#include "runtime/values/string_storage.h"

namespace {

// The region a non-fixed, non-read-only string lives in.
struct Region {
  StringList& list;
  uint8_t* base;
  size_t end;     // offset the bytes may not pass
  bool is_low;
};

Region region_of(const ManagedString* s) {
  StringStorage& st = values_state.strings;
  if (s->in_low_region) return Region{st.low_list, st.low_base, st.low_top, true};
  return Region{st.heap_list, st.heap_base, st.heap_size, false};
}

void set_region_used(const Region& region, size_t used) {
  if (region.is_low) {
    values_state.strings.low_used = static_cast<uint32_t>(used);
  } else {
    values_state.strings.heap_used = used;
  }
}

size_t offset_in(const Region& region, const uint8_t* p) { return static_cast<size_t>(p - region.base); }

// Moves `dest` to the end of its region and copies `src` there.
void relocate(ManagedString* dest, const ManagedString* src) {
  StringStorage& st = values_state.strings;
  size_t length = static_cast<size_t>(src->length);
  region_of(dest).list.slots[dest->list_index] = dead_slot();
  if (dest->in_low_region) {
    if (st.low_used + length > st.low_top) {
      compact_low_region();
      if (st.low_used + length > st.low_top) string_memory_exhausted(ERROR_LOW_REGION_FULL);
    }
    append_to_list(st.low_list, dest, ERROR_LOW_LIST);
    dest->data = st.low_base + st.low_used;
    st.low_used += static_cast<uint32_t>(length);
  } else {
    if (st.heap_used + length > st.heap_size) compact_string_heap(length);
    append_to_list(st.heap_list, dest, ERROR_HEAP_LIST);
    dest->data = st.heap_base + st.heap_used;
    st.heap_used += length;  // no slack behind a relocated string
  }
  dest->length = src->length;
  std::memmove(dest->data, src->data, length);
}

// Gives `dest` the longer value of `src`: in place when the bytes fit before
// the next live string (or the region's end), else by relocation.
void grow_string(ManagedString* dest, const ManagedString* src) {
  Region region = region_of(dest);
  StringList& list = region.list;
  size_t new_end = offset_in(region, dest->data) + static_cast<size_t>(src->length);
  int32_t index = dest->list_index;

  if (index == list.count - 1) {
    if (new_end > region.end) return relocate(dest, src);
    std::memmove(dest->data, src->data, static_cast<size_t>(src->length));
    dest->length = src->length;
    set_region_used(region, new_end);
    return;
  }

  const ManagedString* next = nullptr;
  for (int32_t i = index + 1; i < list.count; ++i) {
    ManagedString* s = list.slots[i];
    if (s == dead_slot() || (s == src && src->is_temporary)) continue;
    next = s;
    break;
  }
  if (next != nullptr) {
    if (new_end > offset_in(region, next->data)) return relocate(dest, src);
    std::memmove(dest->data, src->data, static_cast<size_t>(src->length));
    dest->length = src->length;
    return;
  }
  if (new_end > region.end) return relocate(dest, src);
  // Nothing live follows: drop the trailing dead slots (and a trailing
  // temporary source, freed below by the caller) and extend.
  list.count = index + 1;
  std::memmove(dest->data, src->data, static_cast<size_t>(src->length));
  dest->length = src->length;
  set_region_used(region, new_end);
}

// Takeover: `dest` adopts the temporary's bytes and list slot; no byte is
// copied and `src`'s record is released. This is the inner loop's path (a
// fresh date or time text into the key variable), so it stays short.
inline void take_over(ManagedString* dest, ManagedString* src) {
  StringStorage& st = values_state.strings;
  StringList& list = dest->in_low_region ? st.low_list : st.heap_list;
  const int32_t src_slot = src->list_index;
  const int32_t src_temp = src->temp_index;
  uint8_t* const data = src->data;
  const int32_t length = src->length;
  list.slots[dest->list_index] = dead_slot();
  dest->list_index = src_slot;
  list.slots[src_slot] = dest;
  st.temp_list[src_temp] = dead_slot();
  if (static_cast<uint32_t>(src_temp) == st.temp_top - 1) --st.temp_top;
  dest->data = data;
  dest->length = length;
  release_record(src);
  if (dest->descriptor != nullptr) write_descriptor(dest);
}

// Every assignment but a takeover: the bytes are copied (padded or cut for a
// fixed destination, in place or relocated for a growing one) and a
// temporary source is freed. Kept out of line so that the takeover path
// stays a short leaf.
[[gnu::noinline]] ManagedString* assign_by_copy(ManagedString* dest, ManagedString* src) {
  // An empty string may have no bytes at all (a null address): nothing is
  // copied from or to it then.
  if (dest->is_fixed) {
    int32_t copied = std::min(src->length, dest->length);
    if (copied != 0) std::memmove(dest->data, src->data, static_cast<size_t>(copied));
    if (dest->length != copied) {
      std::memset(dest->data + copied, ' ', static_cast<size_t>(dest->length - copied));
    }
  } else if (src->length <= dest->length) {
    if (src->length != 0) std::memmove(dest->data, src->data, static_cast<size_t>(src->length));
    dest->length = src->length;
  } else {
    grow_string(dest, src);
  }
  if (src->is_temporary) free_string(src);
  if (dest->descriptor != nullptr) write_descriptor(dest);
  return dest;
}

// Frees the temporaries above `base` (temp_top > base), newest first.
[[gnu::noinline]] void free_temporaries_above(uint32_t base) {
  StringStorage& st = values_state.strings;
  if (base < 1) base = 1;  // slot 0 is never a string
  while (st.temp_top > base) {
    --st.temp_top;
    ManagedString* s = st.temp_list[st.temp_top];
    if (s != dead_slot()) free_string(s);
  }
}

}  // namespace

// assign_string and cleanup_temporaries follow nearly every statement: the
// program's link-time optimisation inlines them into the callers in other
// files (elsewhere they are ordinary calls). GCC warns that a function not
// declared inline might not be inlinable; across files it is, there.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] ManagedString* assign_string(ManagedString* dest, ManagedString* src) {
  if (dest == src) return dest;  // nothing to copy; a temporary must not free itself
  if (!dest->is_fixed && src->is_temporary && !src->is_fixed && !src->is_readonly &&
      src->in_low_region == dest->in_low_region) {
    take_over(dest, src);
    return dest;
  }
  return assign_by_copy(dest, src);
}

[[gnu::always_inline]] int32_t cleanup_temporaries(uint32_t base, int32_t pass) {
  // After most statements nothing lies above the mark: one load and a test.
  if (values_state.strings.temp_top > base) free_temporaries_above(base);
  return pass;
}

#pragma GCC diagnostic pop

ManagedString* concat_strings(ManagedString* a, ManagedString* b) {
  if (b->length == 0) return a;
  if (a->length == 0) return b;
  int64_t length = int64_t{a->length} + b->length;
  if (length > INT32_MAX) string_memory_exhausted(ERROR_HEAP_GROWTH);
  ManagedString* r = new_string(static_cast<uint32_t>(length), 1);
  // Read both sources only now: creating r may have moved the heap.
  std::memcpy(r->data, a->data, static_cast<size_t>(a->length));
  std::memcpy(r->data + a->length, b->data, static_cast<size_t>(b->length));
  if (a->is_temporary) free_string(a);
  if (b->is_temporary && b != a) free_string(b);
  return r;
}

void free_string(ManagedString* s) {
  StringStorage& st = values_state.strings;
  s->field_link = nullptr;  // no record-buffer bindings exist in this runtime

  if (s->temp_index != 0) {
    st.temp_list[s->temp_index] = dead_slot();
    while (st.temp_list[st.temp_top - 1] == dead_slot()) --st.temp_top;  // slot 0 holds 0
  }
  if (s->is_fixed || s->is_readonly) {
    release_record(s);
    return;
  }
  if (s->in_low_region) {
    StringList& list = st.low_list;
    list.slots[s->list_index] = dead_slot();
    if (s->list_index == list.count - 1) --list.count;
    release_record(s);
    return;
  }
  StringList& list = st.heap_list;
  list.slots[s->list_index] = dead_slot();
  while (list.count > 0 && list.slots[list.count - 1] == dead_slot()) --list.count;
  if (list.count > 0) {
    const ManagedString* last = list.slots[list.count - 1];
    size_t end = static_cast<size_t>(last->data - st.heap_base) + static_cast<size_t>(last->length);
    st.heap_used = std::min(end + STRING_SLACK, st.heap_size);
  } else {
    st.heap_used = 0;
  }
  release_record(s);
}

int32_t strings_equal(const ManagedString* a, const ManagedString* b) {
  if (a->length != b->length) return 0;
  if (a->length == 0) return -1;
  return std::memcmp(a->data, b->data, static_cast<size_t>(a->length)) == 0 ? -1 : 0;
}
