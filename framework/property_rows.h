// Helpers for writing property tables as constant data.
#pragma once

#include "abi/types.h"
#include "framework/property.h"

namespace framework {

// Size of a pointer-valued property (pictures, object references): one word.
inline constexpr uint32_t kPointerSize = uint32_t(sizeof(void*));

constexpr PropertyDescriptor Row(const char (&propertyClass)[5], const char (&id)[5],
                                 const char (&type)[5], uint32_t size, uint32_t flags) {
  return {FourCC4(propertyClass), FourCC4(id), FourCC4(type), size, flags};
}

}  // namespace framework
