// The track menus of the panel: the track that the target track alternates with, and the text
// track that serves as its chapter track. A menu item's value is the token of another track of
// the same movie, or -1 for none; the tracks are listed in the movie's order. Every row refuses a
// movie target with -50 after reading its class.
#include "framework/edits.h"
#include "framework/property.h"
#include "host/operations.h"
#include "panels/misc/instance.h"

namespace panels::misc {
namespace {

constexpr int32_t kNone = -1;
constexpr FourCC kChapter = FourCC4("chap");

// The track check and the track object: 0 with *track set (possibly null), or the status.
Status TargetTrack(MovieSettingsInstance* panel, Track* track) {
  void* object = nullptr;
  Status status = TargetObject(panel, kTrackClass, &object);
  *track = static_cast<Track>(object);
  return status;
}

// What a set of a choice starts with: the target's track (-50 when its object is null) and the
// chosen token.
Status TrackAndChoice(MovieSettingsInstance* panel, const SetCall& call, Track* track, Token* chosen) {
  if (Status status = TargetTrack(panel, track)) return status;
  if (!*track) return kParamErr;
  *chosen = Token(framework::FirstWord(call.value));
  return kNoErr;
}

// The movie that holds the target track and its number of tracks.
Status MovieTracks(MovieSettingsInstance* panel, Token* movie, int32_t* count) {
  if (Status status = host::HostGetParentToken(movie, panel->targetToken)) return status;
  return host::HostCountChildTokens(count, *movie, kTrackClass, 0);
}

Status TrackToken(Token movie, int32_t index, Token* track) {
  return host::HostGetChildToken(track, movie, kTrackClass, 0, FourCC4("indx"), index);
}

// Fills a track menu: none, then (before the first track) a separator, then each other track of
// the movie by its display name; a chapter menu lists text tracks only. A failing step ends the
// list where it is, with its status.
Status FillTrackChoices(MovieSettingsInstance* panel, ObjectRef list, bool textTracksOnly) {
  ObjectRef values = nullptr, labels = nullptr;
  if (Status status = BeginChoices(list, &values, &labels)) return status;
  if (Status status = CheckTargetClass(panel->targetToken, kTrackClass)) return status;
  Token movie = -1;
  int32_t count = 0;
  if (Status status = MovieTracks(panel, &movie, &count)) return status;
  // The labels name texts of the window's own.
  if (Status status = AppendChoice(values, labels, kNumberLong, kNone, host::ObStringConstant("#514")))
    return status;
  for (int32_t i = 1; i <= count; ++i) {
    Token track = -1;
    if (Status status = TrackToken(movie, i, &track)) return status;
    if (track == panel->targetToken) continue;
    if (textTracksOnly) {
      FourCC type = 0;
      if (Status status = host::HostGetTypedProperty(track, FourCC4("objt"), FourCC4("type"),
                                                     FourCC4("code"), &type, sizeof type, 0, 0, 0))
        return status;
      if (type != FourCC4("text")) continue;
    }
    ObjectRef name = nullptr;  // +1: released once the list holds it
    if (Status status = host::HostGetTypedProperty(track, FourCC4("meta"), FourCC4("dnam"),
                                                   FourCC4("obst"), &name, sizeof name, 0, 0, 0))
      return status;
    Status status = kNoErr;
    if (host::ObArrayCount(values) == 1)
      status = AppendChoice(values, labels, kNumberLong, int32_t(kMenuSeparator), host::ObStringConstant("-"));
    if (status == kNoErr) status = AppendChoice(values, labels, kNumberLong, track, name);
    if (name) host::ObRelease(name);
    if (status != kNoErr) return status;
  }
  return kNoErr;
}

// Writes into `buffer` the token of the other track of the target's movie whose id is the one of
// `chosen`; the buffer keeps -1 when none has it or a step fails (its status is the answer).
Status FindChosenTrack(MovieSettingsInstance* panel, Track chosen, void* buffer) {
  const uint32_t id = uint32_t(host::HostTrackId(chosen));
  Token movie = -1;
  int32_t count = 0;
  if (Status status = MovieTracks(panel, &movie, &count)) return status;
  for (int32_t i = 1; i <= count; ++i) {
    Token track = -1;
    if (Status status = TrackToken(movie, i, &track)) return status;
    if (track == panel->targetToken) continue;
    uint32_t trackId = 0;
    if (Status status = host::HostGetTypedProperty(track, FourCC4("nrml"), FourCC4("ID  "),
                                                   FourCC4("ui32"), &trackId, sizeof trackId, 0, 0, 0))
      return status;
    if (trackId == id) {
      framework::PutWord(buffer, uint32_t(track));
      return kNoErr;
    }
  }
  return kNoErr;
}

// The track a set names by its token: a track of the target's movie (else -50), and its object
// (possibly null). A token that names nothing alive answers the host's status.
Status ChosenTrack(MovieSettingsInstance* panel, Token chosen, Track* track) {
  if (Status status = CheckTargetClass(chosen, kTrackClass)) return status;
  Token chosenMovie = -1, targetMovie = -1;
  if (Status status = host::HostGetParentToken(&chosenMovie, chosen)) return status;
  if (Status status = host::HostGetParentToken(&targetMovie, panel->targetToken)) return status;
  if (chosenMovie != targetMovie) return kParamErr;
  void* object = nullptr;
  if (Status status = ObjectOf(chosen, &object)) return status;
  *track = static_cast<Track>(object);
  return kNoErr;
}

}  // namespace

// ---- cust/alts, cust/chps ---------------------------------------------------------------------------

Status GetAlternateChoices(MovieSettingsInstance* panel, const GetCall& call) {
  return HandOutChoices(call.buffer, panel->alternateChoices,
                        FillTrackChoices(panel, panel->alternateChoices, false));
}

Status GetChapterChoices(MovieSettingsInstance* panel, const GetCall& call) {
  return HandOutChoices(call.buffer, panel->chapterChoices,
                        FillTrackChoices(panel, panel->chapterChoices, true));
}

// ---- cust/altt -------------------------------------------------------------------------------------------

// The next track of the target's alternate group; -1 when the group holds only the target.
Status GetAlternateTrack(MovieSettingsInstance* panel, const GetCall& call) {
  framework::PutWord(call.buffer, uint32_t(kNone));
  Track track = nullptr;
  if (Status status = TargetTrack(panel, &track)) return status;
  Track alternate = host::HostTrackAlternate(track);
  if (!alternate || alternate == track) return kNoErr;
  return FindChosenTrack(panel, alternate, call.buffer);
}

// The target joins the chosen track's alternate group, or (-1) leaves its own. No modified mark
// and no notice follow.
Status SetAlternateTrack(MovieSettingsInstance* panel, const SetCall& call) {
  Track track = nullptr;
  Token chosen = kNone;
  if (Status status = TrackAndChoice(panel, call, &track, &chosen)) return status;
  if (chosen == kNone) {
    host::HostSetTrackAlternate(track, nullptr);
    return kNoErr;
  }
  Track other = nullptr;
  if (Status status = ChosenTrack(panel, chosen, &other)) return status;
  if (other) host::HostSetTrackAlternate(track, other);
  return kNoErr;
}

// ---- cust/chpt -------------------------------------------------------------------------------------------

// The first track that the target refers to as its chapter track; -1 when there is none.
Status GetChapterTrack(MovieSettingsInstance* panel, const GetCall& call) {
  framework::PutWord(call.buffer, uint32_t(kNone));
  Track track = nullptr;
  if (Status status = TargetTrack(panel, &track)) return status;
  Track chapter = host::HostTrackReference(track, kChapter, 1);
  if (!chapter) return kNoErr;
  return FindChosenTrack(panel, chapter, call.buffer);
}

// -1 removes the first chapter reference; a track adds a chapter reference to it (after any the
// target has already, which then stays the one read). The movie is marked modified after each
// change, and after a chosen track whose object is null.
Status SetChapterTrack(MovieSettingsInstance* panel, const SetCall& call) {
  Track track = nullptr;
  Token chosen = kNone;
  if (Status refused = TrackAndChoice(panel, call, &track, &chosen)) return refused;
  Status status = kNoErr;
  if (chosen == kNone) {
    status = host::HostDeleteTrackReference(track, kChapter, 1);
  } else {
    Track chapter = nullptr;
    if (Status refused = ChosenTrack(panel, chosen, &chapter)) return refused;
    if (chapter) status = host::HostAddTrackReference(track, chapter, kChapter, nullptr);
  }
  if (status == kNoErr) framework::MarkMovieModified(panel->targetToken);
  return status;
}

}  // namespace panels::misc
