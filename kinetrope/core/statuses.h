// The framework's statuses, named once in abi/statuses.def, as the stand-in's own code spells them.
#pragma once

#include "abi/types.h"

namespace kt {

using plugin_abi::kBadComponentInstance;    // not an open instance
using plugin_abi::kComponentNotFound;       // no component of that type and subtype
using plugin_abi::kFileNotFound;            // a data reference's file that is not there
using plugin_abi::kInvalidMediaErr;        // a track without media
using plugin_abi::kMovieFileErr;            // a movie file cannot be read or written
using plugin_abi::kMovieFormatErr;          // a movie document is malformed (the message says where)
using plugin_abi::kNoSuchObject;            // a token that names nothing
using plugin_abi::kPropertyBadType;         // asked with another value type
using plugin_abi::kPropertyBadValueSize;    // a value buffer smaller than the property
using plugin_abi::kPropertyNotSupported;    // no such property for this object
using plugin_abi::kSelectorNotImplemented;  // a call the component does not answer
using plugin_abi::kUserDataItemNotFound;    // no user data item of that type and index

// A configured failure of a call on the base helper is keyed by this pseudo-selector.
constexpr uint32_t BaseHelperCallSelector(int16_t selector) {
  return 0xB0000000u | uint16_t(selector);
}

// A configured failure of a call on a media handler (kinetrope/components/media_handlers.cpp) is keyed by
// this pseudo-selector.
constexpr uint32_t MediaHandlerCallSelector(int16_t selector) {
  return 0xC0000000u | uint16_t(selector);
}

// And one of a call on an image importer (kinetrope/components/image_importer.cpp) by this one.
constexpr uint32_t ImporterCallSelector(int16_t selector) {
  return 0xD0000000u | uint16_t(selector);
}

}  // namespace kt
