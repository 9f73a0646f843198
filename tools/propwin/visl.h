// What the window shows of the visual settings panel beyond its rows: a picture property (the
// track's mask) drawn into a PNG file.
//
//   propwin render COMPONENT PROPERTY --png OUT [--movie FILE] [--track N] [--library PATH]
//
// reads the picture property (visl mask) on the panel's target in the movie (the embedded sample
// without --movie) and saves it, drawn at its frame's size in black and white, as OUT.
#pragma once

namespace propwin {

// `argv[0]` is "render". Answers the exit code (window.h).
int RunRender(int argc, char** argv);

}  // namespace propwin
