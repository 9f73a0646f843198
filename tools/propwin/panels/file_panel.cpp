/*
 * Loads a movie and opens one panel on its target, undoing the load when a later step fails. On
 * success the caller must end with CloseFilePanel, since FilePanel's own destruction does not
 * dispose of the movie.
 */
#include "tools/propwin/format/terminal.h"
#include "tools/propwin/panels/file_panel.h"

#include <iostream>

#include "tools/propwin/format/exit_codes.h"

namespace propwin {

plugin_abi::Token LoadMovieFor(HostSession& s, const std::string& file, int32_t track, int* exit) {
  std::string message;
  plugin_abi::Token movie = s.LoadMovie(file, &message);
  if (movie == -1) {
    std::cerr << "propwin: " << TerminalText(message) << "\n";
    *exit = kExitFile;
    return -1;
  }
  if (!s.CheckTrack(movie, track, &message)) {
    std::cerr << "propwin: " << TerminalText(message) << "\n";
    // The caller gets only -1, not the token, so the movie has to be disposed of here.
    s.kt().DisposeMovie(movie);
    *exit = kExitUnknown;
    return -1;
  }
  return movie;
}

int OpenFilePanel(HostSession& s, const PanelLayout& panel, const std::string& file, int32_t track, FilePanel* out) {
  int exit = kExitOk;
  plugin_abi::Token movie = LoadMovieFor(s, file, track, &exit);
  if (movie == -1) return exit;
  std::string message;
  plugin_abi::Token target = s.TargetFor(panel, movie, track);
  hostkit::Instance instance = s.OpenPanel(panel, target, &message);
  if (!instance) {
    std::cerr << "propwin: " << TerminalText(message) << "\n";
    s.kt().DisposeMovie(movie);
    return kExitFailure;
  }
  // Filled only on success; a failed open leaves *out untouched.
  out->movie = movie;
  out->target = target;
  out->panel = std::move(instance);
  return kExitOk;
}

void CloseFilePanel(HostSession& s, FilePanel& opened) {
  // The panel closes first, while the movie it was opened on still exists.
  opened.panel.Close();
  s.kt().DisposeMovie(opened.movie);
}

}  // namespace propwin
