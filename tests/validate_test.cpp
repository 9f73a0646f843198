// propwin validate, run as a user runs it: on our own library, which must pass, and on small
// libraries with one fault each (tests/fixtures), which it must report under the right check
// while every other check still runs and passes.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#if !defined(_WIN32)
#include <signal.h>
#include <unistd.h>
#endif

#include "tests/support/host.h"
#include "tools/propwin/validate/validate.h"

namespace testhost {
namespace {

using nlohmann::json;

const char* const kChecks[] = {"exports", "open-close", "version", "cando", "table", "frame",
                               "read-all", "random-sets", "oom-open", "oom-read", "threads"};
constexpr auto& kComponents = kAllSubtypes;

struct Report {
  propwin::validate::ChildOutcome process;
  json document;  // with --json
};

// propwin [BEFORE...] validate ARGUMENTS...: `before` holds propwin's own options.
Report Validate(std::vector<std::string> arguments, const std::vector<std::string>& before = {}) {
#if defined(_WIN32)
  const std::string propwin = Host::Get().folder + "propwin.exe";
#else
  const std::string propwin = Host::Get().folder + "propwin";
#endif
  arguments.insert(arguments.begin(), "validate");
  arguments.insert(arguments.begin(), before.begin(), before.end());
  Report run;
  run.process = propwin::validate::RunChild(propwin, arguments, 150);
  EXPECT_TRUE(run.process.exited) << propwin::validate::DescribeEnd(run.process, 150) << "\n" << run.process.output;
  if (std::find(arguments.begin(), arguments.end(), "--json") != arguments.end())
    run.document = json::parse(run.process.output, nullptr, false);
  return run;
}

// check -> component -> result line.
std::map<std::string, std::map<std::string, json>> ByCheck(const json& document) {
  std::map<std::string, std::map<std::string, json>> out;
  for (const auto& r : document["results"]) out[r["check"]][r["component"]] = r;
  return out;
}

// The counts of the document agree with its lines, and its exit code with the process's.
void ExpectConsistent(const Report& run) {
  const json& d = run.document;
  ASSERT_FALSE(d.is_discarded()) << "not one JSON document:\n" << run.process.output;
  std::map<std::string, int> tally;
  for (const auto& r : d["results"]) ++tally[r["result"].get<std::string>()];
  for (const char* verdict : {"passed", "failed", "crashed", "timed-out", "skipped", "warning"})
    EXPECT_EQ(d["counts"][verdict].get<int>(), tally[verdict]) << verdict;
  bool bad = tally["failed"] + tally["crashed"] + tally["timed-out"] > 0;
  EXPECT_EQ(d["exitCode"].get<int>(), bad ? 1 : 0);
  EXPECT_EQ(run.process.exitCode, d["exitCode"].get<int>());
}

TEST(ValidateTest, OurLibraryHasNoFailureAndNoCrash) {
  Report run = Validate({"--json"});
  ExpectConsistent(run);
  EXPECT_EQ(run.process.exitCode, 0) << run.process.output;
  auto results = ByCheck(run.document);
  for (const char* check : kChecks) {
    SCOPED_TRACE(check);
    ASSERT_EQ(results[check].size(), std::size(kComponents)) << "every component has a line";
    for (const auto& [component, line] : results[check]) {
      EXPECT_NE(line["result"], "failed") << line.dump();
      EXPECT_NE(line["result"], "crashed") << line.dump();
    }
    // The transform component is built: it passes everything.
    EXPECT_EQ(results[check]["xfrm"]["result"], "passed") << results[check]["xfrm"].dump();
  }
}

// Each broken library fails or crashes exactly the checks its fault touches, on its one
// component; every other check passes on it, and the seven components it lacks are skipped.
TEST(ValidateTest, EachFaultIsReportedUnderItsCheckAndTheOtherChecksStillRun) {
  struct Case {
    const char* library;
    std::vector<std::string> options;
    std::map<std::string, std::string> notPassed;  // check -> its result on the component
    const char* check;                             // the check whose detail is looked at
    const char* detail;                            // a regular expression it must match
    std::vector<std::string> included = {};        // the checks run, when not all of them
    const char* component = "xfrm";                // the one it carries, if any, and the detail's
  };
  const Case cases[] = {
      {"Broken-version.kpa", {}, {{"version", "failed"}}, "version", "answered 0x00000001, expected 0x00010001"},
      {"Broken-object-flag.kpa", {}, {{"table", "failed"}}, "table", "test/test: .*flag 0x40 on a ui32 row"},
      {"Broken-type.kpa", {}, {{"table", "failed"}}, "table", "cust/rocw: info answered fixd 4 0x0A, expected a ui32 row"},
      {"Broken-leak.kpa", {},
       {{"open-close", "failed"}, {"read-all", "failed"}, {"random-sets", "failed"}, {"oom-open", "failed"},
        {"oom-read", "failed"}},
       "open-close", "after Close on the movie: 1 object more"},
      {"Broken-crash-get.kpa", {"--seed", "1"},
       {{"frame", "crashed"}, {"read-all", "crashed"}, {"random-sets", "crashed"}, {"oom-read", "crashed"},
        {"threads", "crashed"}},
       "read-all", "^(signal|exception|exit status) .* while checking xfrm"},
      // Once the component hangs, the checks after it skip it rather than wait for it again.
      {"Broken-hang-open.kpa", {"--timeout", "3", "--include", "^(exports|open-close|version)$"},
       {{"open-close", "timed-out"}, {"version", "skipped"}},
       "open-close", "did not finish within 3 s and was ended while checking xfrm",
       {"exports", "open-close", "version"}},
      {"Broken-thread.kpa", {}, {{"threads", "failed"}}, "threads", "a thread the component started has not ended"},
      {"Broken-status.kpa", {"--seed", "7"}, {{"random-sets", "failed"}}, "random-sets",
       "answered 0x00012345, not a framework status.*--seed 7"},
      {"Broken-misnamed.kpa", {}, {}, "exports", "exports none of the eight", {}, "*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    std::vector<std::string> arguments = {c.library, "--json"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    Report run = Validate(arguments);
    ExpectConsistent(run);
    EXPECT_EQ(run.process.exitCode, 1);
    auto results = ByCheck(run.document);
    std::vector<std::string> ran, expectedRun = c.included;
    for (const auto& check : run.document["checks"]) ran.push_back(check["name"]);
    if (expectedRun.empty()) expectedRun.assign(std::begin(kChecks), std::end(kChecks));
    EXPECT_EQ(ran, expectedRun);
    for (const std::string& check : expectedRun) {
      SCOPED_TRACE(check);
      ASSERT_EQ(results[check].size(), std::size(kComponents) + (check == c.check && *c.component == '*'))
          << "every component has a line";
      for (const char* component : kComponents) {
        std::string expected = component != std::string(c.component) ? "skipped"
                               : c.notPassed.count(check)             ? c.notPassed.at(check)
                                                                      : "passed";
        EXPECT_EQ(results[check][component]["result"], expected) << results[check][component].dump();
      }
    }
    ASSERT_TRUE(results[c.check].count(c.component));
    std::string detail = results[c.check][c.component]["detail"];
    EXPECT_TRUE(std::regex_search(detail, std::regex(c.detail))) << detail;
  }
}

TEST(ValidateTest, TheTextReportCountsWhatTheJsonDocumentCounts) {
  Report structured = Validate({"Broken-crash-get.kpa", "--json", "--seed", "1"});
  Report text = Validate({"Broken-crash-get.kpa", "--seed", "1"});
  ExpectConsistent(structured);
  const json& counts = structured.document["counts"];
  std::string expected = std::to_string(counts["passed"].get<int>()) + " passed, " +
                         std::to_string(counts["failed"].get<int>()) + " failed, " +
                         std::to_string(counts["crashed"].get<int>()) + " crashed, " +
                         std::to_string(counts["timed-out"].get<int>()) + " timed out, " +
                         std::to_string(counts["skipped"].get<int>()) + " skipped, " +
                         std::to_string(counts["warning"].get<int>()) + " warnings\n";
  const std::string& out = text.process.output;
  ASSERT_GE(out.size(), expected.size());
  std::string last = out.substr(out.rfind('\n', out.size() - 2) + 1);
  if (last.size() >= 2 && last[last.size() - 2] == '\r') last.erase(last.size() - 2, 1);
  EXPECT_EQ(last, expected);
  EXPECT_EQ(text.process.exitCode, structured.process.exitCode);
  // Each line of the text names its result, its check and its component.
  EXPECT_TRUE(std::regex_search(out, std::regex("\ncrashed +read-all +xfrm +.* while checking xfrm"))) << out;
}

// A library that cannot be loaded is one line and exit 6, as elsewhere in propwin; the hung
// component's skipped checks say where it hung.
TEST(ValidateTest, ALibraryThatCannotBeLoadedIsOneLineAndALibraryThatHangsIsTimedOut) {
  Report missing = Validate({"No-such-library.kpa"});
  EXPECT_EQ(missing.process.exitCode, 6) << missing.process.output;
  EXPECT_EQ(std::count(missing.process.output.begin(), missing.process.output.end(), '\n'), 1) << missing.process.output;
  EXPECT_NE(missing.process.output.find("cannot load"), std::string::npos) << missing.process.output;
  EXPECT_NE(missing.process.output.find("No-such-library.kpa"), std::string::npos) << missing.process.output;

  Report hang = Validate({"Broken-hang-open.kpa", "--json", "--timeout", "3", "--include", "^(open-close|version)$"});
  ExpectConsistent(hang);
  auto results = ByCheck(hang.document);
  EXPECT_EQ(results["open-close"]["xfrm"]["result"], "timed-out");
  EXPECT_EQ(results["version"]["xfrm"]["detail"], "brnd/xfrm hung in open-close: its other checks are skipped");
  EXPECT_LT(hang.document["seconds"].get<double>(), 3 * 2) << "it waited for the hung component once";
}

// A library is untrusted code: one that forks, floods its output, forges the validator's lines,
// allocates without end or hangs as it loads is reported under the check it broke, within the
// time allowed and a few seconds, and leaves no process running.
TEST(ValidateTest, AHostileLibraryCannotHangFloodOrFoolTheValidator) {
  struct Case {
    const char* library;
    std::vector<std::string> options;
    int exitCode;
    const char* result;  // of open-close on xfrm; null for a library that does not load
    const char* detail;  // a regular expression: the open-close detail, or the one line printed
    double timeout;
  };
#if defined(_WIN32)
  const char* const forgedResult = "crashed";
  const char* const forgedDetail = "ended before the check finished";
#else
  // It also found the result channel among its pipes: what it forged there is not believed either.
  const char* const forgedResult = "failed";
  const char* const forgedDetail = "^the check process began xfrm and gave no result for it$";
#endif
  const Case cases[] = {
#if !defined(_WIN32)
      {"Broken-fork.kpa", {}, 1, "failed", "^left [0-9]+ process(es)? running after it ended", 20},
      {"Broken-fork-setsid.kpa", {}, 1, "failed", "^left [0-9]+ process(es)? running after it ended", 20},
      {"Broken-memory.kpa", {"--memory-limit", "256"}, 1, "failed", "^out of memory \\(limit 256 MB\\) while checking xfrm$", 20},
#endif
      {"Broken-flood.kpa", {}, 1, "timed-out", "^did not finish within 3 s and was ended while checking xfrm: x{300}\\.\\.\\. \\([0-9]+ bytes cut\\)$", 3},
      {"Broken-forge.kpa", {}, 1, forgedResult, forgedDetail, 20},
      {"Broken-hang-load.kpa", {}, 6, nullptr, "^propwin validate: .*Broken-hang-load.kpa: loading it did not finish within 3 s\r?\n$", 3},
  };
#if !defined(_WIN32)
  const std::string pidFile = testing::TempDir() + "validate-pids-" + std::to_string(getpid());
  setenv("BROKEN_PID_FILE", pidFile.c_str(), 1);
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
#if !defined(_WIN32)
    std::remove(pidFile.c_str());
#endif
    char timeout[16];
    std::snprintf(timeout, sizeof timeout, "%g", c.timeout);
    std::vector<std::string> arguments = {c.library, "--include", "^(open-close|version)$", "--timeout", timeout};
    if (c.result) arguments.push_back("--json");
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    Report run = Validate(arguments);
    EXPECT_EQ(run.process.exitCode, c.exitCode) << run.process.output;
    EXPECT_LT(run.process.seconds, c.timeout + 5) << "it waited for the library once, and no longer";
    if (c.result) {
      ExpectConsistent(run);
      auto results = ByCheck(run.document);
      EXPECT_EQ(results["open-close"]["xfrm"]["result"], c.result) << results["open-close"]["xfrm"].dump();
      std::string detail = results["open-close"]["xfrm"]["detail"];
      EXPECT_TRUE(std::regex_search(detail, std::regex(c.detail))) << detail;
      // The version check opens it too: a fault there is its own.
      EXPECT_NE(results["version"]["xfrm"]["result"], "passed") << results["version"]["xfrm"].dump();
      for (const auto& line : run.document["results"]) EXPECT_NE(line["detail"], "forged") << line.dump();
      EXPECT_LT(run.process.output.size(), 16u * 1024) << "its output is kept to a bounded amount";
    } else {
      EXPECT_TRUE(std::regex_search(run.process.output, std::regex(c.detail))) << run.process.output;
    }
#if !defined(_WIN32)
    EXPECT_LT(run.process.maxResidentKb, 256 * 1024) << "the validator holds a bounded amount of the output";
    // Every process the library started is gone.
    std::ifstream pids(pidFile);
    int count = 0;
    for (long pid; pids >> pid; ++count) {
      errno = 0;
      EXPECT_EQ(kill(pid_t(pid), 0), -1) << "process " << pid << " still runs";
      EXPECT_EQ(errno, ESRCH);
    }
    if (std::string(c.library).find("fork") != std::string::npos) {
      EXPECT_GT(count, 0) << "the library forked";
    }
#endif
  }
#if !defined(_WIN32)
  unsetenv("BROKEN_PID_FILE");
  std::remove(pidFile.c_str());
#endif
}

TEST(ValidateTest, ARandomisedFailureRecursWithItsSeed) {
  auto detail = [](const char* seed) {
    Report run = Validate({"Broken-status.kpa", "--json", "--include", "^random-sets$", "--seed", seed});
    return ByCheck(run.document)["random-sets"]["xfrm"]["detail"].get<std::string>();
  };
  std::string first = detail("7"), again = detail("7"), other = detail("8");
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
  EXPECT_NE(other.find("--seed 8"), std::string::npos) << other;
}

// The components of a check's lines, in their order.
std::vector<std::string> ComponentsOf(const json& document, const std::string& check) {
  std::vector<std::string> out;
  for (const auto& r : document["results"])
    if (r["check"] == check) out.push_back(r["component"]);
  return out;
}

size_t Lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

// --component checks the components it names, each once, in the order in which the checks visit
// them; an unknown name is refused with the nearest valid ones before any check runs.
TEST(ValidateTest, ComponentChoosesTheComponentsChecked) {
  struct Case {
    std::vector<std::string> options;
    int exitCode;
    std::vector<std::string> checked;  // the components of every check's lines
    const char* says = nullptr;        // a regular expression the one line of a refusal matches
  };
  const Case cases[] = {
      {{"--component", "visl"}, 0, {"visl"}},
      {{"--component", "hint,xfrm"}, 0, {"xfrm", "hint"}},
      {{"--component", "hint", "--component", "xfrm", "--component", "hint"}, 0, {"xfrm", "hint"}},
      {{"--component", "xfmr"}, 4, {}, "unknown component \"xfmr\" \\(did you mean xfrm\\?\\)"},
      {{"--component", "visl,hnit"}, 4, {}, "unknown component \"hnit\" \\(did you mean hint\\?\\)"},
  };
  const std::vector<std::string> checks = {"exports", "read-all"};
  for (const Case& c : cases) {
    std::string line;
    for (const auto& word : c.options) line += word + " ";
    SCOPED_TRACE(line);
    std::vector<std::string> arguments = {"--include", "^(exports|read-all)$"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    if (!c.says) arguments.push_back("--json");
    Report run = Validate(arguments);
    EXPECT_EQ(run.process.exitCode, c.exitCode) << run.process.output;
    if (c.says) {
      EXPECT_EQ(Lines(run.process.output), 1u) << run.process.output;
      EXPECT_TRUE(std::regex_search(run.process.output, std::regex(c.says))) << run.process.output;
      continue;
    }
    ExpectConsistent(run);
    EXPECT_EQ(run.document["components"], json(c.checked));
    for (const std::string& check : checks) EXPECT_EQ(ComponentsOf(run.document, check), c.checked) << check;
    for (const auto& r : run.document["results"]) EXPECT_EQ(r["result"], "passed") << r.dump();
  }
  // Under --json the refusal is also the object every command's error is, on standard output.
  Report refused = Validate({"--component", "xfmr", "--json"});
  EXPECT_EQ(refused.process.exitCode, 4);
  EXPECT_NE(refused.process.output.find("\"exit\": 4"), std::string::npos) << refused.process.output;
}

std::string SampleText() {
  std::string here = __FILE__;
  std::ifstream in(here.substr(0, here.find_last_of("/\\")) + "/../examples/sample-movie.json", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string WriteTemporary(const std::string& name, const std::string& text) {
  std::string path = testing::TempDir() + "validate-" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// A movie of the user's own: its tracks are what the checks meet. One that cannot be read is one
// line and exit 3, as in the other commands, before any check; one larger than the limit is
// refused unread. A component whose kind of track the movie lacks is checked on the target the
// window shows it on, and the report says so, with what that means and what to do.
TEST(ValidateTest, MovieChecksOnTheUsersOwnMovie) {
  const std::string sampleText = SampleText();
  const json sample = json::parse(sampleText);
  ASSERT_EQ(sample["tracks"].size(), 8u);
  json own = sample;  // the sample without its last two sound tracks: 6 tracks
  own["tracks"].erase(own["tracks"].begin() + 6, own["tracks"].end());
  json videoOnly = sample;  // its first video track alone, with no reference to the others
  videoOnly["tracks"] = json::array({sample["tracks"][0]});
  videoOnly["tracks"][0].erase("references");
  std::string padded = sampleText;
  padded.insert(padded.rfind('}'), size_t(1) << 20, ' ');

  struct Case {
    std::string file;
    std::vector<std::string> before;  // propwin's own options
    int exitCode;
    std::string says;                 // a refusal's one line holds it
    int targets = 0;                  // read-all's targets
    std::vector<std::string> notes = {};  // the components checked on a target of another kind
  };
  const std::string missing = testing::TempDir() + "validate-missing.json";
  std::remove(missing.c_str());
  const Case cases[] = {
      {WriteTemporary("own.json", own.dump(2)), {}, 0, "", 7},
      {WriteTemporary("video-only.json", videoOnly.dump(2)), {}, 0, "", 2, {"taud", "strm", "hint"}},
      {WriteTemporary("broken.json", "{\"format\": \"kinetrope-movie\", \"version\": 1, \"name\": "), {}, 3,
       "validate-broken.json: not valid JSON"},
      {missing, {}, 3, "validate-missing.json"},
      {WriteTemporary("large.json", padded), {"--max-movie-size", "1"}, 3, "validate-large.json: too large"},
      // Raised, the limit lets the large movie through, and the check processes take it too.
      {WriteTemporary("large.json", padded), {"--max-movie-size", "2"}, 0, "", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> arguments = {"--movie", c.file, "--include", "^(open-close|read-all)$"};
    if (c.says.empty()) arguments.push_back("--json");
    Report run = Validate(arguments, c.before);
    EXPECT_EQ(run.process.exitCode, c.exitCode) << run.process.output;
    if (!c.says.empty()) {
      EXPECT_EQ(Lines(run.process.output), 1u) << run.process.output;
      EXPECT_NE(run.process.output.find(c.says), std::string::npos) << run.process.output;
      continue;
    }
    ExpectConsistent(run);
    EXPECT_EQ(run.document["movie"], c.file);
    for (const auto& r : run.document["results"]) {
      EXPECT_NE(r["result"], "failed") << r.dump();
      EXPECT_NE(r["result"], "crashed") << r.dump();
      if (r["check"] == "read-all") {
        EXPECT_TRUE(std::regex_search(r["detail"].get<std::string>(),
                                      std::regex(" read on " + std::to_string(c.targets) + " targets")))
            << r.dump();
      }
    }
    std::vector<std::string> noted;
    for (const auto& note : run.document["notes"]) {
      noted.push_back(note["component"]);
      EXPECT_TRUE(std::regex_search(note["seen"].get<std::string>(),
                                    std::regex("^the movie has no [a-z]{4} track: brnd/" + note["component"].get<std::string>() +
                                               " is checked on track 1 \\(Video, vide\\)")))
          << note.dump();
      EXPECT_NE(note["meaning"], "") << note.dump();
      EXPECT_NE(note["whatToDo"], "") << note.dump();
    }
    EXPECT_EQ(noted, c.notes);
  }

  // The text says it too, before the results; a track's name from the file reaches the terminal
  // with its control characters escaped.
  json named = videoOnly;
  named["tracks"][0]["name"] = "Video\x1b]0;owned\x07";
  Report text = Validate({"--movie", WriteTemporary("named.json", named.dump(2)), "--include", "^version$"});
  EXPECT_EQ(text.process.exitCode, 0) << text.process.output;
  EXPECT_TRUE(std::regex_search(text.process.output,
                                std::regex("\nnote: the movie has no hint track: brnd/hint is checked on track 1 "
                                           "\\(Video\\\\033\\]0;owned\\\\007, vide\\), as the window shows it\r?\n"
                                           " +what it means: .+\r?\n +what to do: .+\r?\npassed ")))
      << text.process.output;
  EXPECT_EQ(text.process.output.find('\x1b'), std::string::npos) << text.process.output;
}

// Every warning says what was seen, what it means and what to do, in the document and under its
// line in the text; each kind of warning has its own advice. Our library's warnings (whatever
// they are today) and those of a library made to provoke one of each kind.
TEST(ValidateTest, EachWarningSaysWhatItMeansAndWhatToDo) {
  struct Case {
    const char* check;
    const char* seen;  // a regular expression for one line of what was seen
  };
  const Case provoked[] = {
      {"version", "^Version answered 0x00010002, expected 0x00010001$"},
      {"cando", "^setting the target token to track 1 \\(vide\\) answered -50 \\(param error\\), expected 0$"},
      {"frame", "^cust/rocc answers 0x80008002 \\(selector not implemented\\) \\(not built yet\\)$"},
      {"oom-open", "^round [0-9]+: Open answered -50 \\(param error\\), expected -108$"},
      {"oom-open", "^round [0-9]+: an allocation failed, yet Open answered 0$"},
      {"oom-read", "^round [0-9]+ on the movie: an allocation failed in a get of test/test, yet it answered 0$"},
  };
  std::vector<std::string> meanings, todos;  // of the provoked kinds, in the table's order
  for (const char* library : {"Pelloquin.kpa", "Broken-warnings.kpa"}) {
    SCOPED_TRACE(library);
    Report run = Validate({library, "--json", "--seed", "1"});
    ExpectConsistent(run);
    for (const auto& r : run.document["results"]) {
      if (r["result"] != "warning") continue;
      ASSERT_TRUE(r.contains("warnings")) << r.dump();
      for (const auto& w : r["warnings"]) {
        EXPECT_FALSE(w["seen"].empty()) << r.dump();
        EXPECT_NE(w["meaning"], "") << r.dump();
        EXPECT_NE(w["whatToDo"], "") << r.dump();
      }
    }
    if (std::string(library) == "Broken-warnings.kpa") {
      auto results = ByCheck(run.document);
      for (const Case& c : provoked) {
        SCOPED_TRACE(c.seen);
        const json& r = results[c.check]["xfrm"];
        EXPECT_EQ(r["result"], "warning") << r.dump();
        std::string meaning, todo;
        for (const auto& w : r["warnings"])
          for (const auto& seen : w["seen"])
            if (std::regex_search(seen.get<std::string>(), std::regex(c.seen))) {
              meaning = w["meaning"];
              todo = w["whatToDo"];
            }
        EXPECT_NE(meaning, "") << "no warning of this kind: " << r.dump();
        meanings.push_back(meaning);
        todos.push_back(todo);
      }
    }
    // In the text, every warning line is followed by what it means and what to do.
    Report text = Validate({library, "--seed", "1"});
    std::stringstream lines(text.process.output);
    std::string line, current;
    bool meaning = false, todo = false;
    auto close = [&] {
      if (!current.empty()) {
        EXPECT_TRUE(meaning && todo) << current << "\n" << text.process.output;
      }
      current.clear();
    };
    int warnings = 0;
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind(" ", 0) == 0) {
        meaning = meaning || line.find("what it means: ") != std::string::npos;
        todo = todo || line.find("what to do: ") != std::string::npos;
        continue;
      }
      close();
      if (line.rfind("warning ", 0) == 0) {
        current = line;
        meaning = todo = false;
        ++warnings;
      }
    }
    close();
    // All of them: as many as the run's last line counts (the streaming component's warnings
    // follow its sampler's timing, so this run is compared with itself).
    std::smatch counted;
    ASSERT_TRUE(std::regex_search(text.process.output, counted, std::regex("([0-9]+) warnings?\r?\n$")))
        << text.process.output;
    EXPECT_EQ(warnings, std::stoi(counted[1])) << text.process.output;
  }
  // Each kind its own advice.
  for (size_t i = 0; i < meanings.size(); ++i)
    for (size_t j = 0; j < i; ++j) {
      EXPECT_NE(meanings[i], meanings[j]) << provoked[i].seen << " / " << provoked[j].seen;
      EXPECT_NE(todos[i], todos[j]) << provoked[i].seen << " / " << provoked[j].seen;
    }
}

}  // namespace
}  // namespace testhost
