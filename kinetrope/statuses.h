// Statuses of the stand-in framework's own, beyond those the library shares.
#pragma once

#include "abi/types.h"

namespace kt {

enum : abi::Status {
  kBadComponentInstance = int32_t(0x80008001u),  // not an open instance
  kBadComponentSelector = int32_t(0x80008002u),  // a call the component does not answer
  kComponentNotFound = -2003,                     // no component of that type and subtype
  kPropertyNotSupported = -2195,                  // no such property for this object
  kPropertyBadValueSize = -2196,                  // a value buffer smaller than the property
  kPropertyBadType = -2197,                       // asked with another value type
  kNoSuchObject = -2198,                          // a token that names nothing
  kUserDataItemNotFound = -2026,                  // no user data item of that type and index
};

// A configured failure of a call on the base helper is keyed by this pseudo-selector.
constexpr uint32_t BaseHelperCallSelector(int16_t selector) {
  return 0xB0000000u | uint16_t(selector);
}

}  // namespace kt
