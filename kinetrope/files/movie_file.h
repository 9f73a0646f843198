// Movie files: one JSON document per movie, described in docs/movie-format.md.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "abi/types.h"
#include "kinetrope/movie/movie.h"

namespace kt {

// Movie files and texts larger than this are refused before they are read, so that a hostile file
// cannot take memory beyond a few times the limit (the largest string in a document is smaller than
// the document). 256 MiB at first; hosts change it (Kinetrope_SetMovieSizeLimit).
constexpr int64_t kDefaultMovieSizeLimit = int64_t(256) << 20;
int64_t MovieSizeLimit();  // [any thread]
// Sets the limit; 0 or less sets the default again. Answers the limit before. [any thread]
int64_t SetMovieSizeLimit(int64_t bytes);

// Reads a movie document from `text`; `source` names it in messages (a file name). 0 and *out
// filled, or kMovieFormatErr (kMemFullErr when memory runs out) with *message saying which
// source, where inside it ("tracks[1].area.naturalWidth") and what was expected; *out is then
// left alone. Never throws. [any thread]
plugin_abi::Status ParseMovieDocument(std::string_view text, const std::string& source,
                               MovieDocument* out, std::string* message);

// As ParseMovieDocument, reading the file at `path`; kMovieFileErr when it cannot be read, is not
// a regular file (a folder, a device, a FIFO: refused at once) or is larger than MovieSizeLimit().
plugin_abi::Status ReadMovieFile(const std::string& path, MovieDocument* out, std::string* message);

// The document as text in the same format, so that parsing it gives `document` back.
// Throws std::bad_alloc when memory runs out. [any thread]
std::string FormatMovieDocument(const MovieDocument& document);

// Saves FormatMovieDocument(document) as the file `path`, whole or not at all (SaveFileWhole): 0,
// or kMovieFileErr / kMemFullErr with a message naming the file and saying that an old file of
// that name is left as it was. Never throws. [any thread]
plugin_abi::Status WriteMovieFile(const std::string& path, const MovieDocument& document,
                           std::string* message);

}  // namespace kt
