// propwin validate: checks a plug-in library of this framework the way the framework's component
// service meets it, and reports each check by name.
//
//   propwin validate [LIBRARY] [--json] [--include REGEX] [--exclude REGEX] [--seed N]
//                    [--component SUBTYPE[,SUBTYPE...]]... [--movie FILE]
//                    [--timeout SECONDS] [--memory-limit MB] [--in-process] [--list]
//
// Each check runs in a child process of its own (propwin re-runs itself with the hidden option
// --run-one CHECK), so that a crash or a hang is that check's result and the run goes on. The
// checks' list is in checks.cpp, their harness in harness.*, the checks in
// checks_<group>.cpp, the command in run.cpp, and the little that depends on the
// operating system (starting and timing a child, counting threads) in process.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace propwin {

struct ValidateOptions {
  std::string library = "Pelloquin.kpa";
  bool json = false;
  bool inProcess = false;
  bool list = false;
  std::vector<std::string> include, exclude;
  std::vector<std::string> components;  // the subtypes to check; empty: all eight
  std::string movie;                    // the movie file to check on; empty: the built-in sample
  bool seedGiven = false;
  uint32_t seed = 0;
  double timeout = 30;
  uint32_t memoryLimitMb = 2048;  // what a check's process may take beyond what it has at its start
  std::string runOne;  // hidden: run this one check here and report in marked lines
  size_t firstComponent = 0;
  std::vector<std::string> skip;  // hidden: COMPONENT=CHECK, a component that hung in CHECK
  bool probeLoad = false;         // hidden: only load the library, exit 6 when it cannot be
  long long resultChannel = -1;   // hidden: where a check process writes its marked lines
};

// Answers the command's exit code: 0 when no check failed or crashed, 1 when one did, 2 for a
// usage error.
int RunValidate(const ValidateOptions& options);

namespace validate {

// ---- results ---------------------------------------------------------------------------------

// A check that runs out of its time is timed out (the component hung); the checks after it skip
// that component.
enum class Verdict { kPassed, kFailed, kSkipped, kWarning, kCrashed, kTimedOut };
inline constexpr int kVerdictCount = 6;
const char* VerdictName(Verdict verdict);  // "passed", "failed", ...
bool ParseVerdict(const std::string& name, Verdict* verdict);

// The warnings of one kind that a check saw on one component: what was seen each time, what
// that means and what to do about it.
struct WarningGroup {
  std::vector<std::string> seen;
  std::string meaning;
  std::string whatToDo;
};

// One line of the report: a check on one component ("*" when it concerns the whole library).
struct Result {
  std::string check;
  std::string component;
  Verdict verdict = Verdict::kPassed;
  std::string detail;                 // what was got against what was expected
  std::vector<std::string> problems;  // every problem found, when there were several
  std::vector<WarningGroup> warnings = {};  // by kind, in the order first seen
};

// ---- the checks (checks.cpp) --------------------------------------------------------

struct CheckInfo {
  const char* name;
  const char* summary;
  bool randomised;  // its failures name the seed that reproduces them
};
const std::vector<CheckInfo>& Checks();
const CheckInfo* FindCheck(const std::string& name);

// The subtypes of the eight components, in the order in which the checks visit them.
const std::vector<std::string>& ComponentOrder();

// Receives what a running check reports. [the check's thread]
class ResultSink {
 public:
  virtual ~ResultSink() = default;
  virtual void BeginComponent(const std::string& component) = 0;  // work on it starts
  virtual void EndComponent(const std::string& component) = 0;    // and is over
  virtual void Report(const Result& result) = 0;
};

struct CheckRun {
  uint32_t seed = 0;
  size_t firstComponent = 0;  // index into ComponentOrder(): the components before it are left out
  std::vector<std::pair<std::string, std::string>> hung;  // components skipped: (component, check it hung in)
  std::vector<std::string> components = {};  // the components checked; empty: all of them
  std::string movie = {};                    // the movie file the checks load; empty: the built-in sample
};

// The stand-in framework and the library under test, loaded once per process as the framework
// loads them. Checks run on it one after another.
class LoadedLibraries;
// Null with a message when the framework library cannot be loaded; a library that cannot be
// loaded is not an error here: every check reports it.
LoadedLibraries* OpenLibraries(const std::string& library, std::string* message);
// Runs one check in this process, reporting to `sink`. [calling thread]
void RunCheck(LoadedLibraries& session, const CheckInfo& check, const CheckRun& run, ResultSink& sink);

// ---- the operating system (process.cpp) ---------------------------------------------

struct ChildOutcome {
  bool started = false;   // false: `error` says why it could not be started
  bool timedOut = false;  // it was ended after the time allowed
  bool exited = false;    // it ended by itself, with `exitCode`
  int exitCode = 0;       // on Windows also the code of an unhandled exception (0xC0000005, ...)
  int signal = 0;         // POSIX: the signal that ended it
  std::string output;     // its standard output and standard error, interleaved (the last part
                          // of it when it wrote more than the limit)
  size_t outputCut = 0;   // bytes of its output that were not kept
  std::string channel;    // what it wrote on the result channel, when it had one
  bool channelCut = false;  // the result channel wrote more than its limit; the rest was dropped
  int leftBehind = 0;     // processes it started that still ran after it ended (all are ended)
  long maxResidentKb = 0; // POSIX: the most memory it held
  std::string error;
  double seconds = 0;
};

// How a child is run beyond its program and arguments.
struct ChildLimits {
  size_t outputBytes = 0;       // keep at most this much of its output (0: all of it)
  bool resultChannel = false;   // give it a channel of its own for results: the argument
                                // "@CHANNEL" is replaced by the channel's number in the child
  size_t channelBytes = 8u << 20;
  uint32_t memoryLimitMb = 0;   // passed on; the child applies it to itself (0: none)
  bool endDescendants = false;  // the processes it leaves behind are counted and ended (POSIX:
                                // this process becomes their subreaper)
};

// Runs `program` with `arguments` (not including the program name) and waits at most
// `timeoutSeconds` for it to end; a process still running then is killed, and with
// `endDescendants` every process it started with it. [calling thread]
ChildOutcome RunChild(const std::string& program, const std::vector<std::string>& arguments,
                      double timeoutSeconds, const ChildLimits& limits = {});
// How a child ended, in words: "signal 11 (Segmentation fault)", "exit status 3", ...
std::string DescribeEnd(const ChildOutcome& outcome, double timeoutSeconds);

// The full path of the running executable.
std::string OwnExecutable();
// Readies a check process to end quietly when it crashes: no core file, no error box, no
// debugger; an unhandled exception is described on standard error first. [once, at start]
void PrepareCheckProcess();
// In a check process: limits the memory this process may take to `megabytes` more than it has
// now (0: no limit), and makes a failed allocation end it with kOutOfMemoryExit. POSIX only: on
// Windows it does nothing. [once, at start]
void LimitMemory(uint32_t megabytes);
// In a check process: writes `bytes` whole on the result channel the validator gave it.
void WriteResultChannel(long long channel, const std::string& bytes);
inline constexpr int kOutOfMemoryExit = 86;
// Whether standard output is a terminal (a user watching, not a file or a pipe).
bool StandardOutputIsTerminal();
// Threads of this process right now; -1 when they cannot be counted.
int ThreadCount();
void SleepMilliseconds(int milliseconds);

}  // namespace validate
}  // namespace propwin
