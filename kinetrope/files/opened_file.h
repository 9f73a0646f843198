// The movie file as it was opened, and the check a save makes against it.
//
// This lives in the file service, beside the save, and not in a host: the check is only worth
// something when it is made under the same lock as the write and the rename that follow it, and
// the lock is an open file description that only the code that saves can hold (a second
// description of the same file in the same process would conflict with it). Every host (the
// window's command line, its page server, tests) gets the same check through the control
// interface.
//
// When a movie is loaded from a file, the stand-in keeps the file's identity: the path as given,
// the path with every link resolved, its device and inode (volume and file index on Windows), its
// size, modification time and a hash of its bytes. A save to that file (the same path, or a path
// that resolves to the same file) first compares the file now found there with it and refuses,
// "changed on disk since it was opened", when any of them differs: another program's edit is
// never replaced without a word, and a link retargeted meanwhile does not lead the save onto
// another file. After a save the identity is the saved file's.
//
// A host that edits a file in one go (load, edit, save) also holds an advisory lock on it from the
// load to the save (LoadMovieFileForEdit), so that a second such host waits for the first to
// finish and then loads the file with the first one's edit in it. POSIX: flock(2), which belongs
// to the open file description and so is not dropped when the reader closes its own descriptor of
// the file (a fcntl lock would be). Windows does not rename over a file that another handle holds
// open, so there the lock is not on the file but a named mutex of the session, named by the
// file's full path: hosts of the stand-in exclude each other through the rename, other programs
// are not held back (their edits are still caught by the check).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "abi/types.h"

namespace kt {

struct FileIdentity {
  std::string path;      // as the host gave it
  std::string resolved;  // with every link resolved
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modified = 0;  // nanoseconds (POSIX) or 100-nanosecond units (Windows)
  uint64_t hash = 0;     // FNV-1a of the bytes
};

// Reads the identity of the file at `path` now; false with *why when it cannot be read.
bool ReadFileIdentity(const std::string& path, FileIdentity* out, std::string* why);

// What differs between the file as opened and as found now ("" when nothing does): the first of
// "it names another file", "its size", "its modification time", "its contents".
std::string IdentityChange(const FileIdentity& opened, const FileIdentity& now);

// An advisory lock on a file, held while the object lives (see above). Movable.
class FileLock {
 public:
  FileLock() = default;
  FileLock(FileLock&& other) noexcept { *this = std::move(other); }
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { Release(); }
  // Takes the lock on the file at `path`, waiting up to `waitMs` for another holder to let it
  // go, and taking it again when the file was replaced meanwhile. False with *why ("is being
  // edited by another program") when it cannot be had in time or the file cannot be opened.
  bool Acquire(const std::string& path, int waitMs, std::string* why);
  void Release();
  bool Held() const { return handle_ != kNone; }

 private:
  static constexpr intptr_t kNone = -1;
  intptr_t handle_ = kNone;  // a descriptor (POSIX) or a mutex's HANDLE (Windows; released on the
                             // thread that took it)
};

// Remembers that `movie` was loaded from the file of `identity`, with the lock that was taken for
// the load (or none). Forgotten, and the lock let go, by ForgetOpenedFile. [any thread]
void RememberOpenedFile(plugin_abi::Token movie, const FileIdentity& identity, FileLock lock);
void ForgetOpenedFile(plugin_abi::Token movie);

// How long a load for an edit waits for another holder of the file's lock.
constexpr int kEditLockWaitMs = 20000;

// Saves `contents` for `movie` to `path` whole or not at all (SaveFileWhole). When the movie was
// loaded from the file that `path` names and `knowingly` is false, the file found there must be
// the one that was opened, checked under the lock; else the save is refused with a message that
// says "changed on disk since it was opened" and what changed. After a save to the opened file
// (or a knowing one) the movie's identity is the new file's. 0, or kMovieFileErr with *message.
plugin_abi::Status SaveOpenedFile(plugin_abi::Token movie, const std::string& path, std::string_view contents,
                                  bool knowingly, std::string* message);

// Whether the file that `movie` was loaded from has changed on disk (read now, without a lock):
// 1 with *what saying how, 0 when it is as opened, -1 when the movie was not loaded from a file.
int OpenedFileChanged(plugin_abi::Token movie, std::string* what);

}  // namespace kt
