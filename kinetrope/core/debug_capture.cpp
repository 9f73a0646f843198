// Capture of the debug output lines that components write, for hosts and tests.
//
// Windows: OutputDebugStringA raises DBG_PRINTEXCEPTION_C (0x40010006) with the text; a
// vectored exception handler installed when the stand-in loads records it and lets the system go
// on. POSIX: components append their lines to the file that the debug output variable names
// (abi/environment.h); the lines are read back from there.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "abi/environment.h"
#include "kinetrope/core/debug_capture.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace kt {
namespace {

#if defined(_WIN32)
std::mutex& Mutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::vector<std::string>& Lines() {
  static auto* lines = new std::vector<std::string>;
  return *lines;
}

constexpr DWORD kDebugPrintException = 0x40010006;

LONG CALLBACK RecordDebugPrint(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* record = info->ExceptionRecord;
  if (record->ExceptionCode == kDebugPrintException && record->NumberParameters >= 2) {
    size_t length = size_t(record->ExceptionInformation[0]);
    const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
    if (text) {
      std::string line(text, length ? length - 1 : 0);  // the count includes the terminator
      std::lock_guard lock(Mutex());
      Lines().push_back(line);
    }
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

const bool kInstalled = AddVectoredExceptionHandler(1, &RecordDebugPrint) != nullptr;

}  // namespace

std::vector<std::string> DebugLines() {
  std::lock_guard lock(Mutex());
  return Lines();
}
void ClearDebugLines() {
  std::lock_guard lock(Mutex());
  Lines().clear();
}
#else
}  // namespace

std::vector<std::string> DebugLines() {
  std::vector<std::string> lines;
  const char* file = std::getenv(plugin_abi::environment::kDebugOutputVariable);
  if (!file || !*file) return lines;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line + "\n");
  return lines;
}
void ClearDebugLines() {
  const char* file = std::getenv(plugin_abi::environment::kDebugOutputVariable);
  if (file && *file) std::fclose(std::fopen(file, "w"));
}
#endif

}  // namespace kt
