#include "tools/propwin/cli/render.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "abi/host_operations.h"
#include "tools/propwin/panels/strm.h"
#include "tools/propwin/format/values.h"
#include "tools/propwin/session/session.h"

namespace propwin {

int RunRender(const RenderOptions& options) {
  const std::string& component = options.component;
  const std::string& property = options.property;
  const std::string& png = options.png;
  const std::string& movieFile = options.movieFile;
  const std::string& library = options.library;
  const int32_t track = options.track, scale = options.scale;
  const PanelLayout* panel = FindPanel(component);
  if (!panel) {
    std::cerr << "propwin: " << UnknownComponent(component) << "\n";
    return kExitUnknown;
  }
  std::string id = property.substr(property.find('/') == std::string::npos ? 0 : property.find('/') + 1);
  const ShownRow* row = nullptr;
  for (const auto& r : panel->rows)
    if (FourCCText(r.id) == id && r.type == plugin_abi::FourCC4("pict")) row = &r;
  if (!row) {
    std::string pictures;
    for (const auto& r : panel->rows)
      if (r.type == plugin_abi::FourCC4("pict")) pictures += (pictures.empty() ? "" : " ") + FourCCText(r.id);
    std::cerr << "propwin: the " << panel->subtype << " panel has no picture property \"" << property << "\" ("
              << (pictures.empty() ? "it has none" : "its pictures: " + pictures) << ")\n";
    return kExitUnknown;
  }

  Window w;
  std::string message;
  if (!w.Load(hostutil::ExecutableFolder(), library, &message)) {
    std::cerr << "propwin: " << message << "\n";
    return kExitLoad;
  }
  plugin_abi::Token movie = w.LoadMovie(movieFile, &message);
  if (movie == -1) {
    std::cerr << "propwin: " << message << "\n";
    return kExitFile;
  }
  int exit = kExitOk;
  if (!w.CheckTrack(movie, track, &message)) {
    std::cerr << "propwin: " << message << "\n";
    w.kt().DisposeMovie(movie);
    return kExitUnknown;
  }
  plugin_abi::Token target = w.TargetFor(*panel, movie, track);
  plugin_abi::ComponentInstance instance = w.OpenPanel(*panel, target, &message);
  if (!instance) {
    std::cerr << "propwin: " << message << "\n";
    w.kt().DisposeMovie(movie);
    return kExitFailure;
  }
  // The streaming panel's graphs show the track's scripted run.
  if (std::strcmp(panel->subtype, "strm") == 0) PlayStreamRun(w, instance, target);
  plugin_abi::Handle picture = nullptr;
  uint32_t used = 0;
  plugin_abi::ParameterBlock block = GetPropertyBlock(row->propertyClass, row->id, sizeof picture, &picture, &used);
  plugin_abi::Status status = w.kt().CallComponent(instance, &block);
  std::string where = panel->subtype + std::string(" ") + FourCCText(row->id) + " on the " + w.DescribeTarget(movie, target);
  if (status != 0) {
    std::cerr << "propwin: the get of " << where << " answered status " << StatusText(status) << "\n";
    exit = kExitFailure;
  } else if (!picture) {
    std::cerr << "propwin: " << where << " is no picture (for a mask: a track without one)\n";
    exit = kExitFailure;
  } else {
    plugin_abi::Rect16 frame{};
    w.kt().RasterizePicture(picture, &frame, nullptr, 0);
    char error[1024] = "";
    if (w.kt().SavePicturePng(picture, scale, png.c_str(), error, sizeof error) != 0) {
      std::cerr << "propwin: " << error << "\n";
      exit = kExitFile;
    } else {
      std::printf("%s: %d x %d pixels, frame (%d, %d, %d, %d), saved to %s\n", where.c_str(),
                  (frame.right - frame.left) * scale, (frame.bottom - frame.top) * scale, frame.top, frame.left,
                  frame.bottom, frame.right, png.c_str());
    }
  }
  if (picture) w.Op<plugin_abi::sig::HostDisposeHandle>(plugin_abi::sel::HostDisposeHandle)(picture);
  w.kt().CloseComponent(instance);
  w.kt().DisposeMovie(movie);
  return exit;
}

}  // namespace propwin
