// The cases' registry and the benchmark program's main.
//
//   pelloquin_bench [--once] [Google Benchmark flags]   times every case
//   pelloquin_bench --list                              what each case measures
//   valgrind --tool=callgrind pelloquin_bench --count [--filter SUBSTRING[$]]
//                                                       counts instructions per call (a
//                                                       filter ending in $ matches the end
//                                                       of a case's name)
#include "bench/harness.h"

#include <valgrind/callgrind.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "abi/components.h"

namespace bench {
namespace {

bool runOnce = false;  // --once

struct Case {
  CaseInfo info;
  std::function<Body(CaseInfo&)> make;  // null for a timed-only case
  void (*timed)(benchmark::State&);  // the timed-only case's run
  Body body;                         // made on first use
};

std::vector<std::unique_ptr<Case>>& Cases() {
  static auto* cases = new std::vector<std::unique_ptr<Case>>;
  return *cases;
}

Body& BodyOf(Case& c) {
  if (!c.body) c.body = c.make(c.info);
  return c.body;
}

// A case as the report reads it: tab-separated, after a word that says how it was measured.
void PrintCase(const char* how, const Case& c) {
  std::string measured = c.info.measured;
  if (measured.empty())  // the component's entry point
    for (const plugin_abi::ComponentName& component : plugin_abi::kComponents)
      if (c.info.component == component.subtype) measured = component.entryPoint;
  std::printf("%s\t%s\t%s\t%s\t%lld\t%lld\t%d\t%s\n", how, c.info.name.c_str(), c.info.component.c_str(),
              c.info.kind.c_str(), (long long)c.info.items, (long long)c.info.calls, int(c.info.hostCalls),
              measured.c_str());
  std::fflush(stdout);
}

// Google Benchmark: one call per iteration.
void Register(Case& c, bool once) {
  benchmark::internal::Benchmark* b;
  if (c.timed) {
    b = benchmark::RegisterBenchmark(c.info.name.c_str(), c.timed);
  } else {
    Case* p = &c;
    b = benchmark::RegisterBenchmark(c.info.name.c_str(), [p](benchmark::State& state) {
      Body& body = BodyOf(*p);
      for (auto _ : state) body(1);
      if (p->info.items) state.counters["items"] = double(p->info.items);
    });
  }
  if (once) b->Iterations(1);
}

// Whether the case's name holds `filter`; one that ends in $ must end the name.
bool Matches(const std::string& name, const char* filter) {
  if (!filter) return true;
  std::string f = filter;
  if (!f.empty() && f.back() == '$') {
    f.pop_back();
    return name.size() >= f.size() && name.compare(name.size() - f.size(), f.size(), f) == 0;
  }
  return name.find(f) != std::string::npos;
}

// Each case's two runs, N and 2N calls, each ending in a dump named after the case and its n.
int Count(const char* filter) {
  if (!RUNNING_ON_VALGRIND) {
    std::fprintf(stderr, "pelloquin_bench --count runs under valgrind --tool=callgrind\n");
    return 2;
  }
  for (auto& c : Cases()) {
    if (c->timed) continue;
    if (!Matches(c->info.name, filter)) continue;
    Body& body = BodyOf(*c);
    // The first call is outside the counts (lazily made state, caches); its time sets N, so
    // that a costly call (a picture drawn, a list of thousands) does not keep callgrind for
    // minutes: N is the case's own, or the largest of 100, 10 and 2 that stays within about a
    // tenth of a second of run time (under valgrind) per N calls.
    auto start = std::chrono::steady_clock::now();
    body(1);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (int64_t fewer : {int64_t(100), int64_t(10), int64_t(2)})
      if (c->info.calls > fewer && seconds * double(c->info.calls) > 0.1) c->info.calls = fewer;
    for (int64_t n : {c->info.calls, 2 * c->info.calls}) {
      std::string label = "case=" + c->info.name + " n=" + std::to_string(n);
      CALLGRIND_ZERO_STATS;
      body(n);
      CALLGRIND_DUMP_STATS_AT(label.c_str());
    }
    PrintCase("counted", *c);
  }
  return 0;
}

// What each case measures, a line each.
void List() {
  for (auto& c : Cases()) PrintCase(c->timed ? "timed" : "listed", *c);
}

}  // namespace

bool Once() { return runOnce; }

void AddCase(CaseInfo info, std::function<Body(CaseInfo&)> make) {
  Cases().push_back(std::make_unique<Case>(Case{std::move(info), std::move(make), nullptr, {}}));
}

void AddTimedOnly(CaseInfo info, void (*run)(benchmark::State&)) {
  Cases().push_back(std::make_unique<Case>(Case{std::move(info), nullptr, run, {}}));
}

}  // namespace bench

int main(int argc, char** argv) {
  bool once = false, count = false, list = false;
  const char* filter = nullptr;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--once") == 0) once = true;
    else if (std::strcmp(argv[i], "--count") == 0) count = true;
    else if (std::strcmp(argv[i], "--list") == 0) list = true;
    else if (std::strcmp(argv[i], "--filter") == 0 && i + 1 < argc) filter = argv[++i];
    else rest.push_back(argv[i]);
  }
  bench::runOnce = once;
  if (count) return bench::Count(filter);
  if (list) {
    bench::List();
    return 0;
  }
  for (auto& c : bench::Cases()) bench::Register(*c, once);
  int restCount = int(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
