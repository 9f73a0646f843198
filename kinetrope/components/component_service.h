// The stand-in's component service: components registered by type and subtype, open instances
// with their storage, and calls by parameter block.
#pragma once

#include <string>

#include "abi/types.h"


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

// The base helper: the target token it acts for (set through ttkn), or -1. [calling thread]
plugin_abi::Token BaseHelperToken(plugin_abi::ComponentInstance instance, bool* isBaseHelper);
// -1: the model's own CanDo answers; 0 or 1: every CanDo answers that.
void SetBaseCanDoAnswer(int32_t answer);
// Properties the base helper reports before its own (class 0 = any class), for the tests of what
// a panel does with the base helper's sizes; each keeps a plain value of at most 4 bytes.
void AddBaseProperty(plugin_abi::FourCC propertyClass, plugin_abi::FourCC id, plugin_abi::FourCC type, uint32_t size,
                     uint32_t flags);
void ClearBaseProperties();

}  // namespace kt
