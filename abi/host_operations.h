// Facts about the host operations, generated from the one list in host_operations.def:
//   plugin_abi::sel::<name>  the selector,   plugin_abi::sig::<name>  the C signature,   plugin_abi::kOperations  all of
//   them, with their form and the ownership of the objects they hand out.
#pragma once

#include <type_traits>

#include "abi/types.h"

namespace plugin_abi {

enum class OpForm : uint8_t { Plain, Gated, Unhooked, WithStorage };
// Who owns an object that an operation hands out (host_operations.def).
enum class Ownership : uint8_t { None, Created, Borrowed };

namespace sel {
#define PELLOQUIN_HOST_OPERATION(name, selector, form, ownership, result, ...) \
  inline constexpr uint32_t name = selector;
#include "abi/host_operations.def"
#undef PELLOQUIN_HOST_OPERATION
}  // namespace sel

namespace sig {
#define PELLOQUIN_HOST_OPERATION(name, selector, form, ownership, result, ...) \
  using name = result(__VA_ARGS__);
#include "abi/host_operations.def"
#undef PELLOQUIN_HOST_OPERATION
}  // namespace sig

struct OperationInfo {
  const char* name;
  uint32_t selector;
  OpForm form;
  Ownership ownership;
};

inline constexpr OperationInfo kOperations[] = {
#define PELLOQUIN_HOST_OPERATION(name, selector, form, ownership, result, ...) \
  {#name, selector, OpForm::form, Ownership::ownership},
#include "abi/host_operations.def"
#undef PELLOQUIN_HOST_OPERATION
};

// Each operation's result and parameters as written in the list ("Track track, FourCC id"), for
// hosts that show a call by its signature (a trace decodes each argument by its type and name).
struct OperationSignatureText {
  uint32_t selector;
  const char* result;
  const char* parameters;
};
inline constexpr OperationSignatureText kOperationSignatures[] = {
#define PELLOQUIN_HOST_OPERATION(name, selector, form, ownership, result, ...) {selector, #result, #__VA_ARGS__},
#include "abi/host_operations.def"
#undef PELLOQUIN_HOST_OPERATION
};

// The operations that release what another one handed out, and which of their parameters (from
// 0) is released: an object, a block, a region, a world, a container, an instance.
struct ReleaseOperation {
  uint32_t selector;
  int parameter;
};
inline constexpr ReleaseOperation kReleaseOperations[] = {
    {sel::ObRelease, 0},         {sel::HostDisposeHandle, 0},         {sel::HostDisposeRegion, 0},
    {sel::HostDisposeOffscreen, 0}, {sel::HostDisposeItemContainer, 0}, {sel::HostCloseComponent, 0},
};

// Operations reached through the dispatcher by selector (all but the one with-storage call).
inline constexpr int kSelectorOperationCount = [] {
  int n = 0;
  for (const auto& op : kOperations) n += op.form != OpForm::WithStorage;
  return n;
}();

// Whether an operation of this signature hands out an object: its result is one, or it writes one
// through a parameter that points to an object type. An operation that does must say who owns it.
namespace ownership_check {
template <class T>
inline constexpr bool kIsObject =
    std::is_same_v<T, ObjectRef> || std::is_same_v<T, Handle> || std::is_same_v<T, ComponentInstance> ||
    std::is_same_v<T, Movie> || std::is_same_v<T, Track> || std::is_same_v<T, Media> ||
    std::is_same_v<T, UserData> || std::is_same_v<T, ItemContainer> || std::is_same_v<T, OffscreenWorld> ||
    std::is_same_v<T, Port>;
template <class T>
inline constexpr bool kWritesObject = false;
template <class T>
inline constexpr bool kWritesObject<T*> = kIsObject<T>;
template <class Signature>
struct HandsOut;
template <class Result, class... Args>
struct HandsOut<Result(Args...)> {
  static constexpr bool value =
      kIsObject<Result> || std::is_same_v<Result, const void*> || (kWritesObject<Args> || ...);
};
}  // namespace ownership_check

#define PELLOQUIN_HOST_OPERATION(name, selector, form, ownership, result, ...)            \
  static_assert((Ownership::ownership != Ownership::None) ==                              \
                    ownership_check::HandsOut<sig::name>::value,                          \
                #name ": an operation that hands out an object is tagged Created or "     \
                      "Borrowed, any other None");
#include "abi/host_operations.def"
#undef PELLOQUIN_HOST_OPERATION

}  // namespace plugin_abi
