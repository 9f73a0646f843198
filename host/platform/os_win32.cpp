// The OS layer on Windows: the real calls.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/platform/os.h"

namespace host::platform {
namespace {

constexpr char kFrameworkKey[] = "Software\\Veltz Computer, Inc.\\Kinetrope";

struct ThreadStart {
  void (*body)(void*);
  void* argument;
  HMODULE module;  // the reference the thread drops as it ends
};

DWORD WINAPI RunThread(LPVOID start) {
  ThreadStart s = *static_cast<ThreadStart*>(start);
  std::free(start);
  s.body(s.argument);
  // Drops the thread's reference to this library and ends the thread in one call that does not
  // return here: the library may be unloaded at once.
  FreeLibraryAndExitThread(s.module, 0);
}

class Win32Os final : public Os {
 public:
  ModuleHandle LoadedModule(const char* fileName) override {
    return reinterpret_cast<ModuleHandle>(GetModuleHandleA(fileName));
  }

  size_t ModulePath(ModuleHandle module, char* buffer, size_t size) override {
    if (!module || size == 0) return 0;
    DWORD n = GetModuleFileNameA(static_cast<HMODULE>(module), buffer, DWORD(size));
    // A path that does not fit comes back cut (n == size, and unterminated on older systems):
    // it names another file, so it counts as unreadable.
    if (n == 0 || n >= size) {
      buffer[0] = '\0';
      return 0;
    }
    buffer[n] = '\0';
    return n;
  }

  ModuleHandle LoadLibraryAt(const char* fullPath) override {
    return reinterpret_cast<ModuleHandle>(LoadLibraryA(fullPath));
  }

  void* Symbol(ModuleHandle module, const char* name) override {
    return module ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name))
                  : nullptr;
  }

  void FreeLibrary(ModuleHandle module) override {
    if (module) ::FreeLibrary(static_cast<HMODULE>(module));
  }

  long RegistryValue(const char* name, char* buffer, size_t size) override {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kFrameworkKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
      return -1;
    DWORD type = 0, n = DWORD(size);
    LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &n);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || n > size) return -1;
    return long(n);
  }

  bool FileVersion(const char* fullPath, uint32_t* high, uint32_t* low) override {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(fullPath, &ignored);
    if (size == 0) return false;
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(fullPath, 0, size, data.data())) return false;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &length) || !info ||
        length < sizeof *info)
      return false;
    *high = info->dwFileVersionMS;
    *low = info->dwFileVersionLS;
    return true;
  }

  size_t SystemFolder(char* buffer, size_t size) override {
    UINT n = GetSystemDirectoryA(buffer, UINT(size));
    return (n == 0 || n >= size) ? 0 : n;
  }

  bool PathExists(const char* path) override {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
  }

  void DebugOutput(const char* text) override { OutputDebugStringA(text); }
  bool DebugOutputWanted() override { return true; }  // every line, debugger or not
  void ReadDebugSwitch() override {}

  ThreadHandle StartThread(void (*body)(void*), void* argument) override {
    auto* start = static_cast<ThreadStart*>(std::malloc(sizeof(ThreadStart)));
    if (!start) return nullptr;
    // A reference to the module that holds this code, for the thread to drop as it ends.
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCSTR>(&RunThread), &module)) {
      std::free(start);
      return nullptr;
    }
    *start = {body, argument, module};
    HANDLE thread = CreateThread(nullptr, 0, &RunThread, start, 0, nullptr);
    if (!thread) {
      std::free(start);
      ::FreeLibrary(module);
      return nullptr;
    }
    return thread;
  }

  void CloseThreadHandle(ThreadHandle thread) override {
    if (thread) CloseHandle(static_cast<HANDLE>(thread));
  }

  void Sleep(uint32_t milliseconds) override { ::Sleep(milliseconds); }

  int32_t ApplicationString(uint32_t id, char16_t* buffer, int32_t capacity) override {
    if (!buffer || capacity <= 0) return 0;
    static_assert(sizeof(WCHAR) == sizeof(char16_t));
    int n = LoadStringW(GetModuleHandleA(nullptr), UINT(id), reinterpret_cast<LPWSTR>(buffer),
                        capacity);
    return n > 0 ? int32_t(n) : 0;
  }
};

}  // namespace

Os& RealOs() {
  static Win32Os* os = new Win32Os;  // never deleted: in use until the process ends
  return *os;
}

}  // namespace host::platform
