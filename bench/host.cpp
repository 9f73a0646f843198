#include "bench/host.h"

#include <valgrind/valgrind.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

Host& TheHost() {
  static Host* host = [] {
    auto* h = new Host;
    std::string folder = hostutil::ExecutableFolder();
    std::string message;
    if (!h->standIn.Load(folder + "Kinetrope.kts", &message) ||
        h->standIn.LoadComponentLibrary(folder + "Pelloquin.kpa", &message) <= 0 ||
        !h->library.Open(folder + "Pelloquin.kpa", &message)) {
      std::fprintf(stderr, "cannot load the stand-in and the library: %s\n", message.c_str());
      std::exit(1);
    }
    h->callWithStorage = h->standIn.CallWithStorage();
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

Host::Instance Host::Open(const char* subtype, plugin_abi::Token target) {
  Instance i;
  if (plugin_abi::Status status = i.open.Open(kt, subtype)) {
    std::fprintf(stderr, "cannot open %s: status %s\n", subtype, hostkit::StatusText(status).c_str());
    std::exit(1);
  }
  i.call = {library.Entry(subtype), i.open.Storage()};
  if (!i.call.entry) {
    std::fprintf(stderr, "the library has no entry point for %s\n", subtype);
    std::exit(1);
  }
  // The target through the entry point, as the cases call it.
  if (target != 0) {
    plugin_abi::ParameterBlock block = hostkit::SetTargetBlock(&target);
    if (plugin_abi::Status status = i(&block)) {
      std::fprintf(stderr, "%s: the target token is refused: status %s\n", subtype, hostkit::StatusText(status).c_str());
      std::exit(1);
    }
  }
  return i;
}

void Host::Close(Instance& i) { i = Instance{}; }

plugin_abi::Token Host::Load(const std::string& json) {
  plugin_abi::Token movie = -1;
  std::string message;
  if (hostkit::LoadMovieText(kt, json, "bench", &movie, &message) != 0) {
    std::fprintf(stderr, "cannot load the movie: %s\n", message.c_str());
    std::exit(1);
  }
  return movie;
}

}  // namespace bench
