// The allocator of the test build: as the shipped one, except that a test can make the N-th
// allocation from now fail. Exported for tests only; the shipped library has none of this.
#include <atomic>
#include <cstdlib>

#include "framework/allocator/allocator.h"
#include "framework/export.h"

namespace {
std::atomic<int> failAt{0};
std::atomic<bool> failLater{false};
std::atomic<int> counted{0};
std::atomic<int> injected{0};
}  // namespace

namespace framework {

void* AllocateZeroed(size_t size) {
  if (failAt.load() != 0) {
    int n = ++counted;
    if (n == failAt.load() || (n > failAt.load() && failLater.load())) {
      ++injected;
      return nullptr;
    }
  }
  return std::calloc(1, size ? size : 1);
}

void FreeMemory(void* memory) { std::free(memory); }

}  // namespace framework

// n > 0: the n-th allocation from now fails; n < 0: the -n-th and every later one; 0: none.
extern "C" PELLOQUIN_EXPORT void PelloquinTesting_FailAllocation(int nth) {
  counted = 0;
  injected = 0;
  failLater = nth < 0;
  failAt = nth < 0 ? -nth : nth;
}

extern "C" PELLOQUIN_EXPORT int PelloquinTesting_AllocationsInjected() { return injected.load(); }
