// The whole window view at a few movie sizes: every component opened on every target of the movie
// (the movie and each of its tracks), every row of its table described through info and, when it
// can be read, read the way the window reads it (a buffer of the window's size; a picture it hands
// out is disposed of, the objects stay the panel's). A movie of n tracks repeats eight kinds of track (two videos,
// sounds, captions, a hint track, a stream). The misc panel's track menus list every other track,
// so what one view reads, and prints, grows with the square of n; the time should grow no faster.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "abi/host_operations.h"
#include "bench/harness.h"
#include "bench/host.h"
#include "tests/support/panel_tables.h"

namespace bench {
namespace {

using plugin_abi::FourCC;
using plugin_abi::Token;

// One track of each kind, `%d` standing for its id (and for the track the first one refers to).
const char* const kTrackKinds[] = {
    R"({"id": %d, "name": "Video", "type": "vide", "duration": 6000,
        "area": {"naturalWidth": 320, "naturalHeight": 240, "defaultMatrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]]},
        "dataReferences": [{"name": "video.mov", "path": "/media/video.mov"}],
        "clipRegion": [[0, 100, 20, 220], [20, 0, 220, 320], [220, 100, 240, 220]],
        "transferMode": {"mode": 32, "color": [16384, 16384, 16384]}, "alternateGroup": 1})",
    R"({"id": %d, "name": "Inset video", "type": "vide", "duration": 3000, "alternateGroup": 1,
        "area": {"naturalWidth": 160, "naturalHeight": 120, "matrix": [[1, 0, 0], [0, 1, 0], [150, 110, 1]]}})",
    R"({"id": %d, "name": "Sound", "type": "soun", "duration": 6000, "sound": {"channels": 2},
        "dataReferences": [{"name": "video.mov", "path": "/media/video.mov"}, {"name": "narration.aif", "path": "/media/narration.aif"}]})",
    R"({"id": %d, "name": "Captions", "type": "text", "enabled": false, "duration": 6000,
        "area": {"naturalWidth": 320, "naturalHeight": 24, "matrix": [[1, 0, 0], [0, 1, 0], [0, 216, 1]]}})",
    R"({"id": %d, "name": "Hint", "type": "hint", "duration": 6000,
        "userData": [{"type": "hinf", "hex": "0000000c746f746c0016e360000000106d617872000003e8001b7740"}]})",
    R"({"id": %d, "name": "Live stream", "type": "strm", "duration": 6000,
        "streaming": {"seconds": [{"dataRate": 512000, "loss": 1.5, "streams": [{"buffered": 180}]}]}})",
    R"({"id": %d, "name": "Surround mix", "type": "soun", "duration": 6000,
        "sound": {"channels": 6, "channelLayout": {"tag": "0x00650006", "bitmap": 0, "labels": []}}})",
    R"({"id": %d, "name": "Narration", "type": "soun", "duration": 6000, "sound": {"channels": 1, "muted": true}})",
};

// A movie of n tracks, loaded once for each n.
Token WindowMovie(int64_t tracks) {
  static std::map<int64_t, Token> movies;
  if (auto found = movies.find(tracks); found != movies.end()) return found->second;
  std::string list;
  char track[1024];
  for (int64_t i = 1; i <= tracks; ++i) {
    std::snprintf(track, sizeof track, kTrackKinds[(i - 1) % std::size(kTrackKinds)], int(i));
    list += (i > 1 ? ", " : "") + std::string(track);
  }
  return movies[tracks] = TheHost().Load(
             R"({"format": "kinetrope-movie", "version": 1, "name": "Window", "controllers": [{"type": "play"}],
                 "annotations": [{"form": "metadata", "key": "name", "text": "Window"}], "tracks": [)" +
             list + "]}");
}

// One view: every component on every target, every row described and read. Answers the rows read.
int64_t ShowEveryPanel(Token movie) {
  Host& h = TheHost();
  static auto dispose = Op<plugin_abi::sig::HostDisposeHandle>(plugin_abi::sel::HostDisposeHandle);
  int64_t read = 0;
  const int32_t tracks = h.kt.MovieTrackCount(movie);
  for (const testhost::PanelTable& table : testhost::AllPanelTables()) {
    for (int32_t t = 0; t <= tracks; ++t) {
      Host::Instance panel = h.Open(table.subtype, t == 0 ? movie : h.kt.MovieTrackToken(movie, t));
      for (const testhost::TableRow& row : table.rows) {
        FourCC type = 0;
        uint32_t size = 0, flags = 0;
        plugin_abi::ParameterBlock info = InfoBlock(row.propertyClass, row.id, &type, &size, &flags);
        if (panel(&info) != 0 || !(flags & plugin_abi::kPropertyGettable)) continue;
        alignas(8) uint8_t buffer[64] = {};
        uint32_t used = 0;
        plugin_abi::ParameterBlock get = GetBlock(row.propertyClass, row.id, sizeof buffer, buffer, &used);
        if (panel(&get) != 0) continue;
        ++read;
        // A picture is the caller's; objects stay the panel's (handed out without a reference).
        if (type != Code("pict")) continue;
        void* picture = nullptr;
        std::memcpy(&picture, buffer, sizeof picture);
        if (picture) dispose(static_cast<plugin_abi::Handle>(picture));
      }
      h.Close(panel);
    }
  }
  h.kt.ClearLog();
  return read;
}

void RegisterWindow() {
  for (int64_t n : {10, 100, 1000}) {
    CaseInfo info{"window", "window view", "window/every panel on every target/items:" + std::to_string(n), n,
                  1};
    info.measured = "ShowEveryPanel";
    AddCase(info, [n](CaseInfo&) {
      Token movie = WindowMovie(n);
      return Body([movie](int64_t count) {
        for (int64_t i = 0; i < count; ++i) benchmark::DoNotOptimize(ShowEveryPanel(movie));
      });
    });
  }
}

const Registrar kRegistrar(&RegisterWindow);

}  // namespace
}  // namespace bench
