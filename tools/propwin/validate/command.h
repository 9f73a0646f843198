// propwin validate's place on the command line.
#pragma once

#include <CLI/CLI.hpp>

#include "tools/propwin/validate/validate.h"

namespace propwin {

// The command, its options (filling `validate`) and its help.
CLI::App* AddValidateCommand(CLI::App* app, ValidateOptions* validate);

}  // namespace propwin
