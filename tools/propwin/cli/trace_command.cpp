// propwin trace FILE COMPONENT [--track N] [ACTION]: the action run on the panel as the window runs
// it, with the stand-in recording every host operation the component calls meanwhile. ACTION is
// open (Open and Close only; the default), get PROPERTY, set PROPERTY VALUE ... (values parsed as
// propwin set parses them; the edits alone: the movie file is not saved and the reload the window
// makes after an edit is not traced), or window (every row the window view
// reads, as it reads them).
#include "tools/propwin/cli/cli.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/propwin/cli/command_line.h"
#include "tools/propwin/format/exit_codes.h"
#include "tools/propwin/format/rows.h"
#include "tools/propwin/format/terminal.h"
#include "tools/propwin/format/values.h"
#include "tools/propwin/panels/file_panel.h"
#include "tools/propwin/panels/panel.h"
#include "tools/propwin/trace/trace.h"

namespace propwin {
namespace {

// Returns the exit code so that a caller can report and leave in one statement.
int Usage(const std::string& why) {
  std::cerr << "propwin trace: " << TerminalText(why) << "\nRun with --help for more information.\n";
  return kExitUsage;
}

// A saved trace is untrusted: only a regular file is read (a device such as /dev/zero would be
// read until memory runs out, a FIFO would wait for a writer), and only up to kMostTraceBytes.
constexpr std::uintmax_t kMostTraceBytes = std::uintmax_t(64) << 20;

// Reads the whole file into *text, or answers false with the reason in *why. The type and size are
// checked before the file is opened, because opening a FIFO can already block.
bool ReadTraceFile(const std::string& path, std::string* text, std::string* why) {
  std::error_code error;
  // status follows symbolic links, so a link to a regular file is accepted and a link to a device
  // is refused below.
  std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error) {
    *why = error.message();
    return false;
  }
  if (!std::filesystem::is_regular_file(status)) {
    *why = "not a regular file";
    return false;
  }
  std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) {
    *why = error.message();
    return false;
  }
  // The limit is 64 * 1048576 = 67108864 bytes; a file of exactly that size is still read.
  if (size > kMostTraceBytes) {
    *why = "too large: " + std::to_string(size) + " bytes, more than " + std::to_string(kMostTraceBytes);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *why = "cannot open it";
    return false;
  }
  // The buffer is fixed at the size measured above, so a file that grows meanwhile is not read
  // past it. If it shrank, gcount is smaller and the resize cuts off the unread zeros.
  text->assign(size_t(size), '\0');
  in.read(text->data(), std::streamsize(size));
  text->resize(size_t(in.gcount()));
  // A short read sets the end and fail bits but not bad, so it counts as success with what was
  // read; bad stands for a real read error.
  if (in.bad()) *why = "cannot read it";
  return !in.bad();
}

}  // namespace

// All the positionals go into one list, since the number and meaning of the words depend on the
// action; RunTrace splits them. One word is enough when --movie names the file and the action is
// left to its default.
CLI::App* AddTraceCommand(CLI::App* app, TraceOptions* o) {
  CLI::App* c = app->add_subcommand(
      "trace", "every host operation a component calls during one action on a movie: its arguments,\n"
               "its answer, what it created and released, and what it still holds at the end");
  c->add_option("WORDS", o->words,
                "FILE COMPONENT [ACTION] (FILE may be given as --movie FILE); ACTION is open (the\n"
                "default), get PROPERTY, set PROPERTY VALUE ..., or window; COMPONENT one of\n" +
                    ComponentNames())
      ->required()
      ->expected(1, -1);
  c->add_option("--movie", o->movieFile, "the movie file (JSON)")->type_name("FILE");
  AddTrackOption(c, &o->track);
  AddLibraryOption(c, &o->library);
  c->add_flag("--json", o->json, "print JSON lines: one object a call, then what is held");
  c->add_option("--save", o->save, "also write the trace as JSON lines to this file")->type_name("TRACE.jsonl");
  c->add_option("--against", o->against,
                "compare with a trace saved before: the first call that differs, exit 1 (0 when the same)")
      ->type_name("TRACE.jsonl");
  c->footer(std::string("Usage: propwin trace [--movie] FILE COMPONENT [--track N] [open | get PROPERTY |\n"
                        "       set PROPERTY VALUE ... | window] [--json] [--save TRACE.jsonl] [--against TRACE.jsonl]\n\n"
                        "A trace of set does not save the movie file. docs/trace.md tells how to read a trace.\n\n") +
            kValuesHelp + "\n" + kExitCodesHelp);
  return c;
}

// Checks the words and the trace to compare with, loads the library and movie, records the action,
// then saves, compares or prints. A failure during the action does not end the run: the trace up
// to that point is still finished and reported, and exit carries the failure.
int RunTrace(const TraceOptions& given) {
  TraceOptions o = given;
  std::vector<std::string> words = o.words;
  // Without --movie, "a.json visl get mask" gives up its first word as the file. With --movie the
  // parser's minimum of one word guarantees that words[0] below exists.
  if (o.movieFile.empty()) {
    if (words.size() < 2) return Usage("no movie file: name it with --movie FILE or before COMPONENT");
    o.movieFile = words.front();
    words.erase(words.begin());
  }
  const Panel* panel = FindPanel(words[0]);
  if (!panel) {
    std::cerr << "propwin: " << TerminalText(UnknownComponent(words[0])) << "\n";
    return kExitUnknown;
  }
  std::vector<std::string> action(words.begin() + 1, words.end());
  if (action.empty()) action = {"open"};
  const std::string& verb = action[0];
  std::vector<const ShownRow*> rows;
  if (verb == "open" || verb == "window") {
    if (action.size() != 1) return Usage(verb + " takes nothing after it");
  } else if (verb == "get" || verb == "set") {
    bool isSet = verb == "set";
    // The count includes the verb, so set with complete pairs is odd: 3 for one pair, 5 for two.
    // get is exactly 2.
    if (isSet ? (action.size() < 3 || action.size() % 2 == 0) : action.size() != 2)
      return Usage(isSet ? "set needs PROPERTY VALUE [PROPERTY VALUE ...]" : "get needs one PROPERTY");
    // For set the step of 2 visits the names at 1, 3, 5 and skips the values, so rows[k] belongs
    // to action[1 + 2k] and its value to action[2 + 2k].
    for (size_t i = 1; i < action.size(); i += isSet ? 2 : 1) {
      const ShownRow* row = FindNamedRow(*panel, action[i]);
      if (!row) {
        std::cerr << "propwin: " << TerminalText(UnknownRow(*panel, action[i])) << "\n";
        return kExitUnknown;
      }
      // Every name is resolved before the library is loaded, so an unknown property in the last
      // pair stops the command before the first pair is set.
      rows.push_back(row);
    }
  } else {
    return Usage("unknown action \"" + verb + "\" (open, get, set or window)");
  }

  // The trace compared against, read before anything runs: a file that cannot be read is the
  // user's mistake, told at once.
  Trace expected;
  if (!o.against.empty()) {
    std::string text, error;
    if (!ReadTraceFile(o.against, &text, &error)) {
      std::cerr << "propwin: cannot read the trace " << TerminalText(o.against) << ": " << TerminalText(error) << "\n";
      return kExitFile;
    }
    if (!ParseTraceJsonLines(text, &expected, &error)) {
      std::cerr << "propwin: " << TerminalText(o.against) << " is not a trace: " << TerminalText(error) << "\n";
      return kExitFile;
    }
  }

  HostSession s;
  std::string message;
  if (!s.Load(hostutil::ExecutableFolder(), o.library, &message)) {
    std::cerr << "propwin: " << TerminalText(message) << "\n";
    return kExitLoad;
  }
  int exit = kExitOk;
  // -1 marks a failed load, with the code to answer left in exit.
  plugin_abi::Token movie = LoadMovieFor(s, o.movieFile, o.track, &exit);
  if (movie == -1) return exit;
  plugin_abi::Token target = s.TargetFor(*panel, movie, o.track);

  // Recording starts after the library and movie are loaded, so the calls made for loading stay
  // out of the trace.
  TraceRecorder recorder(s);
  // Objects that ParseValue creates for values; they are kept until the instance is closed and
  // released together.
  std::vector<plugin_abi::ObjectRef> made;
  recorder.Start();
  hostkit::Instance instance = s.OpenPanel(*panel, target, &message);
  // Without an instance the actions are skipped, but the cleanup below still runs and the recorder
  // is still stopped.
  if (!instance) {
    std::cerr << "propwin: " << TerminalText(message) << "\n";
    exit = kExitFailure;
  } else if (verb == "window") {
    if (panel->description->beforeReading) panel->description->beforeReading(s, instance.get(), target);
    ReadRows(s, instance.get(), *panel);
  } else if (verb == "get" || verb == "set") {
    // Stops at the first failure. Pairs set before it stay set in the loaded movie, which is
    // disposed of without being saved.
    for (size_t k = 0; k < rows.size() && exit == kExitOk; ++k) {
      // Has to come before the value is parsed, because ParseValue goes by the type found here. It
      // runs while recording, so calls the component makes for it belong to the trace.
      RowInfo row = s.DescribeRow(instance.get(), *rows[k]);
      const std::string& name = action[1 + (verb == "set" ? 2 : 1) * k];
      if (row.info != 0) {
        std::cerr << "propwin: the info of " << TerminalText(name) << " answered status "
                  << hostkit::StatusText(row.info) << "\n";
        exit = kExitFailure;
        break;
      }
      if (verb == "get") {
        // The read is made before Gettable is asked, so it takes place within the recording even
        // for a row that can only be set.
        nlohmann::json result = ReadRow(s, instance.get(), row);
        if (!row.Gettable()) {
          std::cerr << "propwin: " << TerminalText(name) << " can only be set\n";
          exit = kExitRefused;
        } else if (result["status"] != 0) {
          std::cerr << "propwin: the get answered status " << hostkit::StatusText(result["status"].get<int>()) << "\n";
          exit = kExitFailure;
        }
        continue;
      }
      std::vector<uint8_t> bytes;
      if (!ParseValue(s.kt(), row.type, action[2 + 2 * k], &bytes, &made, &message)) {
        std::cerr << "propwin: " << TerminalText(message) << "\n";
        exit = kExitUsage;
        break;
      }
      std::string why;
      // A refusal sets exit, and the loop's condition then keeps the remaining pairs from being
      // tried.
      plugin_abi::Status status = s.SetRow(instance.get(), row, bytes, &why);
      if (status != 0) {
        std::cerr << "propwin: the " << panel->subtype << " component refused the set of " << TerminalText(name)
                  << ": status " << hostkit::StatusText(status) << (why.empty() ? "" : ": " + TerminalText(why)) << "\n";
        exit = kExitRefused;
      }
    }
  }
  // Closed by hand instead of at the end of the scope, so that what the component does while
  // closing is recorded too.
  instance.Close();
  // One release for each object made for the values, before Stop, so that they are not still held
  // when the recording ends.
  auto release = s.Op<plugin_abi::sig::ObRelease>(plugin_abi::sel::ObRelease);
  for (plugin_abi::ObjectRef object : made) release(object);
  Trace trace = recorder.Stop();
  // The target is looked up in the movie, so this must come before DisposeMovie, and after Stop so
  // that it stays out of the trace.
  int32_t track = s.TrackNumber(movie, target);
  s.kt().DisposeMovie(movie);

  nlohmann::ordered_json actionWords = nlohmann::ordered_json::array();
  for (const auto& word : action) actionWords.push_back(word);
  // The header names the target actually used, not the option: with no --track and a panel that
  // lands on the second track it reads "track 2".
  trace.header = {{"trace", 1}, {"component", panel->subtype},
                  {"target", track == 0 ? std::string("movie") : "track " + std::to_string(track)},
                  {"action", actionWords}};

  // Saved before the comparison, so with both options the new trace is on disk even when it
  // differs.
  if (!o.save.empty()) {
    std::ofstream out(o.save, std::ios::binary | std::ios::trunc);
    out << TraceJsonLines(trace);
    // A failed open also ends here: the stream keeps its fail bit, the write does nothing and
    // flush reports it.
    if (!out.flush()) {
      std::cerr << "propwin: cannot write the trace to " << TerminalText(o.save) << "\n";
      return kExitFile;
    }
  }
  if (!o.against.empty()) {
    auto difference = CompareTraces(expected, trace);
    // An equal trace does not hide a failed action: a refused set that matches the saved trace
    // still answers kExitRefused.
    if (!difference) {
      std::printf("the same as %s: %zu calls\n", TerminalText(o.against).c_str(), trace.calls.size());
      return exit;
    }
    std::printf("%s differs from %s\n  expected: %s\n  got:      %s\n", difference->where.c_str(),
                TerminalText(o.against).c_str(), TerminalText(difference->expected).c_str(),
                TerminalText(difference->got).c_str());
    // A difference alone answers kExitFailure; if the action had already failed, its own code is
    // kept.
    return exit == kExitOk ? kExitFailure : exit;
  }
  // Reached without --against alone, as a comparison prints its result instead of the trace. The
  // text goes through "%s" so that a percent sign in it is not taken as a format.
  std::printf("%s", TerminalText(o.json ? TraceJsonLines(trace) : TraceText(trace), true).c_str());
  return exit;
}

}  // namespace propwin
