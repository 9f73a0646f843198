// What the library needs of the operating system, behind one small interface: the binding's module
// loading and lookup, registry values, file versions, the system folder and path tests, and the
// debug output of the transform panel, and the threads of the streaming statistics panel. One
// default instance serves the process; tests put a fake in its place before the first host
// operation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host::platform {

using ModuleHandle = void*;
using ThreadHandle = void*;

class Os {
 public:
  virtual ~Os() = default;

  // The handle of a module of that file name already loaded in the process, or null.
  virtual ModuleHandle LoadedModule(const char* fileName) = 0;
  // The module's full path into buffer (at most size bytes with the terminator); its length, or
  // 0 when it cannot be read. A path that does not fit counts as one that cannot be read: it is
  // never cut, since a cut path names another file.
  virtual size_t ModulePath(ModuleHandle module, char* buffer, size_t size) = 0;
  // Loads the library at this full path (adds a reference when it is loaded already), or null.
  virtual ModuleHandle LoadLibraryAt(const char* fullPath) = 0;
  virtual void* Symbol(ModuleHandle module, const char* name) = 0;
  virtual void FreeLibrary(ModuleHandle module) = 0;
  // Reads the string value `name` of the framework's registry key into buffer, at most `size`
  // bytes, whatever the value's type; answers the number of bytes read (a terminator, when the
  // value carries one, is among them), or -1 when the key or value cannot be read. Nothing is
  // written past size; the buffer need not be terminated.
  virtual long RegistryValue(const char* name, char* buffer, size_t size) = 0;
  // The file version a.b.c.d of a library file as its two 32-bit words (a.b, c.d), from its
  // version record; false when the file has none.
  virtual bool FileVersion(const char* fullPath, uint32_t* mostSignificant,
                           uint32_t* leastSignificant) = 0;
  // The system folder into buffer (terminated); its length, or 0 when it is longer than size - 1
  // or cannot be read.
  virtual size_t SystemFolder(char* buffer, size_t size) = 0;
  virtual bool PathExists(const char* path) = 0;
  // One line of debug output.
  virtual void DebugOutput(const char* text) = 0;

  // Starts `body`(argument) on a new thread, with the default stack size, running at once; its
  // handle, or null when no thread could be started. Before the thread starts it takes a
  // reference to the library's own module, which the thread drops as it ends, after `body` has
  // returned (Windows: FreeLibraryAndExitThread), so that no code of the library runs after the
  // host has let the library go; a POSIX thread cannot drop a reference and leave the module in
  // one step, so there the first thread started keeps the library loaded for the life of the
  // process. The handle stays valid until CloseThreadHandle, which any thread (the thread itself
  // too) may call once. [any thread]
  virtual ThreadHandle StartThread(void (*body)(void* argument), void* argument) = 0;
  virtual void CloseThreadHandle(ThreadHandle thread) = 0;
  // Suspends the calling thread for at least that long. [any thread]
  virtual void Sleep(uint32_t milliseconds) = 0;
};

// The instance the library uses; the real OS unless a test set another. [calling thread]
Os& CurrentOs();
// Puts `os` in place (null restores the real one); for tests, before the first host operation.
void SetOsForTesting(Os* os);
// The real operating system's implementation (Win32 or POSIX). Never deleted.
Os& RealOs();

}  // namespace host::platform
