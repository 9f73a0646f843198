// The validate command: chooses the checks, runs each in a child process of its own (or all in
// this one with --in-process), and reports their results as text or as one JSON document.
//
// A child is this executable again, "validate LIBRARY --run-one CHECK --seed N --first-component
// K --result-channel FD". It writes one marked line per event on the result channel, a pipe of
// the validator's own (the library's standard output is not believed): the component it begins,
// each result, the component it is done with, and the end of the check. A child that ends without
// the end line crashed; the component it had begun and not finished is the one that crashed, and
// the check goes on in a new child from the component after it. A component begun and done with
// no result is a failure. Each child runs in a group of its own with a memory limit; what it
// leaves running when it ends is ended too and fails the check, and only the last 64 KiB of its
// output are kept.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "abi/dynamic_library.h"
#include "tools/propwin/format/exit_codes.h"
#include "tools/propwin/format/terminal.h"
#include "tools/propwin/validate/validate.h"
#include "tools/propwin/validate/harness.h"

namespace propwin {

namespace validate {

const char* VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::kPassed: return "passed";
    case Verdict::kFailed: return "failed";
    case Verdict::kSkipped: return "skipped";
    case Verdict::kWarning: return "warning";
    case Verdict::kCrashed: return "crashed";
    case Verdict::kTimedOut: return "timed-out";
  }
  return "?";
}

bool ParseVerdict(const std::string& name, Verdict* verdict) {
  for (Verdict v : {Verdict::kPassed, Verdict::kFailed, Verdict::kSkipped, Verdict::kWarning, Verdict::kCrashed,
                    Verdict::kTimedOut})
    if (name == VerdictName(v)) {
      *verdict = v;
      return true;
    }
  return false;
}

}  // namespace validate

namespace {

using namespace validate;
using nlohmann::json;

constexpr const char* kMarker = "@@propwin-validate ";

std::string Joined(const std::vector<std::string>& words, const char* between) {
  std::string text;
  for (const auto& word : words) text += (text.empty() ? "" : between) + word;
  return text;
}

bool Selected(const ValidateOptions& o, const CheckInfo& check) {
  auto matches = [&](const std::string& pattern) { return std::regex_search(check.name, std::regex(pattern)); };
  if (!o.include.empty() && std::none_of(o.include.begin(), o.include.end(), matches)) return false;
  return std::none_of(o.exclude.begin(), o.exclude.end(), matches);
}

json ResultToJson(const Result& r) {
  json out = {{"check", r.check}, {"component", r.component}, {"result", VerdictName(r.verdict)},
              {"detail", r.detail}};
  if (r.problems.size() > 1) out["problems"] = r.problems;
  if (!r.warnings.empty()) {
    json warnings = json::array();
    for (const WarningGroup& w : r.warnings)
      warnings.push_back({{"seen", w.seen}, {"meaning", w.meaning}, {"whatToDo", w.whatToDo}});
    out["warnings"] = warnings;
  }
  return out;
}

bool ResultFromJson(const json& j, Result* r) {
  try {
    r->check = j.at("check").get<std::string>();
    r->component = j.at("component").get<std::string>();
    r->detail = j.at("detail").get<std::string>();
    if (j.contains("problems")) r->problems = j["problems"].get<std::vector<std::string>>();
    if (j.contains("warnings"))
      for (const json& w : j["warnings"])
        r->warnings.push_back({w.at("seen").get<std::vector<std::string>>(), w.at("meaning").get<std::string>(),
                               w.at("whatToDo").get<std::string>()});
    return ParseVerdict(j.at("result").get<std::string>(), &r->verdict);
  } catch (const json::exception&) {
    return false;
  }
}

// ---- in a check process: marked lines on standard output ---------------------------------------

// The components that hung in an earlier check, from the hidden --skip COMPONENT=CHECK.
std::vector<std::pair<std::string, std::string>> HungComponents(const ValidateOptions& o) {
  std::vector<std::pair<std::string, std::string>> hung;
  for (const std::string& item : o.skip) {
    size_t at = item.find('=');
    if (at != std::string::npos) hung.emplace_back(item.substr(0, at), item.substr(at + 1));
  }
  return hung;
}

// In a child of its own: whether the framework and the library load; exit 6 with the reason on
// one line when either does not.
int ProbeLoad(const ValidateOptions& o) {
  PrepareCheckProcess();
  LimitMemory(o.memoryLimitMb);
  std::string message;
  LoadedLibraries* session = OpenLibraries(o.library, &message);
  if (session && !session->libraryError.empty()) message = session->libraryError;
  if (!session || !message.empty()) {
    std::printf("%s\n", message.c_str());
    std::fflush(stdout);
    std::_Exit(kExitLoad);
  }
  std::fflush(stdout);
  std::_Exit(0);
}

long long resultChannel = -1;  // in a check process: the validator's pipe, -1 for standard output

void Emit(const json& event) {
  std::string line = kMarker + event.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  if (resultChannel >= 0) {
    WriteResultChannel(resultChannel, line);
    return;
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

class MarkedLines : public ResultSink {
 public:
  void BeginComponent(const std::string& component) override { Emit({{"begin", component}}); }
  void EndComponent(const std::string& component) override { Emit({{"done", component}}); }
  void Report(const Result& result) override { Emit({{"result", ResultToJson(result)}}); }
};

int RunOne(const ValidateOptions& o) {
  PrepareCheckProcess();
  LimitMemory(o.memoryLimitMb);
  resultChannel = o.resultChannel;
  const CheckInfo* check = FindCheck(o.runOne);
  if (!check) {
    std::fprintf(stderr, "propwin validate: no check named %s\n", o.runOne.c_str());
    return kExitUsage;
  }
  MarkedLines sink;
  std::string message;
  if (LoadedLibraries* session = OpenLibraries(o.library, &message)) {
    CheckRun run{o.seed, o.firstComponent, HungComponents(o), o.components, o.movie};
    RunCheck(*session, *check, run, sink);
  } else {
    sink.Report({check->name, "*", Verdict::kFailed, message, {}});
  }
  Emit({{"end", check->name}});
  // What the process leaves behind at its end (threads, static state) is not this check's
  // business: the threads check looks at threads while it can still name the component.
  std::fflush(stderr);
  std::_Exit(0);
}

// ---- the run ------------------------------------------------------------------------------------

struct CheckRecord {
  const CheckInfo* info;
  std::vector<Result> results;
  double seconds = 0;
  int processes = 0;
};

constexpr size_t kOutputKept = 64 * 1024;  // of each check process's output
constexpr size_t kDetailLine = 300;        // characters of one line of it in a detail

// A line of what a check process wrote, as a detail quotes it.
std::string CutLine(const std::string& line) {
  if (line.size() <= kDetailLine) return line;
  return line.substr(0, kDetailLine) + "... (" + std::to_string(line.size() - kDetailLine) + " bytes cut)";
}

std::string Reproduce(uint32_t seed, const CheckInfo& check) {
  return " (seed " + std::to_string(seed) + ": reproduce with --include '^" + check.name + "$' --seed " +
         std::to_string(seed) + ")";
}

// Runs one check in child processes: one, and one more after each crash from the component that
// follows the one that crashed.
void RunInChildren(const ValidateOptions& o, uint32_t seed, int64_t movieSizeLimitMiB, CheckRecord* record,
                   std::vector<std::pair<std::string, std::string>>* hung) {
  const CheckInfo& check = *record->info;
  const std::string self = OwnExecutable();
  size_t first = 0;
  for (;;) {
    std::vector<std::string> arguments = {"validate", o.library, "--run-one", check.name, "--seed",
                                          std::to_string(seed), "--first-component", std::to_string(first)};
    if (!o.components.empty()) arguments.insert(arguments.end(), {"--component", Joined(o.components, ",")});
    if (!o.movie.empty()) {
      // The movie size limit is an option of propwin's, before the command.
      arguments.insert(arguments.begin(), {"--max-movie-size", std::to_string(movieSizeLimitMiB)});
      arguments.insert(arguments.end(), {"--movie", o.movie});
    }
    for (const auto& [component, where] : *hung) arguments.insert(arguments.end(), {"--skip", component + "=" + where});
    arguments.insert(arguments.end(), {"--memory-limit", std::to_string(o.memoryLimitMb), "--result-channel", "@CHANNEL"});
    ChildLimits limits;
    limits.outputBytes = kOutputKept;
    limits.resultChannel = true;
    limits.endDescendants = true;
    ChildOutcome out = RunChild(self, arguments, o.timeout, limits);
    ++record->processes;
    record->seconds += out.seconds;
    const size_t firstResult = record->results.size();
    std::string current;
    bool currentAnswered = false;  // a result came for the component begun
    bool finished = false;
    auto lines = [](const std::string& text, auto&& each) {
      for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        each(line);
      }
    };
    std::vector<std::string> other;  // what else it wrote: the last lines tell what went wrong
    lines(out.output, [&](const std::string& line) {
      if (line.empty()) return;
      other.push_back(CutLine(line));
      if (other.size() > 4) other.erase(other.begin());
    });
    lines(out.channel, [&](const std::string& line) {
      if (line.rfind(kMarker, 0) != 0) return;
      json event = json::parse(line.substr(std::strlen(kMarker)), nullptr, false);
      if (!event.is_object()) return;
      Result r;
      auto text = [&](const char* key) { return event[key].is_string() ? event[key].get<std::string>() : ""; };
      if (event.contains("begin")) {
        current = text("begin");
        currentAnswered = false;
      } else if (event.contains("done")) {
        if (!current.empty() && !currentAnswered)
          record->results.push_back({check.name, current, Verdict::kFailed,
                                     "the check process began " + current + " and gave no result for it", {}});
        current.clear();
      } else if (event.contains("end")) {
        finished = text("end") == check.name && current.empty();
      } else if (event.contains("result") && ResultFromJson(event["result"], &r)) {
        currentAnswered = currentAnswered || r.component == current;
        record->results.push_back(r);
      }
    });
    if (out.channelCut)
      record->results.push_back({check.name, current.empty() ? "*" : current, Verdict::kFailed,
                                 "the check process wrote more results than the validator keeps", {}});
    const std::string leftText =
        out.leftBehind ? "left " + Plural(size_t(out.leftBehind), "process", "processes") +
                             " running after it ended (the validator ended them)"
                       : "";
    if (out.started && out.exited && out.exitCode == 0 && finished) {
      if (out.leftBehind) {
        // The component that started them: the last one this process checked.
        auto checked = std::find_if(record->results.rbegin(), record->results.rend() - ptrdiff_t(firstResult),
                                    [](const Result& r) { return r.verdict != Verdict::kSkipped; });
        if (checked != record->results.rend() - ptrdiff_t(firstResult)) {
          checked->problems.insert(checked->problems.begin(), leftText);
          checked->detail = leftText + (checked->verdict == Verdict::kFailed ? "; " + checked->detail : "");
          checked->verdict = Verdict::kFailed;
        } else {
          record->results.push_back({check.name, "*", Verdict::kFailed, "the check process " + leftText, {}});
        }
      }
      return;
    }

    // A check that ran out of time hung on the component it had begun: the checks after it skip
    // that component rather than wait for it again.
    Result crash{check.name, current.empty() ? "*" : current, out.timedOut ? Verdict::kTimedOut : Verdict::kCrashed,
                 "", {}};
    if (out.timedOut && !current.empty()) hung->emplace_back(current, check.name);
    if (!out.started) {
      crash.detail = "the check process " + DescribeEnd(out, o.timeout);
    } else if (out.exited && out.exitCode == kOutOfMemoryExit) {
      crash.verdict = Verdict::kFailed;
      crash.detail = "out of memory (limit " + std::to_string(o.memoryLimitMb) + " MB)" +
                     (current.empty() ? "" : " while checking " + current);
      other.clear();
    } else if (out.exited && out.exitCode == 0) {
      crash.detail = "the check process ended before the check finished";
    } else {
      crash.detail = DescribeEnd(out, o.timeout) + (current.empty() ? "" : " while checking " + current);
    }
    if (out.leftBehind) crash.detail += " and " + leftText;
    for (size_t i = 0; i < other.size(); ++i) crash.detail += (i ? " | " : ": ") + other[i];
    if (check.randomised) crash.detail += Reproduce(seed, check);
    record->results.push_back(crash);
    if (current.empty() || !out.started) return;
    const auto& order = ComponentOrder();
    size_t index = size_t(std::find(order.begin(), order.end(), current) - order.begin());
    first = index + 1;
    auto chosen = [&](const std::string& c) {
      return o.components.empty() || std::find(o.components.begin(), o.components.end(), c) != o.components.end();
    };
    if (std::none_of(order.begin() + ptrdiff_t(std::min(first, order.size())), order.end(), chosen)) return;
  }
}

// Runs one check here, for a debugger: a crash ends the whole run.
class Collect : public ResultSink {
 public:
  explicit Collect(CheckRecord* record) : record_(record) {}
  void BeginComponent(const std::string&) override {}
  void EndComponent(const std::string&) override {}
  void Report(const Result& result) override { record_->results.push_back(result); }

 private:
  CheckRecord* record_;
};

// What a warning means and what to do about it, on the lines under the one that says what was
// seen; `seen` repeats what of that line this advice is for, when the line says more (several
// kinds of warning, or a failure) and is empty when the line says just that.
void PrintAdvice(const std::string& seen, const std::string& meaning, const std::string& whatToDo) {
  const char* indent = "          ";
  if (!seen.empty()) std::printf("%sseen: %s\n", indent, TerminalText(seen).c_str());
  std::printf("%swhat it means: %s\n%swhat to do: %s\n", indent, meaning.c_str(), indent, whatToDo.c_str());
}

// Each result a line; on a terminal only those that need a look, the table counts the others.
// Under a line with warnings, what each kind of them means and what to do.
void PrintResults(const CheckRecord& record, bool findingsOnly) {
  for (const Result& r : record.results) {
    if (findingsOnly && (r.verdict == Verdict::kPassed || r.verdict == Verdict::kSkipped)) continue;
    // A detail may quote what the library wrote, and a note a track's name: neither is trusted.
    std::printf("%-9s %-12s %-5s %s\n", VerdictName(r.verdict), TerminalText(r.check).c_str(),
                TerminalText(r.component).c_str(), TerminalText(r.detail).c_str());
    for (const WarningGroup& w : r.warnings)
      PrintAdvice(r.verdict == Verdict::kWarning && r.warnings.size() == 1 ? "" : Summarise(w.seen), w.meaning, w.whatToDo);
  }
  std::fflush(stdout);
}

// An error of the command before any check ran: one line on standard error, and with --json
// also an object on standard output that a program reads instead of the report, shaped as the
// other commands' errors under --json.
int Refuse(const ValidateOptions& o, int exitCode, const std::string& message) {
  std::fprintf(stderr, "propwin validate: %s\n", TerminalText(message).c_str());
  if (o.json)
    std::printf("%s\n", json({{"error", message}, {"exit", exitCode}}).dump(2, ' ', false, json::error_handler_t::replace).c_str());
  return exitCode;
}

// The components that --component names, each once, in the order in which the checks visit them;
// false with a message (and the nearest valid names) for a name that is not one of them.
bool ChosenComponents(const ValidateOptions& o, std::vector<std::string>* chosen, std::string* message) {
  for (const std::string& name : o.components)
    if (!FindPanel(name)) {
      *message = "--component: " + UnknownComponent(name);
      return false;
    }
  chosen->clear();
  for (const std::string& subtype : ComponentOrder())
    if (o.components.empty() || std::find(o.components.begin(), o.components.end(), subtype) != o.components.end())
      chosen->push_back(subtype);
  return true;
}

// A note on the run as a whole: what was seen, what it means, what to do.
struct Note {
  std::string component;
  std::string seen, meaning, whatToDo;
};

constexpr const char* kNoTrackOfItsKind =
    "the checks meet the component on a target of another kind, where the rows that read its own "
    "kind of track have nothing to read: a fault that shows only on such a track is not found";
constexpr const char* kGiveTrackOfItsKind =
    "give --movie a movie that has a track of that kind, or leave --movie out: the built-in movie has "
    "a track of each kind";

// The user's movie, read once before any check: a file that cannot be read is one error, with the
// exit code of the other commands; and a component whose kind of track the movie lacks is checked
// on the target the window would show it on, which the report says. Also the movie size limit in
// force, which the check processes are given. [calling thread]
int SurveyMovie(HostSession& host, const ValidateOptions& o, const std::vector<std::string>& components,
                std::vector<Note>* notes, int64_t* sizeLimitMiB) {
  int64_t limit = host.kt().SetMovieSizeLimit(0);
  host.kt().SetMovieSizeLimit(limit);
  *sizeLimitMiB = (limit + (int64_t(1) << 20) - 1) >> 20;
  std::string message;
  plugin_abi::Token movie = host.LoadMovie(o.movie, &message);
  if (movie == -1) return Refuse(o, kExitFile, message);
  for (const std::string& subtype : components) {
    const PanelLayout* panel = FindPanel(subtype);
    plugin_abi::Token target = host.TargetFor(*panel, movie, 0);
    if (!host.Mismatch(*panel, movie, target)) continue;
    std::string kind = panel->targetTrackType;
    notes->push_back({subtype,
                      "the movie has no " + kind + " track: brnd/" + subtype + " is checked on " +
                          (target == movie ? "the movie" : host.DescribeTarget(movie, target)) +
                          ", as the window shows it",
                      kNoTrackOfItsKind, kGiveTrackOfItsKind});
  }
  host.kt().DisposeMovie(movie);
  return kExitOk;
}

}  // namespace

int RunValidate(const ValidateOptions& o) {
  if (o.probeLoad) return ProbeLoad(o);
  if (!o.runOne.empty()) return RunOne(o);

  std::vector<CheckRecord> records;
  for (const auto& check : Checks())
    if (Selected(o, check)) records.push_back({&check, {}, 0, 0});
  if (o.list) {
    json list = json::array();
    for (const auto& r : records) {
      if (o.json) list.push_back({{"name", r.info->name}, {"summary", r.info->summary}});
      else std::printf("%-12s %s\n", r.info->name, r.info->summary);
    }
    if (o.json) std::printf("%s\n", list.dump(2).c_str());
    return kExitOk;
  }
  if (records.empty()) return Refuse(o, kExitUsage, "no check matches the --include and --exclude given");
  std::vector<std::string> components;
  if (std::string message; !ChosenComponents(o, &components, &message)) return Refuse(o, kExitUnknown, message);

  uint32_t seed = o.seed;
  if (!o.seedGiven) {
    std::random_device device;
    seed = device() ^ uint32_t(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  std::string libraryPath = o.library.find_first_of("/\\") == std::string::npos
                                ? hostutil::ExecutableFolder() + o.library
                                : o.library;

  // A library that cannot be loaded is one line, as elsewhere in propwin: checked in a child of
  // its own, so that a library that crashes as it loads is the checks' finding.
  if (!o.inProcess) {
    ChildLimits limits;
    limits.outputBytes = kOutputKept;
    limits.endDescendants = true;
    ChildOutcome probe = RunChild(OwnExecutable(),
                                  {"validate", o.library, "--probe-load", "--memory-limit", std::to_string(o.memoryLimitMb)},
                                  o.timeout, limits);
    if (probe.exited && probe.exitCode == kExitLoad)
      return Refuse(o, kExitLoad, CutLine(probe.output.substr(0, probe.output.find_first_of("\r\n"))));
    // A library that hangs as it loads would cost each check its whole time: it is one failure
    // to load, here.
    if (probe.timedOut) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%g", o.timeout);
      return Refuse(o, kExitLoad, libraryPath + ": loading it did not finish within " + seconds + " s");
    }
  }
  LoadedLibraries* session = nullptr;
  if (o.inProcess) {
    std::string message;
    session = OpenLibraries(o.library, &message);
    if (!session || !session->libraryError.empty())
      return Refuse(o, kExitLoad, session ? session->libraryError : message);
  }

  // The user's movie: read here once, with the framework alone (never the library under test)
  // when the checks run in processes of their own.
  std::vector<Note> notes;
  int64_t movieSizeLimitMiB = 0;
  if (!o.movie.empty()) {
    static auto* framework = new HostSession;  // kept, like the framework it loaded
    HostSession* host = session ? &session->host : framework;
    std::string message;
    if (!session && !framework->LoadFramework(hostutil::ExecutableFolder(), &message)) return Refuse(o, kExitLoad, message);
    if (int refused = SurveyMovie(*host, o, components, &notes, &movieSizeLimitMiB)) return refused;
  }

  if (!o.json) {
    std::printf("propwin validate: %s (seed %u%s)\n", TerminalText(libraryPath).c_str(), unsigned(seed),
                o.inProcess ? ", in this process" : "");
    if (!o.movie.empty()) std::printf("on the movie %s\n", TerminalText(o.movie).c_str());
    if (!o.components.empty()) std::printf("components %s\n", Joined(components, " ").c_str());
    for (const Note& note : notes) std::printf("note: %s\n", TerminalText(note.seen).c_str());
    if (!notes.empty()) PrintAdvice("", notes[0].meaning, notes[0].whatToDo);  // the same for each
    std::fflush(stdout);
  }

  // On a terminal a user watches: the check under way and how many are done, and a table at the
  // end. Otherwise (a file, a pipe, --json) only the results.
  const bool terminal = !o.json && StandardOutputIsTerminal();
  auto start = std::chrono::steady_clock::now();
  std::vector<std::pair<std::string, std::string>> hung;  // components that hung, and where
  for (size_t i = 0; i < records.size(); ++i) {
    CheckRecord& record = records[i];
    if (terminal) {
      std::printf("\r\033[K[%zu/%zu] %s ...", i, records.size(), record.info->name);
      std::fflush(stdout);
    }
    if (o.inProcess) {
      auto began = std::chrono::steady_clock::now();
      Collect sink(&record);
      RunCheck(*session, *record.info, CheckRun{seed, 0, {}, o.components, o.movie}, sink);
      record.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    } else {
      RunInChildren(o, seed, movieSizeLimitMiB, &record, &hung);
    }
    if (terminal) std::printf("\r\033[K");
    if (!o.json) PrintResults(record, terminal);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  int counts[kVerdictCount] = {};
  for (const auto& record : records)
    for (const auto& r : record.results) ++counts[int(r.verdict)];
  int passed = counts[int(Verdict::kPassed)], failed = counts[int(Verdict::kFailed)],
      crashed = counts[int(Verdict::kCrashed)], skipped = counts[int(Verdict::kSkipped)],
      warnings = counts[int(Verdict::kWarning)], timedOut = counts[int(Verdict::kTimedOut)];
  int exitCode = failed + crashed + timedOut > 0 ? kExitFailure : kExitOk;
  if (o.json) {
    json document = {{"library", libraryPath}, {"seed", seed}, {"timeoutSeconds", o.timeout},
                     {"inProcess", o.inProcess}, {"seconds", seconds},
                     {"movie", o.movie.empty() ? json(nullptr) : json(o.movie)}, {"components", components}};
    json notesJson = json::array();
    for (const Note& note : notes)
      notesJson.push_back({{"component", note.component}, {"seen", note.seen}, {"meaning", note.meaning},
                           {"whatToDo", note.whatToDo}});
    document["notes"] = notesJson;
    json checks = json::array(), results = json::array();
    for (const auto& record : records) {
      checks.push_back({{"name", record.info->name}, {"seconds", record.seconds}, {"processes", record.processes}});
      for (const auto& r : record.results) results.push_back(ResultToJson(r));
    }
    document["checks"] = checks;
    document["results"] = results;
    document["counts"] = {{"passed", passed}, {"failed", failed}, {"crashed", crashed}, {"timed-out", timedOut},
                          {"skipped", skipped}, {"warning", warnings}};
    document["exitCode"] = exitCode;
    std::printf("%s\n", document.dump(2, ' ', false, json::error_handler_t::replace).c_str());
  } else {
    if (terminal) {
      const Verdict kColumns[] = {Verdict::kPassed, Verdict::kFailed, Verdict::kCrashed, Verdict::kTimedOut,
                                  Verdict::kSkipped, Verdict::kWarning};
      std::printf("\n%-12s", "check");
      for (Verdict v : kColumns) std::printf(" %9s", VerdictName(v));
      std::printf(" %8s\n", "seconds");
      for (const auto& record : records) {
        int row[kVerdictCount] = {};
        for (const auto& r : record.results) ++row[int(r.verdict)];
        std::printf("%-12s", record.info->name);
        for (Verdict v : kColumns) std::printf(" %9d", row[int(v)]);
        std::printf(" %8.2f\n", record.seconds);
      }
      std::printf("\n");
    }
    std::printf("%zu check%s in %.2f s\n", records.size(), records.size() == 1 ? "" : "s", seconds);
    std::printf("%d passed, %d failed, %d crashed, %d timed out, %d skipped, %d warning%s\n", passed, failed,
                crashed, timedOut, skipped, warnings, warnings == 1 ? "" : "s");
  }
  return exitCode;
}

}  // namespace propwin
