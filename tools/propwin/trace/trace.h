// The trace of what a component asks of its host: every host operation it calls, in order, with its
// arguments decoded by the operation's signature, its answer, what it created and released, and at
// the end what it still holds; as text, as JSON lines, and compared with a trace saved before.
// The stand-in records (its control functions StartTrace ... TraceHeld); this reads what it
// recorded. Used by propwin trace (trace/command.cpp) and by any front end that shows the calls of
// one action: start a TraceRecorder, run the action on the session, Stop, print.
//
// A record is a JSON object: "i" (its place), "depth" (0 for the host's call on a component, 1 for
// what that component calls, 2 and more for what a component it called calls), "thread" (0 for the
// host's thread), "host" (true for the host's own calls), "op", "args" (name: text), "status" or
// "answer", "out" (what the call wrote, name: text), "created", "released" (names).
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "tools/propwin/session/session.h"

namespace propwin {

struct Trace {
  nlohmann::ordered_json header = nlohmann::ordered_json::object();  // what was traced: component, target, action
  std::vector<nlohmann::ordered_json> calls;
  nlohmann::ordered_json held = nlohmann::ordered_json::array();  // [{"name", "at"}]: created and still alive
};

// Records while it lives, from Start to Stop (a recorder not stopped stops when it goes). One at a
// time per process: the stand-in keeps one trace. [the session's thread]
class TraceRecorder {
 public:
  explicit TraceRecorder(HostSession& session) : session_(session) {}
  TraceRecorder(const TraceRecorder&) = delete;
  TraceRecorder& operator=(const TraceRecorder&) = delete;
  ~TraceRecorder();
  void Start();
  // Stops recording and reads the trace; what is held is read now, so stop after the host has let go
  // of what the action handed it.
  Trace Stop();

 private:
  HostSession& session_;
  bool recording_ = false;
};

// The trace as text: one line a call, indented by its depth, and a last line for what is held.
std::string TraceText(const Trace& trace);
// As JSON lines: the header, one line a call, and {"held": [...], "calls": N}.
std::string TraceJsonLines(const Trace& trace);
// Reads JSON lines as TraceJsonLines writes them; false with what is wrong (line and why).
bool ParseTraceJsonLines(const std::string& text, Trace* trace, std::string* error);

// The first place where two traces differ: calls of the host's thread compared in order, each by
// depth, operation, arguments, answer, what it wrote, created and released; objects' names compared
// by the place where each trace first named them (dict#3 in one and dict#4 in the other are the same
// when they came at the same place), never by number alone. None when they are the same.
struct TraceDifference {
  std::string where;     // "call 12", "the end of the trace", "what is held at the end", "what was traced"
  std::string expected;  // as TraceText shows it; "(no more calls)" past the end
  std::string got;
};
std::optional<TraceDifference> CompareTraces(const Trace& expected, const Trace& got);

// One call as a line of TraceText (without its place and indentation).
std::string CallText(const nlohmann::ordered_json& call);

}  // namespace propwin
