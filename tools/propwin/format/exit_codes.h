// The exit codes of propwin and of its commands.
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

}  // namespace propwin
