// The validate command: chooses the checks, runs each in a child process of its own (or all in
// this one with --in-process), and reports their results as text or as one JSON document.
//
// A child is this executable again, "validate LIBRARY --run-one CHECK --seed N --first-component
// K". It writes one marked line per event on its standard output: the component it begins, each
// result, the component it is done with, and the end of the check. A child that ends without the
// end line crashed; the component it had begun and not finished is the one that crashed, and the
// check goes on in a new child from the component after it.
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
#include "tools/propwin/exit_codes.h"
#include "tools/propwin/validate.h"

namespace propwin {

namespace validate {

const char* VerdictName(Verdict verdict) {
  switch (verdict) {
    case Verdict::kPassed: return "passed";
    case Verdict::kFailed: return "failed";
    case Verdict::kSkipped: return "skipped";
    case Verdict::kWarning: return "warning";
    case Verdict::kCrashed: return "crashed";
  }
  return "?";
}

// Compares the name with VerdictName for each verdict, so the two directions cannot drift apart. A
// verdict missing from this list would still be printed, but a child's result that carries it
// would be dropped on the way back through ResultFromJson.
bool ParseVerdict(const std::string& name, Verdict* verdict) {
  for (Verdict v : {Verdict::kPassed, Verdict::kFailed, Verdict::kSkipped, Verdict::kWarning, Verdict::kCrashed})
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

// Tells an event from whatever the library itself prints on the same standard output. The space at
// the end is part of the marker: RunInChildren skips exactly this many characters and parses the
// rest as JSON.
constexpr const char* kMarker = "@@propwin-validate ";

struct ValidateOptions {
  std::string library = "Pelloquin.kpa";
  bool json = false;
  bool inProcess = false;
  bool list = false;
  std::vector<std::string> include, exclude;
  bool seedGiven = false;
  uint32_t seed = 0;
  double timeout = 30;
  std::string runOne;  // hidden: run this one check here and report in marked lines
  size_t firstComponent = 0;
};

int ValidateUsage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "propwin validate: %s\n", problem.c_str());
  std::fprintf(stderr,
               "usage: propwin validate [LIBRARY] [--json] [--include REGEX] [--exclude REGEX]\n"
               "                        [--seed N] [--timeout SECONDS] [--in-process] [--list]\n"
               "  LIBRARY        a path, or the name of a library beside propwin (default: Pelloquin.kpa)\n"
               "  --include, --exclude  run only the checks whose names contain a match / none\n"
               "  --seed N       the seed of the randomised checks (default: a new one each run)\n"
               "  --timeout S    end a check that runs longer (default 30 s)\n"
               "  --in-process   run every check in this process (for a debugger)\n"
               "  --list         list the checks\n");
  return kExitUsage;
}

// Starts at 1 because argv[0] is the command's own name. On false, *problem holds the reason and o
// may already be partly filled, so the caller must not go on with it.
bool ParseValidateOptions(int argc, char** argv, ValidateOptions* o, std::string* problem) {
  bool haveLibrary = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves i onto the value, so the loop does not read it as an option of its own, even when it
    // starts with a dash.
    auto next = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        *problem = a + " needs " + what;
        return nullptr;
      }
      return argv[++i];
    };
    auto number = [&](const char* what, double low, double high, double* out) {
      const char* v = next(what);
      if (!v) return false;
      char* end = nullptr;
      double d = std::strtod(v, &end);
      // Three refusals: nothing was read, text is left after the number, as in 30s, or the value
      // is out of range. The range is tested as a negated "inside" because comparisons with a NaN
      // are false, so "nan" is refused too.
      if (end == v || *end || !(d >= low && d <= high)) {
        *problem = a + ": not " + what + ": " + v;
        return false;
      }
      *out = d;
      return true;
    };
    if (a == "--json") {
      o->json = true;
    } else if (a == "--in-process") {
      o->inProcess = true;
    } else if (a == "--list") {
      o->list = true;
    } else if (a == "--include" || a == "--exclude") {
      const char* v = next("a regular expression");
      if (!v) return false;
      try {
        // Compiled just to find a bad pattern here, where it can be reported as a usage error;
        // Selected compiles the stored text again and has no handler of its own.
        std::regex check(v);
      } catch (const std::regex_error& e) {
        *problem = a + ": not a regular expression: " + v;
        return false;
      }
      (a == "--include" ? o->include : o->exclude).push_back(v);
    } else if (a == "--seed") {
      double d;
      if (!number("a seed from 0 to 4294967295", 0, 4294967295.0, &d)) return false;
      // The range check above makes the cast valid, and a double holds each 32-bit whole number
      // exactly, so only fractions fail: 1.5 becomes 1 and differs, while 1e3 passes as 1000.
      if (d != double(uint32_t(d))) {
        *problem = "--seed: not a whole number";
        return false;
      }
      o->seed = uint32_t(d);
      o->seedGiven = true;
    } else if (a == "--timeout") {
      if (!number("a number of seconds above 0", 0.001, 86400, &o->timeout)) return false;
    } else if (a == "--run-one") {
      const char* v = next("a check");
      if (!v) return false;
      o->runOne = v;
    } else if (a == "--first-component") {
      double d;
      if (!number("a component index", 0, 64, &d)) return false;
      o->firstComponent = size_t(d);
    } else if (a == "--help" || a == "-h") {
      *problem = "";
      return false;
    } else if (a.size() > 1 && a[0] == '-') {
      *problem = "unknown option " + a;
      return false;
    } else if (!haveLibrary) {
      o->library = a;
      haveLibrary = true;
    } else {
      *problem = "more than one library: " + a;
      return false;
    }
  }
  return true;
}

// A pattern may match anywhere in a name, and an exclude wins over an include: --include open
// picks open-close and oom-open, and --exclude oom then leaves open-close. With no --include, each
// check that is not excluded runs.
bool Selected(const ValidateOptions& o, const CheckInfo& check) {
  auto matches = [&](const std::string& pattern) { return std::regex_search(check.name, std::regex(pattern)); };
  if (!o.include.empty() && std::none_of(o.include.begin(), o.include.end(), matches)) return false;
  return std::none_of(o.exclude.begin(), o.exclude.end(), matches);
}

json ResultToJson(const Result& r) {
  json out = {{"check", r.check}, {"component", r.component}, {"result", VerdictName(r.verdict)},
              {"detail", r.detail}};
  if (r.problems.size() > 1) out["problems"] = r.problems;
  return out;
}

// Reverse of ResultToJson. at() throws on a missing key and get on a wrong type; both end as false
// here. *r may be half filled then, so the caller has to drop it.
bool ResultFromJson(const json& j, Result* r) {
  try {
    r->check = j.at("check").get<std::string>();
    r->component = j.at("component").get<std::string>();
    r->detail = j.at("detail").get<std::string>();
    if (j.contains("problems")) r->problems = j["problems"].get<std::vector<std::string>>();
    return ParseVerdict(j.at("result").get<std::string>(), &r->verdict);
  } catch (const json::exception&) {
    return false;
  }
}

// ---- in a check process: marked lines on standard output ---------------------------------------

void Emit(const json& event) {
  // One event must stay one line, as the parent splits at newlines; dump() without an indent
  // writes no line breaks and escapes those inside strings.
  std::string line = kMarker + event.dump() + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  // Flushed for each event: a crash loses what is still buffered, and the parent needs the last
  // begin line to name the component that crashed.
  std::fflush(stdout);
}

class MarkedLines : public ResultSink {
 public:
  void BeginComponent(const std::string& component) override { Emit({{"begin", component}}); }
  void EndComponent(const std::string& component) override { Emit({{"done", component}}); }
  void Report(const Result& result) override { Emit({{"result", ResultToJson(result)}}); }
};

// The child's side of RunInChildren. A library that cannot be opened is a failed result for "*",
// the whole check, and the end line still follows, so the parent does not take it for a crash.
int RunOne(const ValidateOptions& o) {
  PrepareCheckProcess();
  const CheckInfo* check = FindCheck(o.runOne);
  if (!check) return ValidateUsage("no check named " + o.runOne);
  MarkedLines sink;
  std::string message;
  if (Session* session = OpenSession(o.library, &message)) {
    CheckRun run{o.seed, o.firstComponent};
    RunCheck(*session, *check, run, sink);
  } else {
    sink.Report({check->name, "*", Verdict::kFailed, message, {}});
  }
  Emit({{"end", check->name}});
  // What the process leaves behind at its end (threads, static state) is not this check's
  // business: the threads check looks at threads while it can still name the component.
  std::fflush(stderr);
  // _Exit runs no destructors or exit handlers and need not flush streams, hence the flush of
  // stderr before it; standard output was flushed by the last Emit.
  std::_Exit(0);
}

// ---- the run ------------------------------------------------------------------------------------

struct CheckRecord {
  // Points into the static vector behind Checks(), so it stays valid for the whole run.
  const CheckInfo* info;
  std::vector<Result> results;
  double seconds = 0;
  int processes = 0;
};

std::string Reproduce(uint32_t seed, const CheckInfo& check) {
  return " (seed " + std::to_string(seed) + ": reproduce with --include '^" + check.name + "$' --seed " +
         std::to_string(seed) + ")";
}

// Runs one check in child processes: one, and one more after each crash from the component that
// follows the one that crashed.
void RunInChildren(const ValidateOptions& o, uint32_t seed, CheckRecord* record) {
  const CheckInfo& check = *record->info;
  const std::string self = OwnExecutable();
  size_t first = 0;
  for (;;) {
    std::vector<std::string> arguments = {"validate", o.library, "--run-one", check.name, "--seed",
                                          std::to_string(seed), "--first-component", std::to_string(first)};
    // The timeout holds for each child, not for the check as a whole, so a check that crashes
    // several times may take longer than --timeout.
    ChildOutcome out = RunChild(self, arguments, o.timeout);
    ++record->processes;
    record->seconds += out.seconds;
    std::string current;
    bool finished = false;
    std::vector<std::string> other;  // what else it wrote: the last lines tell what went wrong
    size_t at = 0;
    while (at < out.output.size()) {
      size_t end = out.output.find('\n', at);
      if (end == std::string::npos) end = out.output.size();
      std::string line = out.output.substr(at, end - at);
      at = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // rfind from position 0 can match only at the start, so this is a prefix test. Of the other
      // lines the last four are kept, as those nearest the end.
      if (line.rfind(kMarker, 0) != 0) {
        if (!line.empty()) other.push_back(line);
        if (other.size() > 4) other.erase(other.begin());
        continue;
      }
      // With false as the last argument, a line cut short by a crash gives a discarded value
      // instead of an exception, and is passed over.
      json event = json::parse(line.substr(std::strlen(kMarker)), nullptr, false);
      if (event.is_discarded()) continue;
      Result r;
      // current names the component begun and not yet done; it is empty before the first begin and
      // after each done.
      if (event.contains("begin")) current = event["begin"].get<std::string>();
      else if (event.contains("done")) current.clear();
      else if (event.contains("end")) finished = true;
      else if (event.contains("result") && ResultFromJson(event["result"], &r)) record->results.push_back(r);
    }
    // All four are needed: a library that calls exit(0) inside a check gives exit code 0 without
    // the end line, and a child that wrote the end line but ended badly is still reported.
    if (out.started && out.exited && out.exitCode == 0 && finished) return;

    Result crash{check.name, current.empty() ? "*" : current, Verdict::kCrashed, "", {}};
    if (!out.started) {
      crash.detail = "the check process " + DescribeEnd(out, o.timeout);
    } else if (out.exited && out.exitCode == 0) {
      crash.detail = "the check process ended before the check finished";
    } else {
      crash.detail = DescribeEnd(out, o.timeout) + (current.empty() ? "" : " while checking " + current);
    }
    for (size_t i = 0; i < other.size(); ++i) crash.detail += (i ? " | " : ": ") + other[i];
    if (check.randomised) crash.detail += Reproduce(seed, check);
    record->results.push_back(crash);
    // With no component under way there is no index to go on from, so components the child had not
    // reached get no result of their own.
    if (current.empty() || !out.started) return;
    const auto& order = ComponentOrder();
    // A crash at index 2 gives first = 3; the results for 0 and 1 are already in the record. A
    // name that is not in the order gives the order's size, so first lies past the end and the
    // check stops.
    size_t index = size_t(std::find(order.begin(), order.end(), current) - order.begin());
    first = index + 1;
    if (first >= order.size()) return;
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

void PrintResults(const CheckRecord& record) {
  for (const Result& r : record.results)
    std::printf("%-8s %-12s %-5s %s\n", VerdictName(r.verdict), r.check.c_str(), r.component.c_str(), r.detail.c_str());
  // Flushed after each check, so that its results stay visible when a later check takes this
  // process down.
  std::fflush(stdout);
}

}  // namespace

int RunValidate(int argc, char** argv) {
  ValidateOptions o;
  std::string problem;
  if (!ParseValidateOptions(argc, argv, &o, &problem)) return ValidateUsage(problem);
  if (!o.runOne.empty()) return RunOne(o);

  std::vector<CheckRecord> records;
  for (const auto& check : Checks())
    if (Selected(o, check)) records.push_back({&check, {}, 0, 0});
  // Listing comes before the test for an empty choice, so a pattern that matches nothing lists
  // nothing and still answers kExitOk.
  if (o.list) {
    json list = json::array();
    for (const auto& r : records) {
      if (o.json) list.push_back({{"name", r.info->name}, {"summary", r.info->summary}});
      else std::printf("%-12s %s\n", r.info->name, r.info->summary);
    }
    if (o.json) std::printf("%s\n", list.dump(2).c_str());
    return kExitOk;
  }
  if (records.empty()) return ValidateUsage("no check matches the --include and --exclude given");

  uint32_t seed = o.seed;
  if (!o.seedGiven) {
    std::random_device device;
    // The clock is mixed in because std::random_device may give a fixed sequence on some
    // platforms. The seed is drawn once, so that all checks of the run share the one that is
    // printed.
    seed = device() ^ uint32_t(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  // A bare name means a file beside the executable; a name with a slash or backslash is a path as
  // typed. This form is for the report: OpenSession and the children get o.library as given.
  std::string libraryPath = o.library.find_first_of("/\\") == std::string::npos
                                ? hostutil::ExecutableFolder() + o.library
                                : o.library;
  if (!o.json) {
    std::printf("propwin validate: %s (seed %u%s)\n", libraryPath.c_str(), unsigned(seed),
                o.inProcess ? ", in this process" : "");
    std::fflush(stdout);
  }

  auto start = std::chrono::steady_clock::now();
  Session* session = nullptr;
  if (o.inProcess) {
    std::string message;
    // One session serves all the checks here, and failing to open it ends the run. Without
    // --in-process this process opens none, and each child opens its own.
    session = OpenSession(o.library, &message);
    if (!session) {
      std::fprintf(stderr, "propwin validate: %s\n", message.c_str());
      return kExitFailure;
    }
  }
  for (auto& record : records) {
    if (o.inProcess) {
      auto began = std::chrono::steady_clock::now();
      Collect sink(&record);
      RunCheck(*session, *record.info, CheckRun{seed, 0}, sink);
      record.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    } else {
      RunInChildren(o, seed, &record);
    }
    if (!o.json) PrintResults(record);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // Indexed by the verdict's integer value, so the five verdicts must number 0 to 4.
  int counts[5] = {};
  for (const auto& record : records)
    for (const auto& r : record.results) ++counts[int(r.verdict)];
  int passed = counts[int(Verdict::kPassed)], failed = counts[int(Verdict::kFailed)],
      crashed = counts[int(Verdict::kCrashed)], skipped = counts[int(Verdict::kSkipped)],
      warnings = counts[int(Verdict::kWarning)];
  // Warnings and skipped components leave the exit code alone: 3 passed and 1 warning give
  // kExitOk, a single crash gives kExitFailure.
  int exitCode = failed + crashed > 0 ? kExitFailure : kExitOk;
  if (o.json) {
    json document = {{"library", libraryPath}, {"seed", seed}, {"timeoutSeconds", o.timeout},
                     {"inProcess", o.inProcess}, {"seconds", seconds}};
    json checks = json::array(), results = json::array();
    for (const auto& record : records) {
      checks.push_back({{"name", record.info->name}, {"seconds", record.seconds}, {"processes", record.processes}});
      for (const auto& r : record.results) results.push_back(ResultToJson(r));
    }
    document["checks"] = checks;
    document["results"] = results;
    document["counts"] = {{"passed", passed}, {"failed", failed}, {"crashed", crashed},
                          {"skipped", skipped}, {"warning", warnings}};
    document["exitCode"] = exitCode;
    std::printf("%s\n", document.dump(2).c_str());
  } else {
    std::printf("%zu check%s in %.2f s\n", records.size(), records.size() == 1 ? "" : "s", seconds);
    std::printf("%d passed, %d failed, %d crashed, %d skipped, %d warning%s\n", passed, failed, crashed,
                skipped, warnings, warnings == 1 ? "" : "s");
  }
  return exitCode;
}

}  // namespace propwin
