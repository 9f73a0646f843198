// The binding to the framework library: six process-wide entries through which every host
// operation reaches the framework. Written during the first host operation (on the thread that
// loads this library), read-only once bound.
#pragma once

#include <cstddef>
#include <cstdint>

#include "abi/types.h"

namespace host {

struct BindingTable {
  void (*preCallHook)();                     // BindHostLibrary until bound, then null
  uint8_t (*selectorGate)(uint32_t selector);  // IsSelectorAvailable
  const void* gateFallback;                  // what a closed gate answers for ObLookupConstant:
                                             // a zero block (an allocator, a callbacks record)
  // The three framework exports, NotLoaded until bound. Each is entered with the arguments of the
  // operation it serves; the type only names the common shape.
  plugin_abi::Status (*dispatcher)();                        // "theKinetropeDispatcher"
  plugin_abi::Status (*callComponent)();                     // "_CallComponent" (bound, never called)
  plugin_abi::Status (*callComponentFunctionWithStorage)();  // "_CallComponentFunctionWithStorage"
};

// The operation stubs reach the dispatcher entry from assembly at this fixed offset.
constexpr int kDispatcherOffset = 3 * int(sizeof(void*));

// Answers kHostNotLoadedErr without doing anything: the entry of every framework export not yet
// bound.
plugin_abi::Status NotLoaded();

// The pre-call hook: loads and binds the framework library (see binding.cpp).
void BindHostLibrary();
uint8_t IsSelectorAvailable(uint32_t selector);

// The search for the framework library's folders, which LoadHostLibrary runs with buffers of
// 260 bytes less the library name's length; callable on their own, with buffers of any size.
// Each writes at most `size` bytes, and leaves the buffer terminated whenever size > 0: on
// failure it holds an empty path, never a cut one. Each folder found ends in a separator.
//
// The folder of the string value `valueName` of the framework's registry key, or empty.
void ReadRegistryFolder(const char* valueName, char* buffer, size_t size);
// The folder to load the library from, in order: that of the library already loaded in the
// process, the registry's two folders that exist, the system folder when it exists. Answers
// whether one was found.
bool FindHostLibraryFolder(char* buffer, size_t size);
// The second place to look: the registry's extension folder as it stands, else the library
// folder, followed by the subfolder "Kinetrope" when it is the system folder; or empty.
void FindHostExtensionFolder(char* buffer, size_t size);

}  // namespace host

extern "C" host::BindingTable PelloquinHostBinding;
