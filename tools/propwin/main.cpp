// propwin: the properties window of the framework, as a command. The front ends each declare
// their commands: the window's (cli/), propwin validate (validate/) and, in native builds,
// propwin serve (serve/); the one that the command line names runs.
#include <CLI/CLI.hpp>

#include <iostream>

#include "tools/propwin/cli/cli.h"
#include "tools/propwin/format/exit_codes.h"
#include "tools/propwin/format/json_output.h"
#include "tools/propwin/format/suggest.h"
#include "tools/propwin/session/session.h"
#include "tools/propwin/validate/command.h"
#if PROPWIN_SERVE
#include "tools/propwin/serve/serve.h"
#endif

int main(int argc, char** argv) {
  using namespace propwin;
  CLI::App app{kWindowDescription, "propwin"};
  // propwin has no /option spelling: under Windows a path such as /tmp/m.json is an argument.
  // Set before the commands are added, which take it from the app.
  app.allow_windows_style_options(false);
  WindowCommandLine window;
  AddWindowCommands(&app, &window);
  ValidateOptions validate;
  CLI::App* validateCommand = AddValidateCommand(&app, &validate);
  AddRenderCommand(&app, &window);
  TraceOptions trace;
  CLI::App* traceCommand = AddTraceCommand(&app, &trace);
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
    std::string message = std::string("propwin: ") + e.what();
    // An option no command has: the nearest ones of the command it was given to.
    if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
      std::string what = e.what(), word = what.substr(what.find(": ") == std::string::npos ? 0 : what.find(": ") + 2);
      word = word.substr(0, word.find(' '));
      const CLI::App* command = &app;
      for (const CLI::App* sub : app.get_subcommands({}))
        if (sub->parsed()) command = sub;
      std::vector<std::string> names;
      for (const CLI::Option* option : command->get_options())
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
      if (word.rfind("-", 0) == 0) message += DidYouMean(word, names);
    }
    // Under --json a usage error is a document too, on standard output.
    for (int i = 1; i < argc; ++i)
      if (std::string(argv[i]) == "--json") {
        std::cout << FinalJson(kExitUsage, "", message).dump(2) << "\n";
        return kExitUsage;
      }
    std::cerr << message << "\nRun with --help for more information.\n";
    return kExitUsage;
  }
  HostSession::SetMovieSizeLimit(maxMovieMiB * (int64_t(1) << 20));
  if (validateCommand->parsed()) return RunValidate(validate);
  if (traceCommand->parsed()) return RunTrace(trace);
#if PROPWIN_SERVE
  if (serveCommand->parsed()) return RunServe(serve);
#endif
  return RunWindowCommand(app, window);
}
