// The test host: loads Kinetrope.kts by full path, binds its control interface, and asks its
// component service to load Pelloquin.kpa, as the framework's own window does. One per process.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "abi/dynamic_library.h"
#include "abi/host_operations.h"
#include "hostkit/hostkit.h"
#include "kinetrope/control_api.h"

namespace testhost {

// The subtypes of abi/components.def, in its order.
inline constexpr const char* kAllSubtypes[] = {
#define PELLOQUIN_COMPONENT_SUBTYPE(subtype) #subtype,
#include "abi/components.def"
};

class Host {
 public:
  // Loads the stand-in (the one beside the test executable, or the one in the sub-folder that
  // `PELLOQUIN_TEST_FRAMEWORK_FOLDER` names, e.g. "old") and the shipped library (or
  // `PELLOQUIN_TEST_LIBRARY` when set, a file name beside the test executable). Fails the test on
  // error.
  static Host& Get();

  // A host operation's handler in the stand-in, called directly (stand-in tests only).
  template <class Signature>
  Signature* Op(uint32_t selector) const {
    return standIn.Op<Signature>(selector);
  }

  hostkit::StandIn standIn;
  KinetropeControl& kt = standIn.kt();
  std::string folder;        // where the executables and libraries are, with a separator
  std::string libraryName;   // the plug-in library that was loaded
  std::string frameworkFolder;  // the sub-folder of the stand-in that was loaded; empty: beside

 private:
  Host() = default;
};

// The test build of the library (Pelloquin-faults.kpa) can be told to fail its N-th allocation.
class LibraryFaults {
 public:
  // Binds the controls when the host loaded the test build; false otherwise.
  bool Bind(const Host& host);
  void Fail(int nth) { if (fail_) fail_(nth); }  // 0 turns injection off
  int Injected() const { return injected_ ? injected_() : 0; }
  bool bound() const { return fail_ && injected_; }

 private:
  hostutil::DynamicLibrary library_;
  void (*fail_)(int) = nullptr;
  int (*injected_)() = nullptr;
};

// A parameter block for `selector` with the given words, and one word of it (hostkit/blocks.h).
using hostkit::Block;
template <class T>
constexpr uintptr_t W(T value) {
  return hostkit::Word(value);
}

// Calls `instance` with `selector` and the given words through the stand-in's component service.
plugin_abi::Status Call(plugin_abi::ComponentInstance instance, int16_t selector,
                 std::initializer_list<uintptr_t> words = {});

// Text of the live-object ledger, for failure messages.
std::string LiveReport();

// The stand-in's call log records of one kind, in order.
std::vector<LogRecord> LogOfKind(LogKind kind);

}  // namespace testhost
