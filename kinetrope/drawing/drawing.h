// The stand-in's drawing model: regions as pixel sets, 1-bit offscreen worlds with real pixels,
// ports with their colours, clip and pen, and pictures recorded as lists of drawing operations,
// drawn in grey (black and white) or in the colours of the colour model.
//
// Coordinates are whole pixels; a pixel (x, y) covers the unit square whose top-left corner is
// the point (x, y), so a rectangle holds the pixels left <= x < right, top <= y < bottom. In a
// 1-bit image a set bit (1) is black, a clear bit (0) white. The pen is one pixel: a line from
// (h1, v1) to (h2, v2) sets the pixels whose top-left corners the line passes, both ends
// included; an outlined rectangle is the pixels just inside its edges.
//
// Everything here is used on the framework's calling thread; the live sets are guarded by one
// lock so that a stray call from another thread cannot corrupt them. [calling thread]
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "abi/types.h"

namespace kt {

// ---- pixel sets --------------------------------------------------------------------------------

// A run of pixels on one row: left <= x < right.
struct Span {
  int32_t left, right;
  bool operator==(const Span&) const = default;
};

// Rows top <= y < bottom that all hold the same spans (sorted, disjoint, not touching, none empty).
struct Band {
  int32_t top, bottom;
  std::vector<Span> spans;
  bool operator==(const Band&) const = default;
};

// A set of pixels: bands sorted from top to bottom, none empty, two that touch never hold the same
// spans (they are one band then). So two equal sets are equal values.
class PixelSet {
 public:
  PixelSet() = default;
  static PixelSet FromRect(const plugin_abi::Rect16& r);  // empty for an empty or inverted rectangle
  // The set pixels of rows `rows` of a 1-bit image, each row `rowBytes` long, whose top-left
  // pixel is at (originX, originY); `width` pixels a row.
  static PixelSet FromBits(const uint8_t* bits, int32_t rowBytes, int32_t width, int32_t rows,
                           int32_t originX, int32_t originY);

  bool Empty() const { return bands_.empty(); }
  plugin_abi::Rect16 Bounds() const;  // (0, 0, 0, 0) when empty
  bool Contains(int32_t x, int32_t y) const;
  const std::vector<Band>& bands() const { return bands_; }

  PixelSet Xor(const PixelSet& other) const;
  PixelSet Union(const PixelSet& other) const;
  PixelSet Intersect(const PixelSet& other) const;
  // Each pixel d of `to` is in the result when the pixel of `from` it comes from is in the set,
  // pixel d mapping to from.left + floor((d - to.left) * width(from) / width(to)) (rows alike):
  // nearest-neighbour scaling of the part of the set inside `from` onto `to`.
  PixelSet Scaled(const plugin_abi::Rect16& from, const plugin_abi::Rect16& to) const;

  bool operator==(const PixelSet&) const = default;

  // Builds a set from bands added top to bottom (each below the last); merges as it goes.
  void AppendRow(int32_t top, int32_t bottom, std::vector<Span> spans);

 private:
  friend class RegionBuilder;
  std::vector<Band> bands_;
};

// A set made from rectangles one at a time, the size of its region data known after each: adding
// a rectangle rebuilds only the bands its rows touch, so that a set of many rectangles is made in
// time that grows with their number (joining each to the whole set would grow with its square).
class RegionBuilder {
 public:
  void Add(const plugin_abi::Rect16& r);  // an empty or inverted rectangle adds nothing
  // The size in bytes of the set's region data (EncodeRegion), however large.
  int64_t DataBytes() const;
  const PixelSet& set() const { return set_; }
  PixelSet Take() { return std::move(set_); }

 private:
  PixelSet set_;
  int64_t bandBytes_ = 0;  // the bands' records: 6 bytes a band and 4 a span
};

// ---- region handles ----------------------------------------------------------------------------
// A region is a memory block (ledger kind kLiveRegion) whose data begin with its size in bytes
// (16 bits) and its bounding rectangle (top, left, bottom, right); an empty or rectangular region
// is those 10 bytes alone. Others go on with their bands: top, bottom, the number of spans, and
// each span's left and right, all 16-bit, ending with a band top of 0x7FFF.

enum : plugin_abi::Status16 {
  kRegionTooBigErr = -500,  // a region whose data would not fit in its 16-bit size
};

// The region data of a set; false when they would exceed 32767 bytes.
bool EncodeRegion(const PixelSet& set, std::vector<uint8_t>* out);
// Reads region data; false for data that are not a region's.
bool DecodeRegion(const uint8_t* data, size_t size, PixelSet* out);
// True for a live region handle; its set in *out.
bool ReadRegion(plugin_abi::Handle region, PixelSet* out);
// A new region handle holding `set` (counted allocation); null when it cannot be made.
plugin_abi::Handle NewRegionHandle(const PixelSet& set);
// Replaces a live region's set: 0, kRegionTooBigErr (the region is then empty) or kParamErr.
plugin_abi::Status16 WriteRegion(plugin_abi::Handle region, const PixelSet& set);

// ---- 1-bit images --------------------------------------------------------------------------------

// What a world's pixels handle refers to: the image record that the drawing calls take.
struct PixelImage {
  uint32_t tag;       // 'kpix' while alive
  uint8_t* base;      // rowBytes * height bytes, rows from the top, the leftmost pixel in bit 7
  int32_t rowBytes;
  plugin_abi::Rect16 bounds;
  int16_t depth;      // 1
};

// A plain 1-bit bitmap of the stand-in's own, e.g. decoded image data or a picture's pixels.
struct Bitmap {
  plugin_abi::Rect16 bounds{};
  int32_t rowBytes = 0;
  std::vector<uint8_t> bits;
  bool Get(int32_t x, int32_t y) const;  // false outside the bounds
};

// ---- drawing ---------------------------------------------------------------------------------------

// Draws `source` (its pixels within `sourceRect`) scaled into `destinationRect` of the current
// port's or a world's image, as HostCopyBitmap does: clipped to the image's bounds, to the
// current port's clip when the image is the current port's, and to `mask` when given; recorded
// in the current port's picture when one is open. Modes: 0 copy, 1 or, 2 xor, 3 bic.
void DrawBitmap(const Bitmap& source, const plugin_abi::Rect16& sourceRect, PixelImage* destination,
                const plugin_abi::Rect16& destinationRect, int16_t mode, const PixelSet* mask);

// The image of a live world given as a port (a world is a port), or null for the screen port or
// anything else.
PixelImage* PortImage(plugin_abi::Port port);
// The image of a live offscreen world, or null.
PixelImage* WorldImage(plugin_abi::OffscreenWorld world);
plugin_abi::Port CurrentPort();

// ---- pictures ----------------------------------------------------------------------------------------
// A picture is a memory block (ledger kind kLivePicture): its size (16 bits, the low half of the
// true size), its frame rectangle, then the operations recorded, each an opcode (16 bits), the
// length of what follows (32 bits) and that many bytes, ending with opcode 0x00FF.

// Drawing a picture starts with the pen at its frame's top-left corner, black on white, clipped
// to the frame.
struct PictureOp {
  enum Kind : uint16_t { kClip = 1, kForeColor = 2, kBackColor = 3, kEraseRect = 4,
                         kPaintRegion = 5, kCopyBits = 6, kMovePen = 7, kLine = 8,
                         kOutlineRect = 9, kEnd = 0xFF };
};
class PictureWriter {
 public:
  explicit PictureWriter(const plugin_abi::Rect16& frame);
  void Clip(const plugin_abi::Rect16& r);
  void ForeColor(int32_t index);
  void BackColor(int32_t index);
  void EraseRect(const plugin_abi::Rect16& r);
  void MovePen(int16_t h, int16_t v);
  void Line(int16_t h, int16_t v);  // from the pen, which moves there
  void OutlineRect(const plugin_abi::Rect16& r);
  void PaintRegion(const PixelSet& set);  // a set too complex for region data paints nothing
  void CopyBits(const Bitmap& source, const plugin_abi::Rect16& sourceRect, const plugin_abi::Rect16& dest,
                int16_t mode, const PixelSet* mask);
  // The picture's bytes, ended.
  std::vector<uint8_t> Finish() const;

 private:
  void Op(uint16_t kind, const std::vector<uint8_t>& payload);
  plugin_abi::Rect16 frame_;
  std::vector<uint8_t> ops_;
};

// The most pixels a canvas drawn from a picture may have.
constexpr int64_t kMaxCanvasPixels = 64 << 20;

// Draws a picture's operations onto a white canvas of its frame's size, one byte a pixel (0
// black, 255 white; every colour but white is black), rows from the top. 0, or kParamErr for
// anything that is not a live picture or holds malformed data, kMemFullErr for a frame beyond 64M
// pixels.
plugin_abi::Status RasterizePicture(plugin_abi::Handle picture, plugin_abi::Rect16* frame, std::vector<uint8_t>* pixels);
// The same in colour: four bytes a pixel, red, green, blue and alpha (255), each colour index as
// ColourRgba gives it.
plugin_abi::Status RasterizePictureRgba(plugin_abi::Handle picture, plugin_abi::Rect16* frame, std::vector<uint8_t>* rgba);

// A live picture's frame, read from its header without drawing it: 0, or kParamErr.
plugin_abi::Status PictureFrame(plugin_abi::Handle picture, plugin_abi::Rect16* frame);

// Whether a world is the current port or records a picture; used when a world is disposed.
void ForgetPort(plugin_abi::Port port);

// The 1-bit value a colour index draws: white (30) is 0, every other colour 1.
inline bool ColorBit(int32_t index) { return index != 30; }

// The colour model: the eight colour indices (plugin_abi::kColorBlack ... plugin_abi::kColorWhite) as
// 0xRRGGBBAA; an index outside the model is black.
uint32_t ColourRgba(int32_t colourIndex);

// Calls visit(x, y) for each pixel of the line from (x0, y0) to (x1, y1), both ends included.
template <typename Visit>
void ForEachLinePixel(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Visit visit) {
  int32_t dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = -(y1 > y0 ? y1 - y0 : y0 - y1);
  int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, error = dx + dy;
  for (;;) {
    visit(x0, y0);
    if (x0 == x1 && y0 == y1) return;
    int32_t e2 = 2 * error;
    if (e2 >= dy) error += dy, x0 += sx;
    if (e2 <= dx) error += dx, y0 += sy;
  }
}

// The pixels of a rectangle's outline (none for an empty one).
PixelSet OutlineOf(const plugin_abi::Rect16& r);

}  // namespace kt
