// The process's memory limits (ulimit -v, ulimit -d) and what they leave,
// for messages that say truly when memory is what was lacking.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/platform/platform.h"

namespace platform {

// The tightest soft limit on the process's address space (RLIMIT_AS) or
// data (RLIMIT_DATA); bytes 0 when neither is set. Any thread.
struct AddressSpaceLimit {
  uint64_t bytes = 0;
  int resource = 0;
};
AddressSpaceLimit address_space_limit();

// The limit as words, e.g. "the address-space limit of 300 MiB (ulimit -v)".
std::string limit_text(const AddressSpaceLimit& limit);

// The process's mapped address space now (/proc/self/statm); 0 when unknown.
uint64_t mapped_bytes();

// thread_memory_shortage (platform.h) is defined with these.

}  // namespace platform
