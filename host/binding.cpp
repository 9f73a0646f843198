// Finding, loading, checking and binding the framework library "Kinetrope.kts".
//
// Until bound, every host operation first runs BindHostLibrary (the pre-call hook) and then, with
// the dispatcher still at NotLoaded, answers kHostNotLoadedErr; the next operation searches again.
// Once the three exports are bound the hook is cleared and every operation goes straight to the
// framework.
#include "host/binding.h"

#include <algorithm>
#include <cstring>

#include "host/operations.h"
#include "host/platform/os.h"

namespace host {
namespace {

constexpr char kLibraryName[] = "Kinetrope.kts";
constexpr size_t kLibraryNameLength = sizeof kLibraryName - 1;  // 13
constexpr size_t kPathSize = 260;  // path buffers, terminator included
#if defined(_WIN32)
constexpr char kSeparator = '\\';
constexpr char kExtensionSubfolder[] = "Kinetrope\\";
#else
constexpr char kSeparator = '/';
constexpr char kExtensionSubfolder[] = "Kinetrope/";
#endif
constexpr size_t kExtensionSubfolderLength = sizeof kExtensionSubfolder - 1;  // 10
constexpr uint32_t kFirstGatedVersion = 0x07000200;  // 7.0.2.0

// The binding's reference to the framework library; null when it holds none.
platform::ModuleHandle hostLibrary = nullptr;
// The version gate's memory.
bool gateRead = false;
uint8_t gateOpen = 0;
// What a closed gate answers for every named constant: a zero block that begins with the 32-bit
// word 0, pointer-aligned and as large as the largest constant read through it (a callbacks
// record), so that an allocator read there is null and a callbacks record read there is all
// zero (no callbacks: a container that keeps no references).
union ZeroConstant {
  uint32_t word;
  plugin_abi::ObjectRef allocator;
  plugin_abi::ObCallbacks callbacks;
};
const ZeroConstant kZeroConstant{};

platform::Os& Os() { return platform::CurrentOs(); }

bool EndsInSeparator(const char* path) {
  size_t n = std::strlen(path);
  return n > 0 && (path[n - 1] == '\\' || path[n - 1] == '/');
}

// Appends the separator when the path is not empty and does not end in one; false when it does
// not fit in `size` bytes with the terminator.
bool AppendSeparator(char* path, size_t size) {
  size_t n = std::strlen(path);
  if (n == 0 || EndsInSeparator(path)) return true;
  if (n + 2 > size) return false;
  path[n] = kSeparator;
  path[n + 1] = '\0';
  return true;
}

// The system folder in `size` bytes, or false.
bool ReadSystemFolder(char* buffer, size_t size) {
  size_t n = Os().SystemFolder(buffer, size);
  if (n == 0 || n >= size) {
    buffer[0] = '\0';
    return false;
  }
  return true;
}

}  // namespace

// The folder named by one of the framework's registry values, ending in a separator, or an empty
// path. The value is read into the buffer (at most `size` bytes); the terminator is written here,
// since a string value need not carry one, so a value that leaves no byte for it is refused.
void ReadRegistryFolder(const char* valueName, char* buffer, size_t size) {
  if (size == 0) return;  // not even a terminator fits
  buffer[0] = '\0';
  if (size < 2) return;
  long n = Os().RegistryValue(valueName, buffer, size);
  if (n <= 0 || size_t(n) > size) {
    buffer[0] = '\0';
    return;
  }
  while (n > 0 && buffer[n - 1] == '\0') --n;  // a terminator the value carries itself
  if (n == 0 || size_t(n) >= size) {             // no room left for the library's own
    buffer[0] = '\0';
    return;
  }
  buffer[n] = '\0';
  if (!AppendSeparator(buffer, size)) buffer[0] = '\0';
}

bool FindHostLibraryFolder(char* buffer, size_t size) {
  if (size == 0) return false;
  buffer[0] = '\0';
  if (platform::ModuleHandle loaded = Os().LoadedModule(kLibraryName)) {
    // A path that does not fit the 260 bytes reads as 0 (never cut), and the search goes on with
    // the registry as for a module whose path cannot be read.
    char path[kPathSize + 1] = "";
    size_t n = Os().ModulePath(loaded, path, kPathSize);
    if (n > kLibraryNameLength && n < kPathSize && n - kLibraryNameLength < size) {
      std::memcpy(buffer, path, n - kLibraryNameLength);
      buffer[n - kLibraryNameLength] = '\0';
    }
  }
  if (buffer[0] == '\0') {
    ReadRegistryFolder("KTSysDir", buffer, size);
    if (buffer[0] != '\0' && !Os().PathExists(buffer)) buffer[0] = '\0';
  }
  if (buffer[0] == '\0') {
    ReadRegistryFolder("Kinetrope.kts folder", buffer, size);
    if (buffer[0] != '\0' && !Os().PathExists(buffer)) buffer[0] = '\0';
  }
  if (buffer[0] == '\0') {
    if (ReadSystemFolder(buffer, size) && !Os().PathExists(buffer)) buffer[0] = '\0';
  }
  if (!AppendSeparator(buffer, size)) buffer[0] = '\0';
  return buffer[0] != '\0';
}

void FindHostExtensionFolder(char* buffer, size_t size) {
  if (size == 0) return;
  ReadRegistryFolder("KTExtDir", buffer, size);
  if (buffer[0] != '\0') return;  // used as it stands, whether or not it exists
  if (size <= kExtensionSubfolderLength) return;
  // Both folders are looked for in the bytes that leave room for the subfolder, and in no more
  // than a path holds, so that the subfolder always fits after them.
  const size_t folderSize = std::min(size - kExtensionSubfolderLength, kPathSize);
  char system[kPathSize] = "";
  bool haveSystem = ReadSystemFolder(system, folderSize) && AppendSeparator(system, folderSize);
  if (!FindHostLibraryFolder(buffer, folderSize)) {
    buffer[0] = '\0';
    return;
  }
  if (haveSystem && std::strcmp(buffer, system) == 0) std::strcat(buffer, kExtensionSubfolder);
}

namespace {

// Loads folder + name; null when the folder is empty (a bare name is never handed to the OS
// loader, which would search its own path for it).
platform::ModuleHandle LoadFrom(const char* folder, const char* name) {
  if (folder[0] == '\0') return nullptr;
  char path[kPathSize];
  size_t folderLength = std::strlen(folder), nameLength = std::strlen(name);
  if (folderLength + nameLength + 1 > sizeof path) return nullptr;
  std::memcpy(path, folder, folderLength);
  std::memcpy(path + folderLength, name, nameLength + 1);
  return Os().LoadLibraryAt(path);
}

platform::ModuleHandle LoadHostLibrary(const char* name) {
  size_t size = kPathSize - std::strlen(name);
  char folder[kPathSize];
  if (!FindHostLibraryFolder(folder, size)) return nullptr;
  if (platform::ModuleHandle module = LoadFrom(folder, name)) return module;
  FindHostExtensionFolder(folder, size);
  return LoadFrom(folder, name);
}

plugin_abi::Status ResolveHostEntries() {
  static const char* const kNames[] = {"_CallComponentFunctionWithStorage", "_CallComponent",
                                       "theKinetropeDispatcher"};
  plugin_abi::Status (**entries[])() = {&PelloquinHostBinding.callComponentFunctionWithStorage,
                                 &PelloquinHostBinding.callComponent,
                                 &PelloquinHostBinding.dispatcher};
  for (int i = 0; i < 3; ++i) {
    void* address = Os().Symbol(hostLibrary, kNames[i]);
    if (!address) return plugin_abi::kHostEntryMissingErr;
    *entries[i] = reinterpret_cast<plugin_abi::Status (*)()>(reinterpret_cast<void (*)()>(address));
  }
  PelloquinHostBinding.preCallHook = nullptr;
  return plugin_abi::kNoErr;
}

}  // namespace

plugin_abi::Status NotLoaded() { return plugin_abi::kHostNotLoadedErr; }

void BindHostLibrary() {
  bool loadedHere = false;
  if (!hostLibrary) {
    hostLibrary = LoadHostLibrary(kLibraryName);
    if (!hostLibrary) return;
    loadedHere = true;
  }
  plugin_abi::Status resolved = ResolveHostEntries();
  if (!loadedHere) return;
  // Only a bound framework can be asked whether it stays loaded without our reference: unbound,
  // the question would reach NotLoaded, whose status reads as "true", and the library would be
  // freed under the entries already bound.
  if (resolved != plugin_abi::kNoErr) return;
  if (IsSelectorAvailable(plugin_abi::sel::HostCanReleaseLibrary) && (HostCanReleaseLibrary() & 0xFF)) {
    Os().FreeLibrary(hostLibrary);
    hostLibrary = nullptr;
  }
}

uint8_t IsSelectorAvailable(uint32_t) {
  if (gateRead) return gateOpen;
  platform::ModuleHandle library = hostLibrary;
  bool loadedForCheck = false;
  if (!library) {
    library = LoadHostLibrary(kLibraryName);
    if (!library) return 0;
    loadedForCheck = true;
  }
  uint8_t open = 0;
  char path[kPathSize + 2] = "";
  if (Os().ModulePath(library, path, kPathSize + 1) > 0) {
    uint32_t high = 0, low = 0;
    if (Os().FileVersion(path, &high, &low)) {
      uint32_t packed = ((high >> 16) & 0xFF) << 24 | (high & 0xFF) << 16 |
                        ((low >> 16) & 0xFF) << 8 | (low & 0xFF);
      open = packed >= kFirstGatedVersion;
    }
  }
  if (loadedForCheck) Os().FreeLibrary(library);
  gateRead = true;
  gateOpen = open;
  return open;
}

}  // namespace host

extern "C" {
host::BindingTable PelloquinHostBinding = {
    &host::BindHostLibrary,  &host::IsSelectorAvailable, &host::kZeroConstant,
    &host::NotLoaded,        &host::NotLoaded,           &host::NotLoaded,
};
}
