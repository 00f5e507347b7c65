// The runtime test program's operator new, counting the bytes it hands out
// (AllocatedBytes). Replaces the global allocation functions of the program.
#include "tests/macro/runtime/allocatedbytes.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> gAllocated{0};
}  // namespace

std::size_t AllocatedBytes() { return gAllocated.load(std::memory_order_relaxed); }

void* operator new(std::size_t n) {
  gAllocated.fetch_add(n, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
