// String storage internals: the operations on the record pool, the string
// heap, the low region, the live-string lists and temp_list, which live in
// values_state.strings (values.h). Private to runtime/values (and its tests).
// Main module thread only; nothing here is locked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/core.h"
#include "runtime/values/values.h"

inline constexpr uint32_t RECORDS_PER_BLOCK = 65536;
inline constexpr uint32_t INITIAL_FREE_STACK_CAPACITY = 65536;
inline constexpr size_t INITIAL_HEAP_SIZE = 1048576;
inline constexpr int32_t INITIAL_LIST_CAPACITY = 65535;
inline constexpr uint32_t STRING_SLACK = 32;  // reserved behind each new heap string
inline constexpr uint32_t LOW_REGION_SIZE = 65536;
inline constexpr uint32_t LOW_REGION_FIRST_BYTE = 256;
inline constexpr uint32_t LOW_REGION_RESERVED_TOP = 8;

// Critical error numbers of exhausted string memory.
inline constexpr int32_t ERROR_RECORD_POOL = 508;
inline constexpr int32_t ERROR_LOW_LIST = 509;
inline constexpr int32_t ERROR_HEAP_LIST = 510;
inline constexpr int32_t ERROR_TEMP_LIST = 511;
inline constexpr int32_t ERROR_HEAP_GROWTH = 512;
inline constexpr int32_t ERROR_LOW_REGION_FULL = 513;
inline constexpr int32_t ERROR_LOW_DESCRIPTORS = 514;

// Marks a freed slot of heap_list, the low region's list and temp_list.
inline ManagedString* dead_slot() { return reinterpret_cast<ManagedString*>(~uintptr_t{0}); }


// Slow paths of the inline operations below: a fresh record (a new block
// when the current one is used up), a doubled free stack, a compacted or
// grown list, a doubled temp_list. Each runs only when an end is reached.
ManagedString* take_fresh_record();
void grow_free_stack();
void compact_full_list(StringList& list, int32_t error);
void grow_temp_list();

// Record pool: a released record is handed out again before any fresh one,
// with its fields as they were: the caller writes every one of them.
[[gnu::always_inline]] inline ManagedString* take_unfilled_record() {
  StringStorage& st = values_state.strings;
  if (st.free_count == 0) return take_fresh_record();
  return st.free_records[--st.free_count];
}

// A record from the pool, zero-filled.
inline ManagedString* take_record() {
  ManagedString* s = take_unfilled_record();
  *s = ManagedString{};
  return s;
}

[[gnu::always_inline]] inline void release_record(ManagedString* s) {
  StringStorage& st = values_state.strings;
  if (st.free_count == st.free_capacity) grow_free_stack();
  st.free_records[st.free_count++] = s;
}

// Moves heap strings down over the gaps and grows the heap when no more
// than `need` + 32 bytes would stay free after doubling the used part.
void compact_string_heap(size_t need);
// Moves low-region strings down over the gaps (the region never grows).
void compact_low_region();

// Appends `s` to `list`, compacting (and, if still over half full, growing)
// the list first when it is full; `error` is the critical error of growth.
inline void append_to_list(StringList& list, ManagedString* s, int32_t error) {
  if (list.count > list.capacity) compact_full_list(list, error);
  s->list_index = list.count;
  list.slots[list.count++] = s;
}

// Puts `s` on temp_list at temp_top.
inline void push_temporary(ManagedString* s) {
  StringStorage& st = values_state.strings;
  if (st.temp_top > st.temp_capacity) grow_temp_list();
  s->temp_index = static_cast<int32_t>(st.temp_top);
  st.temp_list[st.temp_top++] = s;
  s->is_temporary = 1;
}

// new_string for lengths the caller knows to be small (no size check): the
// string's bytes are carved from the heap's end with 32 bytes of slack.
// The bookkeeping is read and updated first and the record written last,
// each field once: a record write between the reads would make the
// compiler read them again.
[[gnu::always_inline]] inline ManagedString* new_heap_string(uint32_t length, uint8_t temporary) {
  StringStorage& st = values_state.strings;
  if (st.heap_used + length + STRING_SLACK > st.heap_size) {
    compact_string_heap(size_t{length} + STRING_SLACK);
  }
  uint8_t* const data = st.heap_base + st.heap_used;
  ManagedString* s = take_unfilled_record();
  st.heap_used += size_t{length} + STRING_SLACK;
  StringList& list = st.heap_list;
  if (list.count > list.capacity) compact_full_list(list, ERROR_HEAP_LIST);
  const int32_t list_index = list.count;
  list.slots[list_index] = s;
  list.count = list_index + 1;
  int32_t temp_index = 0;
  if (temporary) {
    if (st.temp_top > st.temp_capacity) grow_temp_list();
    temp_index = static_cast<int32_t>(st.temp_top);
    st.temp_list[st.temp_top++] = s;
  }
  s->data = data;
  s->length = static_cast<int32_t>(length);
  s->in_low_region = 0;
  s->descriptor = nullptr;
  s->descriptor_offset = 0;
  s->list_index = list_index;
  s->is_temporary = temporary != 0 ? 1 : 0;
  s->temp_index = temp_index;
  s->is_fixed = 0;
  s->is_readonly = 0;
  s->field_link = nullptr;
  return s;
}

// The statement `assign_string(dest, new_string(length, 1))` followed by
// `cleanup_temporaries(base, 0)`, done in one step for a fresh text of the
// caller's (the inner loop's date and time texts): when
// fresh_heap_text_fits() allows it, assign_fresh_heap_text() does the
// statement's string work and returns where the caller writes the text's
// `length` bytes; otherwise the statement runs step by step.
//
// The fused step runs only when none of the statement's steps would reach a
// slow or unusual path: the heap has room for the bytes and their slack
// without compaction; heap_list is not over its capacity (no list
// compaction) and temp_list has room at temp_top (no growth); nothing lies
// on temp_list above `base`, so the temporary is the topmost entry, the
// takeover lowers temp_top again and the cleanup finds nothing to free; the
// free stack is not empty, so the record the temporary would pop is the one
// the takeover pushes back (the stack ends as it began, and the block
// position stays); `dest` is a permanent, non-fixed, writable heap string
// without descriptor or binding; and no error is pending.
//
// Then the step-by-step statement leaves exactly this behind, and so does
// the fused step: the bytes carved at the heap's end with their 32 bytes of
// slack (heap_used raised); `dest`'s old heap_list slot -1 and `dest` in
// the slot appended at the list's end; the temp_list slot at temp_top -1
// (the temporary's slot, freed) with temp_top as it was; `dest` holding the
// new bytes, length and list index. What it skips are the stores that are
// undone before anything can read them: the temporary's record is filled
// and back on the free stack within the statement, and temp_top goes up
// and down. Nothing can look in between: strings belong to the main
// module's thread, and errors, pauses and the exit are serviced only at the
// statement end. tests/values/text_assignment_equality_test.cpp compares
// the two after every statement.
[[gnu::always_inline]] inline bool fresh_heap_text_fits(const ManagedString* dest, uint32_t length,
                                                       uint32_t base) {
  const StringStorage& st = values_state.strings;
  return st.heap_used + length + STRING_SLACK <= st.heap_size &&
         st.heap_list.count <= st.heap_list.capacity && st.temp_top <= base &&
         st.temp_top <= st.temp_capacity && st.free_count != 0 && dest->in_low_region == 0 &&
         dest->is_temporary == 0 && dest->is_fixed == 0 && dest->is_readonly == 0 &&
         dest->descriptor == nullptr && dest->field_link == nullptr && !error_is_pending();
}

[[gnu::always_inline]] inline uint8_t* assign_fresh_heap_text(ManagedString* dest, uint32_t length) {
  StringStorage& st = values_state.strings;
  StringList& list = st.heap_list;
  uint8_t* const data = st.heap_base + st.heap_used;
  st.heap_used += size_t{length} + STRING_SLACK;
  const int32_t slot = list.count;
  list.slots[dest->list_index] = dead_slot();
  list.slots[slot] = dest;
  list.count = slot + 1;
  st.temp_list[st.temp_top] = dead_slot();
  dest->data = data;
  dest->length = static_cast<int32_t>(length);
  dest->list_index = slot;
  return data;
}

// Writes a low-region string's length and offset into its descriptor.
void write_descriptor(const ManagedString* s);

// Critical error for exhausted string memory; does not return.
[[noreturn]] void string_memory_exhausted(int32_t error);
