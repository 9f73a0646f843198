// The options that several of propwin's commands share, declared once for CLI11, and the texts of
// the help that every command ends with.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <regex>
#include <string>

#include "tools/propwin/session/session.h"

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

// A regular expression that compiles.
inline CLI::Validator RegexCheck() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        try {
          std::regex check(text);
        } catch (const std::regex_error&) {
          return "not a regular expression: " + text;
        }
        return {};
      },
      "REGEX", "regex");
}

// The exit codes, as every command's help lists them.
inline constexpr const char* kExitCodesHelp =
    "Exit codes:\n"
    "  0  done\n"
    "  1  a property call failed (validate: a check failed or crashed)\n"
    "  2  usage: a bad option, argument or value\n"
    "  3  a movie file is missing or malformed, or could not be saved\n"
    "  4  an unknown component, property, annotation kind or track\n"
    "  5  the component refused the set\n"
    "  6  the libraries could not be loaded\n"
    "  7  serve: the server could not listen on its address\n";

// How values are typed, by the type of the row (propwin list COMPONENT shows each row's type).
inline constexpr const char* kValuesHelp =
    "Values, by the row's type:\n"
    "  ui32, ui16  a number: 42, 0x2A; a ui32 row also takes four characters (pcnt)\n"
    "  fixd, sing  a number with a fraction: 160, 12.5\n"
    "  bool        true or false (also 1, 0, on, off)\n"
    "  code        four characters: clea, play\n"
    "  obst        text (visl mskf: the full path of an image file)\n"
    "PROPERTY is CLASS/ID (cust/widt) or an ID of the panel's rows (widt).\n";

}  // namespace propwin
