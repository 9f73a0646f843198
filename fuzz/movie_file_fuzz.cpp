// Fuzzes the movie-file reader of the stand-in through its control interface: any bytes either
// load or answer an error message, never crash or leak; a movie that loads saves to a document
// that loads again to the same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hostkit/hostkit.h"
#include "kinetrope/control_api.h"

namespace {

KinetropeControl& Control() {
  static KinetropeControl* control = [] {
    static hostkit::StandIn standIn;
    std::string message;
    if (!standIn.Load(hostutil::ExecutableFolder() + "Kinetrope.kts", &message)) {
      std::fprintf(stderr, "%s\n", message.c_str());
      std::abort();
    }
    return &standIn.kt();
  }();
  return *control;
}

std::string Saved(KinetropeControl& kt, plugin_abi::Token movie) {
  return hostkit::SavedMovieText(kt, movie).value_or("");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KinetropeControl& kt = Control();
  std::string text(reinterpret_cast<const char*>(data), size);
  char error[256];
  plugin_abi::Token movie = -1;
  if (kt.LoadMovieText(text.c_str(), "fuzz.json", &movie, error, sizeof error) == 0) {
    std::string saved = Saved(kt, movie);
    kt.DisposeMovie(movie);
    plugin_abi::Token again = -1;
    if (kt.LoadMovieText(saved.c_str(), "saved.json", &again, error, sizeof error) != 0) {
      std::fprintf(stderr, "a saved movie does not load again: %s\n", error);
      std::abort();
    }
    if (Saved(kt, again) != saved) std::abort();
    kt.DisposeMovie(again);
  } else if (error[0] == '\0') {
    std::abort();  // a refusal says why
  }
  if (kt.LiveTotal() != 0) std::abort();
  return 0;
}
