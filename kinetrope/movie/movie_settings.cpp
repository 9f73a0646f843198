// Movie settings and the relations between tracks: a movie's controllers, its visual mode and
// whether it conforms to it; a track's display name, its alternate group and its references to
// other tracks. (User data: kinetrope/movie/user_data.cpp.)
//
// Operations:
//   HostMovieConformOn/Off  `visu`/`hamd` reads true / false afterwards; On makes the conforming
//                           dimensions and answers -108 without memory
//   HostTrackAlternate      the next track of the track's alternate group in movie order (after
//                           the last, the first), or the track itself when it has none
//   HostSetTrackAlternate   the track joins the group of the other (which gets a group of its own
//                           first when it has none); null takes it out of its group
//   HostTrackReference      the index-th track that the track refers to with a type, or null
//   HostAddTrackReference   a new last reference of the type (-50 for a track that is not of the
//                           same movie or is the track itself, -108 without memory)
//   HostDeleteTrackReference removes the index-th reference of the type (later ones move down);
//                           -2010 when there is none
// A movie, track, user data or block that is not alive is refused (null, 0, -50, or nothing done
// and a misuse record for the operations that answer nothing), never followed.
//
// Typed properties:
//   visu/hamd  bool  movies, read: the movie conforms to a visual mode
//   visu/apmd  code  movies, read and write: the visual mode, clas, clea, prod or enco (another
//                    code is refused with -50)
//   nrml/type  code  controllers, read and write: the kind of controller
//   meta/dnam  obst  tracks, read: the display name as a new string (+1: caller releases)
#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "kinetrope/core/ledger.h"
#include "kinetrope/objects/memory_blocks.h"
#include "kinetrope/movie/movie.h"
#include "kinetrope/objects/objects.h"
#include "kinetrope/movie/properties.h"
#include "kinetrope/core/registry.h"
#include "kinetrope/core/statuses.h"

namespace kt {
namespace {

using plugin_abi::FourCC;
using plugin_abi::FourCC4;
using plugin_abi::Status;
using plugin_abi::Status16;

// ---- visual mode and conformance ------------------------------------------------------------------

constexpr FourCC kModes[] = {FourCC4("clas"), FourCC4("clea"), FourCC4("prod"), FourCC4("enco")};

Status16 SetConform(plugin_abi::Movie movie, bool on, uint32_t selector) {
  if (Status injected = CheckFailure(selector)) return Status16(injected);
  auto lock = LockMovies();
  Movie* m = MovieFromHandle(movie);
  if (!m) return plugin_abi::kParamErr;
  if (on && AllocationFails()) return plugin_abi::kMemFullErr;  // the conforming dimensions
  m->info.conform = on;
  return 0;
}
Status16 OpMovieConformOn(plugin_abi::Movie movie) {
  return SetConform(movie, true, plugin_abi::sel::HostMovieConformOn);
}
Status16 OpMovieConformOff(plugin_abi::Movie movie) {
  return SetConform(movie, false, plugin_abi::sel::HostMovieConformOff);
}

void Put32(void* value, uint32_t v) { std::memcpy(value, &v, 4); }
uint32_t Word(const PropertyWrite& w) {
  uint32_t v;
  std::memcpy(&v, w.value, 4);
  return v;
}

Status GetConform(const TokenTarget& t, void* value, uint32_t) {
  *static_cast<uint8_t*>(value) = t.movie->info.conform ? 1 : 0;
  return 0;
}
Status GetVisualMode(const TokenTarget& t, void* value, uint32_t) {
  Put32(value, t.movie->info.visualMode);
  return 0;
}
Status SetVisualMode(const TokenTarget& t, const PropertyWrite& w) {
  FourCC mode = Word(w);
  if (std::find(std::begin(kModes), std::end(kModes), mode) == std::end(kModes)) return plugin_abi::kParamErr;
  t.movie->info.visualMode = mode;
  return 0;
}

// ---- controllers -----------------------------------------------------------------------------------

ControllerInfo& ControllerOf(const TokenTarget& t) {
  return t.movie->info.controllers[size_t(t.controller)];
}
Status GetControllerType(const TokenTarget& t, void* value, uint32_t) {
  Put32(value, ControllerOf(t).type);
  return 0;
}
Status SetControllerType(const TokenTarget& t, const PropertyWrite& w) {
  ControllerOf(t).type = Word(w);
  return 0;
}

// ---- display names ---------------------------------------------------------------------------------

Status GetDisplayName(const TokenTarget& t, void* value, uint32_t) {
  plugin_abi::ObjectRef name = NewStringFromUtf8(t.track->info.name);
  if (!name) return plugin_abi::kMemFullErr;
  std::memcpy(value, &name, sizeof name);
  return 0;
}

// ---- alternate groups --------------------------------------------------------------------------------

plugin_abi::Track OpTrackAlternate(plugin_abi::Track track) {
  auto lock = LockMovies();
  Track* t = TrackFromHandle(track);
  if (!t) return nullptr;
  if (t->info.alternateGroup == 0) return track;
  const auto& tracks = t->movie->tracks;
  size_t at = 0;
  while (tracks[at].get() != t) ++at;
  for (size_t step = 1; step < tracks.size(); ++step) {
    Track* next = tracks[(at + step) % tracks.size()].get();
    if (next->info.alternateGroup == t->info.alternateGroup) return Handle(next);
  }
  return track;
}

// The smallest group number that no track of the movie uses.
int32_t UnusedGroup(const Movie& m) {
  for (int32_t group = 1;; ++group) {
    bool used = false;
    for (const auto& t : m.tracks) used = used || t->info.alternateGroup == group;
    if (!used) return group;
  }
}

void OpSetTrackAlternate(plugin_abi::Track track, plugin_abi::Track alternate) {
  auto lock = LockMovies();
  Track* t = TrackFromHandle(track);
  if (!t) {
    LogMisuse(plugin_abi::sel::HostSetTrackAlternate, "HostSetTrackAlternate of a track that is not alive");
    return;
  }
  if (!alternate) {
    t->info.alternateGroup = 0;
    return;
  }
  Track* other = TrackFromHandle(alternate);
  if (!other || other->movie != t->movie) {
    LogMisuse(plugin_abi::sel::HostSetTrackAlternate,
              "HostSetTrackAlternate with an alternate that is no track of the same movie");
    return;
  }
  if (other->info.alternateGroup == 0) other->info.alternateGroup = UnusedGroup(*t->movie);
  t->info.alternateGroup = other->info.alternateGroup;
}

// ---- track references ------------------------------------------------------------------------------

// The position in t's references of the index-th one (from 1) of the type, or -1.
int32_t ReferenceAt(const Track& t, FourCC type, int32_t index) {
  const auto& refs = t.info.references;
  for (size_t i = 0; i < refs.size(); ++i)
    if (refs[i].type == type && --index == 0) return int32_t(i);
  return -1;
}

plugin_abi::Track OpTrackReference(plugin_abi::Track track, FourCC type, int32_t index) {
  auto lock = LockMovies();
  Track* t = TrackFromHandle(track);
  int32_t at = t && index >= 1 ? ReferenceAt(*t, type, index) : -1;
  if (at < 0) return nullptr;
  Track* referenced = TrackWithId(*t->movie, t->info.references[size_t(at)].trackId);
  return referenced ? Handle(referenced) : nullptr;
}

Status16 OpAddTrackReference(plugin_abi::Track track, plugin_abi::Track referenced, FourCC type, int32_t* indexOut) {
  if (Status injected = CheckFailure(plugin_abi::sel::HostAddTrackReference)) return Status16(injected);
  auto lock = LockMovies();
  Track* t = TrackFromHandle(track);
  Track* r = TrackFromHandle(referenced);
  if (!t || !r || r->movie != t->movie || r == t) return plugin_abi::kParamErr;
  if (AllocationFails()) return plugin_abi::kMemFullErr;
  try {
    t->info.references.push_back({type, r->info.id});
  } catch (const std::bad_alloc&) {
    return plugin_abi::kMemFullErr;
  }
  if (indexOut)
    *indexOut = int32_t(std::count_if(t->info.references.begin(), t->info.references.end(),
                                      [&](const TrackReference& x) { return x.type == type; }));
  return 0;
}

Status16 OpDeleteTrackReference(plugin_abi::Track track, FourCC type, int32_t index) {
  if (Status injected = CheckFailure(plugin_abi::sel::HostDeleteTrackReference)) return Status16(injected);
  auto lock = LockMovies();
  Track* t = TrackFromHandle(track);
  if (!t) return plugin_abi::kParamErr;
  int32_t at = index >= 1 ? ReferenceAt(*t, type, index) : -1;
  if (at < 0) return Status16(plugin_abi::kBadIndexErr);
  t->info.references.erase(t->info.references.begin() + at);
  return 0;
}

}  // namespace
}  // namespace kt

KT_HANDLER(HostMovieConformOn, &kt::OpMovieConformOn);
KT_HANDLER(HostMovieConformOff, &kt::OpMovieConformOff);
KT_HANDLER(HostTrackAlternate, &kt::OpTrackAlternate);
KT_HANDLER(HostSetTrackAlternate, &kt::OpSetTrackAlternate);
KT_HANDLER(HostTrackReference, &kt::OpTrackReference);
KT_HANDLER(HostAddTrackReference, &kt::OpAddTrackReference);
KT_HANDLER(HostDeleteTrackReference, &kt::OpDeleteTrackReference);

KT_TYPED_PROPERTY(MovieConforms, kt::kOnMovies, plugin_abi::FourCC4("visu"), plugin_abi::FourCC4("hamd"),
                  kt::Reads(plugin_abi::FourCC4("bool"), 1, &kt::GetConform));
KT_TYPED_PROPERTY(MovieVisualMode, kt::kOnMovies, plugin_abi::FourCC4("visu"), plugin_abi::FourCC4("apmd"),
                  kt::Reads(plugin_abi::FourCC4("code"), 4, &kt::GetVisualMode),
                  kt::Writes(plugin_abi::FourCC4("code"), 4, &kt::SetVisualMode));
KT_TYPED_PROPERTY(ControllerType, kt::kOnControllers, plugin_abi::FourCC4("nrml"), plugin_abi::FourCC4("type"),
                  kt::Reads(plugin_abi::FourCC4("code"), 4, &kt::GetControllerType),
                  kt::Writes(plugin_abi::FourCC4("code"), 4, &kt::SetControllerType));
KT_TYPED_PROPERTY(TrackDisplayName, kt::kOnTracks, plugin_abi::FourCC4("meta"), plugin_abi::FourCC4("dnam"),
                  kt::Reads(plugin_abi::FourCC4("obst"), sizeof(void*), &kt::GetDisplayName));
