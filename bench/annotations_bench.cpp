// The annotations and resources panels through their entry points: a get and a set of anno on a
// track carrying all ten kinds, and a get of rsrc on a track with N data references (N distinct
// files, so that every new path is compared with every path listed before it).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "abi/dynamic_library.h"
#include "abi/host_operations.h"
#include "kinetrope/control_api.h"

namespace {

using plugin_abi::FourCC4;

// What the benchmarks share: the loaded framework library and its table of control functions. A
// benchmark passes JSON to Load for a movie token, gives that token or a track's to OpenOn for a
// panel instance, and then times Call on the instance.
struct Setup {
  hostutil::DynamicLibrary kinetrope;
  KinetropeControl kt{};

  Setup() {
    std::string folder = hostutil::ExecutableFolder();
    char error[256] = "";
    // The order matters: binding looks its names up in the library just opened, and
    // LoadComponentLibrary is reached through the table that binding fills. A nonzero bind result,
    // or a component result of zero or less, ends the program.
    if (!kinetrope.Open(folder + "Kinetrope.kts") ||
        BindKinetropeControl(kt, [&](const char* n) { return kinetrope.Symbol(n); }) ||
        kt.LoadComponentLibrary((folder + "Pelloquin.kpa").c_str(), error, sizeof error) <= 0) {
      std::fprintf(stderr, "cannot load the libraries: %s\n", error);
      std::exit(1);
    }
  }
  template <class Signature>
  Signature* Op(uint32_t selector) {
    return reinterpret_cast<Signature*>(kt.LookupOperation(selector));
  }
  plugin_abi::Token Load(const std::string& json) {
    plugin_abi::Token movie = -1;
    char error[512] = "";
    if (kt.LoadMovieText(json.c_str(), "bench", &movie, error, sizeof error) != 0) {
      std::fprintf(stderr, "%s\n", error);
      std::exit(1);
    }
    return movie;
  }
  // Packs the words into the block in the order given, starting at params[0]. There is no bounds
  // check, so pass at most kMaxBlockParams (8) words. paramBytes follows from the count: five
  // words make 40 bytes where a pointer has 8.
  plugin_abi::Status Call(plugin_abi::ComponentInstance instance, int16_t selector, std::initializer_list<uintptr_t> words) {
    plugin_abi::ParameterBlock block{};
    block.selector = selector;
    int n = 0;
    for (uintptr_t w : words) block.params[n++] = w;
    block.paramBytes = uint8_t(n * sizeof(uintptr_t));
    return kt.CallComponent(instance, &block);
  }
  plugin_abi::ComponentInstance OpenOn(const char* subtype, plugin_abi::Token target) {
    plugin_abi::ComponentInstance instance = nullptr;
    // Packed by hand because FourCC4 takes only a five-character array, not a pointer. "anno"
    // gives 0x616E6E6F; the subtype needs at least four characters.
    plugin_abi::FourCC code = uint32_t(uint8_t(subtype[0])) << 24 | uint32_t(uint8_t(subtype[1])) << 16 |
                       uint32_t(uint8_t(subtype[2])) << 8 | uint8_t(subtype[3]);
    kt.OpenComponent(FourCC4("brnd"), code, &instance);
    // Sets the target token before the instance is handed back, so callers can read properties at
    // once. The value travels by address, here that of the parameter, which lives until the call
    // returns.
    Call(instance, plugin_abi::kSelectorSetProperty,
         {FourCC4("pprp"), FourCC4("ttkn"), sizeof target, reinterpret_cast<uintptr_t>(&target)});
    return instance;
  }
};

// Built by the first benchmark that runs and never deleted, so later ones reuse the loaded
// libraries.
Setup& S() {
  static Setup* setup = new Setup;
  return *setup;
}

const char* const kKinds[] = {
#define PELLOQUIN_ANNOTATION_KIND(key, userDataType, displayName) key,
#include "abi/annotation_kinds.def"
};

// One video track with an annotation for each key in kKinds, separated by commas. The track's id
// is 1, which the callers pass to MovieTrackToken.
std::string AnnotatedMovie() {
  std::string list;
  for (const char* k : kKinds)
    list += std::string(list.empty() ? "" : ", ") + R"({"form": "metadata", "key": ")" + k +
            R"(", "text": "a value of some forty characters, more or less"})";
  return R"({"format": "kinetrope-movie", "version": 1, "tracks": [{"id": 1, "type": "vide", "annotations": [)" +
         list + "]}]}";
}

void AnnoGet(benchmark::State& state) {
  Setup& s = S();
  plugin_abi::Token movie = s.Load(AnnotatedMovie());
  plugin_abi::ComponentInstance anno = s.OpenOn("anno", s.kt.MovieTrackToken(movie, 1));
  plugin_abi::ObjectRef dict = nullptr;
  for (auto _ : state) {
    plugin_abi::Status status = s.Call(anno, plugin_abi::kSelectorGetProperty,
                                {FourCC4("cust"), FourCC4("anno"), sizeof dict, reinterpret_cast<uintptr_t>(&dict), 0});
    if (status) state.SkipWithError("get failed");
    benchmark::DoNotOptimize(dict);
  }
  // The instance goes first, while the movie its target token names still exists.
  s.kt.CloseComponent(anno);
  s.kt.DisposeMovie(movie);
}
BENCHMARK(AnnoGet);

// Sets back what a get listed: ten kinds, each written in both forms.
void AnnoSet(benchmark::State& state) {
  Setup& s = S();
  plugin_abi::Token movie = s.Load(AnnotatedMovie());
  plugin_abi::ComponentInstance anno = s.OpenOn("anno", s.kt.MovieTrackToken(movie, 1));
  plugin_abi::ObjectRef dict = nullptr;
  // Done once, outside the timed loop. The instance has to stay open until the loop ends, since
  // the dictionary belongs to it.
  s.Call(anno, plugin_abi::kSelectorGetProperty,
         {FourCC4("cust"), FourCC4("anno"), sizeof dict, reinterpret_cast<uintptr_t>(&dict), 0});
  // The set reads the listing and never changes the instance's own dictionary.
  for (auto _ : state) {
    plugin_abi::Status status = s.Call(anno, plugin_abi::kSelectorSetProperty,
                                {FourCC4("cust"), FourCC4("anno"), sizeof dict, reinterpret_cast<uintptr_t>(&dict)});
    if (status) state.SkipWithError("set failed");
  }
  s.kt.CloseComponent(anno);
  s.kt.DisposeMovie(movie);
}
BENCHMARK(AnnoSet);

// Targets the movie itself, not a track. Since each path is compared with those before it, 100
// references take 0 + 1 + ... + 99 = 4950 comparisons.
void RsrcGet(benchmark::State& state) {
  Setup& s = S();
  std::string refs;
  for (int64_t i = 0; i < state.range(0); ++i)
    refs += std::string(refs.empty() ? "" : ", ") + R"({"name": "clip )" + std::to_string(i) +
            R"(.mov", "path": "/media/project/clips/clip )" + std::to_string(i) + R"(.mov"})";
  plugin_abi::Token movie = s.Load(R"({"format": "kinetrope-movie", "version": 1, "tracks": [{"id": 1, "type": "vide", "dataReferences": [)" +
                            refs + "]}]}");
  plugin_abi::ComponentInstance rsrc = s.OpenOn("rsrc", movie);
  plugin_abi::ObjectRef dict = nullptr;
  for (auto _ : state) {
    plugin_abi::Status status = s.Call(rsrc, plugin_abi::kSelectorGetProperty,
                                {FourCC4("cust"), FourCC4("rsrc"), sizeof dict, reinterpret_cast<uintptr_t>(&dict), 0});
    if (status) state.SkipWithError("get failed");
    benchmark::DoNotOptimize(dict);
  }
  // Gives Complexity() the N of this run, so that it can fit a growth curve over 10, 100 and 1000
  // references.
  state.SetComplexityN(state.range(0));
  s.kt.CloseComponent(rsrc);
  s.kt.DisposeMovie(movie);
}
BENCHMARK(RsrcGet)->Arg(10)->Arg(100)->Arg(1000)->Complexity();

}  // namespace

BENCHMARK_MAIN();
