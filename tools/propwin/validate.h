// propwin validate: checks a plug-in library of this framework the way the framework's component
// service meets it, and reports each check by name.
#pragma once

namespace propwin {

// argv[0] is "validate"; answers the command's exit code.
int RunValidate(int argc, char** argv);

}  // namespace propwin
