#include "kinetrope/files/file_save.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <mutex>
#include <random>

#include "kinetrope/core/ledger.h"

#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <dirent.h>
#include <signal.h>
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
// Another program that has the old file open for a moment (a reader that does not let others
// delete it) makes the rename fail: it is tried again for up to two seconds.
bool Rename(const std::string& from, const std::string& to, std::string* why) {
  DWORD code = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return true;
    code = GetLastError();
    if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) break;
    Sleep(20);
  }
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
// A read-only file is refused, as editors refuse it.
std::string MayNotWrite(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)
             ? "it is read-only" : "";
}
bool ProcessRuns(int process) {
  HANDLE handle = OpenProcess(SYNCHRONIZE, FALSE, DWORD(process));
  if (!handle) return GetLastError() != ERROR_INVALID_PARAMETER;  // no such process
  bool runs = WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
  CloseHandle(handle);
  return runs;
}
// The names in the folder of `file` that begin with `prefix`.
std::vector<std::string> NamesBeside(const std::string& file, const std::string& prefix) {
  std::vector<std::string> names;
  size_t slash = file.find_last_of("/\\");
  std::string folder = slash == std::string::npos ? "" : file.substr(0, slash + 1);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + prefix + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do names.push_back(folder + found.cFileName);
  while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}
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
// The new file gets the old one's permissions and, where the saver may give them, its owner and
// group (the group alone when only that is allowed, as for a group the saver belongs to).
// The owner goes first: a change of owner clears the set-user and set-group bits.
void KeepOwnerAndMode(int fd, const std::string& old) {
  struct stat info;
  if (stat(old.c_str(), &info) != 0) return;
  if (fchown(fd, info.st_uid, info.st_gid) != 0 && fchown(fd, uid_t(-1), info.st_gid) != 0) {
    // Not allowed (EPERM): the file is the saver's own, in the saver's group.
  }
  fchmod(fd, info.st_mode & 07777);
}
// A file its user may not write is refused, as editors refuse it, though the folder would let
// the save replace it.
std::string MayNotWrite(const std::string& path) {
  if (access(path.c_str(), W_OK) == 0 || errno == ENOENT) return "";
  return std::string("you may not write it: ") + std::strerror(errno);
}
bool ProcessRuns(int process) { return kill(pid_t(process), 0) == 0 || errno != ESRCH; }
// The names in the folder of `file` that begin with `prefix`.
std::vector<std::string> NamesBeside(const std::string& file, const std::string& prefix) {
  std::vector<std::string> names;
  size_t slash = file.find_last_of('/');
  std::string folder = slash == std::string::npos ? "" : file.substr(0, slash + 1);
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return names;
  while (dirent* entry = readdir(dir))
    if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) names.push_back(folder + entry->d_name);
  closedir(dir);
  return names;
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

// The new file's name: the old one's, ".saving-", this process's id and a random part, so that
// nobody can make the name beforehand and a later save knows whose it was.
std::string NewFileName(const std::string& target) {
  static std::mt19937_64 random = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(),
                       unsigned(std::chrono::steady_clock::now().time_since_epoch().count()),
                       unsigned(ProcessId())};
    return std::mt19937_64(seed);
  }();
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name = target + ".saving-" + std::to_string(ProcessId()) + "-";
  static std::mutex mutex;  // saves may run on several threads
  uint64_t bits;
  {
    std::lock_guard<std::mutex> guard(mutex);
    bits = random();
  }
  for (int i = 0; i < 12; ++i, bits /= 36) name += kDigits[bits % 36];
  return name;
}

// Removes the new files that saves of this file left when their process ended before it could
// (killed in the middle): "NAME.saving-PID-..." whose PID no longer runs. Another process's
// leftovers that this user may not remove are left alone.
void RemoveLeftovers(const std::string& target) {
  size_t slash = target.find_last_of("/\\");
  std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + ".saving-";
  for (const std::string& name : NamesBeside(target, prefix)) {
    size_t digits = (slash == std::string::npos ? 0 : slash + 1) + prefix.size();
    size_t end = name.find('-', digits);
    if (end == std::string::npos || end == digits || end - digits > 9) continue;
    int process = 0;
    bool number = true;
    for (size_t i = digits; i < end; ++i) {
      if (name[i] < '0' || name[i] > '9') number = false;
      else process = process * 10 + (name[i] - '0');
    }
    if (number && process > 0 && process != ProcessId() && !ProcessRuns(process)) Remove(name);
  }
}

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
    if (existed) why = MayNotWrite(target);
    if (why.empty()) {
      RemoveLeftovers(target);
      // The new file lies beside the old one, so that the rename stays on one file system.
      for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        std::string name = NewFileName(target);
        fd = OpenNew(name);
        if (fd >= 0) temporary = std::move(name);
        else if (errno != EEXIST) break;
      }
    }
    if (!why.empty()) {
      // refused before anything was made
    } else if (fd < 0) {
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
