// The allocator of the test build: as the shipped one, except that a test can make the N-th
// allocation from now fail. Exported for tests only; the shipped library has none of this.
#include <atomic>
#include <cstdlib>

#include "framework/allocator/allocator.h"
#include "framework/export.h"

namespace {
std::atomic<int> failAt{0};
std::atomic<int> counted{0};
std::atomic<int> injected{0};
}  // namespace

namespace framework {

void* AllocateZeroed(size_t size) {
  if (failAt.load() != 0 && ++counted == failAt.load()) {
    ++injected;
    return nullptr;
  }
  return std::calloc(1, size ? size : 1);
}

void FreeMemory(void* memory) { std::free(memory); }

}  // namespace framework

// n = 0 turns injection off.
extern "C" PELLOQUIN_EXPORT void PelloquinTesting_FailAllocation(int nth) {
  counted = 0;
  injected = 0;
  failAt = nth;
}

extern "C" PELLOQUIN_EXPORT int PelloquinTesting_AllocationsInjected() { return injected.load(); }
