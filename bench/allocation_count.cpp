/*
 * Each allocation entry point adds one to a shared atomic counter and then passes the request to
 * glibc's internal __libc_ function, so a request that glibc refuses still counts.
 */
#include "bench/allocation_count.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace {
// Constant-initialized, so it is ready for allocations made before constructors run.
std::atomic<int64_t> allocations{0};
void Count() { allocations.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

namespace bench {
int64_t AllocationCount() { return allocations.load(std::memory_order_relaxed); }
}  // namespace bench

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* memory, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

void* malloc(size_t size) {
  Count();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  Count();
  return __libc_calloc(count, size);
}
void* realloc(void* memory, size_t size) {
  Count();
  return __libc_realloc(memory, size);
}
void* memalign(size_t alignment, size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** memory, size_t alignment, size_t size) {
  // A bad alignment returns uncounted: with 8-byte pointers, 24 is a multiple of 8 but no power of
  // two (24 & 23 is 16).
  if (alignment == 0 || alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  Count();
  void* p = __libc_memalign(alignment, size);
  if (!p) return ENOMEM;
  *memory = p;
  return 0;
}
}
