// The OS layer on POSIX systems.
//
// Stand-ins for what only Windows has:
// - registry values of the framework's key, the system folder and debug output are environment
//   variables (abi/environment.h lists them); the debug output variable is read when a component
//   asks for it (ReadDebugSwitch, at the transform panel's Open), not on every line;
// - a library's file version is the ELF note named "Kinetrope" (type 1, two 32-bit words: a.b and
//   c.d) that the framework library carries, read from its note sections where they lie;
// - a thread cannot drop a reference to its own library and leave it in one step, as
//   FreeLibraryAndExitThread does on Windows: the first thread started pins the library in the
//   process instead (RTLD_NODELETE), so that a thread still ending after the host let the library
//   go never runs unmapped code;
// - the host application's string resources are the table its executable exports
//   (host/platform/application_strings.h).
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "host/platform/application_strings.h"
#include "abi/environment.h"
#include "host/platform/os.h"

namespace host::platform {
namespace {

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// The positioned read in use: pread unless a test put another in its place.
std::atomic<PositionedRead> positionedRead{nullptr};

ssize_t ReadFileAt(int fd, void* buffer, size_t size, off_t offset) {
  PositionedRead read = positionedRead.load(std::memory_order_acquire);
  return read ? read(fd, buffer, size, offset) : pread(fd, buffer, size, offset);
}

// Reads `size` bytes at `offset` of the file, all of them or nothing (false): never past the
// file's end, which is checked first so that no offset plus size can wrap.
bool ReadAt(int fd, uint64_t fileSize, uint64_t offset, void* buffer, size_t size) {
  if (offset > fileSize || size > fileSize - offset) return false;
  auto* at = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    ssize_t n = ReadFileAt(fd, at, size, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n, offset += uint64_t(n), size -= size_t(n);
  }
  return true;
}

// The largest note section read; the version note's section holds a few dozen bytes.
constexpr uint64_t kLargestNoteSection = 1 << 20;

// Reads the version note from an ELF file's note sections: the header, the section table and
// each note section are read where they lie, not the whole file.
template <class Ehdr, class Shdr, class Nhdr>
bool ReadVersionNote(int fd, uint64_t fileSize, uint32_t* high, uint32_t* low) {
  Ehdr header;
  if (!ReadAt(fd, fileSize, 0, &header, sizeof header)) return false;
  if (header.e_shentsize != sizeof(Shdr)) return false;
  // Every offset and size is checked against the file before it is added to another, so that a
  // malformed file cannot make a sum wrap around.
  if (header.e_shoff > fileSize) return false;
  std::vector<Shdr> sections(header.e_shnum);
  if (!sections.empty() &&
      !ReadAt(fd, fileSize, header.e_shoff, sections.data(), sections.size() * sizeof(Shdr)))
    return false;
  std::vector<unsigned char> notes;
  for (const Shdr& section : sections) {
    if (section.sh_type != SHT_NOTE) continue;
    if (section.sh_offset > fileSize || section.sh_size > fileSize - section.sh_offset) continue;
    if (section.sh_size > kLargestNoteSection) continue;
    notes.resize(size_t(section.sh_size));
    if (!ReadAt(fd, fileSize, section.sh_offset, notes.data(), notes.size())) continue;
    size_t offset = 0, end = notes.size();
    while (end - offset >= sizeof(Nhdr)) {
      Nhdr note;
      std::memcpy(&note, notes.data() + offset, sizeof note);
      size_t name = offset + sizeof note;
      size_t desc = name + ((size_t(note.n_namesz) + 3) & ~size_t(3));
      size_t next = desc + ((size_t(note.n_descsz) + 3) & ~size_t(3));
      if (next > end || next <= offset) break;
      if (note.n_type == 1 && note.n_namesz == sizeof "Kinetrope" && note.n_descsz == 8 &&
          std::memcmp(notes.data() + name, "Kinetrope", sizeof "Kinetrope") == 0) {
        std::memcpy(high, notes.data() + desc, 4);
        std::memcpy(low, notes.data() + desc + 4, 4);
        return true;
      }
      offset = next;
    }
  }
  return false;
}

struct ThreadStart {
  void (*body)(void*);
  void* argument;
};

void* RunThread(void* start) {
  ThreadStart s = *static_cast<ThreadStart*>(start);
  std::free(start);
  s.body(s.argument);
  return nullptr;
}

// Keeps the library that holds this code loaded until the process ends; true once it is.
bool PinOwnLibrary() {
  static std::atomic<bool> pinned{false};
  if (pinned.load(std::memory_order_acquire)) return true;
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&RunThread), &info) || !info.dli_fname) return false;
  // The reference this takes is never dropped.
  if (!dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) return false;
  pinned.store(true, std::memory_order_release);
  return true;
}

static_assert(sizeof(pthread_t) <= sizeof(ThreadHandle));

class PosixOs final : public Os {
 public:
  ModuleHandle LoadedModule(const char* fileName) override {
    struct Search {
      const char* name;
      std::string path;
    } search{fileName, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
          auto* s = static_cast<Search*>(data);
          if (info->dlpi_name && std::strcmp(BaseName(info->dlpi_name), s->name) == 0) {
            s->path = info->dlpi_name;
            return 1;
          }
          return 0;
        },
        &search);
    if (search.path.empty()) return nullptr;
    // RTLD_NOLOAD finds the loaded object without loading; drop the reference it adds, as a
    // module lookup takes none.
    void* handle = dlopen(search.path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle;
  }

  size_t ModulePath(ModuleHandle module, char* buffer, size_t size) override {
    if (!module || size == 0) return 0;
    link_map* map = nullptr;
    if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return 0;
    size_t n = std::strlen(map->l_name);
    if (n >= size) {  // does not fit: unreadable, not cut
      buffer[0] = '\0';
      return 0;
    }
    std::memcpy(buffer, map->l_name, n);
    buffer[n] = '\0';
    return n;
  }

  ModuleHandle LoadLibraryAt(const char* fullPath) override {
    return dlopen(fullPath, RTLD_NOW | RTLD_LOCAL);
  }

  void* Symbol(ModuleHandle module, const char* name) override {
    return module ? dlsym(module, name) : nullptr;
  }

  void FreeLibrary(ModuleHandle module) override {
    if (module) dlclose(module);
  }

  long RegistryValue(const char* name, char* buffer, size_t size) override {
    const char* variable = nullptr;
    for (const auto& stand : plugin_abi::environment::kRegistryVariables)
      if (std::strcmp(name, stand.valueName) == 0) variable = stand.variable;
    const char* value = variable ? std::getenv(variable) : nullptr;
    if (!value) return -1;
    size_t n = std::strlen(value);
    if (n > size) return -1;  // as a registry read into a buffer too small fails
    std::memcpy(buffer, value, n);
    return long(n);
  }

  bool FileVersion(const char* fullPath, uint32_t* high, uint32_t* low) override {
    int fd = open(fullPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool found = false;
    struct stat info;
    unsigned char ident[EI_NIDENT];
    if (fstat(fd, &info) == 0 && info.st_size >= 0 &&
        ReadAt(fd, uint64_t(info.st_size), 0, ident, sizeof ident) &&
        std::memcmp(ident, ELFMAG, SELFMAG) == 0) {
      uint64_t size = uint64_t(info.st_size);
      if (ident[EI_CLASS] == ELFCLASS64)
        found = ReadVersionNote<Elf64_Ehdr, Elf64_Shdr, Elf64_Nhdr>(fd, size, high, low);
      else if (ident[EI_CLASS] == ELFCLASS32)
        found = ReadVersionNote<Elf32_Ehdr, Elf32_Shdr, Elf32_Nhdr>(fd, size, high, low);
    }
    close(fd);
    return found;
  }

  size_t SystemFolder(char* buffer, size_t size) override {
    const char* folder = std::getenv(plugin_abi::environment::kSystemFolderVariable);
    if (!folder) folder = plugin_abi::environment::kDefaultSystemFolder;
    size_t n = std::strlen(folder);
    if (n == 0 || n >= size) return 0;
    std::memcpy(buffer, folder, n + 1);
    return n;
  }

  bool PathExists(const char* path) override {
    struct stat info;
    return stat(path, &info) == 0;
  }

  // Appends the line to the file the debug output variable named when the switch was last read.
  void DebugOutput(const char* text) override {
    if (!debugWanted_.load(std::memory_order_acquire)) return;
    std::lock_guard lock(debugMutex_);
    if (debugFile_.empty()) return;
    int fd = open(debugFile_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    size_t n = std::strlen(text);
    ssize_t written = write(fd, text, n);
    (void)written;
    close(fd);
  }

  bool DebugOutputWanted() override { return debugWanted_.load(std::memory_order_acquire); }

  void ReadDebugSwitch() override {
    std::lock_guard lock(debugMutex_);
    const char* file = std::getenv(plugin_abi::environment::kDebugOutputVariable);
    debugFile_ = file ? file : "";
    debugWanted_.store(!debugFile_.empty(), std::memory_order_release);
  }

  ThreadHandle StartThread(void (*body)(void*), void* argument) override {
    if (!PinOwnLibrary()) return nullptr;
    auto* start = static_cast<ThreadStart*>(std::malloc(sizeof(ThreadStart)));
    if (!start) return nullptr;
    *start = {body, argument};
    pthread_t thread;
    if (pthread_create(&thread, nullptr, &RunThread, start) != 0) {
      std::free(start);
      return nullptr;
    }
    ThreadHandle handle = nullptr;
    std::memcpy(&handle, &thread, sizeof thread);
    return handle;
  }

  void CloseThreadHandle(ThreadHandle handle) override {
    pthread_t thread;
    std::memcpy(&thread, &handle, sizeof thread);
    pthread_detach(thread);  // its resources go when it ends; nobody joins it
  }

  void Sleep(uint32_t milliseconds) override {
    timespec left{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }

  int32_t ApplicationString(uint32_t id, char16_t* buffer, int32_t capacity) override {
    if (!buffer || capacity <= 0) return 0;
    buffer[0] = 0;
    void* program = dlopen(nullptr, RTLD_NOW);  // the executable and the global scope
    const auto* table = program ? static_cast<const ApplicationStringEntry*>(
                                      dlsym(program, APPLICATION_STRING_TABLE_SYMBOL))
                                : nullptr;
    if (program) dlclose(program);
    if (!table) return 0;
    for (; table->text; ++table) {
      if (table->id != id) continue;
      int32_t n = 0;
      while (n < capacity - 1 && table->text[n]) {
        buffer[n] = table->text[n];
        ++n;
      }
      buffer[n] = 0;
      return n;
    }
    return 0;
  }

 private:
  // The debug switch as last read: the file that gets each line, empty for none.
  std::mutex debugMutex_;
  std::string debugFile_;
  std::atomic<bool> debugWanted_{false};
};

}  // namespace

void SetPositionedReadForTesting(PositionedRead read) {
  positionedRead.store(read, std::memory_order_release);
}

Os& RealOs() {
  static PosixOs* os = new PosixOs;  // never deleted: in use until the process ends
  return *os;
}

}  // namespace host::platform
