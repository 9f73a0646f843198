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

#include "abi/host_operations.h"
#include "kinetrope/control/control_api.h"
#include "abi/dynamic_library.h"

namespace {

KinetropeControl& Control() {
  static KinetropeControl* control = [] {
    static hostutil::DynamicLibrary kinetrope;
    const std::string folder = hostutil::ExecutableFolder();
    if (!kinetrope.Open(folder + "Kinetrope.kts")) {
      std::fprintf(stderr, "cannot load the stand-in: %s\n", kinetrope.error().c_str());
      std::abort();
    }
    auto* c = new KinetropeControl{};
    if (BindKinetropeControl(*c, [](const char* n) { return kinetrope.Symbol(n); })) std::abort();
    char error[512] = "";
    if (c->LoadComponentLibrary((folder + "Pelloquin.kpa").c_str(), error, sizeof error) <= 0) {
      std::fprintf(stderr, "cannot load the library: %s\n", error);
      std::abort();
    }
    return c;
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

plugin_abi::Status Call(KinetropeControl& kt, plugin_abi::ComponentInstance instance, int16_t selector,
                 std::initializer_list<uintptr_t> words) {
  plugin_abi::ParameterBlock block{};
  block.selector = selector;
  int n = 0;
  for (uintptr_t w : words) block.params[n++] = w;
  block.paramBytes = uint8_t(n * sizeof(uintptr_t));
  return kt.CallComponent(instance, &block);
}

// The number of line ends in a string (-1 for none).
long LineEnds(KinetropeControl& kt, plugin_abi::ObjectRef string) {
  if (!string) return -1;
  auto length = reinterpret_cast<plugin_abi::sig::ObStringLength*>(kt.LookupOperation(plugin_abi::sel::ObStringLength));
  auto getBytes = reinterpret_cast<plugin_abi::sig::ObStringGetBytes*>(kt.LookupOperation(plugin_abi::sel::ObStringGetBytes));
  int32_t n = length(string);
  std::string text(size_t(n) * 3 + 1, '\0');
  int32_t used = 0;
  getBytes(string, {0, n}, plugin_abi::kEncodingUTF8, '?', 0, reinterpret_cast<uint8_t*>(text.data()),
           int32_t(text.size()), &used);
  text.resize(size_t(used));
  long ends = 0;
  for (char c : text) ends += c == '\n';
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
  char error[256] = "";
  plugin_abi::Token movie = -1;
  if (kt.LoadMovieText(movieText.c_str(), "fuzz.json", &movie, error, sizeof error) != 0) {
    std::fprintf(stderr, "the movie does not load: %s\n", error);
    std::abort();
  }
  plugin_abi::ComponentInstance instance = nullptr;
  if (kt.OpenComponent(plugin_abi::FourCC4("brnd"), plugin_abi::FourCC4("hint"), &instance) != 0) std::abort();
  plugin_abi::Token track = kt.MovieTrackToken(movie, 1);
  if (Call(kt, instance, plugin_abi::kSelectorSetProperty,
           {plugin_abi::FourCC4("pprp"), plugin_abi::FourCC4("ttkn"), sizeof track,
            reinterpret_cast<uintptr_t>(&track)}) != 0)
    std::abort();
  plugin_abi::ObjectRef labels = nullptr, values = nullptr;
  uint32_t used = 0;
  for (auto [id, slot] : {std::pair{plugin_abi::FourCC4("lbls"), &labels}, std::pair{plugin_abi::FourCC4("vals"), &values}})
    if (Call(kt, instance, plugin_abi::kSelectorGetProperty,
             {plugin_abi::FourCC4("cust"), id, sizeof *slot, reinterpret_cast<uintptr_t>(slot),
              reinterpret_cast<uintptr_t>(&used)}) != 0)
      std::abort();
  // A track's item always reads: both texts are made, one label line for each value line. A
  // payload text may hold line ends of its own; the labels (the host's strings) hold none.
  long labelLines = LineEnds(kt, labels), valueLines = LineEnds(kt, values);
  bool itemHasLineEnds = std::memchr(data + 1, '\n', size - 1) != nullptr;
  if (labelLines < 0 || valueLines < labelLines || (!itemHasLineEnds && valueLines != labelLines)) {
    std::fprintf(stderr, "%ld label lines, %ld value lines\n", labelLines, valueLines);
    std::abort();
  }
  kt.CloseComponent(instance);
  kt.DisposeMovie(movie);
  if (kt.LiveTotal() != 0) std::abort();
  kt.ClearLog();  // the stand-in's call log would grow with every input
  return 0;
}
