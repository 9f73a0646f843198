// propwin: the properties window of the framework, as a command. The front ends each declare
// their commands: the window's (cli/), propwin validate (validate/) and, in native builds,
// propwin serve (serve/); the one that the command line names runs.
#include <CLI/CLI.hpp>

#include <iostream>

#include "tools/propwin/cli/cli.h"
#include "tools/propwin/format/exit_codes.h"
#include "tools/propwin/session/session.h"
#include "tools/propwin/validate/command.h"
#if PROPWIN_SERVE
#include "tools/propwin/serve/serve.h"
#endif

int main(int argc, char** argv) {
  using namespace propwin;
  CLI::App app{kWindowDescription, "propwin"};
  WindowCommandLine window;
  AddWindowCommands(&app, &window);
  ValidateOptions validate;
  CLI::App* validateCommand = AddValidateCommand(&app, &validate);
  AddRenderCommand(&app, &window);
#if PROPWIN_SERVE
  ServeOptions serve;
  CLI::App* serveCommand = AddServeCommand(&app, &serve);
#endif
  // Before the command's name: it holds for every movie file that command loads.
  int64_t maxMovieMiB = 0;
  app.add_option("--max-movie-size", maxMovieMiB,
                 "the largest movie file loaded, in MiB (default 256); give it before the command")
      ->type_name("MIB")
      ->check(CLI::Range(int64_t(1), int64_t(1) << 30));
  FinishCommandLine(&app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help, --version: standard output
    std::cerr << "propwin: " << e.what() << "\nRun with --help for more information.\n";
    return kExitUsage;
  }
  HostSession::SetMovieSizeLimit(maxMovieMiB * (int64_t(1) << 20));
  if (validateCommand->parsed()) return RunValidate(validate);
#if PROPWIN_SERVE
  if (serveCommand->parsed()) return RunServe(serve);
#endif
  return RunWindowCommand(app, window);
}
