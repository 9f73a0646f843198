// The benchmark cases, each measured two ways from one list: its time under Google Benchmark, and
// (run under callgrind) the instructions it executes per call, with the share of them spent in
// the plug-in library's own code.
//
// A case's body does the measured thing n times; the harness makes the body once, outside any
// measurement. Under callgrind each case runs twice, n = N and n = 2N, between client requests
// that zero and dump the counters; the per-call figure is the difference over N, so that what a
// run costs once (the first call, the dump) cancels out. `pelloquin_bench --once` runs every case
// for one iteration (CI keeps them building and running without timing anything).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <benchmark/benchmark.h>

namespace bench {

using Body = std::function<void(int64_t n)>;

struct CaseInfo {
  std::string component;  // the subtype, or "framework" for the framework's own call
  std::string kind;       // what the report groups by: "own row get", "list", ...
  std::string name;       // unique; the Google Benchmark name
  int64_t items = 0;      // for list cases, the n of the list (0: not a list case)
  int64_t calls = 1000;   // N under callgrind (list cases use a few)
  int32_t hostCalls = -1; // host operations one call makes, when the case counted them
  // The function whose inclusive instructions per call the report gives (callgrind's own
  // attribution, without the harness's loop); empty: the component's entry point.
  std::string measured = {};
};

// Registers a case; `make` runs once, before the case is first measured, and answers its body. It
// may complete the case's description (its kind, the host calls it saw).
void AddCase(CaseInfo info, std::function<Body(CaseInfo&)> make);

// A case measured by Google Benchmark only (it keeps its own counters, e.g. processor time over
// seconds, which callgrind would only slow down).
void AddTimedOnly(CaseInfo info, void (*run)(benchmark::State&));

// True when the program runs with --once: every case for one iteration, to keep it running, not
// to measure it (a case that runs for a set time makes it short).
bool Once();

// Runs `registrar` at start-up, before main: each bench file registers its cases with one.
struct Registrar {
  explicit Registrar(void (*registrar)()) { registrar(); }
};

}  // namespace bench
