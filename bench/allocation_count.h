// The process's allocations, counted: pelloquin_bench defines malloc, calloc, realloc and the
// aligned allocations over glibc's own, and every library the process loads (the stand-in, the
// plug-in library and the C++ runtime under them) resolves to these. Frees are not counted.
#pragma once

#include <cstdint>

namespace bench {

// Allocations made so far in the process, on every thread.
int64_t AllocationCount();

}  // namespace bench
