// The stand-in's file version. On Windows it is the version resource (Kinetrope.rc); on ELF
// systems an ELF note named "Kinetrope", type 1, whose two 32-bit words are a.b and c.d, which the
// plug-in library's OS layer reads from the file.
#include <cstdint>

#if !defined(_WIN32)
namespace {
struct VersionNote {
  uint32_t nameSize;
  uint32_t descriptionSize;
  uint32_t type;
  char name[12];  // "Kinetrope" and its terminator, padded to a word
  uint32_t mostSignificant;
  uint32_t leastSignificant;
};

__attribute__((section(".note.kinetrope.version"), used, aligned(4)))
const VersionNote kVersionNote = {
    10, 8, 1, "Kinetrope",
    (uint32_t(KINETROPE_VERSION_A) << 16) | uint32_t(KINETROPE_VERSION_B),
    (uint32_t(KINETROPE_VERSION_C) << 16) | uint32_t(KINETROPE_VERSION_D)};
}  // namespace
#endif
