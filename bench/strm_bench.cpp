// The streaming statistics panel: what one sample allocates, a graph of a full history, and the
// processor time that 100 open instances take while their samplers run once a second. (A sample
// through brfs, counted in instructions, is the row case strm/cust:brfs/set.)
//
//   strm/sample allocations    allocations/sample: the process's allocations, on every thread,
//                              during each brfs set, averaged; most/sample: the most in one.
//                              The other samplers are held in the stream handler meanwhile, so
//                              that only the measured samples run.
//   strm/100 instances         cpu % of a core: the process's processor time over the wall
//                              time while 100 instances sample and the calling thread sleeps.
//                              It runs for PELLOQUIN_BENCH_SAMPLER_SECONDS seconds, 60 when that
//                              is not set, 1 under --once. Run it on its own (a filter): the
//                              samplers of other open strm instances would count too; samples/s
//                              says how many samples the process took.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "abi/host_operations.h"
#include "bench/allocation_count.h"
#include "bench/harness.h"
#include "bench/host.h"

namespace bench {
namespace {

using plugin_abi::ParameterBlock;

// A streaming track of two streams a second, as the sample movie's.
constexpr const char* kMovie = R"({"format": "kinetrope-movie", "version": 1, "tracks": [
  {"id": 1, "type": "strm", "streaming": {"seconds": [
    {"dataRate": 491520, "loss": 0.5, "streams": [{"buffered": 2400}, {"buffered": 2200}]},
    {"dataRate": 512000, "loss": 12.25, "streams": [{"buffered": 180}, {"buffered": 220}]}]}}]})";

plugin_abi::Token StreamTrack() {
  static plugin_abi::Token track = [] {
    Host& h = TheHost();
    return h.kt.MovieTrackToken(h.Load(kMovie), 1);
  }();
  return track;
}

int32_t ContainersMade() { return TheHost().kt.OperationCalls(plugin_abi::sel::HostNewItemContainer); }

// brfs through the entry point: a sample on the calling thread (the handler's three measures,
// the statistics container made and disposed of, the three values added) and its reload notice.
// The first sample, which finds the media handler, is not counted. The call log, which keeps
// every record, is emptied outside the timing every 4096 samples; it keeps its room, so its
// growth is counted only until it first holds that many.
void SampleAllocations(benchmark::State& state) {
  Host& h = TheHost();
  Host::Instance instance = h.Open("strm", StreamTrack());
  uint32_t any = 0;
  ParameterBlock refresh = SetBlock(Code("cust"), Code("brfs"), sizeof any, &any);
  ParameterBlock first = refresh;
  if (instance(&first) != 0) state.SkipWithError("the first sample failed");
  h.kt.HoldStreamHandlers(1);
  const int32_t containersBefore = ContainersMade();
  int64_t allocated = 0, most = 0, samples = 0;
  for (auto _ : state) {
    ParameterBlock block = refresh;
    int64_t before = AllocationCount();
    plugin_abi::Status status = instance(&block);
    int64_t made = AllocationCount() - before;
    allocated += made;
    if (made > most) most = made;
    benchmark::DoNotOptimize(status);
    if (++samples % 4096 == 0) {
      state.PauseTiming();
      h.kt.ClearLog();
      state.ResumeTiming();
    }
  }
  const int32_t containers = ContainersMade() - containersBefore;
  h.kt.HoldStreamHandlers(0);  // before Close, which waits for a held sampler
  if (samples > 0) {
    state.counters["allocations/sample"] = double(allocated) / double(samples);
    state.counters["most/sample"] = double(most);
    state.counters["containers/sample"] = double(containers) / double(samples);
  }
  h.Close(instance);
  h.kt.ClearLog();
}

// A graph of a full history (128 bars), the picture disposed of after each get.
void AddFullGraph() {
  AddCase({"strm", "graph of 128 bars, get and dispose", "strm/cust:plgf/get, full history"}, [](CaseInfo& info) {
    Host& h = TheHost();
    auto* instance = new Host::Instance(h.Open("strm", StreamTrack()));  // kept for the process
    uint32_t any = 0;
    for (int k = 0; k < 130; ++k) {
      ParameterBlock refresh = SetBlock(Code("cust"), Code("brfs"), sizeof any, &any);
      (*instance)(&refresh);
    }
    auto dispose = Operation<plugin_abi::sig::HostDisposeHandle>(h.kt, plugin_abi::sel::HostDisposeHandle);
    info.calls = 100;
    return Body([instance, dispose](int64_t n) {
      for (int64_t i = 0; i < n; ++i) {
        plugin_abi::Handle picture = nullptr;
        ParameterBlock get = GetBlock(Code("cust"), Code("plgf"), sizeof picture, &picture, nullptr);
        benchmark::DoNotOptimize((*instance)(&get));
        dispose(picture);
      }
    });
  });
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double SamplerSeconds() {
  if (const char* text = std::getenv("PELLOQUIN_BENCH_SAMPLER_SECONDS"); text && *text) {
    double seconds = std::atof(text);
    if (seconds > 0) return seconds;
  }
  return Once() ? 1.0 : 60.0;
}

// 100 instances open on the streaming track while this thread sleeps: the processor time the
// process takes, as a share of one core. The samplers are past their first sample (which finds
// the handler) before the measurement starts.
void HundredInstances(benchmark::State& state) {
  Host& h = TheHost();
  const double seconds = SamplerSeconds();
  for (auto _ : state) {
    std::vector<Host::Instance> instances;
    for (int k = 0; k < 100; ++k) instances.push_back(h.Open("strm", StreamTrack()));
    std::this_thread::sleep_for(std::chrono::milliseconds(Once() ? 200 : 1500));
    h.kt.ClearLog();
    const int32_t containers = ContainersMade();
    const double cpu = ProcessCpuSeconds();
    const auto wall = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double used = ProcessCpuSeconds() - cpu;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    const int32_t samples = ContainersMade() - containers;
    state.counters["cpu % of a core"] = 100.0 * used / elapsed;
    state.counters["cpu s"] = used;
    state.counters["wall s"] = elapsed;
    state.counters["samples/s"] = double(samples) / elapsed;
    state.counters["cpu us/sample"] = samples > 0 ? 1e6 * used / samples : 0.0;
    for (Host::Instance& instance : instances) h.Close(instance);
    h.kt.ClearLog();
  }
}

void RegisterStream() {
  AddTimedOnly({"strm", "allocations per sample", "strm/sample allocations"}, &SampleAllocations);
  AddFullGraph();
  AddTimedOnly({"strm", "100 instances sampling", "strm/100 instances"}, &HundredInstances);
}

const Registrar kRegistrar(&RegisterStream);

}  // namespace
}  // namespace bench
