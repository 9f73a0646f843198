#include "panels/anno/annotation_kinds.h"

#include <iterator>

#include "host/operations.h"

namespace panels::anno {

using plugin_abi::FourCC4;

AnnotationKind AnnotationKindTable[kAnnotationKindCount] = {
#define PELLOQUIN_ANNOTATION_KIND(key, userDataType, displayName) {FourCC4(key), userDataType, nullptr},
#include "abi/annotation_kinds.def"
};

namespace {

// The library's one static initializer: makes the display names, in row order. Its first
// ObStringConstant is the first framework call of the process and binds the framework library,
// on the thread that loads this library.
struct FillDisplayNames {
  FillDisplayNames() {
    static const char* const kNames[] = {
#define PELLOQUIN_ANNOTATION_KIND(key, userDataType, displayName) displayName,
#include "abi/annotation_kinds.def"
    };
    static_assert(std::size(kNames) == kAnnotationKindCount, "one row for each kind of the list");
    for (int i = 0; i < kAnnotationKindCount; ++i)
      AnnotationKindTable[i].displayName = host::ObStringConstant(kNames[i]);
  }
} fillDisplayNames;

}  // namespace
}  // namespace panels::anno
