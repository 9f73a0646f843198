// The streaming statistics panel's scripted run: `propwin stream`, the nine numbers after each
// second of it (its graphs are drawn by propwin render).
#pragma once

#include "tools/propwin/session/session.h"

namespace propwin {

// propwin stream: the nine numbers of the panel after each second of the run, as a table or as
// JSON; the panel on its target of the movie (track N, or its kind's first track). Exit codes as
// the command's.
int RunStreamCommand(HostSession& s, plugin_abi::Token movie, int32_t trackIndex, bool json);

}  // namespace propwin
