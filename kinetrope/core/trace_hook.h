// What the dispatcher and the accounting offer a trace of host operations
// (kinetrope/control/trace.h): while tracing is on, the dispatcher continues in an operation's
// recording wrapper instead of its handler, and everything the stand-in frees is told to an
// observer, so that a trace forgets the names of what is gone. Off, the dispatcher reads one flag
// more per call and a free one pointer more. [any thread]
#pragma once

#include <cstdint>

namespace kt {

// The wrapper for a selector (same signature as its handler), registered once during static
// initialisation.
void RegisterTracedOperation(uint32_t selector, void* wrapper);
// The dispatcher continues in the wrappers from now on (true) or in the handlers again (false).
void SetTracing(bool on);
bool Tracing();

// Told of every object, block, region, picture, world, container, data reference and instance as
// it is freed (after its registry let it go), while an observer is set; null clears it. The
// observer must not call back into the accounting.
using DeathObserver = void (*)(const void* item);
void SetDeathObserver(DeathObserver observer);
void NoteDeath(const void* item);

}  // namespace kt
