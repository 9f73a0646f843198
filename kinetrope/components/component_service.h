// The stand-in's component service: components registered by type and subtype, open instances
// with their storage, and calls by parameter block.
#pragma once

#include <string>

#include "abi/types.h"

// An instance: what the component service keeps of it. Owned by the service from Open to Close.
struct plugin_abi::ComponentInstanceRecord {
  plugin_abi::FourCC type = 0;
  plugin_abi::FourCC subtype = 0;
  plugin_abi::ComponentEntry entry = nullptr;
  void* storage = nullptr;  // what the component attached (HostSetInstanceStorage)
};

namespace kt {

// Registers a component; answers false when one of that type and subtype is already there.
bool RegisterComponent(plugin_abi::FourCC type, plugin_abi::FourCC subtype, plugin_abi::ComponentEntry entry,
                       const std::string& origin);

// Opens the default component of a type and subtype: makes the instance and calls its Open.
// A failing Open is followed by its Close, and the instance is gone. [calling thread]
plugin_abi::Status OpenComponent(plugin_abi::FourCC type, plugin_abi::FourCC subtype, plugin_abi::ComponentInstance* out);
plugin_abi::Status CloseComponent(plugin_abi::ComponentInstance instance);
plugin_abi::Status CallComponent(plugin_abi::ComponentInstance instance, plugin_abi::ParameterBlock* block);
bool IsOpenInstance(plugin_abi::ComponentInstance instance);
// Attaches storage to an open instance, as HostSetInstanceStorage does (the stand-in's own
// components use it from their Open).
void SetInstanceStorage(plugin_abi::ComponentInstance instance, void* storage);

// An instance that belongs to a framework object rather than to a caller (a media's handler): made
// and ended by its owner with the storage given, never opened or closed by a call, not in the
// ledger of what callers hold. HostCloseComponent refuses it. Throws std::bad_alloc.
plugin_abi::ComponentInstance NewOwnedInstance(plugin_abi::FourCC type, plugin_abi::FourCC subtype,
                                        plugin_abi::ComponentEntry entry, void* storage);
void DisposeOwnedInstance(plugin_abi::ComponentInstance instance);
void* InstanceStorage(plugin_abi::ComponentInstance instance);
plugin_abi::FourCC InstanceSubtype(plugin_abi::ComponentInstance instance);

// Loads a component library by full path and registers the entry points of abi/components.h
// that it exports: answers how many were registered (with `error` saying why when none was), or
// a negative status (kParamErr, kComponentNotFound) with `error` set. The library stays loaded
// until ReleaseComponentLibrary.
int32_t LoadComponentLibrary(const char* fullPath, std::string* error);
// Unregisters the components of a library that LoadComponentLibrary loaded and lets it go:
// answers how many were unregistered, or kComponentNotFound for a path it did not load.
int32_t ReleaseComponentLibrary(const char* fullPath);

}  // namespace kt
