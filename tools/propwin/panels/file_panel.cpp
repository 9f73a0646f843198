#include "tools/propwin/panels/file_panel.h"

#include <iostream>

namespace propwin {

int OpenFilePanel(Window& w, const PanelLayout& panel, const std::string& file, int32_t track, FilePanel* out) {
  std::string message;
  plugin_abi::Token movie = w.LoadMovie(file, &message);
  if (movie == -1) {
    std::cerr << "propwin: " << message << "\n";
    return kExitFile;
  }
  if (!w.CheckTrack(movie, track, &message)) {
    std::cerr << "propwin: " << message << "\n";
    w.kt().DisposeMovie(movie);
    return kExitUnknown;
  }
  plugin_abi::Token target = w.TargetFor(panel, movie, track);
  plugin_abi::ComponentInstance instance = w.OpenPanel(panel, target, &message);
  if (!instance) {
    std::cerr << "propwin: " << message << "\n";
    w.kt().DisposeMovie(movie);
    return kExitFailure;
  }
  *out = {movie, target, instance};
  return kExitOk;
}

void CloseFilePanel(Window& w, const FilePanel& opened) {
  w.kt().CloseComponent(opened.instance);
  w.kt().DisposeMovie(opened.movie);
}

}  // namespace propwin
