// The track's mask (its clip region): a black-and-white picture of it (mask), a new mask from an
// image file (mskf), the mask inverted within the default rectangle (mski) and removed (mskx).
// Every region, world, importer and data reference made here is released before the call
// returns; the picture of mask is the only thing handed out.
#include <cstring>

#include "framework/edits.h"
#include "framework/stale_list.h"
#include "host/operations.h"
#include "panels/visl/instance.h"

namespace panels::visl {

namespace {

constexpr FourCC kObjt = FourCC4("objt");
constexpr FourCC kTrak = FourCC4("trak");
constexpr FourCC kMoov = FourCC4("moov");
constexpr int32_t kBlack = 33;
constexpr int32_t kWhite = 30;
constexpr int32_t kNativePathStyle = -1;
constexpr int32_t kBestQuality = 1023;

// What the edits work on, read through the target token.
struct Target {
  uint32_t targetClass = 0;
  void* self = nullptr;  // the track or movie
  Rect16 defaultRect{};
};

Status ReadClass(VisualPanelInstance* panel, Target* t) {
  return host::HostGetTypedProperty(panel->targetToken, kObjt, FourCC4("clas"), FourCC4("code"),
                                    &t->targetClass, sizeof t->targetClass, 0, 0, 0);
}
Status ReadSelf(VisualPanelInstance* panel, Target* t) {
  return host::HostGetTypedProperty(panel->targetToken, kObjt, FourCC4("self"), FourCC4("opaq"),
                                    &t->self, sizeof t->self, 0, 0, 0);
}
Status ReadDefaultRect(VisualPanelInstance* panel, Target* t) {
  return host::HostGetTypedProperty(panel->targetToken, kArea, FourCC4("drct"), FourCC4("qdrt"),
                                    &t->defaultRect, sizeof t->defaultRect, 0, 0, 0);
}

// The edits' start: a track target, the track, and (when asked) its default rectangle.
Status ReadTrackTarget(VisualPanelInstance* panel, bool withRect, Target* t) {
  if (Status status = ReadClass(panel, t)) return status;
  if (t->targetClass != kTrak) return kParamErr;
  if (Status status = ReadSelf(panel, t)) return status;
  return withRect ? ReadDefaultRect(panel, t) : kNoErr;
}

Track AsTrack(const Target& t) { return static_cast<Track>(t.self); }

// A null answer of a movie operation means "none" only when the movie error says so.
Status NullAnswer() { return Status(host::HostLastMovieError()); }

// The bounding rectangle that a region's data begin with, after their 16-bit size.
Rect16 RegionBounds(Handle region) {
  Rect16 r;
  std::memcpy(&r, *region + sizeof(int16_t), sizeof r);
  return r;
}

// The pixel image a world's pixels handle refers to, as the direct drawing calls take it.
const void* ImageOf(Handle pixels) { return *pixels; }

// The track's new mask (null: none), then the end of every mask edit.
void InstallMask(VisualPanelInstance* panel, const Target& t, Handle region) {
  host::HostSetTrackClipRegion(static_cast<Track>(t.self), region);
  framework::MarkMovieModified(panel->targetToken);
  framework::MarkStale(panel->staleList, FourCC4("mask"));
  framework::PostReloadNotice(&panel->head, &panel->controlCode);
}

// Draws the region black on white into a new world the size of its bounding box.
Status DrawRegionWorld(Handle region, const Rect16& bounds, OffscreenWorld* world) {
  if (Status status = host::HostNewOffscreenWithFormat(world, 1, &bounds, nullptr, nullptr, 0))
    return status;
  Port saved = nullptr;
  host::HostGetPort(&saved);
  host::HostSetPort(*world);
  host::HostSetForeColor(kBlack);
  host::HostSetBackColor(kWhite);
  host::HostClipToRect(&bounds);
  host::HostEraseRect(&bounds);
  host::HostPaintRegion(region);
  host::HostSetPort(saved);
  return kNoErr;
}

// The picture of the mask: the region's bounding box stretched over the whole default
// rectangle, recorded while it is copied into a world of that size. Null when the picture cannot
// be made.
Handle RecordMaskPicture(OffscreenWorld maskWorld, const Rect16& maskBounds, OffscreenWorld frameWorld,
                         const Rect16& frame) {
  Port saved = nullptr;
  host::HostGetPort(&saved);
  host::HostSetPort(frameWorld);
  Handle picture = host::HostOpenPicture(&frame);
  if (picture) {
    host::HostSetForeColor(kBlack);
    host::HostSetBackColor(kWhite);
    host::HostClipToRect(&frame);
    Handle from = host::HostOffscreenPixels(maskWorld);
    Handle to = host::HostOffscreenPixels(frameWorld);
    host::HostLockPixels(from);
    host::HostLockPixels(to);
    host::HostCopyBitmap(ImageOf(from), *to, &maskBounds, &frame, 0, nullptr);
    host::HostUnlockPixels(from);
    host::HostUnlockPixels(to);
    host::HostClosePicture();
  }
  host::HostSetPort(saved);
  return picture;
}

}  // namespace

Status GetMask(VisualPanelInstance* panel, const GetCall& call) {
  Handle* out = static_cast<Handle*>(call.buffer);
  Handle none = nullptr;
  std::memcpy(out, &none, sizeof none);
  Target t;
  if (Status status = ReadClass(panel, &t)) return status;
  if (Status status = ReadSelf(panel, &t)) return status;
  if (Status status = ReadDefaultRect(panel, &t)) return status;
  if (t.targetClass == kMoov) {
    Handle picture = host::HostMoviePicture(static_cast<Movie>(t.self), 0);
    if (!picture) return NullAnswer();
    std::memcpy(out, &picture, sizeof picture);
    return kNoErr;
  }
  if (t.targetClass != kTrak) return kParamErr;

  Handle region = host::HostGetTrackClipRegion(AsTrack(t));
  if (!region) return NullAnswer();  // no mask: the picture stays null
  const Rect16 bounds = RegionBounds(region);
  OffscreenWorld maskWorld = nullptr;
  if (Status status = DrawRegionWorld(region, bounds, &maskWorld)) {
    host::HostDisposeRegion(region);
    return status;
  }
  OffscreenWorld frameWorld = nullptr;
  if (Status status = host::HostNewOffscreenWithFormat(&frameWorld, 1, &t.defaultRect, nullptr, nullptr, 0)) {
    host::HostDisposeOffscreen(maskWorld);
    host::HostDisposeRegion(region);
    return status;
  }
  Handle picture = RecordMaskPicture(maskWorld, bounds, frameWorld, t.defaultRect);
  host::HostDisposeOffscreen(maskWorld);
  host::HostDisposeOffscreen(frameWorld);
  host::HostDisposeRegion(region);
  // A picture that could not be made is no picture of a track without a mask: the get fails.
  if (!picture) return kMemFullErr;
  std::memcpy(out, &picture, sizeof picture);
  return kNoErr;
}

Status SetMaskFromFile(VisualPanelInstance* panel, const SetCall& call) {
  Target t;
  if (Status status = ReadTrackTarget(panel, true, &t)) return status;
  const ObjectRef path = framework::ReadObject(call.value);
  Handle dataRef = nullptr;
  FourCC dataRefType = 0;
  if (Status status = host::HostDataRefFromPath(path, kNativePathStyle, 0, &dataRef, &dataRefType))
    return status;
  ComponentInstance importer = nullptr;
  if (Status status = host::HostImporterForDataRef(dataRef, dataRefType, &importer)) {
    host::HostDisposeHandle(dataRef);
    return status;
  }
  OffscreenWorld world = nullptr;
  if (Status status = host::HostNewOffscreen(&world, 1, &t.defaultRect, nullptr, nullptr, 0)) {
    host::HostCloseComponent(importer);
    host::HostDisposeHandle(dataRef);
    return status;
  }

  Port saved = nullptr;
  host::HostGetPort(&saved);
  host::HostSetPort(world);
  host::HostSetForeColor(kBlack);
  host::HostSetBackColor(kWhite);
  Handle pixels = host::HostOffscreenPixels(world);
  host::HostLockPixels(pixels);
  host::HostEraseRect(&t.defaultRect);
  host::HostImporterSetOffscreen(importer, world, nullptr);
  host::HostImporterSetBounds(importer, &t.defaultRect);
  host::HostImporterSetQuality(importer, kBestQuality);
  // A file the importer cannot draw leaves the world white: taking that as the new mask would
  // hide the whole track, so the old mask stays and the importer's answer is the call's.
  Status status = host::HostImporterDraw(importer);
  Handle region = nullptr;
  if (status == kNoErr) {
    region = host::HostNewRegion();
    // Without a region the track's mask would be set from nothing, which removes it.
    status = region ? Status(host::HostRegionFromBitmap(region, ImageOf(pixels))) : kMemFullErr;
  }
  host::HostUnlockPixels(pixels);
  host::HostSetPort(saved);

  if (status == kNoErr) InstallMask(panel, t, region);
  if (region) host::HostDisposeRegion(region);
  host::HostCloseComponent(importer);
  host::HostDisposeOffscreen(world);
  host::HostDisposeHandle(dataRef);
  return status;
}

// n covers the parts of the default rectangle outside the old mask, and any parts of the old
// mask outside that rectangle: inverting twice gives the old mask back.
Status InvertMask(VisualPanelInstance* panel, const SetCall&) {
  Target t;
  if (Status status = ReadTrackTarget(panel, true, &t)) return status;
  Handle clip = host::HostGetTrackClipRegion(AsTrack(t));
  if (!clip) return NullAnswer();  // a track without a mask keeps having none
  Handle inverted = host::HostNewRegion();
  if (!inverted) {
    // A null region would remove the mask instead of inverting it.
    host::HostDisposeRegion(clip);
    return kMemFullErr;
  }
  host::HostSetRegionToRect(inverted, &t.defaultRect);
  host::HostXorRegions(inverted, clip, inverted);
  InstallMask(panel, t, inverted);
  host::HostDisposeRegion(inverted);
  host::HostDisposeRegion(clip);
  return kNoErr;
}

Status RemoveMask(VisualPanelInstance* panel, const SetCall&) {
  Target t;
  if (Status status = ReadTrackTarget(panel, false, &t)) return status;
  InstallMask(panel, t, nullptr);
  return kNoErr;
}

}  // namespace panels::visl
