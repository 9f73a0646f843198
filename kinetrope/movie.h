// Movies, tracks and media of the stand-in, and the tokens that name them.
//
// A movie is loaded (movie_json.h) into a MovieDocument, a plain value, and then made live with
// AddMovie, which gives it and each of its tracks a token. Host operations reach live objects
// either by token or by the pointers that the operations pass around (abi::Movie, abi::Track,
// abi::Media); both are checked against the live set, so a stale or made-up value is refused,
// never followed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "abi/types.h"
#include "kinetrope/geometry.h"
#include "kinetrope/statuses.h"

namespace kt {

// Statuses of the movie, token and typed-property services: those of kinetrope/statuses.h
// (kNoSuchObject for a token, movie, track or media that names nothing alive; kPropertyNotSupported
// for a class/id that the object's kind lacks or that is absent on this object; kPropertyBadType;
// kPropertyBadValueSize) and these two of the movie files:
enum : abi::Status {
  kMovieFileErr = -2043,    // a movie file cannot be read or written
  kMovieFormatErr = -2044,  // a movie document is malformed (the message says where)
};

constexpr abi::Token kNoToken = -1;

// What a token names. Later kinds go at the end.
enum class TokenKind : uint8_t { Movie = 0, Track = 1 };
constexpr int kTokenKindCount = 2;

using Bytes = std::vector<uint8_t>;

// User data: for each item type, its items in index order (index from 1 in the operations).
struct UserData {
  std::map<abi::FourCC, std::vector<Bytes>> items;
  bool operator==(const UserData&) const = default;
};

// One stored annotation of a movie or track (the metadata service, kinetrope/metadata.cpp).
// The user-data form is keyed by a user-data type (first byte 0xA9, the sign (c), or 0x40); the
// framework metadata form by a common key such as 'albm'. The value bytes are in `encoding`.
struct MetadataItem {
  abi::FourCC storage = 0;      // 'udta' (user-data form) or 'mdta' (framework metadata form)
  abi::FourCC key = 0;
  std::string locale;           // written language code ("en", "fra"); "" = every language
  uint32_t encoding = 0;        // abi::kEncoding*
  Bytes value;
  bool operator==(const MetadataItem&) const = default;
};

// One data reference of a track's media: what it points to (kinetrope/data_references.cpp).
struct DataReference {
  std::string name;             // the target's name, UTF-8 (for a file, its name)
  std::string path;             // the target's full path in the platform's native style, UTF-8
  bool missing = false;         // the target cannot be found: its full path cannot be given
  bool operator==(const DataReference&) const = default;
};

// One second of a streaming track's scripted measures, as its media handler answers them during
// that second of the stand-in's clock (kinetrope/media_handlers.cpp). A measure the script does
// not give is one the handler leaves alone.
struct StreamSecond {
  struct Stream {
    int32_t bufferedMilliseconds = 0;
    abi::FourCC missing = 0;  // 'qudr' or 'data': that item is left out of the statistics; or 0
    bool operator==(const Stream&) const = default;
  };
  std::optional<int32_t> dataRate;  // dtrt: the word the handler writes
  std::optional<abi::Fixed> loss;   // lspc: a percentage in signed 16.16
  std::optional<std::vector<Stream>> streams;  // stat: a strm item for each; none: no items
  bool operator==(const StreamSecond&) const = default;
};

// What a track is, as a file stores it.
struct TrackInfo {
  int32_t id = 0;                       // 1 ... INT32_MAX, unique within its movie
  std::string name;                     // display name, UTF-8
  abi::FourCC type = 0;                 // media type: 'vide', 'soun', 'text', 'strm', 'hint', ...
  bool enabled = true;
  int32_t duration = 0;                 // in the movie's time scale
  Area area;
  UserData userData;
  std::vector<MetadataItem> metadata;   // in the order stored
  bool hasMedia = true;                 // false: HostTrackMedia answers null
  std::vector<DataReference> dataReferences;  // the media's, numbered from 1 in the operations
  std::vector<StreamSecond> streaming;  // a strm track's scripted measures, second by second
  bool operator==(const TrackInfo&) const = default;
};

// What a movie is apart from its tracks, as a file stores it.
struct MovieInfo {
  std::string name;
  int32_t timeScale = 600;              // units per second, 1 ... INT32_MAX
  int32_t duration = 0;                 // in its own time scale
  bool modified = false;                // `nrml`/`drty`
  Area area;                            // the movie's own natural size and matrix
  UserData userData;
  std::vector<MetadataItem> metadata;   // in the order stored
  bool operator==(const MovieInfo&) const = default;
};

// A whole movie as a value: what a file holds, and what load and save exchange.
struct MovieDocument {
  MovieInfo movie;
  std::vector<TrackInfo> tracks;        // index i here is track index i + 1
  bool operator==(const MovieDocument&) const = default;
};

struct Movie;
struct Track;

// A track's media. Owned by its track.
struct Media {
  Track* track = nullptr;               // borrowed: the owner
  abi::ComponentInstance handler = nullptr;  // owned: its media handler, when its kind has one
};

// A live track. Owned by its movie; lives until the movie is disposed.
struct Track {
  Movie* movie = nullptr;               // borrowed: the owner
  abi::Token token = kNoToken;
  TrackInfo info;
  Media media;
};

// A live movie. Owned by the movie store from AddMovie until DisposeMovie.
struct Movie {
  abi::Token token = kNoToken;
  MovieInfo info;
  std::vector<std::unique_ptr<Track>> tracks;  // index i here is track index i + 1
};

// What a token names: the movie (for a track, the movie that holds it) and the track if any.
struct TokenTarget {
  TokenKind kind = TokenKind::Movie;
  abi::Token token = kNoToken;
  Movie* movie = nullptr;
  Track* track = nullptr;
};

// Every access to live movies holds this lock; it is recursive, so a property getter may call
// other movie functions. [any thread]
std::unique_lock<std::recursive_mutex> LockMovies();

// Makes `document` live; answers the movie's token. +1: the caller disposes it with DisposeMovie.
// Throws std::bad_alloc when memory runs out (nothing then stays alive).
abi::Token AddMovie(MovieDocument document);
// 0, or kNoSuchObject when `movie` is not the token of a live movie.
abi::Status DisposeMovie(abi::Token movie);
// The live movie as a value again.
MovieDocument Snapshot(const Movie& movie);

// Lookups; each answers false or null for anything not alive. Hold LockMovies() while using
// what they answer.
bool ResolveToken(abi::Token token, TokenTarget* out);
Movie* MovieForToken(abi::Token token);
Movie* MovieFromHandle(abi::Movie movie);
Track* TrackFromHandle(abi::Track track);
Media* MediaFromHandle(abi::Media media);
// The track at `index` (from 1), or null.
Track* TrackAt(const Movie& movie, int32_t index);

inline abi::Movie Handle(Movie* movie) { return reinterpret_cast<abi::Movie>(movie); }
inline abi::Track Handle(Track* track) { return reinterpret_cast<abi::Track>(track); }
inline abi::Media Handle(Media* media) { return reinterpret_cast<abi::Media>(media); }

// The stored annotations of what a token names: the track's when it is a track, else the movie's.
inline std::vector<MetadataItem>& TargetMetadata(const TokenTarget& t) {
  return t.track ? t.track->info.metadata : t.movie->info.metadata;
}

// The geometry of what a token names: the track's when it is a track, else the movie's.
inline Area& TargetArea(const TokenTarget& t) { return t.track ? t.track->info.area : t.movie->info.area; }

}  // namespace kt
