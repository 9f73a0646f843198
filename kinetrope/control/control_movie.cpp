// Control interface: movies. Hosts and tests load movies from JSON, save them, and find their
// tracks' tokens here. No exception leaves these functions.
#include <cstdio>
#include <new>
#include <string>

#include "kinetrope/control/control_export.h"
#include "kinetrope/movie/movie.h"
#include "kinetrope/files/movie_file.h"
#include "kinetrope/files/opened_file.h"

namespace {

// Always terminated, never beyond errorSize bytes; nothing when there is no buffer.
void PutError(char* error, int32_t errorSize, const std::string& message) {
  if (error && errorSize > 0) std::snprintf(error, size_t(errorSize), "%s", message.c_str());
}

plugin_abi::Status AddLoaded(plugin_abi::Status status, kt::MovieDocument& document, const std::string& message,
                      plugin_abi::Token* movieOut, char* error, int32_t errorSize) {
  if (status != 0) {
    PutError(error, errorSize, message);
    return status;
  }
  try {
    *movieOut = kt::AddMovie(std::move(document));
  } catch (const std::bad_alloc&) {
    PutError(error, errorSize, "out of memory");
    return plugin_abi::kMemFullErr;
  }
  PutError(error, errorSize, "");
  return 0;
}

std::string NoMovie(plugin_abi::Token movie) { return "no movie has token " + std::to_string(movie); }

}  // namespace

namespace {

// Reads the movie file and remembers it as it was opened. The identity is read before and after
// the document, so that a file changed while it was read is not remembered as what was read.
plugin_abi::Status LoadFile(const char* path, plugin_abi::Token* movieOut, char* error, int32_t errorSize,
                            bool forEdit) {
  if (!path || !movieOut) {
    PutError(error, errorSize, "LoadMovieFile: no path or no place for the token");
    return plugin_abi::kParamErr;
  }
  try {
    kt::FileLock lock;
    std::string message;
    if (forEdit && !lock.Acquire(path, kt::kEditLockWaitMs, &message)) {
      PutError(error, errorSize, std::string(path) + ": cannot open it for an edit: " + message);
      return kt::kMovieFileErr;
    }
    kt::FileIdentity before, after;
    bool known = kt::ReadFileIdentity(path, &before, &message);
    kt::MovieDocument document;
    plugin_abi::Status status = kt::ReadMovieFile(path, &document, &message);
    if (status == 0 && known && (!kt::ReadFileIdentity(path, &after, &message) ||
                                 !kt::IdentityChange(before, after).empty())) {
      message = std::string(path) + ": it changed while it was read; load it again";
      status = kt::kMovieFileErr;
    }
    status = AddLoaded(status, document, message, movieOut, error, errorSize);
    if (status == 0 && known) kt::RememberOpenedFile(*movieOut, before, std::move(lock));
    return status;
  } catch (const std::bad_alloc&) {
    PutError(error, errorSize, "out of memory");
    return plugin_abi::kMemFullErr;
  }
}

plugin_abi::Status SaveFile(plugin_abi::Token movie, const char* path, char* error, int32_t errorSize,
                            bool knowingly) {
  if (!path) {
    PutError(error, errorSize, "SaveMovieFile: no path");
    return plugin_abi::kParamErr;
  }
  try {
    kt::MovieDocument document;
    {
      auto lock = kt::LockMovies();
      kt::Movie* m = kt::MovieForToken(movie);
      if (!m) {
        PutError(error, errorSize, NoMovie(movie));
        return kt::kNoSuchObject;
      }
      document = kt::Snapshot(*m);
    }
    std::string message;
    plugin_abi::Status status = kt::SaveOpenedFile(movie, path, kt::FormatMovieDocument(document), knowingly, &message);
    PutError(error, errorSize, message);
    return status;
  } catch (const std::bad_alloc&) {
    PutError(error, errorSize, std::string(path) + ": out of memory; the file is left as it was");
    return plugin_abi::kMemFullErr;
  }
}

}  // namespace

plugin_abi::Status Kinetrope_LoadMovieFile(const char* path, plugin_abi::Token* movieOut, char* error,
                                    int32_t errorSize) {
  return LoadFile(path, movieOut, error, errorSize, false);
}

plugin_abi::Status Kinetrope_LoadMovieFileForEdit(const char* path, plugin_abi::Token* movieOut, char* error,
                                           int32_t errorSize) {
  return LoadFile(path, movieOut, error, errorSize, true);
}

plugin_abi::Status Kinetrope_LoadMovieText(const char* text, const char* name, plugin_abi::Token* movieOut,
                                    char* error, int32_t errorSize) {
  if (!text || !movieOut) {
    PutError(error, errorSize, "LoadMovieText: no text or no place for the token");
    return plugin_abi::kParamErr;
  }
  try {
    kt::MovieDocument document;
    std::string message;
    plugin_abi::Status status =
        kt::ParseMovieDocument(text, name && *name ? name : "(movie text)", &document, &message);
    return AddLoaded(status, document, message, movieOut, error, errorSize);
  } catch (const std::bad_alloc&) {
    PutError(error, errorSize, "out of memory");
    return plugin_abi::kMemFullErr;
  }
}

plugin_abi::Status Kinetrope_SaveMovieFile(plugin_abi::Token movie, const char* path, char* error,
                                    int32_t errorSize) {
  return SaveFile(movie, path, error, errorSize, false);
}

plugin_abi::Status Kinetrope_SaveMovieFileOver(plugin_abi::Token movie, const char* path, char* error,
                                        int32_t errorSize) {
  return SaveFile(movie, path, error, errorSize, true);
}

int32_t Kinetrope_MovieFileChanged(plugin_abi::Token movie, char* what, int32_t whatSize) {
  try {
    std::string text;
    int changed = kt::OpenedFileChanged(movie, &text);
    PutError(what, whatSize, text);
    return changed;
  } catch (const std::bad_alloc&) {
    PutError(what, whatSize, "out of memory");
    return 1;
  }
}

// The length of the movie's text, without the terminator; a negative status when there is no
// such movie or no memory. Writes at most bufferSize bytes, the last of them the terminator.
int32_t Kinetrope_SaveMovieText(plugin_abi::Token movie, char* buffer, int32_t bufferSize) {
  try {
    std::string text;
    {
      auto lock = kt::LockMovies();
      kt::Movie* m = kt::MovieForToken(movie);
      if (!m) return kt::kNoSuchObject;
      text = kt::FormatMovieDocument(kt::Snapshot(*m));
    }
    if (buffer && bufferSize > 0) {
      size_t n = std::min(text.size(), size_t(bufferSize) - 1);
      text.copy(buffer, n);
      buffer[n] = 0;
    }
    return int32_t(text.size());
  } catch (const std::bad_alloc&) {
    return plugin_abi::kMemFullErr;
  }
}

plugin_abi::Status Kinetrope_DisposeMovie(plugin_abi::Token movie) {
  plugin_abi::Status status = kt::DisposeMovie(movie);
  if (status == 0) kt::ForgetOpenedFile(movie);
  return status;
}

int32_t Kinetrope_MovieTrackCount(plugin_abi::Token movie) {
  auto lock = kt::LockMovies();
  kt::Movie* m = kt::MovieForToken(movie);
  return m ? int32_t(m->tracks.size()) : -1;
}

plugin_abi::Token Kinetrope_MovieTrackToken(plugin_abi::Token movie, int32_t index) {
  auto lock = kt::LockMovies();
  kt::Movie* m = kt::MovieForToken(movie);
  kt::Track* t = m ? kt::TrackAt(*m, index) : nullptr;
  return t ? t->token : kt::kNoToken;
}

int32_t Kinetrope_TrackIndex(plugin_abi::Token movie, plugin_abi::Token track) {
  auto lock = kt::LockMovies();
  kt::TokenTarget t;
  if (!kt::ResolveToken(track, &t) || t.kind != kt::TokenKind::Track || t.movie->token != movie) return 0;
  return t.track->index;
}

int64_t Kinetrope_SetMovieSizeLimit(int64_t bytes) { return kt::SetMovieSizeLimit(bytes); }
