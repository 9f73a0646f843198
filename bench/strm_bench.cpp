// The streaming statistics panel: the cost of one sample and what it allocates, a graph, and the
// processor time that 100 open instances take while their samplers run once a second.
//
// Allocations are counted process-wide: this executable defines malloc, calloc and realloc over
// glibc's own, and the libraries it loads (the stand-in and the plug-in library, with the C++
// runtime they use) resolve to these.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "abi/host_operations.h"
#include "kinetrope/control_api.h"
#include "abi/dynamic_library.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* memory, size_t size);

std::atomic<long> allocations{0};
void* malloc(size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}
void* realloc(void* memory, size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(memory, size);
}
}

namespace {

constexpr const char* kMovie = R"({"format": "kinetrope-movie", "version": 1, "tracks": [
  {"id": 1, "type": "strm", "streaming": {"seconds": [
    {"dataRate": 491520, "loss": 0.5, "streams": [{"buffered": 2400}, {"buffered": 2200}]},
    {"dataRate": 512000, "loss": 12.25, "streams": [{"buffered": 180}, {"buffered": 220}]}]}}]})";

struct Setup {
  hostutil::DynamicLibrary kinetrope;
  KinetropeControl kt{};
  plugin_abi::Token track = -1;

  Setup() {
    std::string folder = hostutil::ExecutableFolder();
    char error[256] = "";
    plugin_abi::Token movie = -1;
    if (!kinetrope.Open(folder + "Kinetrope.kts") ||
        BindKinetropeControl(kt, [&](const char* n) { return kinetrope.Symbol(n); }) ||
        kt.LoadComponentLibrary((folder + "Pelloquin.kpa").c_str(), error, sizeof error) <= 0 ||
        kt.LoadMovieText(kMovie, "bench", &movie, error, sizeof error) != 0) {
      std::fprintf(stderr, "cannot set up: %s\n", error);
      std::exit(1);
    }
    track = kt.MovieTrackToken(movie, 1);
  }

  plugin_abi::Status Call(plugin_abi::ComponentInstance instance, int16_t selector, std::initializer_list<uintptr_t> words) {
    plugin_abi::ParameterBlock block{};
    block.selector = selector;
    for (uintptr_t w : words) block.params[block.paramBytes / sizeof(uintptr_t)] = w, block.paramBytes += sizeof w;
    return kt.CallComponent(instance, &block);
  }
  plugin_abi::ComponentInstance OpenOnTrack() {
    plugin_abi::ComponentInstance instance = nullptr;
    if (kt.OpenComponent(plugin_abi::FourCC4("brnd"), plugin_abi::FourCC4("strm"), &instance) != 0) std::exit(1);
    Call(instance, plugin_abi::kSelectorSetProperty,
         {plugin_abi::FourCC4("pprp"), plugin_abi::FourCC4("ttkn"), 4, reinterpret_cast<uintptr_t>(&track)});
    return instance;
  }
};

Setup& S() {
  static Setup* setup = new Setup;
  return *setup;
}

// brfs: one sample on the calling thread (the handler's three measures, the statistics container
// made and disposed of, the three values added) and its reload notice. The call log, which would
// grow by every call, is emptied outside the timing every 4096 samples.
void SampleThroughRefresh(benchmark::State& state) {
  Setup& s = S();
  plugin_abi::ComponentInstance instance = s.OpenOnTrack();
  uint32_t any = 0;
  const int32_t containersBefore = s.kt.OperationCalls(plugin_abi::sel::HostNewItemContainer);
  long allocated = 0;
  int64_t n = 0;
  for (auto _ : state) {
    long before = allocations.load(std::memory_order_relaxed);
    plugin_abi::Status status = s.Call(instance, plugin_abi::kSelectorSetProperty,
                                {plugin_abi::FourCC4("cust"), plugin_abi::FourCC4("brfs"), 4, reinterpret_cast<uintptr_t>(&any)});
    allocated += allocations.load(std::memory_order_relaxed) - before;
    benchmark::DoNotOptimize(status);
    if (++n % 4096 == 0) {
      state.PauseTiming();
      s.kt.ClearLog();
      state.ResumeTiming();
    }
  }
  state.counters["allocations/sample"] = double(allocated) / double(n);
  state.counters["containers/sample"] =
      double(s.kt.OperationCalls(plugin_abi::sel::HostNewItemContainer) - containersBefore) / double(n);
  s.kt.CloseComponent(instance);
  s.kt.ClearLog();
}
BENCHMARK(SampleThroughRefresh);

// A graph of a full history (128 bars): the history copied out, the picture recorded.
void FullGraph(benchmark::State& state) {
  Setup& s = S();
  plugin_abi::ComponentInstance instance = s.OpenOnTrack();
  uint32_t any = 0;
  for (int k = 0; k < 130; ++k)
    s.Call(instance, plugin_abi::kSelectorSetProperty,
           {plugin_abi::FourCC4("cust"), plugin_abi::FourCC4("brfs"), 4, reinterpret_cast<uintptr_t>(&any)});
  auto dispose = reinterpret_cast<plugin_abi::sig::HostDisposeHandle*>(s.kt.LookupOperation(plugin_abi::sel::HostDisposeHandle));
  for (auto _ : state) {
    plugin_abi::Handle picture = nullptr;
    s.Call(instance, plugin_abi::kSelectorGetProperty,
           {plugin_abi::FourCC4("cust"), plugin_abi::FourCC4("plgf"), sizeof picture, reinterpret_cast<uintptr_t>(&picture), 0});
    state.PauseTiming();
    dispose(picture);
    state.ResumeTiming();
  }
  s.kt.CloseComponent(instance);
  s.kt.ClearLog();
}
BENCHMARK(FullGraph);

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// 100 instances open on the streaming track while this thread sleeps: the processor time the
// process takes, as a share of one core (the goal: under 1 %).
void HundredOpenInstances(benchmark::State& state) {
  Setup& s = S();
  const double seconds = 5.0;
  for (auto _ : state) {
    std::vector<plugin_abi::ComponentInstance> instances;
    for (int k = 0; k < 100; ++k) instances.push_back(s.OpenOnTrack());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // every sampler past its start
    s.kt.ClearLog();
    double cpu = ProcessCpuSeconds();
    auto wall = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    double used = ProcessCpuSeconds() - cpu;
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    int32_t notices = 0;
    for (int32_t i = 0, n = s.kt.LogCount(); i < n; ++i) {
      LogRecord r{};
      notices += s.kt.LogAt(i, &r) == 0 && r.kind == kLogNotification;
    }
    state.counters["cpu % of a core"] = 100.0 * used / elapsed;
    state.counters["samples/s"] = double(notices) / elapsed;
    for (plugin_abi::ComponentInstance instance : instances) s.kt.CloseComponent(instance);
    s.kt.ClearLog();
  }
}
BENCHMARK(HundredOpenInstances)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
