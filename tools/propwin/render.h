// propwin render: a picture property drawn into a PNG file.
//
//   propwin render COMPONENT PROPERTY --png OUT [--movie FILE] [--track N] [--scale K] [--library PATH]
//
// reads the picture property (visl mask, strm drgf/plgf/bsgf) on the panel's target in the movie
// (the embedded sample without --movie) and saves it, drawn at its frame's size times K (1 to 16),
// as OUT: in grey levels when the picture shows only black and white (a mask), in colour
// otherwise (a graph with its alert colours). The streaming panel's graphs are drawn after the
// track's scripted run.
#pragma once

namespace propwin {

// `argv[0]` is "render". Answers the exit code (window.h).
int RunRender(int argc, char** argv);

}  // namespace propwin
