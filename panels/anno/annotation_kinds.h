// The ten kinds of text annotation, in the order in which a get lists them and a set removes them.
#pragma once

#include "abi/types.h"

namespace panels::anno {

struct AnnotationKind {
  plugin_abi::FourCC key;           // the common key, e.g. albm
  plugin_abi::FourCC userDataType;  // the user-data type: 0xA9 (the sign ©) and three letters
  plugin_abi::ObjectRef displayName;  // constant string, made when the library loads; read by no operation
};

inline constexpr int kAnnotationKindCount = 10;

// Filled at load time by the library's one static initializer. [read-only after load]
extern AnnotationKind AnnotationKindTable[kAnnotationKindCount];

}  // namespace panels::anno
