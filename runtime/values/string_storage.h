// String storage internals: the record pool, the string heap, the low region,
// the live-string lists and temp_list. Private to runtime/values (and its
// tests). Main module thread only; nothing here is locked.
#pragma once

#include <cstddef>
#include <cstdint>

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

// A region's live strings in placement (= address) order; `slots` has
// capacity + 1 entries, so an append finds the list full when count > capacity.
struct StringList {
  ManagedString** slots = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};

struct StringStorage {
  // ---- record pool ----
  ManagedString** record_blocks = nullptr;  // every block obtained, for reset
  uint32_t block_count = 0;
  uint32_t block_capacity = 0;
  uint32_t records_taken = 0;  // records handed out from the newest block
  ManagedString** free_records = nullptr;
  uint32_t free_count = 0;
  uint32_t free_capacity = 0;

  // ---- string heap ----
  uint8_t* heap_base = nullptr;
  size_t heap_size = 0;
  size_t heap_used = 0;  // offset of the first free byte
  StringList heap_list;

  // ---- low region ----
  uint8_t* low_base = nullptr;
  uint32_t low_used = 0;  // strings grow upward from here
  uint32_t low_top = 0;   // descriptors grow downward from here
  StringList low_list;

  // ---- temporaries ----
  ManagedString** temp_list = nullptr;  // temp_capacity + 1 entries; slot 0 holds 0
  uint32_t temp_capacity = 0;
  uint32_t temp_top = 0;

  // ---- permanent start-up strings ----
  ManagedString* blank = nullptr;
  ManagedString* space = nullptr;
};

extern StringStorage string_storage;

// Releases everything and returns the storage to its empty state (no
// memory held). init_string_storage() calls it first.
void release_string_storage();

// Record pool.
ManagedString* take_record();
void release_record(ManagedString* s);

// Moves heap strings down over the gaps and grows the heap when fewer than
// `need` + 32 bytes would stay free after doubling the used part.
void compact_string_heap(size_t need);
// Moves low-region strings down over the gaps (the region never grows).
void compact_low_region();

// Appends `s` to `list`, compacting (and, if still over half full, growing)
// the list first when it is full; `error` is the critical error of growth.
void append_to_list(StringList& list, ManagedString* s, int32_t error);
// Puts `s` on temp_list at temp_top.
void push_temporary(ManagedString* s);
// Writes a low-region string's length and offset into its descriptor.
void write_descriptor(const ManagedString* s);

// Critical error for exhausted string memory; does not return.
[[noreturn]] void string_memory_exhausted(int32_t error);
