// The movie store: live movies, their tracks and media, and the tokens that name them; and the
// host operations that reach movies and tracks by pointer.
#include "kinetrope/movie/movie.h"

#include <atomic>
#include <unordered_map>

#include "kinetrope/core/ledger.h"
#include "kinetrope/core/registry.h"
#include "kinetrope/core/statuses.h"

namespace kt {
namespace {

struct Store {
  std::recursive_mutex mutex;
  std::unordered_map<plugin_abi::Token, TokenTarget> tokens;
  std::unordered_map<const void*, Movie*> movies;  // by the pointer the operations pass
  std::unordered_map<const void*, Track*> tracks;
  std::unordered_map<const void*, Media*> media;
  std::unordered_map<const void*, UserData*> userData;  // by the handle the operations pass
  uint32_t next = 0x00001001;  // tokens count up from here; 0 and -1 are never given
};

Store& S() {
  static Store* store = new Store;  // in use until the process ends
  return *store;
}

plugin_abi::Token NewToken() {
  Store& s = S();
  for (;;) {
    plugin_abi::Token t = plugin_abi::Token(s.next++);
    if (t != 0 && t != kNoToken && !s.tokens.count(t)) return t;
  }
}

void Forget(Movie* movie) {
  Store& s = S();
  for (auto& track : movie->tracks) {
    if (track->media.endHandler) track->media.endHandler(track->media.handler);
    track->media.handler = nullptr;
    s.tokens.erase(track->token);
    s.tracks.erase(track.get());
    s.media.erase(&track->media);
    s.userData.erase(&track->info.userData);
  }
  s.userData.erase(&movie->info.userData);
  for (plugin_abi::Token controller : movie->controllerTokens) s.tokens.erase(controller);
  s.tokens.erase(movie->token);
  s.movies.erase(movie);
}

}  // namespace

std::unique_lock<std::recursive_mutex> LockMovies() {
  return std::unique_lock<std::recursive_mutex>(S().mutex);
}

plugin_abi::Token AddMovie(MovieDocument document) {
  auto lock = LockMovies();
  Store& s = S();
  auto movie = std::make_unique<Movie>();
  movie->info = std::move(document.movie);
  movie->tracks.reserve(document.tracks.size());
  for (auto& info : document.tracks) {
    auto track = std::make_unique<Track>();
    track->movie = movie.get();
    track->index = int32_t(movie->tracks.size()) + 1;
    track->info = std::move(info);
    track->media.track = track.get();
    movie->tracks.push_back(std::move(track));
  }
  try {
    movie->token = NewToken();
    s.tokens[movie->token] = {TokenKind::Movie, movie->token, movie.get(), nullptr};
    s.movies[movie.get()] = movie.get();
    s.userData[&movie->info.userData] = &movie->info.userData;
    for (auto& track : movie->tracks) {
      track->token = NewToken();
      s.tokens[track->token] = {TokenKind::Track, track->token, movie.get(), track.get()};
      s.tracks[track.get()] = track.get();
      s.media[&track->media] = &track->media;
      s.userData[&track->info.userData] = &track->info.userData;
      movie->trackWithId.emplace(track->info.id, track.get());
    }
    for (size_t i = 0; i < movie->info.controllers.size(); ++i) {
      plugin_abi::Token controller = NewToken();
      movie->controllerTokens.push_back(controller);
      s.tokens[controller] = {TokenKind::Controller, controller, movie.get(), nullptr, int32_t(i)};
    }
  } catch (...) {
    Forget(movie.get());
    throw;
  }
  LedgerAdd(kLiveMovie, movie.get());
  return movie.release()->token;
}

plugin_abi::Status DisposeMovie(plugin_abi::Token token) {
  auto lock = LockMovies();
  TokenTarget t;
  if (!ResolveToken(token, &t) || t.kind != TokenKind::Movie) return kNoSuchObject;
  Forget(t.movie);
  LedgerRemove(kLiveMovie, t.movie);
  delete t.movie;
  return 0;
}

MovieDocument Snapshot(const Movie& movie) {
  MovieDocument d;
  d.movie = movie.info;
  d.tracks.reserve(movie.tracks.size());
  for (const auto& track : movie.tracks) d.tracks.push_back(track->info);
  return d;
}

bool IsVisualMedia(plugin_abi::FourCC type) {
  switch (type) {
    case plugin_abi::FourCC4("vide"): case plugin_abi::FourCC4("text"): case plugin_abi::FourCC4("sprt"):
    case plugin_abi::FourCC4("MPEG"): case plugin_abi::FourCC4("mpeg"): case plugin_abi::FourCC4("pict"):
    case plugin_abi::FourCC4("sbtl"): case plugin_abi::FourCC4("clcp"): case plugin_abi::FourCC4("tx3g"):
      return true;
    default:
      return false;
  }
}

namespace {
// One for the process: movie operations come on the framework's calling thread. (Not a
// thread_local: the sanitizers' leak check trips over thread-local storage of a library loaded
// at run time.)
std::atomic<plugin_abi::Status16> lastMovieError{0};
}  // namespace

void SetMovieError(plugin_abi::Status16 status) { lastMovieError.store(status, std::memory_order_relaxed); }
plugin_abi::Status16 MovieError() { return lastMovieError.load(std::memory_order_relaxed); }

bool ResolveToken(plugin_abi::Token token, TokenTarget* out) {
  auto lock = LockMovies();
  auto it = S().tokens.find(token);
  if (it == S().tokens.end()) return false;
  if (out) *out = it->second;
  return true;
}

Movie* MovieForToken(plugin_abi::Token token) {
  TokenTarget t;
  return ResolveToken(token, &t) && t.kind == TokenKind::Movie ? t.movie : nullptr;
}

Movie* MovieFromHandle(plugin_abi::Movie movie) {
  auto lock = LockMovies();
  auto it = S().movies.find(movie);
  return it == S().movies.end() ? nullptr : it->second;
}

Track* TrackFromHandle(plugin_abi::Track track) {
  auto lock = LockMovies();
  auto it = S().tracks.find(track);
  return it == S().tracks.end() ? nullptr : it->second;
}

Media* MediaFromHandle(plugin_abi::Media media) {
  auto lock = LockMovies();
  auto it = S().media.find(media);
  return it == S().media.end() ? nullptr : it->second;
}

Track* TrackAt(const Movie& movie, int32_t index) {
  if (index < 1 || size_t(index) > movie.tracks.size()) return nullptr;
  return movie.tracks[size_t(index) - 1].get();
}

Track* TrackWithId(const Movie& movie, int32_t id) {
  auto it = movie.trackWithId.find(id);
  return it == movie.trackWithId.end() ? nullptr : it->second;
}

UserData* UserDataFromHandle(plugin_abi::UserData userData) {
  auto lock = LockMovies();
  auto it = S().userData.find(userData);
  return it == S().userData.end() ? nullptr : it->second;
}

// ---- Host operations on movies and tracks ---------------------------------------------------------
// Each answers 0 or null for a movie or track that is not alive; nothing passed in is followed
// before it has been found in the store.
namespace {

int32_t OpMovieTimeScale(plugin_abi::Movie movie) {
  // A configured failure answers 0, a time scale that no movie file can hold.
  if (CheckFailure(plugin_abi::sel::HostMovieTimeScale) != 0) return 0;
  auto lock = LockMovies();
  Movie* m = MovieFromHandle(movie);
  return m ? m->info.timeScale : 0;
}

int32_t OpMovieTrackCount(plugin_abi::Movie movie) {
  auto lock = LockMovies();
  Movie* m = MovieFromHandle(movie);
  return m ? int32_t(m->tracks.size()) : 0;
}

plugin_abi::Track OpMovieTrackAt(plugin_abi::Movie movie, int32_t index) {
  // A configured failure answers null, as for an index without a track.
  if (CheckFailure(plugin_abi::sel::HostMovieTrackAt) != 0) return nullptr;
  auto lock = LockMovies();
  Movie* m = MovieFromHandle(movie);
  Track* t = m ? TrackAt(*m, index) : nullptr;
  return t ? Handle(t) : nullptr;
}

plugin_abi::Track OpMovieTrackById(plugin_abi::Movie movie, int32_t id) {
  auto lock = LockMovies();
  Movie* m = MovieFromHandle(movie);
  Track* t = m ? TrackWithId(*m, id) : nullptr;
  return t ? Handle(t) : nullptr;
}

plugin_abi::Movie OpTrackMovie(plugin_abi::Track track) {
  auto lock = LockMovies();
  Track* t = TrackFromHandle(track);
  return t ? Handle(t->movie) : nullptr;
}

int32_t OpTrackId(plugin_abi::Track track) {
  auto lock = LockMovies();
  Track* t = TrackFromHandle(track);
  return t ? t->info.id : 0;
}

plugin_abi::Status16 OpLastMovieError() { return MovieError(); }

// Sets the movie error: a track that is not alive or has no media answers null.
plugin_abi::Media OpTrackMedia(plugin_abi::Track track) {
  auto lock = LockMovies();
  Track* t = TrackFromHandle(track);
  SetMovieError(!t ? plugin_abi::Status16(kNoSuchObject) : t->info.hasMedia ? 0 : plugin_abi::Status16(kInvalidMediaErr));
  return t && t->info.hasMedia ? Handle(&t->media) : nullptr;
}

uint8_t OpTrackEnabled(plugin_abi::Track track) {
  auto lock = LockMovies();
  Track* t = TrackFromHandle(track);
  return t && t->info.enabled ? 1 : 0;
}

int32_t OpTrackDuration(plugin_abi::Track track) {
  auto lock = LockMovies();
  Track* t = TrackFromHandle(track);
  return t ? t->info.duration : 0;
}

}  // namespace
}  // namespace kt

KT_HANDLER(HostMovieTimeScale, &kt::OpMovieTimeScale);
KT_HANDLER(HostMovieTrackCount, &kt::OpMovieTrackCount);
KT_HANDLER(HostMovieTrackAt, &kt::OpMovieTrackAt);
KT_HANDLER(HostMovieTrackById, &kt::OpMovieTrackById);
KT_HANDLER(HostTrackMovie, &kt::OpTrackMovie);
KT_HANDLER(HostTrackId, &kt::OpTrackId);
KT_HANDLER(HostTrackMedia, &kt::OpTrackMedia);
KT_HANDLER(HostLastMovieError, &kt::OpLastMovieError);
KT_HANDLER(HostTrackEnabled, &kt::OpTrackEnabled);
KT_HANDLER(HostTrackDuration, &kt::OpTrackDuration);
