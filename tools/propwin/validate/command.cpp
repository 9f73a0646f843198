// propwin validate as CLI11 reads it: its options and its help.
#include "tools/propwin/validate/command.h"

#include <regex>

namespace propwin {
namespace {

// A regular expression that compiles.
CLI::Validator RegexCheck() {
  // CLI11 takes an empty string from a validator as acceptance and anything else as the error
  // text, so a bad pattern ends as a usage error during parsing.
  return CLI::Validator(
      [](std::string& text) -> std::string {
        try {
          // Only the construction matters: std::regex throws on a malformed pattern such as "(",
          // and the compiled object is dropped.
          std::regex check(text);
        } catch (const std::regex_error&) {
          return "not a regular expression: " + text;
        }
        return {};
      },
      "REGEX", "regex");
}


}  // namespace

// Parsing writes straight through `validate`, so it must outlive the parse and not just this call.
// The returned subcommand belongs to `app`; the caller must not delete it.
CLI::App* AddValidateCommand(CLI::App* app, ValidateOptions* validate) {
  CLI::App* validateCommand = app->add_subcommand(
      "validate", "check a plug-in library the way the framework's component service meets it; each check\n"
                  "runs in a child process of its own, so that a crash or a hang is that check's result");
  validateCommand->add_option("LIBRARY", validate->library,
                              "a path, or the name of a library beside propwin (default Pelloquin.kpa)");
  validateCommand->add_flag("--json", validate->json, "print one JSON document");
  validateCommand->add_option("--include", validate->include, "run only the checks whose names match")
      ->type_name("REGEX")->check(RegexCheck());
  validateCommand->add_option("--exclude", validate->exclude, "leave out the checks whose names match")
      ->type_name("REGEX")->check(RegexCheck());
  // "--component xfrm,visl --component taud" gives three entries. The names are not checked here,
  // so an unknown one gets past parsing and can have its own exit status, 4, instead of the usage
  // error's 2.
  validateCommand->add_option("--component", validate->components,
                              "check only this component (xfrm visl anno rsrc taud misc strm hint); give it\n"
                              "again, or a comma list (--component xfrm,visl), for more (default: all eight)")
      ->type_name("SUBTYPE")->delimiter(',');
  // Env::LoadMovie takes an empty name to mean the sample movie, so --movie "" is refused here.
  // Whether the file can be read is not asked at this point.
  validateCommand->add_option("--movie", validate->movie,
                              "check the components on this movie file instead of the built-in sample; it is\n"
                              "read, never written, and each component is checked on its first track of the kind\n"
                              "it shows (a movie with none: where the window would show it, and said so)")
      ->type_name("FILE")
      ->check(CLI::Validator([](std::string& text) { return text.empty() ? std::string("an empty file name") : std::string(); },
                             "FILE", "file"));
  // A callback instead of a plain binding, so that seedGiven is set too: --seed 0 can then be told
  // from no seed at all.
  validateCommand->add_option_function<uint32_t>("--seed", [validate](uint32_t seed) {
    validate->seed = seed;
    validate->seedGiven = true;
  }, "the seed of the randomised checks (default: a new one each run)");
  // Zero must stay out of the range: RunChild would find no time left and end the child at once.
  // The upper bound is one day.
  validateCommand->add_option("--timeout", validate->timeout, "end a check that runs longer (default 30)")
      ->type_name("SECONDS")->check(CLI::Range(0.001, 86400.0));
  // LimitMemory takes 0 as no limit, which the lower bound of 16 keeps out. The upper bound, 1 <<
  // 20 MB, is 1 TiB.
  validateCommand->add_option("--memory-limit", validate->memoryLimitMb,
                              "the memory a check's process may take beyond what it has at its start; a check\n"
                              "that needs more fails with \"out of memory (limit N MB)\" (default 2048)")
      ->type_name("MB")->check(CLI::Range(16u, 1u << 20));
  validateCommand->add_flag("--in-process", validate->inProcess, "run every check in this process (for a debugger)");
  validateCommand->add_flag("--list", validate->list, "list the checks");
  // An empty group name hides an option from the help while it still parses; the four options
  // after this one are hidden the same way.
  validateCommand->add_option("--run-one", validate->runOne)->group("");  // a check process
  validateCommand->add_option("--first-component", validate->firstComponent)->group("")->check(CLI::Range(0, 64));
  validateCommand->add_option("--skip", validate->skip)->group("");
  validateCommand->add_flag("--probe-load", validate->probeLoad)->group("");
  // RunChild replaces the argument "@CHANNEL" with this number: 3 on POSIX, the inherited handle's
  // value on Windows.
  validateCommand->add_option("--result-channel", validate->resultChannel)->group("");
  // This text is written by hand: a change to the exit statuses, the output kept or the process
  // limits has to be repeated here.
  validateCommand->footer(
      "On a terminal it shows the check under way and ends with a table of the results by check;\n"
      "otherwise, and with --json, it prints only the results. A check that runs out of time is\n"
      "timed out, and the component it hung on is skipped by the checks after it. Each check's\n"
      "process runs in a group of its own (a job on Windows) and under the memory limit (not on\n"
      "Windows); the processes a library leaves running are ended and fail the check, and only\n"
      "the last 64 KiB of a check's output are kept. A library that does not load within the time\n"
      "allowed is one failure to load. It ends with the line \"N passed, M failed, ...\" and\n"
      "exits 1 when a check failed, crashed or timed out, 3 when the --movie file cannot be read,\n"
      "4 for an unknown --component, 6 when the library or the framework cannot be loaded, 2 for a\n"
      "usage error. A warning says what was seen, what it means and what to do about it.");
  return validateCommand;
}

}  // namespace propwin
