// String memory: the pool of string records, the string heap with its
// compaction and growth, the low region for permanent start-up strings, the
// live-string lists and temp_list, and the operations that create strings.
//
// Everything is sized once at start-up and afterwards only recycled: records
// through the free stack, heap bytes by bump allocation and compaction,
// temporaries by lowering temp_top. The system allocator is called again only
// when one of these structures has to grow.
#include <cstdlib>
#include <cstring>

#include "runtime/core/core.h"
#include "runtime/values/string_storage.h"

ValuesState values_state;

namespace {

// Zero bytes stand in for running constructors, which works for ManagedString because its member
// defaults are all zero or null.
template <typename T>
T* allocate_zeroed(size_t count) {
  return static_cast<T*>(std::calloc(count, sizeof(T)));
}

// Grows `list` to twice its capacity (capacity + 1 entries).
void grow_list(StringList& list, int32_t error) {
  int64_t capacity = int64_t{list.capacity} * 2;
  // Keeps capacity + 1, the largest possible count, within int32_t. The added slots stay
  // uninitialized, since slots are read only below count.
  if (capacity > INT32_MAX - 1) string_memory_exhausted(error);
  void* moved = std::realloc(list.slots, static_cast<size_t>(capacity + 1) * sizeof(ManagedString*));
  if (moved == nullptr) string_memory_exhausted(error);
  list.slots = static_cast<ManagedString**>(moved);
  list.capacity = static_cast<int32_t>(capacity);
}

void init_list(StringList& list, int32_t error) {
  list.slots = allocate_zeroed<ManagedString*>(static_cast<size_t>(INITIAL_LIST_CAPACITY) + 1);
  if (list.slots == nullptr) string_memory_exhausted(error);
  list.count = 0;
  list.capacity = INITIAL_LIST_CAPACITY;
}

// Index of the first live slot of `list` at or after `i` (list.count when
// none). After many takeovers the lists are mostly dead slots, so runs of
// them are skipped four at a time: the AND of four slots is the dead
// pattern (all bits set) only when all four are dead.
int32_t next_live_slot(const StringList& list, int32_t i) {
  ManagedString* const* slots = list.slots;
  const uintptr_t dead = reinterpret_cast<uintptr_t>(dead_slot());
  while (i + 4 <= list.count) {
    const uintptr_t all = reinterpret_cast<uintptr_t>(slots[i]) & reinterpret_cast<uintptr_t>(slots[i + 1]) &
                          reinterpret_cast<uintptr_t>(slots[i + 2]) & reinterpret_cast<uintptr_t>(slots[i + 3]);
    if (all != dead) break;
    i += 4;
  }
  while (i < list.count && slots[i] == dead_slot()) ++i;
  return i;
}

bool low_bytes_fit(uint32_t length) {
  StringStorage& st = values_state.strings;
  return uint64_t{st.low_used} + length <= st.low_top;
}

}  // namespace

[[noreturn]] void string_memory_exhausted(int32_t error) {
  raise_error(error);  // critical: ends the process
  std::abort();        // not reached
}

namespace {

// Frees the memory the string storage holds; the fields are left for the
// caller to rebuild.
void free_string_memory() {
  const StringStorage& st = values_state.strings;
  for (uint32_t i = 0; i < st.block_count; ++i) std::free(st.record_blocks[i]);
  std::free(st.record_blocks);
  std::free(st.free_records);
  std::free(st.heap_base);
  std::free(st.heap_list.slots);
  std::free(st.low_base);
  std::free(st.low_list.slots);
  std::free(st.temp_list);
}

}  // namespace

void reset_values_state() {
  free_string_memory();
  rebuild_state(values_state);
}

void init_string_storage() {
  free_string_memory();
  values_state.strings = StringStorage{};
  StringStorage& st = values_state.strings;

  st.block_capacity = 16;
  st.record_blocks = allocate_zeroed<ManagedString*>(st.block_capacity);
  if (st.record_blocks == nullptr) string_memory_exhausted(ERROR_RECORD_POOL);
  st.record_blocks[0] = allocate_zeroed<ManagedString>(RECORDS_PER_BLOCK);
  if (st.record_blocks[0] == nullptr) string_memory_exhausted(ERROR_RECORD_POOL);
  st.block_count = 1;
  st.records_taken = 0;
  st.free_capacity = INITIAL_FREE_STACK_CAPACITY;
  st.free_records = allocate_zeroed<ManagedString*>(st.free_capacity);
  if (st.free_records == nullptr) string_memory_exhausted(ERROR_RECORD_POOL);

  st.heap_size = INITIAL_HEAP_SIZE;
  st.heap_base = static_cast<uint8_t*>(std::malloc(st.heap_size));
  if (st.heap_base == nullptr) string_memory_exhausted(ERROR_HEAP_GROWTH);
  st.heap_used = 0;
  init_list(st.heap_list, ERROR_HEAP_LIST);

  st.temp_capacity = static_cast<uint32_t>(INITIAL_LIST_CAPACITY);
  st.temp_list = allocate_zeroed<ManagedString*>(size_t{st.temp_capacity} + 1);
  if (st.temp_list == nullptr) string_memory_exhausted(ERROR_TEMP_LIST);
  st.temp_top = 1;

  st.low_base = allocate_zeroed<uint8_t>(LOW_REGION_SIZE);
  if (st.low_base == nullptr) string_memory_exhausted(ERROR_LOW_REGION_FULL);
  st.low_used = LOW_REGION_FIRST_BYTE;
  st.low_top = LOW_REGION_SIZE - LOW_REGION_RESERVED_TOP;  // the top 8 bytes stay zero
  init_list(st.low_list, ERROR_LOW_LIST);

  st.blank = new_low_region_string(0, 0);
  st.space = new_low_region_string(1, 0);
  st.space->data[0] = ' ';
}

ManagedString* blank_string() { return values_state.strings.blank; }
ManagedString* space_string() { return values_state.strings.space; }
uint32_t temp_top() { return values_state.strings.temp_top; }

// ---- record pool ---------------------------------------------------------------

ManagedString* take_fresh_record() {
  StringStorage& st = values_state.strings;
  if (st.records_taken == RECORDS_PER_BLOCK) {
    if (st.block_count == st.block_capacity) {
      uint32_t capacity = st.block_capacity * 2;
      void* moved = std::realloc(st.record_blocks, size_t{capacity} * sizeof(ManagedString*));
      if (moved == nullptr) string_memory_exhausted(ERROR_RECORD_POOL);
      st.record_blocks = static_cast<ManagedString**>(moved);
      st.block_capacity = capacity;
    }
    ManagedString* block = allocate_zeroed<ManagedString>(RECORDS_PER_BLOCK);
    if (block == nullptr) string_memory_exhausted(ERROR_RECORD_POOL);
    st.record_blocks[st.block_count++] = block;
    st.records_taken = 0;
  }
  return &st.record_blocks[st.block_count - 1][st.records_taken++];
}

void grow_free_stack() {
  StringStorage& st = values_state.strings;
  uint64_t capacity = uint64_t{st.free_capacity} * 2;
  if (capacity > UINT32_MAX) string_memory_exhausted(ERROR_RECORD_POOL);
  void* moved = std::realloc(st.free_records, capacity * sizeof(ManagedString*));
  if (moved == nullptr) string_memory_exhausted(ERROR_RECORD_POOL);
  st.free_records = static_cast<ManagedString**>(moved);
  st.free_capacity = static_cast<uint32_t>(capacity);
}

// ---- lists -----------------------------------------------------------------------

void compact_full_list(StringList& list, int32_t error) {
  // Slides live entries down in their existing order, which heap and region compaction rely on as
  // address order. kept never passes i, so no unread slot is overwritten.
  int32_t kept = 0;
  for (int32_t i = next_live_slot(list, 0); i < list.count; i = next_live_slot(list, i + 1)) {
    ManagedString* live = list.slots[i];
    list.slots[kept] = live;
    live->list_index = kept;
    ++kept;
  }
  list.count = kept;
  // Growing when half or more is live keeps the next compaction far off. With capacity 65535,
  // 32767 live entries stay as they are, while 32768 grow the list to 131070.
  if (int64_t{kept} * 2 >= list.capacity) grow_list(list, error);
}

void grow_temp_list() {
  StringStorage& st = values_state.strings;
  uint64_t capacity = uint64_t{st.temp_capacity} * 2;
  if (capacity >= INT32_MAX) string_memory_exhausted(ERROR_TEMP_LIST);
  void* moved = std::realloc(st.temp_list, (capacity + 1) * sizeof(ManagedString*));
  if (moved == nullptr) string_memory_exhausted(ERROR_TEMP_LIST);
  st.temp_list = static_cast<ManagedString**>(moved);
  std::memset(st.temp_list + st.temp_capacity + 1, 0,
              (capacity - st.temp_capacity) * sizeof(ManagedString*));
  st.temp_capacity = static_cast<uint32_t>(capacity);
}

void write_descriptor(const ManagedString* s) {
  const uint16_t words[2] = {
      static_cast<uint16_t>(s->length),
      static_cast<uint16_t>(s->data - values_state.strings.low_base)};
  std::memcpy(s->descriptor, words, sizeof(words));
}

// ---- heap and low region ------------------------------------------------------------

void compact_string_heap(size_t need) {
  StringStorage& st = values_state.strings;
  StringList& list = st.heap_list;
  if (list.count > 0) {
    uint8_t* cursor = st.heap_base;
    st.heap_used = 0;
    for (int32_t i = next_live_slot(list, 0); i < list.count; i = next_live_slot(list, i + 1)) {
      ManagedString* s = list.slots[i];
      // Gaps of up to 32 bytes are kept: they are the slack a string may grow into.
      if (s->data - cursor > static_cast<ptrdiff_t>(STRING_SLACK)) {
        std::memmove(cursor, s->data, static_cast<size_t>(s->length));
        s->data = cursor;
      }
      cursor = s->data + s->length;
      st.heap_used = static_cast<size_t>(cursor - st.heap_base);
    }
  }
  if (need + 2 * st.heap_used + STRING_SLACK < st.heap_size) return;

  size_t size = need + 2 * st.heap_size;
  uintptr_t old_base = reinterpret_cast<uintptr_t>(st.heap_base);
  void* moved = std::realloc(st.heap_base, size);
  if (moved == nullptr) string_memory_exhausted(ERROR_HEAP_GROWTH);
  st.heap_base = static_cast<uint8_t*>(moved);
  st.heap_size = size;
  for (int32_t i = next_live_slot(list, 0); i < list.count; i = next_live_slot(list, i + 1)) {
    ManagedString* s = list.slots[i];
    s->data = st.heap_base + (reinterpret_cast<uintptr_t>(s->data) - old_base);
  }
}

void compact_low_region() {
  StringStorage& st = values_state.strings;
  StringList& list = st.low_list;
  uint8_t* cursor = st.low_base + LOW_REGION_FIRST_BYTE;
  for (int32_t i = 0; i < list.count; ++i) {
    ManagedString* s = list.slots[i];
    if (s == dead_slot()) continue;
    if (s->data != cursor) {
      std::memmove(cursor, s->data, static_cast<size_t>(s->length));
      s->data = cursor;
      if (s->descriptor != nullptr) write_descriptor(s);
    }
    cursor += s->length;
  }
  st.low_used = static_cast<uint32_t>(cursor - st.low_base);
}

// ---- creating strings ---------------------------------------------------------------

ManagedString* new_string(uint32_t length, uint8_t temporary) {
  // length is stored as int32_t, and new_heap_string does not check it.
  if (length > static_cast<uint32_t>(INT32_MAX)) string_memory_exhausted(ERROR_HEAP_GROWTH);
  return new_heap_string(length, temporary);
}

ManagedString* string_from_literal(const void* bytes, int32_t length) {
  ManagedString* s = take_record();
  s->data = static_cast<uint8_t*>(const_cast<void*>(bytes));  // never written: is_readonly
  s->length = length;
  push_temporary(s);
  // Makes assign_string copy the bytes instead of adopting them, and free_string release only the
  // record. The string is on no region list, so compaction leaves its data alone.
  s->is_readonly = 1;
  return s;
}

ManagedString* string_from_text(const char* text) {
  size_t length = text == nullptr ? 0 : std::strlen(text);
  // An overlong text is cut to the largest length a record can hold, instead of ending the process
  // as new_string does.
  if (length > static_cast<size_t>(INT32_MAX)) length = INT32_MAX;
  return string_from_literal(text, static_cast<int32_t>(length));
}

ManagedString* new_fixed_string(uint8_t* bytes, int32_t length) {
  ManagedString* s = take_record();
  s->data = bytes;
  s->length = length;
  // free_string tests this flag before it touches a region list; list_index is still 0 here and
  // would otherwise name another string's slot.
  s->is_fixed = 1;
  return s;
}

ManagedString* new_low_region_string(uint32_t length, uint8_t temporary) {
  StringStorage& st = values_state.strings;
  if (!low_bytes_fit(length)) {
    compact_low_region();
    if (!low_bytes_fit(length)) string_memory_exhausted(ERROR_LOW_REGION_FULL);
  }
  ManagedString* s = take_record();
  s->data = st.low_base + st.low_used;
  s->length = static_cast<int32_t>(length);
  s->in_low_region = 1;
  st.low_used += length;
  append_to_list(st.low_list, s, ERROR_LOW_LIST);
  if (temporary) {
    push_temporary(s);
  } else {
    if (st.low_top < st.low_used + 4) string_memory_exhausted(ERROR_LOW_DESCRIPTORS);
    st.low_top -= 4;
    s->descriptor_offset = st.low_top;
    s->descriptor = st.low_base + st.low_top;
    write_descriptor(s);
  }
  return s;
}
