// A panel opened on a target of a movie file, for the commands that list or edit one panel
// (annotations.cpp, taud.cpp).
#pragma once

#include <string>

#include "tools/propwin/session/session.h"

namespace propwin {

struct FilePanel {
  plugin_abi::Token movie = -1;
  plugin_abi::Token target = -1;
  plugin_abi::ComponentInstance instance = nullptr;
};

// Loads `file`, takes the panel's target (as --track chose it, checked against the movie) and opens the panel on
// it. kExitOk, or the exit code after saying why on stderr; nothing stays loaded or open then.
int OpenFilePanel(Window& w, const PanelLayout& panel, const std::string& file, int32_t track, FilePanel* out);
// Closes the panel and disposes of the movie.
void CloseFilePanel(Window& w, const FilePanel& opened);

}  // namespace propwin
