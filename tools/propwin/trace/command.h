// propwin trace: every host operation a component calls during one action on a movie, as text or
// JSON lines, saved or compared with a trace saved before. Declared for CLI11 by the program
// (main.cpp) beside the other front ends' commands.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace propwin {

struct TraceOptions {
  std::vector<std::string> words;  // [FILE] COMPONENT [ACTION ...]
  std::string movieFile;
  int32_t track = 0;
  std::string library = "Pelloquin.kpa";
  bool json = false;
  std::string save, against;
};

CLI::App* AddTraceCommand(CLI::App* app, TraceOptions* options);
// Runs the parsed command; the exit code.
int RunTrace(const TraceOptions& options);

}  // namespace propwin
