// The display size rows: the default size (aszw, aszh), the display width and height in pixels
// or in percent of the default size (widt, hght) under the aspect lock, and the size unit.
#include "framework/edits.h"
#include "framework/stale_list.h"
#include "host/operations.h"
#include "panels/visl/instance.h"

namespace panels::visl {

namespace {

constexpr FourCC kWidt = FourCC4("widt");
constexpr FourCC kFixd = FourCC4("fixd");
constexpr FourCC kQdrt = FourCC4("qdrt");
constexpr FourCC kUi32 = FourCC4("ui32");

Status ReadRect(VisualPanelInstance* panel, FourCC id, Rect16* r) {
  return ReadArea(panel, id, kQdrt, r, sizeof *r);
}

// A 16.16 value to whole pixels: the low 16 bits of the host's rounding, sign-extended.
int32_t WholePixels(Fixed value) { return int32_t(int16_t(host::HostFixedRound(value))); }

}  // namespace

Status ReadArea(VisualPanelInstance* panel, FourCC id, FourCC type, void* value, uint32_t size) {
  return host::HostGetObjectProperty(panel->head.baseHelper, 0, kArea, id, type, size, value, 0, 0, 0);
}

Status WriteArea(VisualPanelInstance* panel, FourCC id, FourCC type, const void* value,
                 uint32_t size) {
  return host::HostSetObjectProperty(panel->head.baseHelper, 0, kArea, id, type, size, value, 0);
}

void FinishGeometryEdit(VisualPanelInstance* panel) {
  framework::FinishGeometryEdit(&panel->head, panel->targetToken, panel->staleList,
                                &panel->controlCode);
}

Status GetDefaultSize(VisualPanelInstance* panel, const GetCall& call) {
  Rect16 d;
  if (Status status = ReadRect(panel, FourCC4("drct"), &d)) return status;
  framework::PutWord(call.buffer, uint32_t(call.id == FourCC4("aszw") ? RectWidth(d) : RectHeight(d)));
  return kNoErr;
}

// widt or hght: the display's, in pixels or as a percentage of the default size.
Status GetDisplaySize(VisualPanelInstance* panel, const GetCall& call) {
  Fixed v = 0;
  if (Status status = ReadArea(panel, call.id, kFixd, &v, sizeof v)) return status;
  if (panel->sizeUnit == kUnitPercent) {
    Rect16 d;
    if (Status status = ReadRect(panel, FourCC4("drct"), &d)) return status;
    Fixed full = host::HostIntegerToFixed(call.id == kWidt ? RectWidth(d) : RectHeight(d));
    // A default size of zero reaches the host's division, which saturates rather than traps.
    v = host::HostFixedMultiply(kFixedHundred, host::HostFixedDivide(v, full));
  }
  framework::PutWord(call.buffer, uint32_t(v));
  return kNoErr;
}

Status SetDisplaySize(VisualPanelInstance* panel, const SetCall& call) {
  const FourCC id = call.id;
  const Fixed value = Fixed(framework::FirstWord(call.value));
  Rect16 r, d;
  if (Status status = ReadRect(panel, FourCC4("rect"), &r)) return status;
  Fixed w = host::HostIntegerToFixed(RectWidth(r));
  Fixed h = host::HostIntegerToFixed(RectHeight(r));
  if (Status status = ReadRect(panel, FourCC4("drct"), &d)) return status;
  Fixed dw = host::HostIntegerToFixed(RectWidth(d));
  Fixed dh = host::HostIntegerToFixed(RectHeight(d));

  bool width = id == kWidt;
  Fixed pixels = value;
  if (panel->sizeUnit == kUnitPercent)
    pixels = host::HostFixedMultiply(host::HostFixedDivide(value, kFixedHundred), width ? dw : dh);
  (width ? w : h) = pixels;
  // The lock keeps the default rectangle's ratio, never the current display's, so that repeated
  // edits do not drift. Unlocked, the other side is written back as the display shows it.
  if (panel->aspectLock) {
    if (width) h = host::HostFixedMultiply(host::HostFixedDivide(w, dw), dh);
    else w = host::HostFixedMultiply(host::HostFixedDivide(h, dh), dw);
  }

  uint32_t newWidth = uint32_t(WholePixels(w));
  uint32_t newHeight = uint32_t(WholePixels(h));
#ifdef PELLOQUIN_TEST_HEIGHT_OFFSET
  // A test build writes the height this many pixels off, so that a comparison of its host calls with
  // the shipped build's has one known argument to find (tests/fixtures/CMakeLists.txt).
  newHeight += PELLOQUIN_TEST_HEIGHT_OFFSET;
#endif
  if (Status status = WriteArea(panel, kWidt, kUi32, &newWidth, sizeof newWidth)) return status;
  // A refused height leaves the new width in place; nothing is marked or posted then.
  if (Status status = WriteArea(panel, FourCC4("hght"), kUi32, &newHeight, sizeof newHeight))
    return status;
  FinishGeometryEdit(panel);
  return kNoErr;
}

Status GetSizeUnit(VisualPanelInstance* panel, const GetCall& call) {
  framework::PutWord(call.buffer, panel->sizeUnit);
  return kNoErr;
}

Status SetSizeUnit(VisualPanelInstance* panel, const SetCall& call) {
  panel->sizeUnit = framework::FirstWord(call.value);  // any value; only pcnt means percent
  // The geometry is untouched, so the movie is not marked modified: only the displayed size
  // fields change their reading.
  framework::MarkStale(panel->staleList, FourCC4("sizw"));
  framework::MarkStale(panel->staleList, FourCC4("sizh"));
  framework::PostReloadNotice(&panel->head, &panel->controlCode);
  return kNoErr;
}

}  // namespace panels::visl
