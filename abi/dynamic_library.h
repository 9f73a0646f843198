// Loading a library by full path and finding its exports, as the framework loads a plug-in library:
// for the stand-in's component service and for hosts (propwin, tests, benchmarks). It includes
// nothing of either side. The plug-in library never uses it: its own OS layer (host/platform/)
// stays behind one interface so that its tests can fake it.
#pragma once

#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace hostutil {

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;
  ~DynamicLibrary() = default;  // kept loaded unless closed, as the framework does

  // Loads the library at `fullPath`; on failure answers false and leaves a message in error().
  bool Open(const std::string& fullPath) {
#if defined(_WIN32)
    handle_ = reinterpret_cast<void*>(LoadLibraryA(fullPath.c_str()));
    if (!handle_) error_ = fullPath + ": LoadLibrary failed, error " + std::to_string(GetLastError());
#else
    handle_ = dlopen(fullPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) error_ = dlerror();
#endif
    return handle_ != nullptr;
  }

  void* Symbol(const char* name) const {
    if (!handle_) return nullptr;
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
    return dlsym(handle_, name);
#endif
  }

  // Drops the reference Open took (a host that lets the library go).
  void Close() {
    if (!handle_) return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
    handle_ = nullptr;
  }

  bool IsOpen() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

// The folder of the running executable, with a trailing separator.
inline std::string ExecutableFolder() {
#if defined(_WIN32)
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path, n);
  size_t slash = s.find_last_of("\\/");
#else
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string s(path, n > 0 ? size_t(n) : 0);
  size_t slash = s.find_last_of('/');
#endif
  return slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
}

}  // namespace hostutil
