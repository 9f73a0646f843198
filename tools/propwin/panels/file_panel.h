// A movie file loaded for a command, and a panel opened on its target in it: for the commands
// that list or edit one panel. Each says why it failed on stderr and answers the exit code.
#pragma once

#include <string>

#include "tools/propwin/session/session.h"

namespace propwin {

struct FilePanel {
  plugin_abi::Token movie = -1;
  plugin_abi::Token target = -1;
  hostkit::Instance panel;  // closed by CloseFilePanel, or when it goes
  plugin_abi::ComponentInstance instance() const { return panel.get(); }
};

// Loads the movie (the embedded sample for an empty name) and checks the --track choice against
// it; -1 after saying why, with the exit code in *exit. Nothing stays loaded then.
plugin_abi::Token LoadMovieFor(HostSession& s, const std::string& file, int32_t track, int* exit);
// Loads `file`, takes the panel's target (as --track chose it, checked against the movie) and opens the panel on
// it. kExitOk, or the exit code after saying why on stderr; nothing stays loaded or open then.
int OpenFilePanel(HostSession& s, const PanelLayout& panel, const std::string& file, int32_t track, FilePanel* out);
// Closes the panel and disposes of the movie.
void CloseFilePanel(HostSession& s, FilePanel& opened);

}  // namespace propwin
