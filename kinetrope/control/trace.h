// The trace of host operations: while it records, every host operation a component calls through
// the dispatcher is kept in order with its arguments decoded by the operation's signature in
// abi/host_operations.def (codes as text, rectangles and matrices as numbers, strings as text,
// objects as names that are stable for a run: "dict#3", "track#1"), its answer, what it created
// (the ownership column) and what it released (plugin_abi::kReleaseOperations). The calls a host
// makes on a component through the control interface are kept too, as the frame of the component's
// own calls; a call made while another component's call is in progress is one level deeper.
//
// Names: an object gets the next number of its kind when it is created, or when a trace first sees
// it; a name is never given again in the same trace, and an object freed (kt::NoteDeath) loses its
// name, so that a new object at the same address gets a new one. Each thread numbers on its own
// (the thread that started the trace plainly, others with a prefix "t1."), so that a sampler
// thread does not shift the names of the calls a host makes.
// [any thread]; StartTrace and StopTrace [the host's thread]
#pragma once

#include <cstdint>
#include <string>

#include "abi/types.h"

namespace kt {

void StartTrace();  // clears what a trace held and records from now on; the calling thread is thread 0
void StopTrace();
int32_t TraceCount();
// Record `index` as one JSON object (thread, depth, op, args, status or answer, out, created,
// released, host); false when there is none.
bool TraceRecordJson(int32_t index, std::string* out);
// What was created during the trace and is still alive: a JSON array of {"name", "at"}.
std::string TraceHeldJson();

// A host's call on a component through the control interface, recorded for as long as the scope
// lasts (nothing when no trace records). For OpenComponent, `opened` is where the instance goes.
class HostCallScope {
 public:
  HostCallScope(const char* what, plugin_abi::ComponentInstance instance, plugin_abi::ParameterBlock* block,
                plugin_abi::FourCC type = 0, plugin_abi::FourCC subtype = 0);
  ~HostCallScope();
  HostCallScope(const HostCallScope&) = delete;
  HostCallScope& operator=(const HostCallScope&) = delete;
  void Answer(plugin_abi::Status status, plugin_abi::ComponentInstance opened = nullptr);

 private:
  int32_t index_ = -1;
  uint64_t generation_ = 0;
  plugin_abi::ParameterBlock* block_ = nullptr;
  bool open_ = false;
};

}  // namespace kt
