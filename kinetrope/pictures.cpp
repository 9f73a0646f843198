// Picture recording (HostOpenPicture, the drawing operations while a picture is open,
// HostClosePicture), HostMakeRect, and the rasteriser of recorded pictures.
#include "kinetrope/pictures.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "kinetrope/control_export.h"
#include "kinetrope/ledger.h"
#include "kinetrope/memory_blocks.h"
#include "kinetrope/registry.h"

namespace kt::pictures {
namespace {

using abi::Rect16;

// The one recording in progress, shared by the whole process, so pictures cannot nest. Open stores
// the picture and frame and empties the list, the drawing operations append to the list, and close
// packs it into the picture's block. The mutex guards the other three fields. It is not recursive,
// so code called while it is held must not come back into Record, OpOpenPicture or OpClosePicture.
struct Recording {
  std::mutex mutex;
  abi::Handle picture = nullptr;  // the picture being recorded; null when none is open
  Rect16 frame{};
  std::vector<Operation> operations;
};

// Built on the first call, which C++ makes thread-safe; leaving it on the heap keeps the mutex
// usable for handlers that run during process exit.
Recording& R() {
  static Recording* recording = new Recording;  // never destroyed
  // The unused operands stay 0, so the bytes later copied into the picture are defined for every
  // kind of operation.
  return *recording;
}

// Records an operation when a picture is open; outside a picture the drawing service has no port
// of its own to draw in, and the operation changes nothing.
void Record(Op op, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0) {
  // The test and the append share one lock, so an operation cannot slip in after another thread
  // has closed the picture.
  std::lock_guard lock(R().mutex);
  if (R().picture) R().operations.push_back({op, a, b, c, d});
}

// The operands go in as top, left, bottom, right, the order in which Rasterise reads them back. A
// null rectangle records nothing, and the misuse is logged under the selector that matches `op`.
void RecordRect(Op op, const Rect16* r) {
  if (!r) {
    LogMisuse(op == Op::kClipRect ? abi::sel::HostClipToRect
              : op == Op::kOutlineRect ? abi::sel::HostOutlineRect : abi::sel::HostEraseRect,
              "a drawing operation without its rectangle");
    return;
  }
  Record(op, r->top, r->left, r->bottom, r->right);
}

// The arguments come as left, top, right, bottom but the record begins with top: (10, 20, 110, 70)
// is stored as {20, 10, 70, 110}.
void OpMakeRect(Rect16* r, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  if (r) *r = {top, left, bottom, right};
}
void OpSetForeColor(int32_t colour) { Record(Op::kForeColor, colour); }
void OpSetBackColor(int32_t colour) { Record(Op::kBackColor, colour); }
void OpClipToRect(const Rect16* r) { RecordRect(Op::kClipRect, r); }
void OpMovePen(int16_t h, int16_t v) { Record(Op::kMovePen, h, v); }
void OpDrawLine(int16_t h, int16_t v) { Record(Op::kLine, h, v); }
void OpOutlineRect(const Rect16* r) { RecordRect(Op::kOutlineRect, r); }
void OpEraseRect(const Rect16* r) { RecordRect(Op::kEraseRect, r); }

// +1: the caller disposes of the picture. Null when out of memory, without a frame, or while
// another picture is being recorded.
abi::Handle OpOpenPicture(const Rect16* frame) {
  if (!frame) {
    LogMisuse(abi::sel::HostOpenPicture, "HostOpenPicture without a frame");
    return nullptr;
  }
  std::lock_guard lock(R().mutex);
  if (R().picture) {
    LogMisuse(abi::sel::HostOpenPicture, "HostOpenPicture while another picture is open");
    return nullptr;
  }
  // The block starts as a bare header with a count of 0, so ReadPicture accepts a picture that is
  // still open and finds no operations in it.
  PictureHeader header{kPictureMagic, *frame, 0};
  abi::Handle picture = NewBlock(int32_t(sizeof header), true, kLivePicture);
  if (!picture) return nullptr;
  std::memcpy(*picture, &header, sizeof header);
  // The recording changes only once the block exists; a failed allocation leaves no picture open.
  R().picture = picture;
  R().frame = *frame;
  R().operations.clear();
  return picture;
}

void OpClosePicture() {
  std::lock_guard lock(R().mutex);
  if (!R().picture) {
    LogMisuse(abi::sel::HostClosePicture, "HostClosePicture without an open picture");
    return;
  }
  PictureHeader header{kPictureMagic, R().frame, uint32_t(R().operations.size())};
  // Block layout: the header, then the operations back to back in drawing order. They are copied
  // as raw bytes, so Operation must stay trivially copyable, and ReadPicture must agree on its
  // size.
  std::vector<uint8_t> bytes(sizeof header + R().operations.size() * sizeof(Operation));
  std::memcpy(bytes.data(), &header, sizeof header);
  if (!R().operations.empty())
    std::memcpy(bytes.data() + sizeof header, R().operations.data(), R().operations.size() * sizeof(Operation));
  // Not an allocation the caller asked for: the picture it holds is completed, or (when it was
  // disposed of while open) nothing happens.
  SetBlockBytes(R().picture, bytes.data(), int32_t(bytes.size()), false);
  // From here Record drops operations again and the next OpOpenPicture can succeed.
  R().picture = nullptr;
  R().operations.clear();
}

// ---- rasterising ---------------------------------------------------------------------------

class Canvas {
 public:
  // One pixel per frame unit, white at the start and clipped to the frame. An inverted frame gives
  // a width or height of 0 and no pixels.
  Canvas(const Rect16& frame)
      : left_(frame.left), top_(frame.top),
        width_(std::max(0, int32_t(frame.right) - frame.left)),
        height_(std::max(0, int32_t(frame.bottom) - frame.top)),
        pixels_(size_t(width_) * size_t(height_), ColourRgba(abi::kColorWhite)),
        clip_(frame) {}

  // Replaces the clip instead of intersecting it, so a later rectangle can widen the area again;
  // Set still keeps drawing inside the frame.
  void Clip(const Rect16& r) { clip_ = r; }
  // Takes picture coordinates. Right and bottom edges are exclusive, and both tests are needed
  // because the clip may reach beyond the canvas.
  void Set(int32_t x, int32_t y, uint32_t rgba) {
    if (x < clip_.left || x >= clip_.right || y < clip_.top || y >= clip_.bottom) return;
    int32_t cx = x - left_, cy = y - top_;
    if (cx < 0 || cy < 0 || cx >= width_ || cy >= height_) return;
    pixels_[size_t(cy) * size_t(width_) + size_t(cx)] = rgba;
  }
  // Bresenham's line, both end points included. From (0,0) to (3,1): dx = 3, dy = -1, error = 2,
  // which paints (0,0), (1,0), (2,1), (3,1). Clipping is done pixel by pixel in Set, so a clipped
  // line keeps its slope.
  void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t rgba) {
    int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1, error = dx + dy;
    for (;;) {
      Set(x0, y0, rgba);
      if (x0 == x1 && y0 == y1) return;
      int32_t e2 = 2 * error;
      if (e2 >= dy) error += dy, x0 += sx;
      if (e2 <= dx) error += dx, y0 += sy;
    }
  }
  void Outline(int32_t top, int32_t left, int32_t bottom, int32_t right, uint32_t rgba) {
    // Without this, an empty rectangle would still leave marks: with left = right = 5 the second
    // loop would paint columns 5 and 4.
    if (right <= left || bottom <= top) return;
    for (int32_t x = left; x < right; ++x) Set(x, top, rgba), Set(x, bottom - 1, rgba);
    for (int32_t y = top; y < bottom; ++y) Set(left, y, rgba), Set(right - 1, y, rgba);
  }
  void Fill(int32_t top, int32_t left, int32_t bottom, int32_t right, uint32_t rgba) {
    for (int32_t y = top; y < bottom; ++y)
      for (int32_t x = left; x < right; ++x) Set(x, y, rgba);
  }
  // The picture pixel under the centre of canvas pixel (x, y) of a width x height canvas.
  uint32_t Sample(int32_t x, int32_t y, int32_t width, int32_t height) const {
    if (width_ == 0 || height_ == 0) return ColourRgba(abi::kColorWhite);
    // Nearest pixel by centres, in integers. A picture 4 wide on a canvas 2 wide reads columns 1
    // and 3; one 2 wide on 4 reads 0, 0, 1, 1. For x below `width` the result stays below width_.
    int32_t px = int32_t((int64_t(x) * 2 + 1) * width_ / (int64_t(width) * 2));
    int32_t py = int32_t((int64_t(y) * 2 + 1) * height_ / (int64_t(height) * 2));
    return pixels_[size_t(py) * size_t(width_) + size_t(px)];
  }

 private:
  int32_t left_, top_, width_, height_;
  std::vector<uint32_t> pixels_;
  Rect16 clip_;
};

}  // namespace

// Red is in the top byte and alpha, here 0xFF throughout, in the lowest; Rasterise unpacks in that
// order.
uint32_t ColourRgba(int32_t colourIndex) {
  switch (colourIndex) {
    case abi::kColorWhite: return 0xFFFFFFFFu;
    case abi::kColorRed: return 0xDD0000FFu;
    case abi::kColorGreen: return 0x00A000FFu;
    case abi::kColorBlue: return 0x0000D4FFu;
    case abi::kColorCyan: return 0x00ABEAFFu;
    case abi::kColorMagenta: return 0xF20884FFu;
    case abi::kColorYellow: return 0xFCF305FFu;
    default: return 0x000000FFu;  // black, and any index outside the model
  }
}

// `out` is written only after every check has passed, and the handle is dereferenced only once it
// is known to be a live picture block.
bool ReadPicture(abi::Handle block, Picture* out) {
  LiveKind kind;
  if (!IsLiveBlock(block, &kind) || kind != kLivePicture) return false;
  int32_t size = BlockSize(block);
  PictureHeader header;
  // Must come before the subtraction below, which is unsigned and would wrap for a block shorter
  // than the header.
  if (size < int32_t(sizeof header)) return false;
  std::memcpy(&header, *block, sizeof header);
  // Dividing the space left, rather than multiplying the count, keeps a huge count from
  // overflowing past the test. Bytes beyond the last operation are tolerated.
  if (header.magic != kPictureMagic ||
      (size_t(size) - sizeof header) / sizeof(Operation) < header.count)
    return false;
  out->frame = header.frame;
  out->operations.resize(header.count);
  if (header.count)
    std::memcpy(out->operations.data(), *block + sizeof header, header.count * sizeof(Operation));
  return true;
}

// Replays the operations at the frame's own size, then scales the result to width x height. The
// answer is empty for a size outside 1 to 4096.
std::vector<uint8_t> Rasterise(const Picture& picture, int32_t width, int32_t height) {
  if (width < 1 || height < 1 || width > 4096 || height > 4096) return {};
  Canvas canvas(picture.frame);
  uint32_t fore = ColourRgba(abi::kColorBlack), back = ColourRgba(abi::kColorWhite);
  // The pen starts at the frame's top left corner, so a line recorded before any move begins
  // there.
  int32_t penH = picture.frame.left, penV = picture.frame.top;
  for (const Operation& o : picture.operations) {
    switch (o.op) {
      case Op::kForeColor: fore = ColourRgba(o.a); break;
      case Op::kBackColor: back = ColourRgba(o.a); break;
      case Op::kClipRect:
        canvas.Clip({int16_t(o.a), int16_t(o.b), int16_t(o.c), int16_t(o.d)});
        break;
      case Op::kMovePen: penH = o.a, penV = o.b; break;
      case Op::kLine:
        canvas.Line(penH, penV, o.a, o.b, fore);
        // The pen moves on to the end of the line, so successive lines join into a path.
        penH = o.a, penV = o.b;
        break;
      case Op::kOutlineRect: canvas.Outline(o.a, o.b, o.c, o.d, fore); break;
      case Op::kEraseRect: canvas.Fill(o.a, o.b, o.c, o.d, back); break;
    }
  }
  std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint32_t c = canvas.Sample(x, y, width, height);
      uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
      // Written byte by byte, so the output is R, G, B, A in memory whatever the machine's byte
      // order.
      p[0] = uint8_t(c >> 24), p[1] = uint8_t(c >> 16), p[2] = uint8_t(c >> 8), p[3] = uint8_t(c);
    }
  return rgba;
}

}  // namespace kt::pictures

// The Op functions are in an unnamed namespace and can be named only in this source file, so their
// registrations have to stay here too.
KT_HANDLER(HostMakeRect, &kt::pictures::OpMakeRect);
KT_HANDLER(HostSetForeColor, &kt::pictures::OpSetForeColor);
KT_HANDLER(HostSetBackColor, &kt::pictures::OpSetBackColor);
KT_HANDLER(HostClipToRect, &kt::pictures::OpClipToRect);
KT_HANDLER(HostMovePen, &kt::pictures::OpMovePen);
KT_HANDLER(HostDrawLine, &kt::pictures::OpDrawLine);
KT_HANDLER(HostOutlineRect, &kt::pictures::OpOutlineRect);
KT_HANDLER(HostEraseRect, &kt::pictures::OpEraseRect);
KT_HANDLER(HostOpenPicture, &kt::pictures::OpOpenPicture);
KT_HANDLER(HostClosePicture, &kt::pictures::OpClosePicture);

// ---- control interface ---------------------------------------------------------------------

abi::Status Kinetrope_PictureFrame(abi::Handle picture, abi::Rect16* frameOut) {
  kt::pictures::Picture p;
  // On failure `frameOut` is left as it was.
  if (!frameOut || !kt::pictures::ReadPicture(picture, &p)) return abi::kParamErr;
  *frameOut = p.frame;
  return 0;
}

abi::Status Kinetrope_RasterisePicture(abi::Handle picture, int32_t width, int32_t height,
                                       uint8_t* rgba, int32_t size) {
  kt::pictures::Picture p;
  if (!rgba || !kt::pictures::ReadPicture(picture, &p)) return abi::kParamErr;
  // The same limits as in Rasterise, tested here so that a bad size is reported as an error
  // instead of coming back as an empty image.
  if (width < 1 || height < 1 || width > 4096 || height > 4096) return abi::kParamErr;
  // `size` is in bytes, four per pixel: 100 x 50 needs at least 20000. A larger buffer is accepted
  // and its tail is left untouched.
  if (int64_t(size) < int64_t(width) * height * 4) return abi::kSizeErr;
  std::vector<uint8_t> pixels = kt::pictures::Rasterise(p, width, height);
  std::memcpy(rgba, pixels.data(), pixels.size());
  return 0;
}

uint32_t Kinetrope_ColourRgba(int32_t colourIndex) { return kt::pictures::ColourRgba(colourIndex); }
