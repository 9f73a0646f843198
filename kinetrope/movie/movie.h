// Movies, tracks and media of the stand-in, and the tokens that name them.
//
// A movie is loaded (kinetrope/files/movie_file.h) into a MovieDocument, a plain value, and then made live with
// AddMovie, which gives it and each of its tracks a token. Host operations reach live objects
// either by token or by the pointers that the operations pass around (plugin_abi::Movie, plugin_abi::Track,
// plugin_abi::Media); both are checked against the live set, so a stale or made-up value is refused,
// never followed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "abi/types.h"
#include "kinetrope/drawing/drawing.h"
#include "kinetrope/drawing/geometry.h"
#include "kinetrope/core/statuses.h"

namespace kt {

// Statuses of the movie, token and typed-property services (kinetrope/core/statuses.h): kNoSuchObject
// for a token, movie, track or media that names nothing alive; kPropertyNotSupported for a
// class/id that the object's kind lacks or that is absent on this object; kPropertyBadType;
// kPropertyBadValueSize; and the movie files' kMovieFileErr and kMovieFormatErr.

constexpr plugin_abi::Token kNoToken = -1;

// What a token names. Later kinds go at the end.
enum class TokenKind : uint8_t { Movie = 0, Track = 1, Controller = 2 };
constexpr int kTokenKindCount = 3;

using Bytes = std::vector<uint8_t>;

// User data: for each item type, its items in index order (index from 1 in the operations).
struct UserData {
  std::map<plugin_abi::FourCC, std::vector<Bytes>> items;
  bool operator==(const UserData&) const = default;
};

// One stored annotation of a movie or track (the metadata service, kinetrope/movie/metadata.cpp).
// The user-data form is keyed by a user-data type (first byte 0xA9, the sign (c), or 0x40); the
// framework metadata form by a common key such as 'albm'. The value bytes are in `encoding`.
struct MetadataItem {
  plugin_abi::FourCC storage = 0;      // 'udta' (user-data form) or 'mdta' (framework metadata form)
  plugin_abi::FourCC key = 0;
  std::string locale;           // written language code ("en", "fra"); "" = every language
  uint32_t encoding = 0;        // plugin_abi::kEncoding*
  Bytes value;
  bool operator==(const MetadataItem&) const = default;
};

// One data reference of a track's media: what it points to (kinetrope/movie/data_references.cpp).
struct DataReference {
  std::string name;             // the target's name, UTF-8 (for a file, its name)
  std::string path;             // the target's full path in the platform's native style, UTF-8
  bool missing = false;         // the target cannot be found: its full path cannot be given
  bool operator==(const DataReference&) const = default;
};

// One second of a streaming track's scripted measures, as its media handler answers them during
// that second of the stand-in's clock (kinetrope/components/media_handlers.cpp). A measure the script does
// not give is one the handler leaves alone.
struct StreamSecond {
  struct Stream {
    int32_t bufferedMilliseconds = 0;
    plugin_abi::FourCC missing = 0;  // 'qudr' or 'data': that item is left out of the statistics; or 0
    bool operator==(const Stream&) const = default;
  };
  std::optional<int32_t> dataRate;  // dtrt: the word the handler writes
  std::optional<plugin_abi::Fixed> loss;   // lspc: a percentage in signed 16.16
  std::optional<std::vector<Stream>> streams;  // stat: a strm item for each; none: no items
  bool operator==(const StreamSecond&) const = default;
};

// How a visual track is drawn: a transfer mode and its 16-bit colour, kept by the media handler
// (kinetrope/components/media_handlers.cpp). Mode 0 copies; what other modes do is the handler's.
struct TransferMode {
  uint32_t mode = 0;
  uint16_t red = 0, green = 0, blue = 0;
  bool operator==(const TransferMode&) const = default;
};

// A track's reference to another track of its movie (kinetrope/movie/movie_settings.cpp).
struct TrackReference {
  plugin_abi::FourCC type = 0;                 // 'chap' for a chapter track, ...
  int32_t trackId = 0;                  // the referenced track's id, in the same movie
  bool operator==(const TrackReference&) const = default;
};

// A controller object of a movie, a child of class 'cntr' (kinetrope/movie/movie_settings.cpp).
struct ControllerInfo {
  plugin_abi::FourCC type = 0;                 // `nrml`/`type`: the kind of controller
  bool operator==(const ControllerInfo&) const = default;
};

// The sound of a sound track (kinetrope/movie/sound.cpp): the channels of its stream, its mute state
// (`audi`/`mute`) and the channel layout stored with it (`audi`/`tlay`), kept as the bytes that
// were stored: a tag, a bitmap, a count and 20 bytes per channel description.
struct SoundInfo {
  uint32_t channels = 2;
  bool muted = false;
  bool hasLayout = false;
  Bytes layout;
  bool operator==(const SoundInfo&) const = default;
};

// What a track is, as a file stores it.
struct TrackInfo {
  int32_t id = 0;                       // 1 ... INT32_MAX, unique within its movie
  std::string name;                     // display name, UTF-8
  plugin_abi::FourCC type = 0;                 // media type: 'vide', 'soun', 'text', 'strm', 'hint', ...
  bool enabled = true;
  int32_t duration = 0;                 // in the movie's time scale
  Area area;
  UserData userData;
  std::vector<MetadataItem> metadata;   // in the order stored
  bool hasMedia = true;                 // false: HostTrackMedia answers null
  std::vector<DataReference> dataReferences;  // the media's, numbered from 1 in the operations
  bool hasClip = false;                 // the track has a mask: it is drawn only inside `clip`
  PixelSet clip;                        // in the coordinates of its default rectangle
  TransferMode transfer;                // kept by the media handler; used by media that draw
  int32_t alternateGroup = 0;           // tracks of one group alternate with each other; 0 none
  std::vector<TrackReference> references;  // in order; index from 1 among those of one type
  std::vector<StreamSecond> streaming;  // a strm track's scripted measures, second by second
  SoundInfo sound;                      // a sound track's ('soun'); unused for other types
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
  std::vector<ControllerInfo> controllers;  // index i here is controller index i + 1
  bool conform = false;                 // `visu`/`hamd`: the movie conforms to a visual mode
  plugin_abi::FourCC visualMode = plugin_abi::FourCC4("clas");  // `visu`/`apmd`: clas, clea, prod or enco
  uint32_t deviceChannels = 2;          // channels of the movie's sound output device (`audi`/`dasd`)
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
  // Its media handler (kinetrope/components/media_handlers.cpp): made on first use, ended with the
  // movie by the function its maker left beside it.
  plugin_abi::ComponentInstance handler = nullptr;
  void (*endHandler)(plugin_abi::ComponentInstance) = nullptr;
};

// Whether media of this type draw a picture (and so have a transfer mode): video, text, sprites,
// MPEG, pictures, subtitles and closed captions.
bool IsVisualMedia(plugin_abi::FourCC mediaType);

// A live track. Owned by its movie; lives until the movie is disposed.
struct Track {
  Movie* movie = nullptr;               // borrowed: the owner
  int32_t index = 0;                    // its track index in the movie, from 1
  plugin_abi::Token token = kNoToken;
  TrackInfo info;
  Media media;
};

// A live movie. Owned by the movie store from AddMovie until DisposeMovie.
struct Movie {
  plugin_abi::Token token = kNoToken;
  MovieInfo info;
  std::vector<std::unique_ptr<Track>> tracks;  // index i here is track index i + 1
  std::vector<plugin_abi::Token> controllerTokens;    // one for each of info.controllers, in order
  std::unordered_map<int32_t, Track*> trackWithId;  // the first track with each id (TrackWithId)
};

// What a token names: the movie (for a track or controller, the movie that holds it) and the
// track if any; for a controller, its index in the movie's info.controllers (from 0).
struct TokenTarget {
  TokenKind kind = TokenKind::Movie;
  plugin_abi::Token token = kNoToken;
  Movie* movie = nullptr;
  Track* track = nullptr;
  int32_t controller = -1;
};

// Every access to live movies holds this lock; it is recursive, so a property getter may call
// other movie functions. [any thread]
std::unique_lock<std::recursive_mutex> LockMovies();

// Makes `document` live; answers the movie's token. +1: the caller disposes it with DisposeMovie.
// Throws std::bad_alloc when memory runs out (nothing then stays alive).
plugin_abi::Token AddMovie(MovieDocument document);
// 0, or kNoSuchObject when `movie` is not the token of a live movie.
plugin_abi::Status DisposeMovie(plugin_abi::Token movie);
// The live movie as a value again.
MovieDocument Snapshot(const Movie& movie);

// Lookups, each in constant time; each answers false or null for anything not alive. Hold
// LockMovies() while using what they answer.
bool ResolveToken(plugin_abi::Token token, TokenTarget* out);
Movie* MovieForToken(plugin_abi::Token token);
Movie* MovieFromHandle(plugin_abi::Movie movie);
Track* TrackFromHandle(plugin_abi::Track track);
Media* MediaFromHandle(plugin_abi::Media media);
// The track at `index` (from 1), or null.
Track* TrackAt(const Movie& movie, int32_t index);
// The track with this id, or null.
Track* TrackWithId(const Movie& movie, int32_t id);
// The user data of a live movie or track that HostMovieUserData or HostTrackUserData handed out,
// or null.
UserData* UserDataFromHandle(plugin_abi::UserData userData);

inline plugin_abi::Movie Handle(Movie* movie) { return reinterpret_cast<plugin_abi::Movie>(movie); }
inline plugin_abi::Track Handle(Track* track) { return reinterpret_cast<plugin_abi::Track>(track); }
inline plugin_abi::Media Handle(Media* media) { return reinterpret_cast<plugin_abi::Media>(media); }
inline plugin_abi::UserData Handle(UserData* userData) { return reinterpret_cast<plugin_abi::UserData>(userData); }

// The stored annotations of what a token names: the track's when it is a track, else the movie's.
inline std::vector<MetadataItem>& TargetMetadata(const TokenTarget& t) {
  return t.track ? t.track->info.metadata : t.movie->info.metadata;
}

// The geometry of what a token names: the track's when it is a track, else the movie's.
inline Area& TargetArea(const TokenTarget& t) { return t.track ? t.track->info.area : t.movie->info.area; }

// The status of the latest movie, track or media operation that reports one this way
// (HostLastMovieError): the track clip region and movie picture operations and the media handler
// lookup set it. [calling thread]
void SetMovieError(plugin_abi::Status16 status);
plugin_abi::Status16 MovieError();

}  // namespace kt
