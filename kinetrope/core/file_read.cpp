/*
 * Reads a whole file into a string under a size limit, with a thin layer over the Windows and
 * POSIX descriptor calls beneath one shared reader. The reader opens first, then judges kind and
 * size from the open descriptor, and only then reads in chunks. Its result, detail and size feed
 * the function that words the message. The last refusal text is a separate, mutex-guarded string
 * that callers set themselves; the reader never touches it.
 */
#include "kinetrope/core/file_read.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace kt {
namespace {

#if defined(_WIN32)
using FileInfo = struct _stati64;
// Binary mode keeps line ends and Ctrl-Z bytes as they are in the file, so the byte count can
// agree with the size from _fstati64.
int OpenForReading(const std::string& path) { return _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT); }
int Info(int fd, FileInfo* info) { return _fstati64(fd, info); }
long long ReadSome(int fd, char* into, size_t n) { return _read(fd, into, unsigned(n)); }
int Close(int fd) { return _close(fd); }
bool IsRegular(const FileInfo& info) { return (info.st_mode & _S_IFMT) == _S_IFREG; }
const char* KindOf(const FileInfo& info) {
  if ((info.st_mode & _S_IFMT) == _S_IFDIR) return "a folder";
  if ((info.st_mode & _S_IFMT) == _S_IFCHR) return "a device";
  return "not a file";
}
#else
using FileInfo = struct stat;
// Without waiting: the open of a FIFO that has no writer would wait for one.
int OpenForReading(const std::string& path) {
  // O_NOCTTY keeps a terminal named by the path from becoming the process's controlling terminal.
  return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}
int Info(int fd, FileInfo* info) { return fstat(fd, info); }
long long ReadSome(int fd, char* into, size_t n) { return read(fd, into, n); }
int Close(int fd) { return close(fd); }
bool IsRegular(const FileInfo& info) { return S_ISREG(info.st_mode); }
const char* KindOf(const FileInfo& info) {
  if (S_ISDIR(info.st_mode)) return "a folder";
  if (S_ISFIFO(info.st_mode)) return "a FIFO";
  if (S_ISCHR(info.st_mode)) return "a character device";
  if (S_ISBLK(info.st_mode)) return "a block device";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  return "not a file";
}
#endif

}  // namespace

FileRead ReadRegularFile(const std::string& path, int64_t limit, std::string* bytes, std::string* detail,
                         int64_t* size) {
  detail->clear();
  *size = -1;
#if defined(_WIN32)
  // A folder cannot be opened here at all: tell it as what it is (its name may end in a
  // separator, which the C library's stat refuses).
  DWORD attributes = GetFileAttributesA(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // for a folder.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    *detail = "a folder";
    return FileRead::kNotRegular;
  }
#endif
  int fd = OpenForReading(path);
  if (fd < 0) {
    *detail = std::strerror(errno);
    return FileRead::kCannotOpen;
  }
  FileInfo info{};
  if (Info(fd, &info) != 0) {
    *detail = std::strerror(errno);
    // Closing comes after the error text is taken, since it may change errno.
    Close(fd);
    return FileRead::kCannotRead;
  }
  if (!IsRegular(info)) {
    *detail = KindOf(info);
    Close(fd);
    return FileRead::kNotRegular;
  }
  *size = int64_t(info.st_size);
  // A file of exactly `limit` bytes is accepted.
  if (*size > limit) {
    Close(fd);
    return FileRead::kTooLarge;
  }
  FileRead result = FileRead::kRead;
  try {
    bytes->clear();
    // Reserving up front avoids regrowth while appending; if memory is short, it throws here and
    // becomes kNoMemory.
    bytes->reserve(size_t(*size));
    // A file that grows while it is read is held to the limit all the same.
    char chunk[65536];
    for (;;) {
      long long n = ReadSome(fd, chunk, sizeof chunk);
      // A signal interrupted the read before it delivered anything, so it is simply repeated.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        *detail = std::strerror(errno);
        result = FileRead::kCannotRead;
        break;
      }
      if (n == 0) break;
      // Tested before appending, so *bytes never exceeds the limit. With a limit of 100000, 65536
      // bytes held and 40000 more read, *size becomes 105536 and the read stops.
      if (int64_t(bytes->size()) + n > limit) {
        *size = int64_t(bytes->size()) + n;
        result = FileRead::kTooLarge;
        break;
      }
      bytes->append(chunk, size_t(n));
    }
  } catch (const std::bad_alloc&) {
    result = FileRead::kNoMemory;
  }
  Close(fd);
  // A partly read file is not handed out.
  if (result != FileRead::kRead) bytes->clear();
  return result;
}

std::string FileReadMessage(FileRead result, const std::string& path, const std::string& detail, int64_t size,
                            int64_t limit, const std::string& what) {
  switch (result) {
    case FileRead::kRead: return {};
    case FileRead::kCannotOpen: return path + ": cannot open: " + detail;
    case FileRead::kNotRegular: return path + ": not a regular file (" + detail + ")";
    case FileRead::kTooLarge:
      return path + ": too large: " + std::to_string(size) + " bytes, more than the limit of " +
             std::to_string(limit) + " bytes for " + what;
    case FileRead::kCannotRead: return path + ": cannot read: " + detail;
    case FileRead::kNoMemory: return path + ": out of memory";
  }
  // Reached only by a value outside the enumeration.
  return path + ": cannot read";
}

namespace {
std::mutex refusalLock;
std::string lastRefusal;
}  // namespace

std::string FileRefusal() {
  std::lock_guard<std::mutex> hold(refusalLock);
  // The copy is made before the lock is released.
  return lastRefusal;
}

void SetFileRefusal(const std::string& text) {
  try {
    std::lock_guard<std::mutex> hold(refusalLock);
    lastRefusal = text;
  } catch (const std::bad_alloc&) {
    lastRefusal.clear();
  }
}

}  // namespace kt
