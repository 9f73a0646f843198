// What the window shows of the visual settings panel beyond its rows: a picture property (the
// track's mask) drawn into a PNG file.
//
//   propwin render COMPONENT PROPERTY --png OUT [--movie FILE] [--track N] [--library PATH]
//
// reads the picture property (visl mask) on the panel's target in the movie (the embedded sample
// without --movie) and saves it, drawn at its frame's size in black and white, as OUT.
#pragma once

#include <cstdint>
#include <string>

namespace propwin {

struct RenderOptions {
  std::string component, property, png, movieFile, library = "Pelloquin.kpa";
  int32_t track = 0;  // as --track chose it (command_line.h)
};

// Answers the exit code (exit_codes.h).
int RunRender(const RenderOptions& options);

}  // namespace propwin
