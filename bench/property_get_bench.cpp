// The cost of a property get that the component answers from its own table, through its entry
// point, beside the framework's own cost of running an empty routine with an instance's storage.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "abi/dynamic_library.h"
#include "abi/types.h"
#include "kinetrope/control_api.h"

namespace {

struct Setup {
  hostutil::DynamicLibrary kinetrope, library;
  KinetropeControl kt{};
  plugin_abi::ComponentEntry xfrmEntry = nullptr;
  plugin_abi::Status (*callWithStorage)(void*, plugin_abi::ParameterBlock*, plugin_abi::ComponentRoutine) = nullptr;
  plugin_abi::ComponentInstance xfrm = nullptr;
  plugin_abi::ComponentEntry visualEntry = nullptr;
  plugin_abi::ComponentInstance visual = nullptr;

  Setup() {
    std::string folder = hostutil::ExecutableFolder();
    if (!kinetrope.Open(folder + "Kinetrope.kts") ||
        BindKinetropeControl(kt, [&](const char* n) { return kinetrope.Symbol(n); })) {
      std::fprintf(stderr, "cannot load the stand-in\n");
      std::exit(1);
    }
    char error[256];
    if (kt.LoadComponentLibrary((folder + "Pelloquin.kpa").c_str(), error, sizeof error) <= 0 ||
        !library.Open(folder + "Pelloquin.kpa")) {
      std::fprintf(stderr, "cannot load the library: %s\n", error);
      std::exit(1);
    }
    xfrmEntry = reinterpret_cast<plugin_abi::ComponentEntry>(library.Symbol("Brindle_xfrm_ComponentDispatch"));
    callWithStorage = reinterpret_cast<decltype(callWithStorage)>(
        kinetrope.Symbol("_CallComponentFunctionWithStorage"));
    kt.OpenComponent(plugin_abi::FourCC4("brnd"), plugin_abi::FourCC4("xfrm"), &xfrm);
    visualEntry = reinterpret_cast<plugin_abi::ComponentEntry>(library.Symbol("Brindle_visl_ComponentDispatch"));
    kt.OpenComponent(plugin_abi::FourCC4("brnd"), plugin_abi::FourCC4("visl"), &visual);
  }
};

Setup& S() {
  static Setup* setup = new Setup;
  return *setup;
}

plugin_abi::Status EmptyRoutine(void*, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t) { return 0; }

plugin_abi::ParameterBlock GetBlock(uint32_t* value, uint32_t* used) {
  plugin_abi::ParameterBlock block{};
  block.selector = plugin_abi::kSelectorGetProperty;
  block.paramBytes = 5 * sizeof(uintptr_t);
  block.params[0] = plugin_abi::FourCC4("test");
  block.params[1] = plugin_abi::FourCC4("test");
  block.params[2] = 4;
  block.params[3] = reinterpret_cast<uintptr_t>(value);
  block.params[4] = reinterpret_cast<uintptr_t>(used);
  return block;
}

// GetComponentProperty of the transform panel's test value, a hit on its first table row; this
// panel writes its debug line on every info step.
void TableHitGetThroughEntryPoint(benchmark::State& state) {
  Setup& s = S();
  void* storage = s.kt.InstanceStorage(s.xfrm);
  uint32_t value = 0, used = 0;
  plugin_abi::ParameterBlock block = GetBlock(&value, &used);
  for (auto _ : state) {
    plugin_abi::Status status = s.xfrmEntry(&block, storage);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(TableHitGetThroughEntryPoint);

// GetComponentProperty of the visual panel's aspect lock, a byte of the panel's own record found
// in its table: the frame alone, with no debug line.
void VisualLockGetThroughEntryPoint(benchmark::State& state) {
  Setup& s = S();
  void* storage = s.kt.InstanceStorage(s.visual);
  uint32_t value = 0, used = 0;
  plugin_abi::ParameterBlock block = GetBlock(&value, &used);
  block.params[0] = plugin_abi::FourCC4("cust");
  block.params[1] = plugin_abi::FourCC4("paro");
  for (auto _ : state) {
    plugin_abi::Status status = s.visualEntry(&block, storage);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(VisualLockGetThroughEntryPoint);

// The stand-in's CallComponentFunctionWithStorage of an empty routine with the same block.
void StandInCallWithStorageOfEmptyRoutine(benchmark::State& state) {
  Setup& s = S();
  void* storage = s.kt.InstanceStorage(s.xfrm);
  uint32_t value = 0, used = 0;
  plugin_abi::ParameterBlock block = GetBlock(&value, &used);
  auto routine = reinterpret_cast<plugin_abi::ComponentRoutine>(&EmptyRoutine);
  for (auto _ : state) {
    plugin_abi::Status status = s.callWithStorage(storage, &block, routine);
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(StandInCallWithStorageOfEmptyRoutine);

}  // namespace

BENCHMARK_MAIN();
