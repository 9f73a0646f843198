/*
 * Wraps calloc and free; a request for zero bytes asks for one.
 */
#include "framework/allocator/allocator.h"

#include <cstdlib>

namespace framework {

void* AllocateZeroed(size_t size) { return std::calloc(1, size ? size : 1); }
void FreeMemory(void* memory) { std::free(memory); }

}  // namespace framework
