// The streaming statistics panel in the window: its scripted run played second by second and the
// numbers over that run (its graphs are drawn by propwin render, render.h).
#pragma once

#include "abi/types.h"
#include "tools/propwin/session/session.h"

namespace propwin {

// Plays the scripted run of the streaming track `target` on an open strm instance: for each
// second of the track's script, the stand-in's stream clock is set to it and the panel takes a
// sample (brfs). Answers the number of seconds played, 0 when the target has no script.
int PlayStreamRun(Window& w, plugin_abi::ComponentInstance instance, plugin_abi::Token target);

// propwin stream: the nine numbers of the panel after each second of the run, as a table or as
// JSON. Exit codes as the command's.
int RunStreamCommand(Window& w, plugin_abi::Token movie, int32_t trackIndex, bool json);

}  // namespace propwin
