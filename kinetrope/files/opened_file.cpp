/*
 * Ties each loaded movie to the state its file had on disk, so that a save can tell whether it
 * would overwrite somebody else's change. RememberOpenedFile stores an identity and a lock under
 * the movie's token; SaveOpenedFile finds them, takes a lock if the load left none, reads the
 * identity again, compares, writes, and then stores the new identity. The table belongs to the
 * process and sits behind one mutex, which a save holds from lookup to finish. OpenedFileChanged
 * holds it just long enough to copy an identity.
 */
#include "kinetrope/files/opened_file.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <thread>

#include "kinetrope/core/statuses.h"
#include "kinetrope/files/file_save.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#endif

namespace kt {
namespace {

constexpr uint64_t kFnvOffset = 14695981039346656037ull, kFnvPrime = 1099511628211ull;

// Xor first, multiply after: the order of FNV-1a. The hash is the whole state, so a file fed in
// chunks gives the same value as one fed in one piece, provided the caller starts from kFnvOffset.
void AddToHash(uint64_t* hash, const char* data, size_t n) {
  for (size_t i = 0; i < n; ++i) *hash = (*hash ^ uint8_t(data[i])) * kFnvPrime;
}


// Whole seconds, rounded down: 20000 gives "20 s", 1500 gives "1 s".
std::string LockTimeout(int waitMs) {
  return "it is being edited by another program (its lock was not let go within " +
         std::to_string(waitMs / 1000) + " s)";
}

#if defined(_WIN32)
std::string SystemText(DWORD code) {
  char text[256] = "";
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                           text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.')) text[--n] = '\0';
  // With no system text for the code, n is 0 and the number stands in, as in "error 5".
  return n ? std::string(text) : "error " + std::to_string(code);
}
HANDLE OpenShared(const std::string& path) {
  // Sharing read, write and delete keeps this handle from blocking other programs that write,
  // rename or delete the file meanwhile.
  return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}
std::string Resolved(const std::string& path) {
  char full[MAX_PATH * 2];
  DWORD n = GetFullPathNameA(path.c_str(), DWORD(sizeof full), full, nullptr);
  // A result as large as the buffer or larger is the size needed, not a path written, so the path
  // is then used as given.
  return n > 0 && n < sizeof full ? std::string(full, n) : path;
}
// The lock of a file: a named mutex of the session, named by the file's full path (letters in
// one case, as the file system compares them).
std::string LockName(const std::string& path) {
  std::string full = Resolved(path);
  for (char& c : full)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  uint64_t hash = kFnvOffset;
  AddToHash(&hash, full.data(), full.size());
  char name[64];
  // The hash stands in for the path because a mutex name may not contain further backslashes and
  // has a length limit. Prefix and 16 hex digits come to 37 characters, well within the buffer.
  snprintf(name, sizeof name, "Local\\Kinetrope-edit-%016llx", (unsigned long long)hash);
  return name;
}
#else
bool PastDeadline(std::chrono::steady_clock::time_point deadline) {
  return std::chrono::steady_clock::now() >= deadline;
}
std::string Resolved(const std::string& path) {
  char resolved[PATH_MAX];
  // realpath fails when the file does not exist; the path as given then serves for the comparison.
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}
#endif

// Erasing an entry also lets its lock go, through FileLock's destructor.
struct Opened {
  FileIdentity identity;
  FileLock lock;
};

std::mutex& OpenedMutex() {
  static std::mutex* mutex = new std::mutex;  // never destroyed: saves may run at exit
  return *mutex;
}
// Callers must hold OpenedMutex for as long as they use the map or a pointer into it.
std::map<plugin_abi::Token, Opened>& OpenedFiles() {
  static auto* files = new std::map<plugin_abi::Token, Opened>;
  return *files;
}

// Whether a save to `path` is a save to the file that was opened.
bool NamesOpenedFile(const FileIdentity& opened, const std::string& path) {
  // The plain comparison matters when a link was retargeted after the load: the path still counts
  // as the opened file, so the identity check runs and refuses the save.
  return path == opened.path || Resolved(path) == opened.resolved;
}

}  // namespace

// On failure *out is left untouched; the identity is built in a local and moved out at the end.
bool ReadFileIdentity(const std::string& path, FileIdentity* out, std::string* why) {
  FileIdentity id;
  id.path = path;
  id.resolved = Resolved(path);
  id.hash = kFnvOffset;
  static constexpr size_t kChunk = 1 << 16;
  std::string buffer(kChunk, '\0');
#if defined(_WIN32)
  HANDLE file = OpenShared(path);
  if (file == INVALID_HANDLE_VALUE) {
    *why = "cannot open it: " + SystemText(GetLastError());
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = GetFileInformationByHandle(file, &info) != 0;
  if (ok && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *why = "it is not a regular file";
    CloseHandle(file);
    return false;
  }
  if (ok) {
    id.device = info.dwVolumeSerialNumber;
    id.inode = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    id.modified = int64_t((uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime);
    for (;;) {
      DWORD n = 0;
      if (!ReadFile(file, &buffer[0], DWORD(kChunk), &n, nullptr)) {
        ok = false;
        break;
      }
      if (n == 0) break;
      AddToHash(&id.hash, buffer.data(), n);
    }
  }
  if (!ok) *why = "cannot read it: " + SystemText(GetLastError());
  // Closed after the message is made, since CloseHandle could overwrite the last error.
  CloseHandle(file);
  if (!ok) return false;
#else
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the regular-file test below
  // then turns it away.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *why = std::string("cannot open it: ") + std::strerror(errno);
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *why = "it is not a regular file";
    close(fd);
    return false;
  }
  id.device = uint64_t(info.st_dev);
  id.inode = uint64_t(info.st_ino);
  id.size = uint64_t(info.st_size);
  // Seconds and nanoseconds in one number: 2 s and 5 ns give 2000000005.
  id.modified = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  for (;;) {
    ssize_t n = read(fd, &buffer[0], kChunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = std::string("cannot read it: ") + std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    AddToHash(&id.hash, buffer.data(), size_t(n));
  }
  close(fd);
#endif
  *out = std::move(id);
  return true;
}

// The order decides which reason is reported. A file replaced by a rename normally has a new
// inode, so it counts as another file even with the same bytes. The path as given is not compared.
std::string IdentityChange(const FileIdentity& opened, const FileIdentity& now) {
  if (opened.resolved != now.resolved || opened.device != now.device || opened.inode != now.inode)
    return "it names another file";
  if (opened.size != now.size) return "its size";
  if (opened.modified != now.modified) return "its modification time";
  if (opened.hash != now.hash) return "its contents";
  return "";
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Release();
    handle_ = other.handle_;
    // Emptying the source leaves one owner, so the handle is closed once.
    other.handle_ = kNone;
  }
  return *this;
}

void FileLock::Release() {
  if (handle_ == kNone) return;
#if defined(_WIN32)
  HANDLE mutex = reinterpret_cast<HANDLE>(handle_);
  // Closing the handle alone would not give up ownership of the mutex.
  ReleaseMutex(mutex);
  CloseHandle(mutex);
#else
  close(int(handle_));  // lets the flock go
#endif
  handle_ = kNone;
}

bool FileLock::Acquire(const std::string& path, int waitMs, std::string* why) {
  // On POSIX an earlier lock of this object on the same file would conflict with the new
  // descriptor's, and the wait would run out against itself.
  Release();
#if defined(_WIN32)
  // A mutex can be created for a file that does not exist, so existence is tested apart.
  // SaveOpenedFile relies on the "cannot open it" prefix.
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    *why = "cannot open it: " + SystemText(GetLastError());
    return false;
  }
  HANDLE mutex = CreateMutexA(nullptr, FALSE, LockName(path).c_str());
  if (!mutex) {
    *why = "cannot lock it: " + SystemText(GetLastError());
    return false;
  }
  DWORD waited = WaitForSingleObject(mutex, DWORD(waitMs));
  // WAIT_ABANDONED means the owning thread ended without releasing; ownership has still passed to
  // this one.
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    *why = waited == WAIT_TIMEOUT ? LockTimeout(waitMs) : "cannot lock it: " + SystemText(GetLastError());
    CloseHandle(mutex);
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(mutex);
  return true;
#else
  // One deadline covers all rounds, so a file replaced again and again cannot restart the wait.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      *why = std::string("cannot open it: ") + std::strerror(errno);
      return false;
    }
    // flock has no timeout, so it is tried without blocking every 10 ms. The first try comes
    // before the deadline test, so a waitMs of 0 still gets one attempt.
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int code = errno;
      if (code == EINTR) continue;
      if (code != EWOULDBLOCK || PastDeadline(deadline)) {
        *why = code == EWOULDBLOCK ? LockTimeout(waitMs) : std::string("cannot lock it: ") + std::strerror(code);
        close(fd);
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The file may have been replaced while this waited: the lock must be on the one the path names.
    struct stat held, named;
    // If another save renamed a new file over the path during the wait, this descriptor locks the
    // old inode, which later openers of the path will not contend for. Device and inode tell the
    // two apart.
    bool same = fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
                held.st_ino == named.st_ino;
    // Stored before the test so that Release closes the descriptor when the round has to be
    // repeated.
    handle_ = fd;
    if (same) return true;
    Release();
    if (PastDeadline(deadline)) {
      *why = LockTimeout(waitMs);
      return false;
    }
  }
#endif
}

void RememberOpenedFile(plugin_abi::Token movie, const FileIdentity& identity, FileLock lock) {
  std::lock_guard<std::mutex> guard(OpenedMutex());
  // For a token already present the entry is overwritten, and the move assignment lets its former
  // lock go.
  Opened& opened = OpenedFiles()[movie];
  opened.identity = identity;
  opened.lock = std::move(lock);
}

void ForgetOpenedFile(plugin_abi::Token movie) {
  std::lock_guard<std::mutex> guard(OpenedMutex());
  OpenedFiles().erase(movie);
}

// The order is lock, check, write, remember. Checking before locking would let another holder's
// save slip in between check and write.
plugin_abi::Status SaveOpenedFile(plugin_abi::Token movie, const std::string& path, std::string_view contents,
                                  bool knowingly, std::string* message) {
  try {
    // One save at a time in this process: the lock and the check belong to the write that follows.
    std::lock_guard<std::mutex> guard(OpenedMutex());
    auto found = OpenedFiles().find(movie);
    Opened* opened = found == OpenedFiles().end() ? nullptr : &found->second;
    const bool toOpenedFile = opened && NamesOpenedFile(opened->identity, path);
    FileLock lock;  // for this save, when the load took none
    // A knowing save goes ahead even when the lock cannot be had; any other is refused on a
    // timeout or lock error.
    if (toOpenedFile && !opened->lock.Held()) {
      std::string why;
      // A file that cannot be opened is gone or replaced by what may not be read: the check says so.
      if (!lock.Acquire(path, kEditLockWaitMs, &why) && !knowingly && why.rfind("cannot open it", 0) != 0) {
        *message = path + ": cannot save: " + why + "; the file is left as it was";
        return kMovieFileErr;
      }
    }
    if (toOpenedFile && !knowingly) {
      FileIdentity now;
      std::string why, change;
      // A file that cannot be read counts as changed, with the read error as what changed.
      change = ReadFileIdentity(path, &now, &why) ? IdentityChange(opened->identity, now) : why;
      if (!change.empty()) {
        *message = path + ": cannot save: changed on disk since it was opened (" + change +
                   "); the file is left as it was";
        return kMovieFileErr;
      }
    }
    // A failed write returns before the stored identity and lock are touched, so the movie keeps
    // both for another try.
    if (!SaveFileWhole(path, contents, message)) return kMovieFileErr;
    // An ordinary save to some other path leaves the identity alone: the movie stays tied to the
    // file it was loaded from.
    if (opened && (toOpenedFile || knowingly)) {
      FileIdentity saved;
      std::string why;
      if (ReadFileIdentity(path, &saved, &why)) {
        saved.path = path;
        opened->identity = std::move(saved);
      }
    }
    if (opened) opened->lock.Release();  // the lock was on the file this save replaced
    return 0;
  } catch (const std::bad_alloc&) {
    *message = path + ": cannot save: out of memory";
    return plugin_abi::kMemFullErr;
  }
}

// The identity is copied under the mutex and the file read after it is let go, so hashing a large
// file does not hold up saves. With -1, *what is not written.
int OpenedFileChanged(plugin_abi::Token movie, std::string* what) {
  FileIdentity opened;
  {
    std::lock_guard<std::mutex> guard(OpenedMutex());
    auto found = OpenedFiles().find(movie);
    if (found == OpenedFiles().end()) return -1;
    opened = found->second.identity;
  }
  FileIdentity now;
  std::string why;
  *what = ReadFileIdentity(opened.path, &now, &why) ? IdentityChange(opened, now) : why;
  return what->empty() ? 0 : 1;
}

}  // namespace kt
