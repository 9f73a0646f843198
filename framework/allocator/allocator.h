// The one allocator through which the library makes its own memory (instance records, layouts,
// conversion buffers). The shipped library never fails it on purpose; the test build
// (Pelloquin-faults.kpa) can be told to fail its N-th allocation, so that every path on which the
// library runs out of memory is exercised.
#pragma once

#include <cstddef>

namespace framework {

// Zero-filled memory, or null when there is none. +1: release with FreeMemory.
void* AllocateZeroed(size_t size);
void FreeMemory(void* memory);

}  // namespace framework
