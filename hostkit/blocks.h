// The parameter blocks of the calls a host makes on a component, each written once. A block's
// words are the routine's parameters after the storage, in order, one pointer-sized word each
// (abi/types.h). Everything here is inline and builds the block only: a block made before a
// measured loop costs the loop nothing. Part of hostkit (hostkit/hostkit.h).
//
// Pointers put into a block are borrowed: they must stay valid until the call that takes the
// block has returned.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "abi/protocol.h"
#include "abi/types.h"

namespace hostkit {

// One word of a block: an integer widened as the routine's parameter is (a negative 16-bit selector
// keeps its sign), a pointer as its address.
template <class T>
constexpr uintptr_t Word(T value) {
  if constexpr (std::is_pointer_v<T>) return reinterpret_cast<uintptr_t>(value);
  else return static_cast<uintptr_t>(value);
}

// A block for `selector` with these words (at most kMaxBlockParams; more are left out).
constexpr plugin_abi::ParameterBlock Block(int16_t selector, std::initializer_list<uintptr_t> words) {
  plugin_abi::ParameterBlock block{};
  block.selector = selector;
  int n = 0;
  for (uintptr_t w : words) {
    if (n == plugin_abi::kMaxBlockParams) break;
    block.params[n++] = w;
  }
  block.paramBytes = uint8_t(n * sizeof(uintptr_t));
  return block;
}

// Open and Close (-1, -2): the instance itself.
inline plugin_abi::ParameterBlock OpenBlock(plugin_abi::ComponentInstance self) {
  return Block(plugin_abi::kSelectorOpen, {Word(self)});
}
inline plugin_abi::ParameterBlock CloseBlock(plugin_abi::ComponentInstance self) {
  return Block(plugin_abi::kSelectorClose, {Word(self)});
}
// CanDo (-3): whether the component answers `selector` (1 or 0).
constexpr plugin_abi::ParameterBlock CanDoBlock(int16_t selector) {
  return Block(plugin_abi::kSelectorCanDo, {Word(selector)});
}
// Version (-4): no words; the answer is the version. A component answers it before any Open, with
// no storage.
constexpr plugin_abi::ParameterBlock VersionBlock() { return Block(plugin_abi::kSelectorVersion, {}); }
// Target (-6): the component instance that acts for this one from now on.
inline plugin_abi::ParameterBlock TargetBlock(plugin_abi::ComponentInstance target) {
  return Block(plugin_abi::kSelectorTarget, {Word(target)});
}

// Property info (-11): class, id, and where the type, size and flags go.
inline plugin_abi::ParameterBlock InfoBlock(plugin_abi::FourCC propertyClass, plugin_abi::FourCC id,
                                            plugin_abi::FourCC* type, uint32_t* size, uint32_t* flags) {
  return Block(plugin_abi::kSelectorGetPropertyInfo, {propertyClass, id, Word(type), Word(size), Word(flags)});
}
// Property get (-12): class, id, the buffer's size and address, where the size used goes (may be
// null).
inline plugin_abi::ParameterBlock GetBlock(plugin_abi::FourCC propertyClass, plugin_abi::FourCC id,
                                           uint32_t bufferSize, void* buffer, uint32_t* sizeUsed) {
  return Block(plugin_abi::kSelectorGetProperty, {propertyClass, id, bufferSize, Word(buffer), Word(sizeUsed)});
}
// Property set (-13): class, id, the value's size and address.
inline plugin_abi::ParameterBlock SetBlock(plugin_abi::FourCC propertyClass, plugin_abi::FourCC id, uint32_t size,
                                           const void* value) {
  return Block(plugin_abi::kSelectorSetProperty, {propertyClass, id, size, Word(value)});
}
// The target token's set (pprp/ttkn): the movie or track a panel shows from now on.
inline plugin_abi::ParameterBlock SetTargetBlock(const plugin_abi::Token* token) {
  return SetBlock(plugin_abi::kTargetTokenClass, plugin_abi::kTargetTokenId, sizeof *token, token);
}

}  // namespace hostkit
