// An in-memory operating system for the binding's tests: registry values, folders, loaded
// modules, library files with their exports and versions, and a count of every call it fakes.
// It fakes what the binding's search touches and forwards the rest (debug output) to the real
// OS; a case that needs one call otherwise wraps it in a ForwardingOs of its own.
#pragma once

#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/platform/os.h"

namespace bindingtest {

struct LibraryFile {
  std::map<std::string, void*> exports;
  std::optional<std::pair<uint32_t, uint32_t>> version;  // (a.b, c.d) words; none: no resource
};

class FakeOs final : public host::platform::ForwardingOs {
 public:
  FakeOs() : ForwardingOs(host::platform::RealOs()) {}

  // The state a case sets up.
  std::map<std::string, std::string> registry;  // value name -> bytes (a terminator only if given)
  std::set<std::string> folders;                // paths that exist
  std::string systemFolder;                     // empty: cannot be read
  std::map<std::string, LibraryFile> files;     // full path -> library
  std::string loadedModulePath;                 // a Kinetrope.kts already in the process

  // What the binding did.
  std::vector<std::string> loadAttempts;
  int registryReads = 0, moduleLookups = 0, frees = 0, versionReads = 0, calls = 0;
  std::map<std::string, int> references;  // full path -> references the binding holds
  std::vector<size_t> systemFolderSizes;  // the buffer size of each system folder read

  host::platform::ModuleHandle LoadedModule(const char* fileName) override {
    ++calls;
    ++moduleLookups;
    if (loadedModulePath.empty()) return nullptr;
    std::string base = loadedModulePath.substr(loadedModulePath.find_last_of("\\/") + 1);
    return base == fileName ? Handle(loadedModulePath) : nullptr;
  }
  size_t ModulePath(host::platform::ModuleHandle module, char* buffer, size_t size) override {
    ++calls;
    const std::string* path = PathOf(module);
    if (!path || size == 0) return 0;
    if (path->size() >= size) {  // does not fit: unreadable, as on the real systems
      buffer[0] = '\0';
      return 0;
    }
    std::memcpy(buffer, path->c_str(), path->size() + 1);
    return path->size();
  }
  host::platform::ModuleHandle LoadLibraryAt(const char* fullPath) override {
    ++calls;
    loadAttempts.push_back(fullPath);
    if (!files.count(fullPath)) return nullptr;
    ++references[fullPath];
    return Handle(fullPath);
  }
  void* Symbol(host::platform::ModuleHandle module, const char* name) override {
    ++calls;
    const std::string* path = PathOf(module);
    if (!path || !files.count(*path)) return nullptr;
    auto& exports = files[*path].exports;
    auto it = exports.find(name);
    return it == exports.end() ? nullptr : it->second;
  }
  void FreeLibrary(host::platform::ModuleHandle module) override {
    ++calls;
    ++frees;
    if (const std::string* path = PathOf(module)) --references[*path];
  }
  long RegistryValue(const char* name, char* buffer, size_t size) override {
    ++calls;
    ++registryReads;
    auto it = registry.find(name);
    if (it == registry.end()) return -1;
    if (it->second.size() > size) return -1;  // as a read into a buffer too small fails
    std::memcpy(buffer, it->second.data(), it->second.size());
    return long(it->second.size());
  }
  bool FileVersion(const char* fullPath, uint32_t* high, uint32_t* low) override {
    ++calls;
    ++versionReads;
    auto it = files.find(fullPath);
    if (it == files.end() || !it->second.version) return false;
    *high = it->second.version->first;
    *low = it->second.version->second;
    return true;
  }
  size_t SystemFolder(char* buffer, size_t size) override {
    ++calls;
    systemFolderSizes.push_back(size);
    if (systemFolder.empty() || systemFolder.size() >= size) return 0;
    std::memcpy(buffer, systemFolder.c_str(), systemFolder.size() + 1);
    return systemFolder.size();
  }
  bool PathExists(const char* path) override {
    ++calls;
    return folders.count(path) != 0;
  }
  void DebugOutput(const char*) override { ++calls; }
  // The binding starts no threads: a thread asked for is counted and refused.
  host::platform::ThreadHandle StartThread(void (*)(void*), void*) override {
    ++calls;
    ++threadStarts;
    return nullptr;
  }
  void CloseThreadHandle(host::platform::ThreadHandle) override { ++calls; }
  void Sleep(uint32_t) override { ++calls; }
  int threadStarts = 0;
  int32_t ApplicationString(uint32_t, char16_t*, int32_t) override {
    ++calls;
    return 0;
  }

 private:
  // Handles are stable addresses of the path strings kept here.
  host::platform::ModuleHandle Handle(const std::string& path) {
    return const_cast<std::string*>(&*handles_.insert(path).first);
  }
  const std::string* PathOf(host::platform::ModuleHandle module) {
    for (const auto& h : handles_)
      if (&h == module) return &h;
    return nullptr;
  }
  std::set<std::string> handles_;
};

}  // namespace bindingtest
