// Typed properties of the objects that tokens name (movies, tracks, and what later services add).
// Reached by HostGetTypedProperty/HostSetTypedProperty through a token, and by the base helper's
// HostGetObjectProperty/HostSetObjectProperty through the token of its target.
//
// Properties live in one registry keyed by (object kind, class, id). A service adds its own in its
// own file with a static registration:
//
//   static plugin_abi::Status GetTrackId(const kt::TokenTarget& t, void* value, uint32_t) {
//     uint32_t id = uint32_t(t.track->info.id);
//     std::memcpy(value, &id, 4);
//     return 0;
//   }
//   KT_TYPED_PROPERTY(TrackId, kt::kOnTracks, plugin_abi::FourCC4("nrml"), plugin_abi::FourCC4("ID  "),
//                     kt::Reads(plugin_abi::FourCC4("ui32"), 4, &GetTrackId));
//
// The registry checks every call before the getter or setter runs (see GetTypedProperty), so a
// getter may rely on: the target is alive and of a kind it was registered for, `value` is not
// null and holds at least the registered size, and the type is one it accepts. Getters and setters
// run with LockMovies() held.
#pragma once

#include <cstdint>

#include "abi/host_operations.h"
#include "abi/types.h"
#include "kinetrope/movie/movie.h"

namespace kt {

// ---- Calls -------------------------------------------------------------------------------------
// The checks, in order: the token names a live object (kNoSuchObject); the class and id are
// registered for that kind of object (kPropertyNotSupported, also what a getter answers for a
// property absent on one object); the property is readable (a get of a write-only property:
// kPropertyNotSupported) or writable (a set of a read-only one: kNotSettableErr); the value is not
// null (kParamErr); the type is one it accepts (kPropertyBadType); the size is at least the
// property's (kPropertyBadValueSize). Then a configured failure for (`selector`, class, id), when
// there is one, is answered instead of running. Every successful set is recorded in the call log
// (kLogTypedPropertyWrite, with `selector`).

// 0 and the value filled, or a nonzero status with the value untouched. [any thread]
plugin_abi::Status GetTypedProperty(plugin_abi::Token token, plugin_abi::FourCC propertyClass, plugin_abi::FourCC id,
                             plugin_abi::FourCC type, void* value, uint32_t size,
                             uint32_t selector = plugin_abi::sel::HostGetTypedProperty);
// 0 and the object changed, or a nonzero status with nothing changed. [any thread]
plugin_abi::Status SetTypedProperty(plugin_abi::Token token, plugin_abi::FourCC propertyClass, plugin_abi::FourCC id,
                             plugin_abi::FourCC type, const void* value, uint32_t size, uint32_t flags,
                             const plugin_abi::MetadataAttribute* attributes, int32_t attributeCount,
                             uint32_t selector = plugin_abi::sel::HostSetTypedProperty);

// ---- Registration ------------------------------------------------------------------------------

// The kinds of object a property is registered for, as a bit set.
using ObjectKinds = uint32_t;
constexpr ObjectKinds KindBit(TokenKind k) { return 1u << unsigned(k); }
constexpr ObjectKinds kOnMovies = KindBit(TokenKind::Movie);
constexpr ObjectKinds kOnTracks = KindBit(TokenKind::Track);
constexpr ObjectKinds kOnControllers = KindBit(TokenKind::Controller);

// What a set passes besides the value.
struct PropertyWrite {
  const void* value;  // borrowed; at least the registered size
  uint32_t size;      // as passed by the caller
  plugin_abi::FourCC type;   // as passed by the caller (one the property accepts)
  uint32_t flags;
  const plugin_abi::MetadataAttribute* attributes;  // borrowed, may be null
  int32_t attributeCount;
};

// Fills `value` (which holds `size` bytes, at least the registered size) or answers a status
// with `value` untouched.
using PropertyGetter = plugin_abi::Status (*)(const TokenTarget& target, void* value, uint32_t size);
// Changes the object and answers 0, or answers a status with nothing changed.
using PropertySetter = plugin_abi::Status (*)(const TokenTarget& target, const PropertyWrite& write);

// One direction of a property: the value type (and a second type name accepted for the same
// bytes, 0 for none), the least size, and the function. A null function: not possible this way.
struct PropertyAccess {
  plugin_abi::FourCC type = 0;
  plugin_abi::FourCC alternateType = 0;
  uint32_t size = 0;
  PropertyGetter get = nullptr;
  PropertySetter set = nullptr;
};
constexpr PropertyAccess Reads(plugin_abi::FourCC type, uint32_t size, PropertyGetter get,
                               plugin_abi::FourCC alternateType = 0) {
  return {type, alternateType, size, get, nullptr};
}
constexpr PropertyAccess Writes(plugin_abi::FourCC type, uint32_t size, PropertySetter set,
                                plugin_abi::FourCC alternateType = 0) {
  return {type, alternateType, size, nullptr, set};
}

struct TypedPropertyDef {
  ObjectKinds kinds;
  plugin_abi::FourCC propertyClass;
  plugin_abi::FourCC id;
  PropertyAccess read;   // from Reads(...), or {} for write-only
  PropertyAccess write;  // from Writes(...), or {} for read-only
};

// Adds a property during static initialisation. A (kind, class, id) registered twice, a size
// that does not fit the type, or a def without getter and setter stops the process at load with
// a message on stderr: a table fault, never a runtime state.
struct TypedPropertyRegistrar {
  explicit TypedPropertyRegistrar(const TypedPropertyDef& def);
};

}  // namespace kt

// KT_TYPED_PROPERTY(name, kinds, class, id, access [, access])
#define KT_TYPED_PROPERTY(name, kinds, propertyClass, id, ...)                                  \
  static const ::kt::TypedPropertyRegistrar kt_typed_property_##name(                          \
      ::kt::TypedPropertyDef{kinds, propertyClass, id, ::kt::detail::Read(__VA_ARGS__),       \
                             ::kt::detail::Write(__VA_ARGS__)})

namespace kt::detail {
// Sorts the one or two accesses of KT_TYPED_PROPERTY into its read and write halves.
constexpr PropertyAccess Read(const PropertyAccess& a) { return a.get ? a : PropertyAccess{}; }
constexpr PropertyAccess Read(const PropertyAccess& a, const PropertyAccess& b) {
  return a.get ? a : Read(b);
}
constexpr PropertyAccess Write(const PropertyAccess& a) { return a.set ? a : PropertyAccess{}; }
constexpr PropertyAccess Write(const PropertyAccess& a, const PropertyAccess& b) {
  return a.set ? a : Write(b);
}
}  // namespace kt::detail
