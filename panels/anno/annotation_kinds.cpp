#include "panels/anno/annotation_kinds.h"

#include "host/operations.h"

namespace panels::anno {

using abi::FourCC4;

AnnotationKind AnnotationKindTable[kAnnotationKindCount] = {
    {FourCC4("albm"), 0xA9616C62, nullptr}, {FourCC4("arts"), 0xA9415254, nullptr},
    {FourCC4("auth"), 0xA9617574, nullptr}, {FourCC4("cmmt"), 0xA9636D74, nullptr},
    {FourCC4("cprt"), 0xA9637079, nullptr}, {FourCC4("desc"), 0xA9646573, nullptr},
    {FourCC4("dtor"), 0xA9646972, nullptr}, {FourCC4("name"), 0xA96E616D, nullptr},
    {FourCC4("prod"), 0xA9707264, nullptr}, {FourCC4("soft"), 0xA9737772, nullptr},
};

namespace {

// The library's one static initializer: makes the display names, in row order. Its first
// ObStringConstant is the first framework call of the process and binds the framework library,
// on the thread that loads this library.
struct FillDisplayNames {
  FillDisplayNames() {
    static const char* const kNames[kAnnotationKindCount] = {
        "Album", "Artist", "Author", "Comment", "Copyright",
        "Description", "Director", "Title", "Producer", "Software"};
    for (int i = 0; i < kAnnotationKindCount; ++i)
      AnnotationKindTable[i].displayName = host::ObStringConstant(kNames[i]);
  }
} fillDisplayNames;

}  // namespace
}  // namespace panels::anno
