#include "bench/host.h"

#include <valgrind/valgrind.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

plugin_abi::FourCC Code(const char* text) {
  return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
         uint32_t(uint8_t(text[2])) << 8 | uint8_t(text[3]);
}

Host& TheHost() {
  static Host* host = [] {
    auto* h = new Host;
    std::string folder = hostutil::ExecutableFolder();
    char error[256] = "";
    if (!h->kinetrope.Open(folder + "Kinetrope.kts") ||
        BindKinetropeControl(h->kt, [&](const char* n) { return h->kinetrope.Symbol(n); }) ||
        h->kt.LoadComponentLibrary((folder + "Pelloquin.kpa").c_str(), error, sizeof error) <= 0 ||
        !h->library.Open(folder + "Pelloquin.kpa")) {
      std::fprintf(stderr, "cannot load the stand-in and the library: %s\n", error);
      std::exit(1);
    }
    h->callWithStorage = reinterpret_cast<decltype(h->callWithStorage)>(
        h->kinetrope.Symbol("_CallComponentFunctionWithStorage"));
    if (!h->callWithStorage) {
      std::fprintf(stderr, "the stand-in has no _CallComponentFunctionWithStorage\n");
      std::exit(1);
    }
    // Counting instructions: the samplers of open streaming instances are held in the stream
    // handler from their first measure on, so that no sample on another thread falls into a
    // case's counts. This thread's own samples (brfs) go on.
    if (RUNNING_ON_VALGRIND) h->kt.HoldStreamHandlers(1);
    return h;
  }();
  return *host;
}

plugin_abi::ComponentEntry Host::Entry(const char* subtype) {
  std::string name = std::string("Brindle_") + subtype + "_ComponentDispatch";
  auto entry = reinterpret_cast<plugin_abi::ComponentEntry>(library.Symbol(name.c_str()));
  if (!entry) {
    std::fprintf(stderr, "the library has no %s\n", name.c_str());
    std::exit(1);
  }
  return entry;
}

Host::Instance Host::Open(const char* subtype, plugin_abi::Token target) {
  Instance i;
  if (kt.OpenComponent(Code("brnd"), Code(subtype), &i.instance) != 0 || !i.instance) {
    std::fprintf(stderr, "cannot open %s\n", subtype);
    std::exit(1);
  }
  i.storage = kt.InstanceStorage(i.instance);
  i.entry = Entry(subtype);
  if (target != 0) {
    plugin_abi::ParameterBlock block = SetBlock("pprp", "ttkn", sizeof target, &target);
    if (plugin_abi::Status status = i(&block)) {
      std::fprintf(stderr, "%s: the target token is refused (%d)\n", subtype, int(status));
      std::exit(1);
    }
  }
  return i;
}

void Host::Close(Instance& i) {
  if (i.instance) kt.CloseComponent(i.instance);
  i = Instance{};
}

plugin_abi::Token Host::Load(const std::string& json) {
  plugin_abi::Token movie = -1;
  char error[512] = "";
  if (kt.LoadMovieText(json.c_str(), "bench", &movie, error, sizeof error) != 0) {
    std::fprintf(stderr, "cannot load the movie: %s\n", error);
    std::exit(1);
  }
  return movie;
}

namespace {
plugin_abi::ParameterBlock Block(int16_t selector, std::initializer_list<uintptr_t> words) {
  plugin_abi::ParameterBlock block{};
  block.selector = selector;
  int n = 0;
  for (uintptr_t w : words) block.params[n++] = w;
  block.paramBytes = uint8_t(n * sizeof(uintptr_t));
  return block;
}
uintptr_t Word(const void* p) { return reinterpret_cast<uintptr_t>(p); }
}  // namespace

plugin_abi::ParameterBlock GetBlock(const char* propertyClass, const char* id, uint32_t size, void* buffer,
                                    uint32_t* used) {
  return Block(plugin_abi::kSelectorGetProperty, {Code(propertyClass), Code(id), size, Word(buffer), Word(used)});
}
plugin_abi::ParameterBlock SetBlock(const char* propertyClass, const char* id, uint32_t size, const void* value) {
  return Block(plugin_abi::kSelectorSetProperty, {Code(propertyClass), Code(id), size, Word(value)});
}
plugin_abi::ParameterBlock InfoBlock(const char* propertyClass, const char* id, plugin_abi::FourCC* type,
                                     uint32_t* size, uint32_t* flags) {
  return Block(plugin_abi::kSelectorGetPropertyInfo,
               {Code(propertyClass), Code(id), Word(type), Word(size), Word(flags)});
}

}  // namespace bench
