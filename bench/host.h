// The stand-in and the library as every benchmark uses them: loaded once per process through
// hostkit, the components' entry points found by name, calls made through them exactly as the
// framework makes them (block and instance storage).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "abi/types.h"
#include "hostkit/hostkit.h"
#include "kinetrope/control/control_api.h"

namespace bench {

using hostkit::Code;
using hostkit::GetBlock;
using hostkit::InfoBlock;
using hostkit::SetBlock;

struct Host {
  hostkit::StandIn standIn;
  KinetropeControl& kt = standIn.kt();
  hostkit::ComponentLibrary library;  // the entry points, by name

  // The framework's own call of a routine with an instance's storage.
  hostkit::CallWithStorageFunction callWithStorage = nullptr;

  // An open instance of one component (closed by Close or when it goes) and the direct path to
  // it: its entry point with its storage, the call every case measures.
  struct Instance {
    hostkit::Instance open;
    hostkit::DirectCall call;
    // Through the entry point, as the framework calls a component.
    plugin_abi::Status operator()(plugin_abi::ParameterBlock* block) const { return call(block); }
  };

  // Opens `subtype`; with a target token other than 0 sets it through pprp/ttkn. Exits on failure.
  Instance Open(const char* subtype, plugin_abi::Token target = 0);
  void Close(Instance& instance);
  // Loads a movie from its text; exits with the reason when it does not load.
  plugin_abi::Token Load(const std::string& json);
};

// The process's one host (made on first use, never torn down: cases may run in any order).
Host& TheHost();

// The stand-in's handler of a host operation (plugin_abi::sig::<name>), called directly. Exits
// when the stand-in has none.
template <class Signature>
Signature* Op(uint32_t selector) {
  Signature* op = TheHost().standIn.Op<Signature>(selector);
  if (!op) {
    std::fprintf(stderr, "the stand-in has no operation 0x%08X\n", unsigned(selector));
    std::exit(1);
  }
  return op;
}

}  // namespace bench
