// The process's memory limits (ulimit -v, ulimit -d) and what they leave,
// for messages that say truly when memory is what was lacking.
#pragma once

#include <cstdint>
#include <string>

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

// Why a new thread was refused, when memory was the reason: a stack of the
// size new threads get cannot be mapped under a limit in force. Then e.g.
// "not enough memory for its stack under the address-space limit of 40 MiB
// (ulimit -v)"; otherwise empty. Any thread.
std::string thread_memory_shortage();

}  // namespace platform
