// HostCanReleaseLibrary's answer (kinetrope/core/library_lifetime.cpp).
#pragma once

namespace kt {

// false: HostCanReleaseLibrary answers false from now on; true: it answers true again, once the
// stand-in has pinned itself in the process. [any thread]
void SetCanReleaseLibrary(bool answer);

}  // namespace kt
