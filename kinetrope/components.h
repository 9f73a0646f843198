// The stand-in's component service: components registered by type and subtype, open instances
// with their storage, and calls by parameter block.
#pragma once

#include <string>

#include "abi/types.h"


namespace kt {

// Registers a component; answers false when one of that type and subtype is already there.
bool RegisterComponent(abi::FourCC type, abi::FourCC subtype, abi::ComponentEntry entry,
                       const std::string& origin);

// Opens the default component of a type and subtype: makes the instance and calls its Open.
// A failing Open is followed by its Close, and the instance is gone. [calling thread]
abi::Status OpenComponent(abi::FourCC type, abi::FourCC subtype, abi::ComponentInstance* out);
abi::Status CloseComponent(abi::ComponentInstance instance);
abi::Status CallComponent(abi::ComponentInstance instance, abi::ParameterBlock* block);
bool IsOpenInstance(abi::ComponentInstance instance);
// Attaches storage to an open instance, as HostSetInstanceStorage does (the stand-in's own
// components use it from their Open).
void SetInstanceStorage(abi::ComponentInstance instance, void* storage);

// An instance that belongs to a framework object rather than to a caller (a media's handler): made
// and ended by its owner with the storage given, never opened or closed by a call, not in the
// ledger of what callers hold. HostCloseComponent refuses it. Throws std::bad_alloc.
abi::ComponentInstance NewOwnedInstance(abi::FourCC type, abi::FourCC subtype,
                                        abi::ComponentEntry entry, void* storage);
void DisposeOwnedInstance(abi::ComponentInstance instance);
void* InstanceStorage(abi::ComponentInstance instance);
abi::FourCC InstanceSubtype(abi::ComponentInstance instance);

// The base helper: the target token it acts for (set through ttkn), or -1. [calling thread]
abi::Token BaseHelperToken(abi::ComponentInstance instance, bool* isBaseHelper);
// -1: the model's own CanDo answers; 0 or 1: every CanDo answers that.
void SetBaseCanDoAnswer(int32_t answer);
// Properties the base helper reports before its own (class 0 = any class), for the tests of what
// a panel does with the base helper's sizes; each keeps a plain value of at most 4 bytes.
void AddBaseProperty(abi::FourCC propertyClass, abi::FourCC id, abi::FourCC type, uint32_t size,
                     uint32_t flags);
void ClearBaseProperties();

}  // namespace kt
