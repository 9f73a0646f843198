// Pictures: the recording of drawing operations into a picture's data, and the drawing of those
// data onto a grey or colour canvas (for hosts and tests, through the control interface, also as a
// PNG file); the colour model.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <new>

#include "kinetrope/drawing/drawing.h"
#include "kinetrope/objects/memory_blocks.h"

namespace kt {

using plugin_abi::Rect16;

namespace {

// Bytes go in as they lie in memory, in the machine's own byte order, and Reader copies them back
// the same way. Writer and reader must therefore agree on the width and order of the fields.
void Put(std::vector<uint8_t>* out, const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  out->insert(out->end(), b, b + n);
}
void Put16(std::vector<uint8_t>* out, int16_t v) { Put(out, &v, 2); }
void Put32(std::vector<uint8_t>* out, int32_t v) { Put(out, &v, 4); }
void PutRect(std::vector<uint8_t>* out, const Rect16& r) { Put(out, &r, sizeof r); }

// Reads what the writer wrote; every read is checked against the end.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  // The length is compared with the bytes left, never by advancing p_ first, so no pointer past
  // end_ is ever formed. A refused read leaves both the position and *out as they were.
  bool Get(void* out, size_t n) {
    if (size_t(end_ - p_) < n) return false;
    std::memcpy(out, p_, n);
    p_ += n;
    return true;
  }
  bool Skip(size_t n) {
    if (size_t(end_ - p_) < n) return false;
    p_ += n;
    return true;
  }
  const uint8_t* here() const { return p_; }
  size_t left() const { return size_t(end_ - p_); }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// Rectangles that only touch give the all-zero rectangle rather than an inverted or thin one: rows
// 0 to 10 and rows 10 to 20 meet at top 10, bottom 10, which counts as empty.
Rect16 Intersection(const Rect16& a, const Rect16& b) {
  Rect16 r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
           std::min(a.right, b.right)};
  if (r.top >= r.bottom || r.left >= r.right) return {0, 0, 0, 0};
  return r;
}

}  // namespace

// ---- recording ---------------------------------------------------------------------------------

PictureWriter::PictureWriter(const Rect16& frame) : frame_(frame) {}

// One record is the kind in 2 bytes, the payload length in 4, then the payload; a rectangle
// operation takes 2 + 4 + 8 = 14 bytes. DrawPicture relies on the length to bound its reads and to
// step to the next record.
void PictureWriter::Op(uint16_t kind, const std::vector<uint8_t>& payload) {
  Put(&ops_, &kind, 2);
  Put32(&ops_, int32_t(payload.size()));
  ops_.insert(ops_.end(), payload.begin(), payload.end());
}

// When drawn, this rectangle replaces the current clip; it is not intersected with the one before.
void PictureWriter::Clip(const Rect16& r) {
  std::vector<uint8_t> p;
  PutRect(&p, r);
  Op(PictureOp::kClip, p);
}
void PictureWriter::ForeColor(int32_t index) {
  std::vector<uint8_t> p;
  Put32(&p, index);
  Op(PictureOp::kForeColor, p);
}
void PictureWriter::BackColor(int32_t index) {
  std::vector<uint8_t> p;
  Put32(&p, index);
  Op(PictureOp::kBackColor, p);
}
void PictureWriter::EraseRect(const Rect16& r) {
  std::vector<uint8_t> p;
  PutRect(&p, r);
  Op(PictureOp::kEraseRect, p);
}
// The horizontal value comes first, unlike the top-then-left order of a Rect16. DrawPicture reads
// it back in this order.
void PictureWriter::MovePen(int16_t h, int16_t v) {
  std::vector<uint8_t> p;
  Put16(&p, h);
  Put16(&p, v);
  Op(PictureOp::kMovePen, p);
}
// Only the end point is recorded. The line starts wherever the pen stands when the record is
// drawn, so its place after the preceding MovePen or Line matters.
void PictureWriter::Line(int16_t h, int16_t v) {
  std::vector<uint8_t> p;
  Put16(&p, h);
  Put16(&p, v);
  Op(PictureOp::kLine, p);
}
void PictureWriter::OutlineRect(const Rect16& r) {
  std::vector<uint8_t> p;
  PutRect(&p, r);
  Op(PictureOp::kOutlineRect, p);
}
void PictureWriter::PaintRegion(const PixelSet& set) {
  std::vector<uint8_t> p;
  // A set whose data would exceed 32767 bytes does not encode, and then no record is written. A
  // record with partial data would make DrawPicture refuse the whole picture.
  if (EncodeRegion(set, &p)) Op(PictureOp::kPaintRegion, p);
}

// The source pixels are kept for the part of the source rectangle that the source holds; the
// rest of the rectangle reads white, as it does when copied.
void PictureWriter::CopyBits(const Bitmap& source, const Rect16& sourceRect, const Rect16& dest,
                             int16_t mode, const PixelSet* mask) {
  Rect16 kept = Intersection(sourceRect, source.bounds);
  int32_t width = int32_t(kept.right) - kept.left, rows = int32_t(kept.bottom) - kept.top;
  // Rows are packed to whole bytes: 10 pixels take (10 + 7) / 8 = 2. DrawCopyBits accepts no other
  // value for this width.
  int32_t rowBytes = (width + 7) / 8;
  std::vector<uint8_t> p;
  PutRect(&p, sourceRect);
  PutRect(&p, dest);
  Put16(&p, mode);
  PutRect(&p, kept);
  Put32(&p, rowBytes);
  size_t at = p.size();
  // The new bytes start as zero, which is white, so the loops need to set only the black bits. The
  // leftmost pixel is the high bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1 of its row.
  p.resize(at + size_t(rowBytes) * size_t(rows), 0);
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < width; ++x)
      if (source.Get(kept.left + x, kept.top + y))
        p[at + size_t(y) * size_t(rowBytes) + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
  std::vector<uint8_t> maskData;
  uint8_t hasMask = mask && EncodeRegion(*mask, &maskData) ? 1 : 0;
  Put(&p, &hasMask, 1);
  if (hasMask) p.insert(p.end(), maskData.begin(), maskData.end());
  Op(PictureOp::kCopyBits, p);
}

// The result is put together in a fresh vector and ops_ is left alone, so recording may go on and
// Finish may be called again. With nothing recorded the data are 16 bytes: the size (2), the frame
// (8) and the end record (6).
std::vector<uint8_t> PictureWriter::Finish() const {
  std::vector<uint8_t> out;
  Put16(&out, 0);
  PutRect(&out, frame_);
  out.insert(out.end(), ops_.begin(), ops_.end());
  uint16_t end = PictureOp::kEnd;
  Put(&out, &end, 2);
  Put32(&out, 0);
  // The size field keeps only the low 16 bits: 70000 bytes are stored as 4464. DrawPicture and
  // PictureFrame step over it and use the block's own size instead.
  int16_t size = int16_t(uint16_t(out.size() & 0xFFFF));
  std::memcpy(out.data(), &size, 2);
  return out;
}

// ---- drawing a picture ------------------------------------------------------------------------------

namespace {

// The colours of the model, in the order of their slots; a canvas keeps a slot a pixel.
struct ModelColour {
  int32_t index;
  // Red is in the highest byte and alpha in the lowest: 0xDD0000FF is red 0xDD, green 0, blue 0,
  // alpha 0xFF.
  uint32_t rgba;
};
constexpr ModelColour kModel[] = {
    {plugin_abi::kColorWhite, 0xFFFFFFFFu}, {plugin_abi::kColorBlack, 0x000000FFu},
    {plugin_abi::kColorRed, 0xDD0000FFu},   {plugin_abi::kColorGreen, 0x00A000FFu},
    {plugin_abi::kColorBlue, 0x0000D4FFu},  {plugin_abi::kColorCyan, 0x00ABEAFFu},
    {plugin_abi::kColorMagenta, 0xF20884FFu}, {plugin_abi::kColorYellow, 0xFCF305FFu},
};
// These are positions in kModel. Moving white or black in the table means changing them too.
constexpr uint8_t kWhiteSlot = 0, kBlackSlot = 1;

// The slot of a colour index; an index outside the model is black.
uint8_t SlotOf(int32_t index) {
  for (uint8_t slot = 0; slot < std::size(kModel); ++slot)
    if (kModel[slot].index == index) return slot;
  return kBlackSlot;
}

// The state of one drawing pass: the target pixels, which it does not own, and the clip, colours
// and pen that records change as they are read. frame must stay ahead of penH and penV, whose
// initial values are taken from it.
struct Canvas {
  Rect16 frame;
  int32_t width, height;
  std::vector<uint8_t>* pixels;  // a colour slot a pixel
  Rect16 clip = {-32767, -32767, 32767, 32767};
  uint8_t fore = kBlackSlot, back = kWhiteSlot;
  int32_t penH = frame.left, penV = frame.top;

  // There is no range check here. Callers must first limit the point with Area or Inside. With a
  // frame at left 10, top 5 and a width of 20, the point (12, 6) is pixel 1 * 20 + 2 = 22.
  void Set(int32_t x, int32_t y, uint8_t slot) {
    (*pixels)[size_t(y - frame.top) * size_t(width) + size_t(x - frame.left)] = slot;
  }
  bool At(int32_t x, int32_t y) const {  // the 1-bit value: black for every colour but white
    return (*pixels)[size_t(y - frame.top) * size_t(width) + size_t(x - frame.left)] != kWhiteSlot;
  }
  // Including the frame keeps Set within the pixels however large the recorded clip is. When
  // nothing is left, the zero rectangle makes every loop over it run no times.
  Rect16 Area(const Rect16& r) const { return Intersection(Intersection(r, frame), clip); }
  bool Inside(int32_t x, int32_t y) const {
    Rect16 a = Area(frame);
    return x >= a.left && x < a.right && y >= a.top && y < a.bottom;
  }
  void Fill(const PixelSet& set, uint8_t slot) {
    PixelSet area = set.Intersect(PixelSet::FromRect(Area(frame)));
    for (const Band& band : area.bands())
      for (int32_t y = band.top; y < band.bottom; ++y)
        for (const Span& s : band.spans)
          for (int32_t x = s.left; x < s.right; ++x) Set(x, y, slot);
  }
  void Line(int32_t h, int32_t v) {
    // Each pixel is tested on its own instead of trimming the end points, so clipping cannot shift
    // the pixels that remain visible.
    ForEachLinePixel(penH, penV, h, v, [&](int32_t x, int32_t y) {
      if (Inside(x, y)) Set(x, y, fore);
    });
    // The pen moves even if no pixel was visible, so the next line still joins on.
    penH = h, penV = v;
  }
};

bool DrawCopyBits(Reader& r, uint32_t length, Canvas& c) {
  // A separate reader over this record leaves r where it was, and DrawPicture then skips the
  // record. A false result means malformed data and ends the whole drawing.
  Reader op(r.here(), length);
  Rect16 sourceRect, dest, kept;
  int16_t mode;
  int32_t rowBytes;
  if (!op.Get(&sourceRect, 8) || !op.Get(&dest, 8) || !op.Get(&mode, 2) || !op.Get(&kept, 8) ||
      !op.Get(&rowBytes, 4))
    return false;
  int64_t width = int64_t(kept.right) - kept.left, rows = int64_t(kept.bottom) - kept.top;
  // The order matters: with width and rows known not to be negative and rowBytes tied to the
  // width, the product is a true byte count. It is compared with what the record holds before
  // anything is copied.
  if (width < 0 || rows < 0 || rowBytes != (width + 7) / 8 || mode < 0 || mode > 3 ||
      uint64_t(rowBytes) * uint64_t(rows) > op.left())
    return false;
  Bitmap source;
  source.bounds = kept;
  source.rowBytes = rowBytes;
  source.bits.assign(op.here(), op.here() + size_t(rowBytes) * size_t(rows));
  op.Skip(source.bits.size());
  uint8_t hasMask = 0;
  if (!op.Get(&hasMask, 1) || hasMask > 1) return false;
  PixelSet mask;
  if (hasMask && !DecodeRegion(op.here(), op.left(), &mask)) return false;
  const int64_t sw = int64_t(sourceRect.right) - sourceRect.left, sh = int64_t(sourceRect.bottom) - sourceRect.top;
  const int64_t dw = int64_t(dest.right) - dest.left, dh = int64_t(dest.bottom) - dest.top;
  // An empty rectangle is valid and draws nothing. Leaving here also keeps dh and dw from being
  // zero in the divisions below.
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return true;
  Rect16 area = c.Area(dest);
  for (int32_t y = area.top; y < area.bottom; ++y) {
    // Each destination row takes the source row at the scaled offset, rounded down: 4 source rows
    // over 8 destination rows put offset 3 at 3 * 4 / 8 = 1. The area lies inside dest, so the
    // offset is never negative, and 64 bits hold the product of two 16-bit spans.
    int32_t sy = int32_t(sourceRect.top + (int64_t(y) - dest.top) * sh / dh);
    for (int32_t x = area.left; x < area.right; ++x) {
      if (hasMask && !mask.Contains(x, y)) continue;
      int32_t sx = int32_t(sourceRect.left + (int64_t(x) - dest.left) * sw / dw);
      // Source pixels outside the kept part read white, because Bitmap::Get answers false there.
      bool s = source.Get(sx, sy), was = c.At(x, y), d = was;
      // A white source pixel changes the bit only in mode 0. A black one over black stays black in
      // modes 0 and 1 and turns white in 2 and 3; over white it draws black in all but mode 3.
      switch (mode) {
        case 0: d = s; break;
        case 1: d = d || s; break;
        case 2: d = d != s; break;
        default: d = d && !s; break;
      }
      // A 1-bit source draws black and white; a pixel whose bit stays keeps its colour.
      if (mode == 0 || d != was) c.Set(x, y, d ? kBlackSlot : kWhiteSlot);
    }
  }
  return true;
}

// Draws the picture's operations onto a canvas of colour slots.
plugin_abi::Status DrawPicture(plugin_abi::Handle picture, Rect16* frameOut, std::vector<uint8_t>* pixels) {
  LiveKind kind;
  // The block is checked before the handle is dereferenced in the next line.
  if (!IsLiveBlock(picture, &kind) || kind != kLivePicture) return plugin_abi::kParamErr;
  Reader r(reinterpret_cast<const uint8_t*>(*picture), size_t(BlockSize(picture)));
  int16_t size;
  Rect16 frame;
  if (!r.Get(&size, 2) || !r.Get(&frame, 8) || frame.top > frame.bottom || frame.left > frame.right)
    return plugin_abi::kParamErr;
  int32_t width = int32_t(frame.right) - frame.left, height = int32_t(frame.bottom) - frame.top;
  // The limit is tested before the pixels are allocated, so a frame of absurd size costs no
  // memory. A frame with equal edges passes; its records are still read and checked.
  if (int64_t(width) * height > kMaxCanvasPixels) return plugin_abi::kMemFullErr;
  try {
    pixels->assign(size_t(width) * size_t(height), kWhiteSlot);
  } catch (const std::bad_alloc&) {
    return plugin_abi::kMemFullErr;
  }
  Canvas c{frame, width, height, pixels};
  for (;;) {
    uint16_t kind16;
    uint32_t length;
    // The loop ends well only at an end record; data that stop earlier are refused. By then
    // *pixels may hold a partial drawing, while *frameOut is still unset.
    if (!r.Get(&kind16, 2) || !r.Get(&length, 4) || length > r.left()) return plugin_abi::kParamErr;
    if (kind16 == PictureOp::kEnd) break;
    // Bounding the reader to this record keeps one operation from reading into the next.
    Reader op(r.here(), length);
    switch (kind16) {
      case PictureOp::kClip:
        if (length != 8 || !op.Get(&c.clip, 8)) return plugin_abi::kParamErr;
        break;
      case PictureOp::kForeColor:
      case PictureOp::kBackColor: {
        int32_t index;
        if (length != 4 || !op.Get(&index, 4)) return plugin_abi::kParamErr;
        (kind16 == PictureOp::kForeColor ? c.fore : c.back) = SlotOf(index);
        break;
      }
      case PictureOp::kEraseRect: {
        Rect16 rect;
        if (length != 8 || !op.Get(&rect, 8)) return plugin_abi::kParamErr;
        c.Fill(PixelSet::FromRect(rect), c.back);
        break;
      }
      case PictureOp::kMovePen:
      case PictureOp::kLine: {
        int16_t h, v;
        if (length != 4 || !op.Get(&h, 2) || !op.Get(&v, 2)) return plugin_abi::kParamErr;
        if (kind16 == PictureOp::kLine) c.Line(h, v);
        else c.penH = h, c.penV = v;
        break;
      }
      case PictureOp::kOutlineRect: {
        Rect16 rect;
        if (length != 8 || !op.Get(&rect, 8)) return plugin_abi::kParamErr;
        c.Fill(OutlineOf(rect), c.fore);
        break;
      }
      case PictureOp::kPaintRegion: {
        PixelSet set;
        if (!DecodeRegion(op.here(), length, &set)) return plugin_abi::kParamErr;
        c.Fill(set, c.fore);
        break;
      }
      case PictureOp::kCopyBits:
        if (!DrawCopyBits(r, length, c)) return plugin_abi::kParamErr;
        break;
      default:
        return plugin_abi::kParamErr;
    }
    // This cannot fail, since length was compared with the bytes left above and no case has moved
    // r.
    r.Skip(length);
  }
  if (frameOut) *frameOut = frame;
  return 0;
}

}  // namespace

uint32_t ColourRgba(int32_t colourIndex) { return kModel[SlotOf(colourIndex)].rgba; }

// Four strips one pixel thick, all inside the rectangle: for rows 0 to 10 and columns 0 to 20 they
// are rows 0 and 9 and columns 0 and 19. Union lets corners overlap, and a rectangle one pixel
// thick comes out as itself.
PixelSet OutlineOf(const Rect16& r) {
  if (r.top >= r.bottom || r.left >= r.right) return {};
  return PixelSet::FromRect({r.top, r.left, int16_t(r.top + 1), r.right})
      .Union(PixelSet::FromRect({int16_t(r.bottom - 1), r.left, r.bottom, r.right}))
      .Union(PixelSet::FromRect({r.top, r.left, r.bottom, int16_t(r.left + 1)}))
      .Union(PixelSet::FromRect({r.top, int16_t(r.right - 1), r.bottom, r.right}));
}

// Reads the header alone, with the checks DrawPicture makes on it. Success says nothing about the
// records that follow, and frameOut must not be null here.
plugin_abi::Status PictureFrame(plugin_abi::Handle picture, Rect16* frameOut) {
  LiveKind kind;
  if (!IsLiveBlock(picture, &kind) || kind != kLivePicture) return plugin_abi::kParamErr;
  Reader r(reinterpret_cast<const uint8_t*>(*picture), size_t(BlockSize(picture)));
  int16_t size;
  Rect16 frame;
  if (!r.Get(&size, 2) || !r.Get(&frame, 8) || frame.top > frame.bottom || frame.left > frame.right)
    return plugin_abi::kParamErr;
  *frameOut = frame;
  return 0;
}

plugin_abi::Status RasterizePicture(plugin_abi::Handle picture, Rect16* frameOut, std::vector<uint8_t>* pixels) {
  if (plugin_abi::Status status = DrawPicture(picture, frameOut, pixels)) return status;
  // The slots are turned into grey levels in place, and every colour but white becomes 0, even
  // yellow.
  for (uint8_t& p : *pixels) p = p == kWhiteSlot ? 255 : 0;
  return 0;
}

plugin_abi::Status RasterizePictureRgba(plugin_abi::Handle picture, Rect16* frameOut, std::vector<uint8_t>* rgba) {
  std::vector<uint8_t> slots;
  if (plugin_abi::Status status = DrawPicture(picture, frameOut, &slots)) return status;
  try {
    rgba->resize(slots.size() * 4);
  } catch (const std::bad_alloc&) {
    return plugin_abi::kMemFullErr;
  }
  for (size_t i = 0; i < slots.size(); ++i) {
    // A slot can index the table directly, because canvas pixels only ever receive kWhiteSlot,
    // kBlackSlot or a result of SlotOf.
    uint32_t c = kModel[slots[i]].rgba;
    uint8_t* p = &(*rgba)[i * 4];
    // Shifting the bytes out one by one gives the order red, green, blue, alpha on any machine.
    p[0] = uint8_t(c >> 24), p[1] = uint8_t(c >> 16), p[2] = uint8_t(c >> 8), p[3] = uint8_t(c);
  }
  return 0;
}

}  // namespace kt
