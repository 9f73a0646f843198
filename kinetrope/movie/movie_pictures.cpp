// What the drawing model gives movies: the clip regions (masks) of tracks and the picture of a
// movie. Each of these operations sets the movie error (HostLastMovieError).
#include <cstring>

#include "kinetrope/drawing/drawing.h"
#include "kinetrope/core/ledger.h"
#include "kinetrope/objects/memory_blocks.h"
#include "kinetrope/movie/movie.h"
#include "kinetrope/core/registry.h"

namespace kt {
namespace {

using plugin_abi::Rect16;
using plugin_abi::Status16;

// A new region holding a copy of the track's mask (+1: the caller disposes of it), or null: when
// the track has none (movie error 0), when the track is not alive or memory runs out.
plugin_abi::Handle OpGetTrackClipRegion(plugin_abi::Track track) {
  auto lock = LockMovies();
  Track* t = TrackFromHandle(track);
  if (!t) {
    SetMovieError(Status16(kNoSuchObject));
    return nullptr;
  }
  if (!t->info.hasClip) {
    SetMovieError(0);
    return nullptr;
  }
  if (plugin_abi::Status injected = CheckFailure(plugin_abi::sel::HostGetTrackClipRegion)) {
    SetMovieError(Status16(injected));
    return nullptr;
  }
  plugin_abi::Handle region = NewRegionHandle(t->info.clip);
  SetMovieError(region ? 0 : Status16(plugin_abi::kMemFullErr));
  return region;
}

// The track keeps a copy of the region as its mask; null removes the mask. Something that is not
// a live region is refused as misuse and changes nothing.
void OpSetTrackClipRegion(plugin_abi::Track track, plugin_abi::Handle region) {
  auto lock = LockMovies();
  LogHostCall(plugin_abi::sel::HostSetTrackClipRegion, {region ? 1 : 0});
  Track* t = TrackFromHandle(track);
  if (!t) return SetMovieError(Status16(kNoSuchObject));
  if (!region) {
    t->info.hasClip = false;
    t->info.clip = PixelSet();
    return SetMovieError(0);
  }
  PixelSet set;
  if (!ReadRegion(region, &set)) {
    LogMisuse(plugin_abi::sel::HostSetTrackClipRegion, "not a live region");
    return SetMovieError(Status16(plugin_abi::kParamErr));
  }
  t->info.hasClip = true;
  t->info.clip = std::move(set);
  SetMovieError(0);
}

// The movie as the stand-in draws it, at any time: on white, the display area of each enabled
// track whose media draw, in black; a track with a mask shows only its mask, which is scaled
// from the track's default rectangle onto its display rectangle. The frame is the movie's display
// rectangle. +1: the caller disposes of the picture (HostDisposeHandle).
plugin_abi::Handle OpMoviePicture(plugin_abi::Movie movie, int32_t time) {
  LogHostCall(plugin_abi::sel::HostMoviePicture, {time});
  auto lock = LockMovies();
  Movie* m = MovieFromHandle(movie);
  if (!m) {
    SetMovieError(Status16(kNoSuchObject));
    return nullptr;
  }
  if (plugin_abi::Status injected = CheckFailure(plugin_abi::sel::HostMoviePicture)) {
    SetMovieError(Status16(injected));
    return nullptr;
  }
  Rect16 frame = DisplayRect(m->info.area);
  PictureWriter writer(frame);
  writer.Clip(frame);
  writer.ForeColor(33);
  writer.BackColor(30);
  writer.EraseRect(frame);
  for (const auto& track : m->tracks) {
    const TrackInfo& info = track->info;
    if (!info.enabled || !info.hasMedia || !IsVisualMedia(info.type)) continue;
    Rect16 shown = DisplayRect(info.area);
    PixelSet area = PixelSet::FromRect(shown);
    if (info.hasClip) area = info.clip.Scaled(DefaultRect(info.area), shown);
    writer.PaintRegion(area);
  }
  std::vector<uint8_t> bytes = writer.Finish();
  plugin_abi::Handle picture = NewBlock(int32_t(bytes.size()), false, kLivePicture);
  if (!picture) {
    SetMovieError(Status16(plugin_abi::kMemFullErr));
    return nullptr;
  }
  std::memcpy(*picture, bytes.data(), bytes.size());
  SetMovieError(0);
  return picture;
}

}  // namespace
}  // namespace kt

KT_HANDLER(HostGetTrackClipRegion, &kt::OpGetTrackClipRegion);
KT_HANDLER(HostSetTrackClipRegion, &kt::OpSetTrackClipRegion);
KT_HANDLER(HostMoviePicture, &kt::OpMoviePicture);
