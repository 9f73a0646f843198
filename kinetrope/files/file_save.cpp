#include "kinetrope/files/file_save.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "kinetrope/core/ledger.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#endif

namespace kt {
namespace {

#if defined(_WIN32)
int OpenNew(const std::string& path) {
  return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
               _S_IREAD | _S_IWRITE);
}
int WriteSome(int fd, const char* data, size_t n) {
  return _write(fd, data, unsigned(n > 0x40000000 ? 0x40000000 : n));
}
int Flush(int fd) { return _commit(fd); }
int Close(int fd) { return _close(fd); }
void Remove(const std::string& path) { _unlink(path.c_str()); }
int ProcessId() { return _getpid(); }
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
// The new file takes the old one's name; an old file of that name is replaced in the same step.
bool Rename(const std::string& from, const std::string& to, std::string* why) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  DWORD code = GetLastError();
  char text[256] = "";
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                           0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.')) text[--n] = '\0';
  *why = "cannot rename the new file over it: " + (n ? std::string(text) : "error " + std::to_string(code));
  return false;
}
// The file that is saved: the path itself (a link is not looked through).
std::string SavedFile(const std::string& path) { return path; }
void KeepOwnerAndMode(int, const std::string&) {}
void FlushFolder(const std::string&) {}  // MOVEFILE_WRITE_THROUGH has written the rename
#else
int OpenNew(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
ssize_t WriteSome(int fd, const char* data, size_t n) { return write(fd, data, n); }
int Flush(int fd) { return fsync(fd); }
int Close(int fd) { return close(fd); }
void Remove(const std::string& path) { unlink(path.c_str()); }
int ProcessId() { return int(getpid()); }
bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}
bool Rename(const std::string& from, const std::string& to, std::string* why) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  *why = std::string("cannot rename the new file over it: ") + std::strerror(errno);
  return false;
}
// A symbolic link stays a link: the file it names is the one replaced.
std::string SavedFile(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}
// The new file gets the old one's permissions and, where allowed, its owner.
void KeepOwnerAndMode(int fd, const std::string& old) {
  struct stat info;
  if (stat(old.c_str(), &info) != 0) return;
  if (fchown(fd, info.st_uid, info.st_gid) != 0) {
    // Not allowed to give the file away: it stays the saver's own.
  }
  fchmod(fd, info.st_mode & 07777);
}
// The rename is written to the disk with the folder that holds it.
void FlushFolder(const std::string& file) {
  size_t slash = file.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}
#endif

// Writes all of `contents`, or fails with errno set; a full disk is injected by FullDiskAfter.
bool WriteAll(int fd, std::string_view contents) {
  int64_t limit = FullDiskAfter();
  size_t allowed = contents.size();
  if (limit >= 0 && uint64_t(limit) < allowed) allowed = size_t(limit);
  size_t done = 0;
  while (done < allowed) {
    auto n = WriteSome(fd, contents.data() + done, allowed - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += size_t(n);
  }
  if (allowed < contents.size()) {
    errno = ENOSPC;
    return false;
  }
  return true;
}

}  // namespace

bool SaveFileWhole(const std::string& path, std::string_view contents, std::string* message) {
  std::string temporary;  // the new file, once this save has made it
  int fd = -1;
  std::string why;
  bool existed = false;
  try {
    const std::string target = SavedFile(path);
    existed = Exists(target);
    // The new file lies beside the old one, so that the rename stays on one file system.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      std::string name = target + ".saving-" + std::to_string(ProcessId()) + "-" + std::to_string(attempt);
      fd = OpenNew(name);
      if (fd >= 0) temporary = std::move(name);
      else if (errno != EEXIST) break;
    }
    if (fd < 0) {
      why = std::string("cannot create a new file beside it: ") + std::strerror(errno);
    } else {
      KeepOwnerAndMode(fd, target);
      if (!WriteAll(fd, contents)) {
        why = std::string("cannot write: ") + std::strerror(errno);
      } else if (Flush(fd) != 0) {
        why = std::string("cannot write: ") + std::strerror(errno);
      }
      int closed = Close(fd);
      fd = -1;
      if (why.empty() && closed != 0) why = std::string("cannot write: ") + std::strerror(errno);
      if (why.empty() && Rename(temporary, target, &why)) {
        FlushFolder(target);
        return true;
      }
    }
  } catch (const std::bad_alloc&) {
    why = "out of memory";
    if (fd >= 0) Close(fd);
  }
  if (!temporary.empty()) Remove(temporary);
  if (message) {
    try {
      *message = path + ": cannot save: " + why +
                 (existed ? "; the file is left as it was" : "; no file was made");
    } catch (const std::bad_alloc&) {
    }
  }
  return false;
}

}  // namespace kt
