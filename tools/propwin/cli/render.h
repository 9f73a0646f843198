// propwin render: a picture property drawn into a PNG file.
//
//   propwin render COMPONENT PROPERTY --png OUT [--movie FILE] [--track N] [--scale K] [--json] [--library PATH]
//
// reads the picture property (visl mask, strm drgf/plgf/bsgf) on the panel's target in the movie
// (the embedded sample without --movie) and saves it, drawn at its frame's size times K (1 to 16),
// as OUT: in grey levels when the picture shows only black and white (a mask), in colour
// otherwise (a graph with its alert colours). The streaming panel's graphs are drawn after the
// track's scripted run.
#pragma once

#include <cstdint>
#include <string>

namespace propwin {

struct RenderOptions {
  std::string component, property, png, movieFile, library = "Pelloquin.kpa";
  int32_t track = 0;  // as --track chose it (command_line.h)
  int32_t scale = 1;  // pixels of the PNG for one of the picture's, 1 to 16
  bool json = false;  // what was written as a JSON document: the file, its size and format
};

// Answers the exit code (exit_codes.h).
int RunRender(const RenderOptions& options);

}  // namespace propwin
