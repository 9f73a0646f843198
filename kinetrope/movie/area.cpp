// The `area` typed properties of movies and tracks: their display geometry (kinetrope/drawing/geometry.h)
// as the framework reads and sets it.
#include <cstring>

#include "kinetrope/drawing/geometry.h"
#include "kinetrope/movie/properties.h"

namespace kt {
namespace {

// Answers reads and writes of display geometry for movies and tracks alike. Each registration at
// the end ties a property to a value type, a byte size and a handler; the handler finds the
// target's Area through TargetArea and copies bytes to or from the caller's untyped buffer. Matrix
// reads come straight from the Area, while rectangles, width and height are computed on each read.
// Writes go through the SetDisplay functions, whose status is returned as it is.
constexpr plugin_abi::FourCC kArea = plugin_abi::FourCC4("area");
constexpr plugin_abi::FourCC kMatr = plugin_abi::FourCC4("matr");
constexpr plugin_abi::FourCC kQdrt = plugin_abi::FourCC4("qdrt");
constexpr plugin_abi::FourCC kFixd = plugin_abi::FourCC4("fixd");
constexpr plugin_abi::FourCC kUi32 = plugin_abi::FourCC4("ui32");

// The size argument is ignored here and in the other getters, so the bytes copied must match the
// size registered below.
plugin_abi::Status GetMatrix(const TokenTarget& t, void* value, uint32_t) {
  std::memcpy(value, &TargetArea(t).matrix, sizeof(plugin_abi::Matrix));
  return 0;
}
plugin_abi::Status SetMatrix(const TokenTarget& t, const PropertyWrite& w) {
  plugin_abi::Matrix m;
  std::memcpy(&m, w.value, sizeof m);
  return SetDisplayMatrix(TargetArea(t), m);
}
plugin_abi::Status GetDefaultMatrix(const TokenTarget& t, void* value, uint32_t) {
  const Area& a = TargetArea(t);
  // Without a default matrix the read fails and the caller's buffer stays untouched.
  if (!a.hasDefaultMatrix) return kPropertyNotSupported;
  std::memcpy(value, &a.defaultMatrix, sizeof(plugin_abi::Matrix));
  return 0;
}
plugin_abi::Status GetRect(const TokenTarget& t, void* value, uint32_t) {
  plugin_abi::Rect16 r = DisplayRect(TargetArea(t));
  std::memcpy(value, &r, sizeof r);
  return 0;
}
plugin_abi::Status GetDefaultRect(const TokenTarget& t, void* value, uint32_t) {
  plugin_abi::Rect16 r = DefaultRect(TargetArea(t));
  std::memcpy(value, &r, sizeof r);
  return 0;
}
// The display width and height in 16.16: the display rectangle's, whole pixels.
plugin_abi::Status GetWidth(const TokenTarget& t, void* value, uint32_t) {
  plugin_abi::Rect16 r = DisplayRect(TargetArea(t));
  // Edges of -10 and 630 give 640, stored as 0x02800000.
  plugin_abi::Fixed f = IntegerToFixed(int32_t(r.right) - r.left);
  std::memcpy(value, &f, 4);
  return 0;
}
plugin_abi::Status GetHeight(const TokenTarget& t, void* value, uint32_t) {
  plugin_abi::Rect16 r = DisplayRect(TargetArea(t));
  plugin_abi::Fixed f = IntegerToFixed(int32_t(r.bottom) - r.top);
  std::memcpy(value, &f, 4);
  return 0;
}
int32_t Pixels(const PropertyWrite& w) {
  uint32_t v;
  std::memcpy(&v, w.value, 4);
  // Values with the top bit set become -1, so 0x80000000 reaches the setter as -1 and 640 stays
  // 640.
  return v > 0x7FFFFFFFu ? -1 : int32_t(v);
}
plugin_abi::Status SetWidth(const TokenTarget& t, const PropertyWrite& w) {
  return SetDisplayWidth(TargetArea(t), Pixels(w));
}
plugin_abi::Status SetHeight(const TokenTarget& t, const PropertyWrite& w) {
  return SetDisplayHeight(TargetArea(t), Pixels(w));
}

constexpr ObjectKinds kVisual = kOnMovies | kOnTracks;

}  // namespace

// 36 must equal sizeof(plugin_abi::Matrix), the count both handlers copy.
KT_TYPED_PROPERTY(AreaMatrix, kVisual, kArea, plugin_abi::FourCC4("mtrx"),
                  Reads(kMatr, 36, &GetMatrix), Writes(kMatr, 36, &SetMatrix));
// No Writes entry: the defaults can only be read here.
KT_TYPED_PROPERTY(AreaDefaultMatrix, kVisual, kArea, plugin_abi::FourCC4("dmtr"),
                  Reads(kMatr, 36, &GetDefaultMatrix));
KT_TYPED_PROPERTY(AreaRect, kVisual, kArea, plugin_abi::FourCC4("rect"), Reads(kQdrt, 8, &GetRect));
KT_TYPED_PROPERTY(AreaDefaultRect, kVisual, kArea, plugin_abi::FourCC4("drct"),
                  Reads(kQdrt, 8, &GetDefaultRect));
// Reads and writes differ in type: 640 pixels read as fixed 41943040 but are written as plain 640,
// so a value read must be converted before it is written back.
KT_TYPED_PROPERTY(AreaWidth, kVisual, kArea, plugin_abi::FourCC4("widt"), Reads(kFixd, 4, &GetWidth),
                  Writes(kUi32, 4, &SetWidth));
KT_TYPED_PROPERTY(AreaHeight, kVisual, kArea, plugin_abi::FourCC4("hght"), Reads(kFixd, 4, &GetHeight),
                  Writes(kUi32, 4, &SetHeight));

}  // namespace kt
