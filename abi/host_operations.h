// Facts about the host operations, generated from the one list in host_operations.def:
//   abi::sel::<name>  the selector,   abi::sig::<name>  the C signature,   abi::kOperations  all of them.
#pragma once

#include "abi/types.h"

namespace abi {

enum class OpForm : uint8_t { Plain, Gated, Unhooked, WithStorage };

namespace sel {
#define KT_OP(name, selector, form, result, ...) inline constexpr uint32_t name = selector;
#include "abi/host_operations.def"
#undef KT_OP
}  // namespace sel

namespace sig {
#define KT_OP(name, selector, form, result, ...) using name = result(__VA_ARGS__);
#include "abi/host_operations.def"
#undef KT_OP
}  // namespace sig

struct OperationInfo {
  const char* name;
  uint32_t selector;
  OpForm form;
};

inline constexpr OperationInfo kOperations[] = {
#define KT_OP(name, selector, form, result, ...) {#name, selector, OpForm::form},
#include "abi/host_operations.def"
#undef KT_OP
};

// Operations reached through the dispatcher by selector (all but the one with-storage call).
inline constexpr int kSelectorOperationCount = [] {
  int n = 0;
  for (const auto& op : kOperations) n += op.form != OpForm::WithStorage;
  return n;
}();

}  // namespace abi
