// HostCanReleaseLibrary: whether a client that loaded the framework library may drop its own
// reference. The stand-in answers true only after pinning itself in the process, so that the
// answer holds whoever else keeps a reference; a test can make it answer false.
#include <atomic>

#include "kinetrope/core/library_lifetime.h"
#include "kinetrope/core/registry.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

std::atomic<int32_t> canRelease{1};

bool PinSelf() {
#if defined(_WIN32)
  HMODULE self = nullptr;
  return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            reinterpret_cast<LPCSTR>(&PinSelf), &self) != 0;
#else
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&PinSelf), &info) || !info.dli_fname) return false;
  // RTLD_NODELETE keeps the object loaded for the life of the process; the reference this takes
  // is never dropped.
  return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
#endif
}

uint8_t CanReleaseLibrary() { return uint8_t(canRelease.load() != 0 && PinSelf()); }
KT_HANDLER(HostCanReleaseLibrary, &CanReleaseLibrary);

}  // namespace

namespace kt {
void SetCanReleaseLibrary(bool answer) { canRelease = answer ? 1 : 0; }
}  // namespace kt
