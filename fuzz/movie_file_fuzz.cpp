// Fuzzes the movie-file reader of the stand-in through its control interface: any bytes either
// load or answer an error message, never crash or leak; a movie that loads saves to a document
// that loads again to the same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "abi/dynamic_library.h"
#include "kinetrope/control/control_api.h"

namespace {

KinetropeControl& Control() {
  static KinetropeControl* control = [] {
    static hostutil::DynamicLibrary kinetrope;
    if (!kinetrope.Open(hostutil::ExecutableFolder() + "Kinetrope.kts")) {
      std::fprintf(stderr, "cannot load the stand-in: %s\n", kinetrope.error().c_str());
      std::abort();
    }
    auto* c = new KinetropeControl{};
    if (BindKinetropeControl(*c, [](const char* n) { return kinetrope.Symbol(n); })) std::abort();
    return c;
  }();
  return *control;
}

std::string Saved(KinetropeControl& kt, plugin_abi::Token movie) {
  int32_t needed = kt.SaveMovieText(movie, nullptr, 0);
  std::string text(size_t(needed > 0 ? needed : 0) + 1, '\0');
  kt.SaveMovieText(movie, text.data(), int32_t(text.size()));
  text.resize(size_t(needed > 0 ? needed : 0));
  return text;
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
