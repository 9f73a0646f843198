// The window's commands on the command line: the window view (no command), get, set, list,
// stream and render, declared for CLI11 and run once parsed.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/propwin/cli/render.h"

namespace propwin {

inline constexpr const char* kWindowDescription =
    "propwin: the properties window of the framework on a movie. With no command it shows\n"
    "every panel of the movie (the embedded sample without --movie), each on its target: the\n"
    "movie, or the movie's first track of the panel's kind.";

struct WindowOptions {
  std::vector<std::string> words;  // get or set, FILE, COMPONENT, and what follows them
  bool json = false;
  int32_t track = 0;
  std::string movieFile;
  std::string library = "Pelloquin.kpa";
};

// What the command line fills in.
struct WindowCommandLine {
  WindowOptions options;
  std::string file, component;
  std::vector<std::string> words;  // after COMPONENT
  std::vector<std::string> listed;  // list's [FILE] [COMPONENT]
  std::string positionalMovie;      // stream FILE
  std::vector<std::string> renderWords;  // render's [FILE] COMPONENT PROPERTY
  CLI::App *get = nullptr, *set = nullptr, *list = nullptr, *stream = nullptr;
  RenderOptions render;
  CLI::App* renderCommand = nullptr;
};

// The program's own options and version (the window view's) and the commands get, set, list and
// stream; then, after the commands of the other front ends that come between, render; and last
// the help's footer and the leave to take unknown words (told apart by RunWindowCommand).
void AddWindowCommands(CLI::App* app, WindowCommandLine* c);
void AddRenderCommand(CLI::App* app, WindowCommandLine* c);
void FinishCommandLine(CLI::App* app);

// Runs the parsed command (render, get, set, list, stream, or the window view); every command
// loads the libraries on its own. Answers the exit code.
int RunWindowCommand(CLI::App& app, WindowCommandLine& c);

// propwin trace (trace_command.cpp): every host operation a component calls during one action on
// a movie, as text or JSON lines, saved or compared with a trace saved before.
struct TraceOptions {
  std::vector<std::string> words;  // [FILE] COMPONENT [ACTION ...]
  std::string movieFile;
  int32_t track = 0;
  std::string library = "Pelloquin.kpa";
  bool json = false;
  std::string save, against;
};
CLI::App* AddTraceCommand(CLI::App* app, TraceOptions* options);
int RunTrace(const TraceOptions& options);

}  // namespace propwin
