// Memory limits: reading them, and telling a refusal for lack of memory
// from the others.
#include "runtime/platform/x11/memory_limits.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>

namespace platform {

AddressSpaceLimit address_space_limit() {
  AddressSpaceLimit tightest;
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) continue;
    if (tightest.bytes == 0 || limit.rlim_cur < tightest.bytes) {
      tightest.bytes = limit.rlim_cur;
      tightest.resource = resource;
    }
  }
  return tightest;
}

std::string limit_text(const AddressSpaceLimit& limit) {
  char text[128] = {};
  std::snprintf(text, sizeof text, "the %s limit of %" PRIu64 " MiB (ulimit -%c)",
                limit.resource == RLIMIT_AS ? "address-space" : "data-size", limit.bytes >> 20,
                limit.resource == RLIMIT_AS ? 'v' : 'd');
  return text;
}

uint64_t mapped_bytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long long pages = 0;
  const int read = std::fscanf(statm, "%llu", &pages);
  std::fclose(statm);
  if (read != 1) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

std::string thread_memory_shortage() {
  const AddressSpaceLimit limit = address_space_limit();
  if (limit.bytes == 0) return std::string();
  // glibc gives a new thread a stack of the stack limit's size (2 MiB when
  // that is unlimited), with a guard page.
  rlimit stack{};
  size_t size = size_t{2} << 20;
  if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY) {
    size = static_cast<size_t>(stack.rlim_cur);
  }
  size += static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* trial = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (trial != MAP_FAILED) {
    munmap(trial, size);
    return std::string();
  }
  return "not enough memory for its stack under " + limit_text(limit);
}

}  // namespace platform
