// What the library needs of the operating system, behind one small interface: the binding's module
// loading and lookup, registry values, file versions, the system folder and path tests, and the
// debug output of the transform panel, and the threads of the streaming statistics panel. One
// default instance serves the process; tests put a fake in its place before the first host
// operation.
#pragma once

#include <cstddef>
#include <cstdint>

#if !defined(_WIN32)
#include <sys/types.h>
#endif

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
  // Whether a line of debug output goes anywhere, as the debug switch was last read; a caller
  // with nothing to send need not format its line. [any thread]
  virtual bool DebugOutputWanted() = 0;
  // Reads the debug switch again (POSIX: the debug output variable, read here rather than on
  // every line; Windows: every line goes to the debugger's channel, so there is nothing to read).
  virtual void ReadDebugSwitch() = 0;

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
  // The host application's string resource `id` (the executable's own, not this library's) as
  // UTF-16 into buffer: at most capacity - 1 units and a terminating zero. Answers the number of
  // units read, 0 when the application has no such string (or capacity is 0).
  virtual int32_t ApplicationString(uint32_t id, char16_t* buffer, int32_t capacity) = 0;
};

// An Os that hands every call on to another one, `target`, unchanged: a test derives from it and
// overrides only the calls it fakes, keeping the rest (as LevelDB's EnvWrapper does). The target
// is borrowed and must outlive the wrapper.
class ForwardingOs : public Os {
 public:
  explicit ForwardingOs(Os& target) : target_(target) {}
  Os& target() const { return target_; }

  ModuleHandle LoadedModule(const char* fileName) override { return target_.LoadedModule(fileName); }
  size_t ModulePath(ModuleHandle module, char* buffer, size_t size) override {
    return target_.ModulePath(module, buffer, size);
  }
  ModuleHandle LoadLibraryAt(const char* fullPath) override { return target_.LoadLibraryAt(fullPath); }
  void* Symbol(ModuleHandle module, const char* name) override { return target_.Symbol(module, name); }
  void FreeLibrary(ModuleHandle module) override { target_.FreeLibrary(module); }
  long RegistryValue(const char* name, char* buffer, size_t size) override {
    return target_.RegistryValue(name, buffer, size);
  }
  bool FileVersion(const char* fullPath, uint32_t* mostSignificant, uint32_t* leastSignificant) override {
    return target_.FileVersion(fullPath, mostSignificant, leastSignificant);
  }
  size_t SystemFolder(char* buffer, size_t size) override { return target_.SystemFolder(buffer, size); }
  bool PathExists(const char* path) override { return target_.PathExists(path); }
  void DebugOutput(const char* text) override { target_.DebugOutput(text); }
  bool DebugOutputWanted() override { return target_.DebugOutputWanted(); }
  void ReadDebugSwitch() override { target_.ReadDebugSwitch(); }
  int32_t ApplicationString(uint32_t id, char16_t* buffer, int32_t capacity) override {
    return target_.ApplicationString(id, buffer, capacity);
  }
  ThreadHandle StartThread(void (*body)(void* argument), void* argument) override {
    return target_.StartThread(body, argument);
  }
  void CloseThreadHandle(ThreadHandle thread) override { target_.CloseThreadHandle(thread); }
  void Sleep(uint32_t milliseconds) override { target_.Sleep(milliseconds); }

 private:
  Os& target_;
};

// The instance the library uses; the real OS unless a test set another. [calling thread]
Os& CurrentOs();
// Puts `os` in place (null restores the real one); for tests, before the first host operation.
void SetOsForTesting(Os* os);
// The real operating system's implementation (Win32 or POSIX). Never deleted.
Os& RealOs();

#if !defined(_WIN32)
// POSIX: the positioned read through which FileVersion reads a file (pread), which a test may
// replace to return fewer bytes than asked or to be interrupted, as a read may; null restores
// pread. For tests, while no version is being read.
using PositionedRead = ssize_t (*)(int fd, void* buffer, size_t size, off_t offset);
void SetPositionedReadForTesting(PositionedRead read);
#endif

}  // namespace host::platform
