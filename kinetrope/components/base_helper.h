// The base helper brnd/base (kinetrope/components/base_helper.cpp): what other services and the
// control interface ask of it.
#pragma once

#include <cstdint>

#include "abi/types.h"

namespace kt {

// The target token a base helper instance acts for (set through ttkn), or -1; *isBaseHelper
// says whether `instance` is an open base helper at all. [calling thread]
plugin_abi::Token BaseHelperToken(plugin_abi::ComponentInstance instance, bool* isBaseHelper);
// -1: the model's own CanDo answers; 0 or 1: every CanDo answers that.
void SetBaseCanDoAnswer(int32_t answer);
// Properties the base helper reports before its own (class 0 = any class), for the tests of what
// a panel does with the base helper's sizes; each keeps a plain value of at most 4 bytes.
void AddBaseProperty(plugin_abi::FourCC propertyClass, plugin_abi::FourCC id, plugin_abi::FourCC type, uint32_t size,
                     uint32_t flags);
void ClearBaseProperties();

}  // namespace kt
