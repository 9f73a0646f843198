// Offscreen worlds, ports and the drawing operations on them, and the recording of pictures.
//
// A 1-bit offscreen world is a port with real pixels. The current port starts as the screen, a
// port without pixels: drawing there changes nothing (and is still recorded in an open picture).
// Each port has a foreground and a background colour (black and white at first), a clip
// rectangle (wide open at first), a pen (at (0, 0) at first) and at most one picture being
// recorded. Drawing into a world
// through the port needs no lock; an image handed to HostCopyBitmap or HostRegionFromBitmap is
// read or written directly and must be locked (HostLockPixels), else the call is refused as
// misuse.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "kinetrope/drawing/drawing.h"
#include "kinetrope/core/ledger.h"
#include "kinetrope/objects/memory_blocks.h"
#include "kinetrope/core/registry.h"

namespace kt {
namespace {

using plugin_abi::Rect16;

// Written into the image of each new world and cleared again just before that world is deleted.
constexpr uint32_t kImageTag = 0x6B706978;  // 'kpix'
// 67,108,864 bytes. NewWorld compares it with row bytes times height, leaving out the one spare
// byte it also allocates.
constexpr int64_t kMaxWorldBytes = 64 << 20;
// Rect16 lists top, left, bottom, right, so the two low limits come first.
constexpr Rect16 kWideOpen = {-32767, -32767, 32767, 32767};

// Owned by the port that records. Operations gather in the writer, and the picture's block
// receives them only in FinishRecording; dropping a Recording does not free that block.
struct Recording {
  plugin_abi::Handle picture;
  PictureWriter writer;
};

struct PortState {
  // Colours stay as raw indexes and become a black or white bit through ColorBit only when
  // something is drawn.
  int32_t foreIndex = 33;
  int32_t backIndex = 30;
  Rect16 clip = kWideOpen;
  int16_t penH = 0, penV = 0;
  std::unique_ptr<Recording> recording;
};

}  // namespace
}  // namespace kt

// One heap record serves as world, port, image and pixels handle under different addresses. It
// must never move or be copied: master points at image, image.base points into bits, and callers
// hold addresses inside it.
struct plugin_abi::OffscreenRecord {
  char* master = nullptr;  // the pixels handle is the address of this pointer, which points at image
  kt::PixelImage image{};
  // Must not be resized once the world exists, or image.base would dangle.
  std::vector<uint8_t> bits;
  // Counts nested locks, so two locks need two unlocks before the image counts as unlocked.
  int32_t locks = 0;
  kt::PortState port;
};

namespace kt {
namespace {

struct ScreenPort {
  PortState port;
};

struct Drawing {
  // Recursive because a handler that holds it may call a function that takes it again, as
  // OpCopyBitmap does with DrawBitmap.
  std::recursive_mutex mutex;
  // The same record under three keys: its own address, the address of its image and the address of
  // its master pointer. A world is entered in all three maps or in none. Handles from outside are
  // looked up here before being followed, so a stale one is normally just not found.
  std::unordered_map<const void*, plugin_abi::OffscreenRecord*> byWorld, byImage, byPixels;
  ScreenPort screen;
  // Either the address of screen or a live world. OpSetPort checks this, and OpDisposeOffscreen
  // restores it when the current world goes away.
  plugin_abi::Port current = &screen;
};

Drawing& D() {
  // C++ runs this initialisation once, even when several threads arrive together.
  static Drawing* drawing = new Drawing;  // in use until the process ends
  return *drawing;
}

// The caller must keep the result in a named variable; a discarded one would unlock at the end of
// the same statement.
std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(D().mutex); }

plugin_abi::OffscreenRecord* Find(const std::unordered_map<const void*, plugin_abi::OffscreenRecord*>& map,
                           const void* key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : it->second;
}

// A world and its port are the same pointer. The result is null for the screen, which is how the
// drawing operations know there are no pixels to change.
plugin_abi::OffscreenRecord* WorldOfPort(plugin_abi::Port port) { return Find(D().byWorld, port); }

// Whatever is not a live world gets the screen's state, so the reference is valid for any
// argument.
PortState& StateOf(plugin_abi::Port port) {
  if (plugin_abi::OffscreenRecord* w = WorldOfPort(port)) return w->port;
  return D().screen.port;
}
PortState& Current() { return StateOf(D().current); }

Rect16 Intersection(const Rect16& a, const Rect16& b) {
  Rect16 r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
           std::min(a.right, b.right)};
  // Disjoint or empty input gives one fixed empty rectangle, over which pixel loops do nothing.
  // With {0, 0, 10, 10} and {5, 20, 15, 30} the left edge becomes 20 and the right edge 10, so the
  // result is all zeros.
  if (r.top >= r.bottom || r.left >= r.right) return {0, 0, 0, 0};
  return r;
}

// Coordinates are those of the image's bounds, not offsets from its first pixel, and are not
// checked: callers clip first. With bounds.left 10 and x 21 the column is 11, which is byte 1 of
// the row and bit 0x10. A set bit is black and the leftmost pixel is the highest bit.
void SetPixel(PixelImage& image, int32_t x, int32_t y, bool black) {
  size_t row = size_t(y - image.bounds.top), column = size_t(x - image.bounds.left);
  uint8_t& byte = image.base[row * size_t(image.rowBytes) + column / 8];
  uint8_t bit = uint8_t(0x80 >> (column % 8));
  byte = black ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
}
bool GetPixel(const PixelImage& image, int32_t x, int32_t y) {
  size_t row = size_t(y - image.bounds.top), column = size_t(x - image.bounds.left);
  // Mirrors SetPixel: column 11 shifts by 7 - 3 = 4, which brings bit 0x10 down to the lowest
  // place.
  return (image.base[row * size_t(image.rowBytes) + column / 8] >> (7 - column % 8)) & 1;
}

// Fills the pixels of `set` that lie within the image and the clip.
void Fill(PixelImage& image, const PixelSet& set, const Rect16& clip, bool black) {
  // Cutting the set down to the image here is what keeps the unchecked SetPixel inside the pixel
  // buffer.
  PixelSet area = set.Intersect(PixelSet::FromRect(Intersection(image.bounds, clip)));
  for (const Band& band : area.bands())
    for (int32_t y = band.top; y < band.bottom; ++y)
      for (const Span& s : band.spans)
        for (int32_t x = s.left; x < s.right; ++x) SetPixel(image, x, y, black);
}

// Copies the pixels, so the result does not change when the image is drawn on afterwards.
Bitmap BitmapOf(const PixelImage& image) {
  Bitmap b;
  b.bounds = image.bounds;
  b.rowBytes = image.rowBytes;
  int32_t rows = int32_t(image.bounds.bottom) - image.bounds.top;
  b.bits.assign(image.base, image.base + size_t(image.rowBytes) * size_t(rows));
  return b;
}

// The world whose locked image this is; refused (logged) otherwise.
plugin_abi::OffscreenRecord* LockedWorldOfImage(const void* image, uint32_t selector) {
  plugin_abi::OffscreenRecord* w = Find(D().byImage, image);
  if (!w) {
    LogMisuse(selector, "not the pixel image of a live offscreen world");
    return nullptr;
  }
  if (w->locks == 0) {
    LogMisuse(selector, "the pixel image is used directly while its pixels are not locked");
    return nullptr;
  }
  return w;
}

// ---- worlds ------------------------------------------------------------------------------------

plugin_abi::Status16 NewWorld(uint32_t selector, plugin_abi::OffscreenWorld* out, int32_t depth, const Rect16* bounds,
                       void* colorTable, void* device, uint32_t flags) {
  // Logged before any check, so refused calls are recorded too. Colour table, device and flags
  // have no other effect than this entry.
  LogHostCall(selector, {depth, colorTable ? 1 : 0, device ? 1 : 0, int64_t(flags)});
  if (plugin_abi::Status injected = CheckFailure(selector)) return plugin_abi::Status16(injected);
  // Reversed bounds are refused, but empty ones, with equal edges, are accepted.
  if (!out || !bounds || depth != 1 || bounds->top > bounds->bottom || bounds->left > bounds->right)
    return plugin_abi::Status16(plugin_abi::kParamErr);
  // Widened first, since a difference of two 16-bit edges can reach 65535 and the byte count below
  // can exceed 32 bits.
  int64_t width = int64_t(bounds->right) - bounds->left, height = int64_t(bounds->bottom) - bounds->top;
  // Rows are padded to whole 16-pixel units: a width of 16 takes 2 bytes, 17 takes (32 / 16) * 2 =
  // 4.
  int64_t rowBytes = ((width + 15) / 16) * 2;
  // AllocationFails is asked only when the size is within the limit, because || stops at the first
  // true operand.
  if (rowBytes * height > kMaxWorldBytes || AllocationFails()) return plugin_abi::Status16(plugin_abi::kMemFullErr);
  auto world = std::make_unique<plugin_abi::OffscreenRecord>();
  // Like fresh memory, a new world's pixels are not white until erased.
  world->bits.assign(size_t(rowBytes * height) + 1, 0xA5);
  // The spare byte in bits keeps the vector from being empty, so base points at a real byte even
  // for empty bounds.
  world->image = {kImageTag, world->bits.data(), int32_t(rowBytes), *bounds, 1};
  world->master = reinterpret_cast<char*>(&world->image);
  // Until now the world was known only to this call; the lock is needed from the point where the
  // shared maps change.
  auto lock = Lock();
  // Ownership passes to the raw pointer held by the maps; OpDisposeOffscreen deletes it.
  plugin_abi::OffscreenRecord* w = world.release();
  D().byWorld[w] = w;
  D().byImage[&w->image] = w;
  D().byPixels[&w->master] = w;
  LedgerAdd(kLiveWorld, w);
  *out = w;
  return 0;
}

plugin_abi::Status16 OpNewOffscreen(plugin_abi::OffscreenWorld* out, int32_t depth, const Rect16* bounds,
                             void* colorTable, void* device, uint32_t flags) {
  return NewWorld(plugin_abi::sel::HostNewOffscreen, out, depth, bounds, colorTable, device, flags);
}

// Pixel format 1 is 1-bit black and white, the only one modelled.
plugin_abi::Status16 OpNewOffscreenWithFormat(plugin_abi::OffscreenWorld* out, int32_t pixelFormat,
                                       const Rect16* bounds, void* colorTable, void* device,
                                       uint32_t flags) {
  return NewWorld(plugin_abi::sel::HostNewOffscreenWithFormat, out, pixelFormat, bounds, colorTable, device,
                  flags);
}

// Declared early because disposing of a world must finish the picture being recorded in its port.
void FinishRecording(PortState& port);

void OpDisposeOffscreen(plugin_abi::OffscreenWorld world) {
  auto lock = Lock();
  plugin_abi::OffscreenRecord* w = WorldOfPort(world);
  if (!w) return LogMisuse(plugin_abi::sel::HostDisposeOffscreen, "not a live offscreen world");
  // Logged as misuse, yet the disposal goes on. The current port falls back to the screen so that
  // it never names a deleted world.
  if (D().current == world) {
    LogMisuse(plugin_abi::sel::HostDisposeOffscreen, "the current port was disposed of");
    D().current = &D().screen;
  }
  // Must come before the delete, which would destroy the writer and lose the recorded operations.
  // The picture itself outlives the world.
  if (w->port.recording) FinishRecording(w->port);
  D().byWorld.erase(w);
  D().byImage.erase(&w->image);
  D().byPixels.erase(&w->master);
  LedgerRemove(kLiveWorld, w);
  w->image.tag = 0;
  delete w;
}

plugin_abi::Handle OpOffscreenPixels(plugin_abi::OffscreenWorld world) {
  auto lock = Lock();
  plugin_abi::OffscreenRecord* w = WorldOfPort(world);
  if (!w) {
    LogMisuse(plugin_abi::sel::HostOffscreenPixels, "not a live offscreen world");
    return nullptr;
  }
  // Following the handle once gives master, and following that gives the image. It stays valid
  // only as long as the world lives.
  return &w->master;
}

// Returns 1 when the lock was taken and 0 for a handle that belongs to no live world.
uint8_t OpLockPixels(plugin_abi::Handle pixels) {
  auto lock = Lock();
  plugin_abi::OffscreenRecord* w = Find(D().byPixels, pixels);
  if (!w) {
    LogMisuse(plugin_abi::sel::HostLockPixels, "not the pixels of a live offscreen world");
    return 0;
  }
  ++w->locks;
  return 1;
}

void OpUnlockPixels(plugin_abi::Handle pixels) {
  auto lock = Lock();
  plugin_abi::OffscreenRecord* w = Find(D().byPixels, pixels);
  if (!w) return LogMisuse(plugin_abi::sel::HostUnlockPixels, "not the pixels of a live offscreen world");
  // Keeps the count from going below zero, where the test for an unlocked image would no longer
  // match.
  if (w->locks == 0) return LogMisuse(plugin_abi::sel::HostUnlockPixels, "the pixels are not locked");
  --w->locks;
}

// ---- ports and drawing -----------------------------------------------------------------------------

void OpGetPort(plugin_abi::Port* out) {
  auto lock = Lock();
  if (!out) return LogMisuse(plugin_abi::sel::HostGetPort, "no place for the port");
  *out = D().current;
}

void OpSetPort(plugin_abi::Port port) {
  auto lock = Lock();
  // A refused port leaves the current one unchanged.
  if (port != &D().screen && !WorldOfPort(port))
    return LogMisuse(plugin_abi::sel::HostSetPort, "not a port: neither the screen nor a live world");
  D().current = port;
}

// Recorded (kLogHostCall: top, left, bottom, right), as are the background colour and the erased
// rectangles: what a picture or a world shows does not always tell them.
void LogRect(uint32_t selector, const Rect16* rect) {
  // A null rectangle leaves no entry here; the calling operation then reports it as misuse.
  if (rect) LogHostCall(selector, {rect->top, rect->left, rect->bottom, rect->right});
}

void OpClipToRect(const Rect16* rect) {
  LogRect(plugin_abi::sel::HostClipToRect, rect);
  auto lock = Lock();
  if (!rect) return LogMisuse(plugin_abi::sel::HostClipToRect, "no rectangle");
  PortState& port = Current();
  // Replaces the former clip instead of narrowing it. It may reach beyond the image, since drawing
  // intersects it with the bounds each time.
  port.clip = *rect;
  if (port.recording) port.recording->writer.Clip(*rect);
}

void OpSetForeColor(int32_t index) {
  auto lock = Lock();
  PortState& port = Current();
  // Affects later drawing in this port only; every port keeps its own colours.
  port.foreIndex = index;
  if (port.recording) port.recording->writer.ForeColor(index);
}

void OpSetBackColor(int32_t index) {
  LogHostCall(plugin_abi::sel::HostSetBackColor, {index});
  auto lock = Lock();
  PortState& port = Current();
  port.backIndex = index;
  if (port.recording) port.recording->writer.BackColor(index);
}

void OpEraseRect(const Rect16* rect) {
  LogRect(plugin_abi::sel::HostEraseRect, rect);
  auto lock = Lock();
  if (!rect) return LogMisuse(plugin_abi::sel::HostEraseRect, "no rectangle");
  PortState& port = Current();
  // The rectangle is recorded whole, before clipping and whether or not the port has pixels. Only
  // the fill below is limited by the clip.
  if (port.recording) port.recording->writer.EraseRect(*rect);
  if (plugin_abi::OffscreenRecord* w = WorldOfPort(D().current))
    Fill(w->image, PixelSet::FromRect(*rect), port.clip, ColorBit(port.backIndex));
}

void OpMovePen(int16_t h, int16_t v) {
  auto lock = Lock();
  PortState& port = Current();
  port.penH = h, port.penV = v;
  if (port.recording) port.recording->writer.MovePen(h, v);
}

// Draws from the pen to (h, v) and leaves the pen there, so successive calls join up: from (0, 0),
// lines to (5, 0) and (5, 5) make a corner.
void OpDrawLine(int16_t h, int16_t v) {
  auto lock = Lock();
  PortState& port = Current();
  if (port.recording) port.recording->writer.Line(h, v);
  if (plugin_abi::OffscreenRecord* w = WorldOfPort(D().current)) {
    Rect16 area = Intersection(w->image.bounds, port.clip);
    const bool black = ColorBit(port.foreIndex);
    ForEachLinePixel(port.penH, port.penV, h, v, [&](int32_t x, int32_t y) {
      // Each pixel is tested on its own, so a line that starts or ends outside the area still
      // shows its inner part at the right place.
      if (x >= area.left && x < area.right && y >= area.top && y < area.bottom) SetPixel(w->image, x, y, black);
    });
  }
  // Comes after the drawing, which needs the old pen position as its start. The pen moves even on
  // the screen, where nothing is drawn.
  port.penH = h, port.penV = v;
}

void OpOutlineRect(const Rect16* rect) {
  auto lock = Lock();
  if (!rect) return LogMisuse(plugin_abi::sel::HostOutlineRect, "no rectangle");
  PortState& port = Current();
  if (port.recording) port.recording->writer.OutlineRect(*rect);
  // The outline becomes a pixel set and goes through the same clipped fill as erasing, but in the
  // foreground colour.
  if (plugin_abi::OffscreenRecord* w = WorldOfPort(D().current))
    Fill(w->image, OutlineOf(*rect), port.clip, ColorBit(port.foreIndex));
}

// No drawing state: the rectangle is only filled in.
void OpMakeRect(Rect16* rect, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  // The arguments come as left, top, right, bottom, while the structure is stored as top, left,
  // bottom, right: 1, 2, 3, 4 gives {2, 1, 4, 3}.
  if (!rect) return LogMisuse(plugin_abi::sel::HostMakeRect, "no rectangle");
  *rect = {top, left, bottom, right};
}

void OpPaintRegion(plugin_abi::Handle region) {
  auto lock = Lock();
  PixelSet set;
  // The region is read before anything is recorded or drawn, so a dead handle changes nothing.
  if (!ReadRegion(region, &set)) return LogMisuse(plugin_abi::sel::HostPaintRegion, "not a live region");
  PortState& port = Current();
  if (port.recording) port.recording->writer.PaintRegion(set);
  if (plugin_abi::OffscreenRecord* w = WorldOfPort(D().current))
    Fill(w->image, set, port.clip, ColorBit(port.foreIndex));
}

void OpCopyBitmap(const void* source, void* destination, const Rect16* sourceRect,
                  const Rect16* destinationRect, int16_t mode, plugin_abi::Handle maskRegion) {
  LogHostCall(plugin_abi::sel::HostCopyBitmap, {mode, maskRegion ? 1 : 0});
  auto lock = Lock();
  if (!sourceRect || !destinationRect) return LogMisuse(plugin_abi::sel::HostCopyBitmap, "no rectangle");
  // Both images are looked up before either result is tested, so a call with two bad images logs
  // both.
  plugin_abi::OffscreenRecord* from = LockedWorldOfImage(source, plugin_abi::sel::HostCopyBitmap);
  plugin_abi::OffscreenRecord* to = LockedWorldOfImage(destination, plugin_abi::sel::HostCopyBitmap);
  if (!from || !to) return;
  if (mode < 0 || mode > 3) return LogMisuse(plugin_abi::sel::HostCopyBitmap, "a transfer mode other than 0 to 3");
  PixelSet mask;
  if (maskRegion && !ReadRegion(maskRegion, &mask))
    return LogMisuse(plugin_abi::sel::HostCopyBitmap, "the mask is not a live region");
  // The source is handed over as a copy, so copying within one world reads the old pixels even
  // where the rectangles overlap. A null mask means no masking, whereas a live but empty region
  // lets no pixel through.
  DrawBitmap(BitmapOf(from->image), *sourceRect, &to->image, *destinationRect, mode,
             maskRegion ? &mask : nullptr);
}

plugin_abi::Status16 OpRegionFromBitmap(plugin_abi::Handle region, const void* bitmap) {
  auto lock = Lock();
  // Filled only to find out whether the region is live; its contents are replaced at the end.
  PixelSet unused;
  if (!ReadRegion(region, &unused)) {
    LogMisuse(plugin_abi::sel::HostRegionFromBitmap, "not a live region");
    return plugin_abi::Status16(plugin_abi::kParamErr);
  }
  if (plugin_abi::Status injected = CheckFailure(plugin_abi::sel::HostRegionFromBitmap)) return plugin_abi::Status16(injected);
  plugin_abi::OffscreenRecord* w = LockedWorldOfImage(bitmap, plugin_abi::sel::HostRegionFromBitmap);
  if (!w) return plugin_abi::Status16(plugin_abi::kParamErr);
  const PixelImage& image = w->image;
  // The real width is passed beside the row bytes, so the padding at the end of a row does not
  // count as pixels. The last two arguments place the region in the world's own coordinates.
  PixelSet set = PixelSet::FromBits(image.base, image.rowBytes,
                                    int32_t(image.bounds.right) - image.bounds.left,
                                    int32_t(image.bounds.bottom) - image.bounds.top,
                                    image.bounds.left, image.bounds.top);
  return WriteRegion(region, set);
}

// ---- pictures ----------------------------------------------------------------------------------------

// The recorded operations go into the picture's block; that block was made when the picture was
// opened, and growing it is not a point where memory can run out in this model (ClosePicture
// cannot report one).
void FinishRecording(PortState& port) {
  // Taken out of the port first, so the port no longer records whichever way this returns, and the
  // Recording is freed on return.
  std::unique_ptr<Recording> recording = std::move(port.recording);
  LiveKind kind;
  // The kind is checked as well as the liveness, so a block of another kind at that handle is not
  // overwritten.
  if (!IsLiveBlock(recording->picture, &kind) || kind != kLivePicture) {
    LogMisuse(plugin_abi::sel::HostClosePicture, "the picture was disposed of while it was recorded");
    return;
  }
  std::vector<uint8_t> bytes = recording->writer.Finish();
  SetBlockBytes(recording->picture, bytes.data(), int32_t(bytes.size()), false);
}

plugin_abi::Handle OpOpenPicture(const Rect16* frame) {
  auto lock = Lock();
  if (!frame) {
    LogMisuse(plugin_abi::sel::HostOpenPicture, "no frame");
    return nullptr;
  }
  PortState& port = Current();
  // Opening a second picture in the same port is refused and leaves the first one recording.
  if (port.recording) {
    LogMisuse(plugin_abi::sel::HostOpenPicture, "the current port records a picture already");
    return nullptr;
  }
  if (CheckFailure(plugin_abi::sel::HostOpenPicture) != 0) return nullptr;
  PictureWriter writer(*frame);
  // The block starts out as a finished picture with no operations. The same writer goes on
  // recording and is finished again at the close, so Finish must leave it usable.
  std::vector<uint8_t> empty = writer.Finish();
  plugin_abi::Handle picture = NewBlock(int32_t(empty.size()), false, kLivePicture);
  if (!picture) return nullptr;
  std::memcpy(*picture, empty.data(), empty.size());
  // Attached only once the block exists, so a failed opening leaves the port not recording.
  port.recording.reset(new Recording{picture, std::move(writer)});
  return picture;
}

void OpClosePicture() {
  auto lock = Lock();
  // Closes the picture of the current port only. One opened in another port keeps recording until
  // that port is current again or is disposed of.
  PortState& port = Current();
  if (!port.recording) return LogMisuse(plugin_abi::sel::HostClosePicture, "the current port records no picture");
  FinishRecording(port);
}

}  // namespace

// Scales the source rectangle onto the destination rectangle by picking one source pixel for each
// destination pixel, with no blending. The destination may be any image, but recording and the
// port's clip apply only when it belongs to the current port.
void DrawBitmap(const Bitmap& source, const Rect16& sourceRect, PixelImage* destination,
                const Rect16& destinationRect, int16_t mode, const PixelSet* mask) {
  auto lock = Lock();
  plugin_abi::OffscreenRecord* current = WorldOfPort(D().current);
  PortState& port = Current();
  const bool intoCurrent = current && &current->image == destination;
  // Done before the test for empty rectangles, so an empty copy is recorded too.
  if (intoCurrent && port.recording)
    port.recording->writer.CopyBits(source, sourceRect, destinationRect, mode, mask);
  const int64_t sw = int64_t(sourceRect.right) - sourceRect.left, sh = int64_t(sourceRect.bottom) - sourceRect.top;
  const int64_t dw = int64_t(destinationRect.right) - destinationRect.left;
  const int64_t dh = int64_t(destinationRect.bottom) - destinationRect.top;
  // Besides skipping empty copies, this keeps dw and dh from being zero in the divisions below.
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  Rect16 area = Intersection(destinationRect, destination->bounds);
  if (intoCurrent) area = Intersection(area, port.clip);
  for (int32_t y = area.top; y < area.bottom; ++y) {
    // Scaling is measured from the full destination rectangle, not the clipped area, so clipping
    // does not shift the image. With 2 source rows on 4 destination rows, offsets 0, 1, 2, 3 give
    // source rows 0, 0, 1, 1.
    int32_t sy = int32_t(sourceRect.top + (int64_t(y) - destinationRect.top) * sh / dh);
    for (int32_t x = area.left; x < area.right; ++x) {
      // The mask is in destination coordinates; pixels outside it keep their value.
      if (mask && !mask->Contains(x, y)) continue;
      int32_t sx = int32_t(sourceRect.left + (int64_t(x) - destinationRect.left) * sw / dw);
      bool s = source.Get(sx, sy), d = GetPixel(*destination, x, y);
      // With true as black: 0 copies the source, 1 adds its black pixels, 2 inverts where the
      // source is black, and 3 turns those pixels white. OpCopyBitmap lets only 0 to 3 through;
      // for a direct caller any other value acts like 3.
      switch (mode) {
        case 0: d = s; break;
        case 1: d = d || s; break;
        case 2: d = d != s; break;
        default: d = d && !s; break;
      }
      SetPixel(*destination, x, y, d);
    }
  }
}

// Null for the screen or a dead world. The lock ends on return, so the caller may use the pointer
// only while the world is not disposed of.
PixelImage* PortImage(plugin_abi::Port port) {
  auto lock = Lock();
  plugin_abi::OffscreenRecord* w = WorldOfPort(port);
  return w ? &w->image : nullptr;
}

PixelImage* WorldImage(plugin_abi::OffscreenWorld world) { return PortImage(world); }

plugin_abi::Port CurrentPort() {
  auto lock = Lock();
  return D().current;
}

}  // namespace kt

// These entries pair each host call with the function that carries it out. The first two share
// NewWorld and differ only in the selector they log and report failures under.
KT_HANDLER(HostNewOffscreen, &kt::OpNewOffscreen);
KT_HANDLER(HostNewOffscreenWithFormat, &kt::OpNewOffscreenWithFormat);
KT_HANDLER(HostDisposeOffscreen, &kt::OpDisposeOffscreen);
KT_HANDLER(HostOffscreenPixels, &kt::OpOffscreenPixels);
KT_HANDLER(HostLockPixels, &kt::OpLockPixels);
KT_HANDLER(HostUnlockPixels, &kt::OpUnlockPixels);
KT_HANDLER(HostGetPort, &kt::OpGetPort);
KT_HANDLER(HostSetPort, &kt::OpSetPort);
KT_HANDLER(HostClipToRect, &kt::OpClipToRect);
KT_HANDLER(HostSetForeColor, &kt::OpSetForeColor);
KT_HANDLER(HostSetBackColor, &kt::OpSetBackColor);
KT_HANDLER(HostEraseRect, &kt::OpEraseRect);
KT_HANDLER(HostMovePen, &kt::OpMovePen);
KT_HANDLER(HostDrawLine, &kt::OpDrawLine);
KT_HANDLER(HostOutlineRect, &kt::OpOutlineRect);
KT_HANDLER(HostMakeRect, &kt::OpMakeRect);
KT_HANDLER(HostPaintRegion, &kt::OpPaintRegion);
KT_HANDLER(HostCopyBitmap, &kt::OpCopyBitmap);
KT_HANDLER(HostRegionFromBitmap, &kt::OpRegionFromBitmap);
KT_HANDLER(HostOpenPicture, &kt::OpOpenPicture);
KT_HANDLER(HostClosePicture, &kt::OpClosePicture);
