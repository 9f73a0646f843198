// The exit codes of propwin and of its commands, and how every command's help lists them.
#pragma once

namespace propwin {

enum ExitCode : int {
  kExitOk = 0,
  kExitFailure = 1,     // a property call failed; validate: a check failed or crashed
  kExitUsage = 2,
  kExitFile = 3,        // a movie file is missing or malformed, or cannot be saved
  kExitUnknown = 4,     // an unknown component or property
  kExitRefused = 5,     // the component refused the set
  kExitLoad = 6,        // the libraries could not be loaded
  kExitServe = 7,       // serve: the server could not listen on its address
};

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

}  // namespace propwin
