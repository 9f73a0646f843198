// Regions: pixel sets, their data in a region handle, and the region operations.
#include <algorithm>
#include <cstring>
#include <limits>

#include "kinetrope/drawing/drawing.h"
#include "kinetrope/core/ledger.h"
#include "kinetrope/objects/memory_blocks.h"
#include "kinetrope/core/registry.h"

namespace kt {

using plugin_abi::Rect16;

// ---- pixel sets ----------------------------------------------------------------------------------

void PixelSet::AppendRow(int32_t top, int32_t bottom, std::vector<Span> spans) {
  // Rows must arrive from top to bottom, none overlapping the last band. Empty rows are left out
  // and show only as a gap between bands. A row that touches the last band and has the same spans
  // extends it, so rows 0 to 1 and 1 to 2 with span 3 to 8 become one band 0 to 2.
  if (top >= bottom || spans.empty()) return;
  if (!bands_.empty() && bands_.back().bottom == top && bands_.back().spans == spans) {
    bands_.back().bottom = bottom;
    return;
  }
  bands_.push_back({top, bottom, std::move(spans)});
}

// An empty or inverted rectangle gives the empty set: the columns are tested here, the rows in
// AppendRow.
PixelSet PixelSet::FromRect(const Rect16& r) {
  PixelSet set;
  if (r.left < r.right) set.AppendRow(r.top, r.bottom, {{r.left, r.right}});
  return set;
}

// Points outside the bounds read as white instead of failing, which DrawCopyBits needs for the
// part of a source rectangle that was not kept.
bool Bitmap::Get(int32_t x, int32_t y) const {
  if (x < bounds.left || x >= bounds.right || y < bounds.top || y >= bounds.bottom) return false;
  size_t row = size_t(y - bounds.top), column = size_t(x - bounds.left);
  // The leftmost pixel is the high bit of its byte: column 10 is byte 1, shifted right by 7 - 2 =
  // 5.
  return (bits[row * size_t(rowBytes) + column / 8] >> (7 - column % 8)) & 1;
}

PixelSet PixelSet::FromBits(const uint8_t* bits, int32_t rowBytes, int32_t width, int32_t rows,
                            int32_t originX, int32_t originY) {
  PixelSet set;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* row = bits + size_t(y) * size_t(rowBytes);
    std::vector<Span> spans;
    int32_t x = 0;
    while (x < width) {
      // Whole white bytes are skipped at once: masks are mostly runs.
      if ((x & 7) == 0 && row[x >> 3] == 0) {
        // This may carry x past width when the last byte is only partly used; the loop condition
        // then ends the row.
        x += 8;
        continue;
      }
      if (!((row[x >> 3] >> (7 - (x & 7))) & 1)) {
        ++x;
        continue;
      }
      // A run of set bits becomes one span with an exclusive right edge: the byte 00111001 gives 2
      // to 5 and 7 to 8. The width test in the loop below keeps padding bits at the end of a row
      // out of the span.
      int32_t start = x;
      while (x < width && ((row[x >> 3] >> (7 - (x & 7))) & 1)) ++x;
      spans.push_back({originX + start, originX + x});
    }
    set.AppendRow(originY + y, originY + y + 1, std::move(spans));
  }
  return set;
}

Rect16 PixelSet::Bounds() const {
  if (bands_.empty()) return {0, 0, 0, 0};
  int32_t left = std::numeric_limits<int32_t>::max(), right = std::numeric_limits<int32_t>::min();
  // The first and last band give the top and bottom, but the leftmost and rightmost pixels can be
  // in any band, so all are visited. Within a band the spans are sorted, and its two end spans
  // suffice.
  for (const Band& b : bands_) {
    left = std::min(left, b.spans.front().left);
    right = std::max(right, b.spans.back().right);
  }
  return {int16_t(bands_.front().top), int16_t(left), int16_t(bands_.back().bottom), int16_t(right)};
}

bool PixelSet::Contains(int32_t x, int32_t y) const {
  for (const Band& b : bands_) {
    // Bands are sorted by row, so a band that starts below y means y falls in a gap. Once a band
    // does hold y, no later one can, and its spans decide the answer.
    if (y < b.top) return false;
    if (y >= b.bottom) continue;
    for (const Span& s : b.spans)
      if (x >= s.left && x < s.right) return true;
    return false;
  }
  return false;
}

namespace {

// The spans of a band list on the rows from `y` (empty where there is no band).
const std::vector<Span>* SpansAt(const std::vector<Band>& bands, size_t* cursor, int32_t y) {
  while (*cursor < bands.size() && bands[*cursor].bottom <= y) ++*cursor;
  // The cursor only moves forward, so a caller must ask for rows in ascending order with one
  // cursor for each band list. The pointer refers into that list and lasts only while it is
  // unchanged.
  if (*cursor < bands.size() && bands[*cursor].top <= y) return &bands[*cursor].spans;
  return nullptr;
}

// Between two neighbouring edges of either operand membership cannot change, so testing the left
// edge decides the whole stretch. With 0 to 10 and 5 to 15 the edges are 0, 5, 10, 15: an
// exclusive or keeps 0 to 5 and 10 to 15, and a union joins all three stretches into 0 to 15. A
// null list counts as no spans.
template <class Keep>
std::vector<Span> CombineSpans(const std::vector<Span>* a, const std::vector<Span>* b, Keep keep) {
  static const std::vector<Span> kNone;
  const std::vector<Span>& sa = a ? *a : kNone;
  const std::vector<Span>& sb = b ? *b : kNone;
  std::vector<int32_t> edges;
  for (const Span& s : sa) edges.insert(edges.end(), {s.left, s.right});
  for (const Span& s : sb) edges.insert(edges.end(), {s.left, s.right});
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  auto inside = [](const std::vector<Span>& spans, int32_t x) {
    for (const Span& s : spans)
      if (x >= s.left && x < s.right) return true;
    return false;
  };
  std::vector<Span> out;
  for (size_t i = 0; i + 1 < edges.size(); ++i) {
    int32_t x = edges[i];
    if (!keep(inside(sa, x), inside(sb, x))) continue;
    // Touching stretches are joined so that the same pixels always give the same span list;
    // AppendRow compares these lists to merge rows.
    if (!out.empty() && out.back().right == x) out.back().right = edges[i + 1];
    else out.push_back({x, edges[i + 1]});
  }
  return out;
}

// Does for rows what CombineSpans does for columns: the row edges of both sets cut the plane into
// strips in which neither set changes. The keep function must answer false for a pixel in neither
// set, or gaps between edges would be filled while everything outside the edges stayed empty.
template <class Keep>
PixelSet Combine(const PixelSet& a, const PixelSet& b, Keep keep) {
  std::vector<int32_t> rows;
  for (const auto* set : {&a, &b})
    for (const Band& band : set->bands()) rows.insert(rows.end(), {band.top, band.bottom});
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  PixelSet out;
  size_t ca = 0, cb = 0;
  for (size_t i = 0; i + 1 < rows.size(); ++i) {
    int32_t y = rows[i];
    out.AppendRow(y, rows[i + 1], CombineSpans(SpansAt(a.bands(), &ca, y), SpansAt(b.bands(), &cb, y), keep));
  }
  return out;
}

// The first destination offset whose source offset, floor(d * from / to), reaches `source`.
int64_t FirstReaching(int64_t source, int64_t from, int64_t to) {
  // smallest d >= 0 with d * from >= source * to
  if (source <= 0) return 0;
  // The division rounds up, which inverts the rounding down of the copy. For 4 source pixels over
  // 8, source 3 is first reached at (3 * 8 + 3) / 4 = 6: offset 6 maps back to 3, offset 5 to 2.
  // The divisor must be positive, which Scaled checks.
  return (source * to + from - 1) / from;
}

}  // namespace

PixelSet PixelSet::Xor(const PixelSet& other) const {
  return Combine(*this, other, [](bool a, bool b) { return a != b; });
}
PixelSet PixelSet::Union(const PixelSet& other) const {
  return Combine(*this, other, [](bool a, bool b) { return a || b; });
}
PixelSet PixelSet::Intersect(const PixelSet& other) const {
  return Combine(*this, other, [](bool a, bool b) { return a && b; });
}

// The result holds the destination pixels whose source pixel, chosen as DrawCopyBits chooses it,
// is in the set. A scaled set and a scaled bitmap thus line up exactly.
PixelSet PixelSet::Scaled(const Rect16& from, const Rect16& to) const {
  const int64_t fw = int64_t(from.right) - from.left, fh = int64_t(from.bottom) - from.top;
  const int64_t tw = int64_t(to.right) - to.left, th = int64_t(to.bottom) - to.top;
  PixelSet out;
  if (fw <= 0 || fh <= 0 || tw <= 0 || th <= 0) return out;
  // Cutting to the source rectangle first keeps every offset between 0 and its size, so the
  // results stay inside the destination.
  PixelSet inside = Intersect(FromRect(from));
  for (const Band& band : inside.bands()) {
    // Destination rows whose source row lies in the band.
    int32_t top = int32_t(to.top + FirstReaching(band.top - from.top, fh, th));
    int32_t bottom = int32_t(to.top + FirstReaching(band.bottom - from.top, fh, th));
    std::vector<Span> spans;
    for (const Span& s : band.spans) {
      int32_t left = int32_t(to.left + FirstReaching(s.left - from.left, fw, tw));
      int32_t right = int32_t(to.left + FirstReaching(s.right - from.left, fw, tw));
      // Shrinking can make a span vanish: at 10 to 5, the span 3 to 4 becomes 2 to 2. A vanished
      // gap makes neighbours touch instead, as 0 to 3 and 4 to 8 become 0 to 2 and 2 to 4, which
      // the next line joins.
      if (left >= right) continue;
      if (!spans.empty() && spans.back().right >= left) spans.back().right = right;
      else spans.push_back({left, right});
    }
    out.AppendRow(top, bottom, std::move(spans));
  }
  return out;
}

namespace {

// Top, bottom and span count take 2 bytes each and a span takes 4, so a band of two spans is 14
// bytes. This must follow the layout that EncodeRegion writes.
int64_t BandBytes(const Band& band) { return 6 + 4 * int64_t(band.spans.size()); }

// Adds the pixels left <= x < right to sorted spans that neither overlap nor touch.
void AddSpan(std::vector<Span>& spans, int32_t left, int32_t right) {
  // The search stops at the first span whose right edge reaches left, so a span that merely
  // touches is absorbed as well. Adding 5 to 10 to the spans 0 to 5 and 10 to 15 leaves the single
  // span 0 to 15.
  auto first = std::lower_bound(spans.begin(), spans.end(), left,
                                [](const Span& s, int32_t x) { return s.right < x; });
  auto last = first;
  for (; last != spans.end() && last->left <= right; ++last) {
    left = std::min(left, last->left);
    right = std::max(right, last->right);
  }
  if (first == last) {
    spans.insert(first, {left, right});
  } else {
    *first = {left, right};
    spans.erase(first + 1, last);
  }
}

}  // namespace

void RegionBuilder::Add(const Rect16& r) {
  // The outcome equals a Union with the rectangle, but only the bands that meet or touch its rows
  // are rebuilt; those above and below are kept as they are.
  if (r.top >= r.bottom || r.left >= r.right) return;
  const int32_t top = r.top, bottom = r.bottom;
  std::vector<Band>& bands = set_.bands_;
  // The bands whose rows meet the rectangle's or touch them (those may join a new band).
  auto begin = std::lower_bound(bands.begin(), bands.end(), top,
                                [](const Band& b, int32_t y) { return b.bottom < y; });
  auto end = begin;
  while (end != bands.end() && end->top <= bottom) ++end;

  std::vector<Band> rebuilt;
  // Merges as AppendRow does, but into the rebuilt list. It needs no test for empty spans, since
  // every caller passes at least one.
  auto append = [&](int32_t from, int32_t to, std::vector<Span> spans) {
    if (from >= to) return;
    if (!rebuilt.empty() && rebuilt.back().bottom == from && rebuilt.back().spans == spans) {
      rebuilt.back().bottom = to;
      return;
    }
    rebuilt.push_back({from, to, std::move(spans)});
  };
  int64_t removed = 0;
  int32_t y = top;  // the rectangle's rows above y are placed
  for (auto it = begin; it != end; ++it) {
    removed += BandBytes(*it);
    // An old band is split into its rows above the rectangle, those shared with it and those
    // below; rows of the rectangle that no band covers get its span alone. A band on rows 0 to 10
    // with span 0 to 5, plus a rectangle on rows 5 to 15 and columns 10 to 20, gives rows 0 to 5
    // with the old span, 5 to 10 with both and 10 to 15 with the new one.
    if (it->top < top) append(it->top, std::min(it->bottom, top), it->spans);
    if (it->top > y) append(y, std::min(it->top, bottom), {{r.left, r.right}});
    int32_t from = std::max(it->top, top), to = std::min(it->bottom, bottom);
    if (from < to) {
      std::vector<Span> spans = it->spans;
      AddSpan(spans, r.left, r.right);
      append(from, to, std::move(spans));
    }
    if (it->bottom > bottom) append(std::max(it->top, bottom), it->bottom, it->spans);
    y = std::max(y, std::min(it->bottom, bottom));
  }
  if (y < bottom) append(y, bottom, {{r.left, r.right}});

  int64_t added = 0;
  for (const Band& b : rebuilt) added += BandBytes(b);
  // The running total spares DataBytes a walk over all bands, so every change to the bands must be
  // matched here.
  bandBytes_ += added - removed;
  size_t at = size_t(begin - bands.begin()), count = size_t(end - begin);
  // With an equal number of bands the old ones are overwritten and the tail of the list need not
  // move.
  if (rebuilt.size() == count) {
    std::move(rebuilt.begin(), rebuilt.end(), bands.begin() + std::ptrdiff_t(at));
  } else {
    bands.erase(begin, end);
    bands.insert(bands.begin() + std::ptrdiff_t(at), std::make_move_iterator(rebuilt.begin()),
                 std::make_move_iterator(rebuilt.end()));
  }
}

// Answers the size that EncodeRegion would produce without encoding anything. An empty set or a
// single rectangle is 10 bytes; two bands of one span each are 10 + 20 + 2 = 32.
int64_t RegionBuilder::DataBytes() const {
  const std::vector<Band>& bands = set_.bands();
  bool rectangle = bands.empty() || (bands.size() == 1 && bands[0].spans.size() == 1);
  // The size and bounds; then the bands and the end mark.
  return 10 + (rectangle ? 0 : bandBytes_ + 2);
}

// ---- region data -------------------------------------------------------------------------------------

namespace {

constexpr int32_t kHeaderBytes = 10;
// The mark stands where a band's top would be. It cannot be mistaken for one, because a band
// starting at 32767 would need a bottom edge beyond 16 bits.
constexpr int16_t kEndOfBands = 0x7FFF;

void Put16(std::vector<uint8_t>* out, int32_t v) {
  int16_t s = int16_t(v);
  uint8_t b[2];
  std::memcpy(b, &s, 2);
  out->insert(out->end(), b, b + 2);
}
// Copying allows any alignment, and the 16-bit step restores the sign, so negative coordinates
// come back negative.
int32_t Get16(const uint8_t* p) {
  int16_t s;
  std::memcpy(&s, p, 2);
  return s;
}

bool IsRect(const PixelSet& set) {
  return set.bands().size() == 1 && set.bands()[0].spans.size() == 1;
}

}  // namespace

// The data are a size and the bounds, then, unless the bounds alone describe the set, each band's
// top, bottom, span count and spans, and the end mark. The size is a signed 16-bit field, hence
// the limit of 32767 bytes. On false, *out holds unfinished data that must not be used.
bool EncodeRegion(const PixelSet& set, std::vector<uint8_t>* out) {
  out->clear();
  Rect16 bounds = set.Bounds();
  Put16(out, 0);  // the size, once known
  for (int16_t v : {bounds.top, bounds.left, bounds.bottom, bounds.right}) Put16(out, v);
  if (!set.Empty() && !IsRect(set)) {
    for (const Band& band : set.bands()) {
      // Stops a huge set early; the test after the loop is the one that decides.
      if (out->size() > 0x7FFF) return false;
      Put16(out, band.top);
      Put16(out, band.bottom);
      Put16(out, int32_t(band.spans.size()));
      for (const Span& s : band.spans) {
        Put16(out, s.left);
        Put16(out, s.right);
      }
    }
    Put16(out, kEndOfBands);
  }
  if (out->size() > 0x7FFF) return false;
  int16_t size = int16_t(out->size());
  std::memcpy(out->data(), &size, 2);
  return true;
}

bool DecodeRegion(const uint8_t* data, size_t size, PixelSet* out) {
  if (size < size_t(kHeaderBytes)) return false;
  int32_t declared = Get16(data);
  // The block may be longer than the declared size, and the extra bytes are ignored. From here on
  // every read is checked against the declared size.
  if (declared < kHeaderBytes || size_t(declared) > size) return false;
  Rect16 bounds{int16_t(Get16(data + 2)), int16_t(Get16(data + 4)), int16_t(Get16(data + 6)),
                int16_t(Get16(data + 8))};
  PixelSet set;
  // A bare header stands for the rectangle of its bounds, or for the empty set when they enclose
  // nothing.
  if (declared == kHeaderBytes) {
    set = PixelSet::FromRect(bounds);
  } else {
    size_t at = kHeaderBytes;
    auto need = [&](size_t n) { return at + n <= size_t(declared); };
    int32_t lastBottom = std::numeric_limits<int32_t>::min();
    for (;;) {
      if (!need(2)) return false;
      int32_t top = Get16(data + at);
      at += 2;
      if (top == kEndOfBands) break;
      if (!need(4)) return false;
      int32_t bottom = Get16(data + at), count = Get16(data + at + 2);
      at += 4;
      // Bands may touch but not overlap or go backwards, as AppendRow requires. The count is known
      // to be positive before it is converted to an unsigned size.
      if (top < lastBottom || top >= bottom || count <= 0 || !need(size_t(count) * 4)) return false;
      std::vector<Span> spans;
      int32_t lastRight = std::numeric_limits<int32_t>::min();
      for (int32_t i = 0; i < count; ++i, at += 4) {
        Span s{Get16(data + at), Get16(data + at + 2)};
        // Equality is refused too: spans must have a gap between them, the form CombineSpans
        // produces.
        if (s.left <= lastRight || s.left >= s.right) return false;
        lastRight = s.right;
        spans.push_back(s);
      }
      lastBottom = bottom;
      set.AppendRow(top, bottom, std::move(spans));
    }
    // Stored bounds that disagree with the bands are refused. A list without bands has zero bounds
    // and passes only if the header says the same.
    if (!(set.Bounds().top == bounds.top && set.Bounds().left == bounds.left &&
          set.Bounds().bottom == bounds.bottom && set.Bounds().right == bounds.right))
      return false;
  }
  *out = std::move(set);
  return true;
}

bool ReadRegion(plugin_abi::Handle region, PixelSet* out) {
  LiveKind kind;
  // Checked before the handle is dereferenced. *out is written only when the whole region decodes.
  if (!IsLiveBlock(region, &kind) || kind != kLiveRegion) return false;
  return DecodeRegion(reinterpret_cast<const uint8_t*>(*region), size_t(BlockSize(region)), out);
}

plugin_abi::Handle NewRegionHandle(const PixelSet& set) {
  std::vector<uint8_t> data;
  // Null stands both for a set too large to encode and for a block that could not be had.
  if (!EncodeRegion(set, &data)) return nullptr;
  plugin_abi::Handle h = NewBlock(int32_t(data.size()), false, kLiveRegion);
  if (h) std::memcpy(*h, data.data(), data.size());
  return h;
}

plugin_abi::Status16 WriteRegion(plugin_abi::Handle region, const PixelSet& set) {
  LiveKind kind;
  if (!IsLiveBlock(region, &kind) || kind != kLiveRegion) return plugin_abi::Status16(plugin_abi::kParamErr);
  std::vector<uint8_t> data;
  plugin_abi::Status16 status = 0;
  if (!EncodeRegion(set, &data)) {
    // A result that is too large leaves the region empty instead of cut off, so its data always
    // decode.
    EncodeRegion(PixelSet(), &data);
    status = kRegionTooBigErr;
  }
  // A region's data change in place; growing them is not a point where memory can run out in
  // this model: the region operations have no way to report it.
  SetBlockBytes(region, data.data(), int32_t(data.size()), false);
  return status;
}

// ---- host operations ---------------------------------------------------------------------------------

namespace {

// A region argument the stand-in cannot read is the caller's mistake: it is logged and the call
// does nothing.
bool Argument(plugin_abi::Handle region, uint32_t selector, PixelSet* out) {
  if (ReadRegion(region, out)) return true;
  LogMisuse(selector, "not a live region");
  return false;
}

plugin_abi::Handle OpNewRegion() {
  if (CheckFailure(plugin_abi::sel::HostNewRegion) != 0) return nullptr;
  return NewRegionHandle(PixelSet());
}

void OpDisposeRegion(plugin_abi::Handle region) {
  // Null is accepted silently, while any other handle that is not a live region is logged and left
  // alone.
  if (!region) return;
  LiveKind kind;
  if (!IsLiveBlock(region, &kind) || kind != kLiveRegion) {
    LogMisuse(plugin_abi::sel::HostDisposeRegion, "HostDisposeRegion of something that is not a live region");
    return;
  }
  DisposeBlock(region);
}

void OpSetRegionToRect(plugin_abi::Handle region, const Rect16* rect) {
  PixelSet unused;
  if (!rect) return LogMisuse(plugin_abi::sel::HostSetRegionToRect, "no rectangle");
  // The old contents are decoded only to check the argument, then replaced.
  if (!Argument(region, plugin_abi::sel::HostSetRegionToRect, &unused)) return;
  WriteRegion(region, PixelSet::FromRect(*rect));
}

// The result may be one of the operands.
void OpXorRegions(plugin_abi::Handle a, plugin_abi::Handle b, plugin_abi::Handle result) {
  PixelSet sa, sb, unused;
  if (!Argument(a, plugin_abi::sel::HostXorRegions, &sa) || !Argument(b, plugin_abi::sel::HostXorRegions, &sb) ||
      !Argument(result, plugin_abi::sel::HostXorRegions, &unused))
    return;
  // Both operands have been decoded into sets of their own by now, so overwriting a shared handle
  // cannot disturb the input. The status is dropped: a result too large to encode shows only as an
  // empty region.
  WriteRegion(result, sa.Xor(sb));
}

}  // namespace
}  // namespace kt

KT_HANDLER(HostNewRegion, &kt::OpNewRegion);
KT_HANDLER(HostDisposeRegion, &kt::OpDisposeRegion);
KT_HANDLER(HostSetRegionToRect, &kt::OpSetRegionToRect);
KT_HANDLER(HostXorRegions, &kt::OpXorRegions);
