// The options that several of the window's commands share, declared once for CLI11, and the text of
// the help on values.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

#include "tools/propwin/format/exit_codes.h"
#include "tools/propwin/session/layout.h"

namespace propwin {

// --track N|movie: track N (from 1) or the movie itself (kMovieTarget); 0 when not given, for
// the panel's own target. The number is checked against the movie where it is loaded.
inline CLI::Option* AddTrackOption(CLI::App* app, int32_t* track) {
  return app
      ->add_option_function<std::string>(
          "--track",
          [track](const std::string& text) { *track = text == "movie" ? kMovieTarget : int32_t(std::stol(text)); },
          "the target: track N of the movie (from 1), or movie for the movie itself")
      ->type_name("N|movie")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            if (text == "movie") return {};
            char* end = nullptr;
            long n = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end || n < 1 || n > 1000000)
              return "not a track number (1, 2, ...) or movie: " + text;
            return {};
          },
          "", "track"));
}

inline CLI::Option* AddLibraryOption(CLI::App* app, std::string* library) {
  return app->add_option("--library", *library,
                         "the plug-in library: a path, or a name beside propwin (default Pelloquin.kpa)")
      ->type_name("PATH");
}

// How values are typed, by the type of the row (propwin list COMPONENT shows each row's type).
inline constexpr const char* kValuesHelp =
    "Values, by the row's type:\n"
    "  ui32, ui16  a number: 42, 0x2A; a ui32 row also takes four characters (pcnt)\n"
    "  fixd, sing  a number with a fraction: 160, 12.5\n"
    "  bool        true or false (also 1, 0, on, off)\n"
    "  code        four characters: clea, play\n"
    "  obst        text (visl mskf: the path of a PNG, BMP or GIF image, a relative one in the\n"
    "              current folder)\n"
    "PROPERTY is CLASS/ID (cust/widt) or an ID of the panel's rows (widt).\n";

}  // namespace propwin
