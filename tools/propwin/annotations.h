// The annotations and resources panels as the window shows them: annotations by the display name
// of their kind, resources as name and full path; and the edit of one annotation.
//
//   propwin get FILE anno [--track N] [--json]        the annotations, by display name
//   propwin set FILE anno KIND TEXT [--track N]       sets one annotation (empty TEXT clears it),
//                                                     keeps the others, and saves FILE
//   propwin get FILE rsrc [--track N] [--json]        the files the media come from
//
// KIND is a common key (name), a display name (Title) or a user-data type (©nam).
#pragma once

#include <string>
#include <vector>

#include "tools/propwin/window.h"

namespace propwin {

// Runs the command when `words` are one of the three above and answers its exit code; answers -1
// for any other words (the generic get and set handle them).
int RunAnnotationCommand(Window& w, const std::vector<std::string>& words, int32_t track, bool json);

}  // namespace propwin
