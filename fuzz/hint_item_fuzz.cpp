// Fuzzes the hint track panel through its entry point on the stand-in: any bytes as a track's hinf
// item. The first byte picks the track's duration and time scale, the rest is the item. Whatever
// the item holds, setting the target builds both texts, a value line for each label line; nothing
// crashes, reads outside the item, meets undefined behaviour or leaks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "hostkit/hostkit.h"
#include "kinetrope/control_api.h"

namespace {

KinetropeControl& Control() {
  static KinetropeControl* control = [] {
    static hostkit::StandIn standIn;
    const std::string folder = hostutil::ExecutableFolder();
    std::string message;
    if (!standIn.Load(folder + "Kinetrope.kts", &message) ||
        standIn.LoadComponentLibrary(folder + "Pelloquin.kpa", &message) <= 0) {
      std::fprintf(stderr, "%s\n", message.c_str());
      std::abort();
    }
    return &standIn.kt();
  }();
  return *control;
}

struct Timing {
  int32_t duration;
  int32_t timeScale;
};
// Ten seconds; half a second (rates beyond 32 bits); no duration; the shortest duration there is.
constexpr Timing kTimings[] = {{6000, 600}, {1, 2}, {0, 600}, {1, 2147483647}};

std::string Hex(const uint8_t* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * size);
  for (size_t i = 0; i < size; ++i) out += {digits[data[i] >> 4], digits[data[i] & 15]};
  return out;
}

// The number of line ends in a string (-1 for none).
long LineEnds(KinetropeControl& kt, plugin_abi::ObjectRef string) {
  if (!string) return -1;
  long ends = 0;
  for (char c : hostkit::StringText(kt, string)) ends += c == '\n';
  return ends;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KinetropeControl& kt = Control();
  if (size == 0) return 0;
  const Timing timing = kTimings[data[0] % std::size(kTimings)];
  const std::string movieText =
      R"({"format": "kinetrope-movie", "version": 1, "timeScale": )" + std::to_string(timing.timeScale) +
      R"(, "tracks": [{"id": 1, "type": "hint", "duration": )" + std::to_string(timing.duration) +
      R"(, "userData": [{"type": "hinf", "hex": ")" + Hex(data + 1, size - 1) + R"("}]}]})";
  std::string message;
  plugin_abi::Token movie = -1;
  if (hostkit::LoadMovieText(kt, movieText, "fuzz.json", &movie, &message) != 0) {
    std::fprintf(stderr, "the movie does not load: %s\n", message.c_str());
    std::abort();
  }
  hostkit::Instance instance = hostkit::OpenPanel(kt, "hint", kt.MovieTrackToken(movie, 1), &message);
  if (!instance) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::abort();
  }
  plugin_abi::ObjectRef labels = nullptr, values = nullptr;
  uint32_t used = 0;
  for (auto [id, slot] : {std::pair{hostkit::Code("lbls"), &labels}, std::pair{hostkit::Code("vals"), &values}})
    if (instance.Get(hostkit::Code("cust"), id, sizeof *slot, slot, &used) != 0) std::abort();
  // A track's item always reads: both texts are made, one label line for each value line. A
  // payload text may hold line ends of its own; the labels (the host's strings) hold none.
  long labelLines = LineEnds(kt, labels), valueLines = LineEnds(kt, values);
  bool itemHasLineEnds = std::memchr(data + 1, '\n', size - 1) != nullptr;
  if (labelLines < 0 || valueLines < labelLines || (!itemHasLineEnds && valueLines != labelLines)) {
    std::fprintf(stderr, "%ld label lines, %ld value lines\n", labelLines, valueLines);
    std::abort();
  }
  instance.Close();
  kt.DisposeMovie(movie);
  if (kt.LiveTotal() != 0) std::abort();
  kt.ClearLog();  // the stand-in's call log would grow with every input
  return 0;
}
