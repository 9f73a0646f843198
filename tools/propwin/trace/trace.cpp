#include "tools/propwin/trace/trace.h"

#include <map>
#include <regex>

#include "hostkit/codes.h"

namespace propwin {
namespace {

using Json = nlohmann::ordered_json;

std::string ReadText(int32_t (*read)(char*, int32_t)) {
  // The first call, with no buffer, only asks for the length; the second needs one byte more for
  // the terminator, which the resize then drops.
  int32_t n = read(nullptr, 0);
  if (n <= 0) return {};
  std::string text(size_t(n) + 1, '\0');
  read(text.data(), n + 1);
  text.resize(size_t(n));
  return text;
}

std::string AnswerText(const Json& call) {
  // A status wins over a recorded answer, so its words are made anew even for a trace read from a
  // file.
  if (call.contains("status") && call["status"].is_number_integer())
    return hostkit::StatusText(call["status"].get<int>());
  if (call.contains("answer") && call["answer"].is_string()) return call["answer"].get<std::string>();
  return "";
}

std::string Pairs(const Json& object) {
  std::string text;
  if (!object.is_object()) return text;
  // Strings go in without quotes and other values as JSON, in the order recorded: {"size": 4,
  // "class": "cust"} gives "size=4, class=cust".
  for (auto it = object.begin(); it != object.end(); ++it)
    text += (text.empty() ? "" : ", ") + it.key() + "=" + (it->is_string() ? it->get<std::string>() : it->dump());
  return text;
}

std::string Names(const Json& list) {
  std::string text;
  if (!list.is_array()) return text;
  for (const auto& name : list) text += (text.empty() ? "" : ", ") + (name.is_string() ? name.get<std::string>() : name.dump(-1, ' ', false, Json::error_handler_t::replace));
  return text;
}

// A call with the names of its objects renumbered in the order this trace first showed them, kind by
// kind: what CompareTraces holds side by side.
class Renamer {
 public:
  // Each name keeps the number it got first, for the life of the Renamer: array#7, string#9,
  // array#7 become array#1, string#1, array#1. A thread prefix such as t2. is part of the kind and
  // has its own count. One Renamer must therefore see one trace only, with its calls in order.
  std::string Canonical(const std::string& text) {
    static const std::regex name(R"(((?:t[0-9]+\.)?[a-z]+)#([0-9]+))");
    std::string result;
    auto begin = std::sregex_iterator(text.begin(), text.end(), name);
    size_t last = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
      const std::smatch& m = *it;
      result += text.substr(last, size_t(m.position()) - last);
      std::string kind = m[1].str(), key = m.str();
      auto found = seen_.find(key);
      if (found == seen_.end()) found = seen_.emplace(key, kind + "#" + std::to_string(++counts_[kind])).first;
      result += found->second;
      last = size_t(m.position() + m.length());
    }
    return result + text.substr(last);
  }

 private:
  std::map<std::string, std::string> seen_;
  std::map<std::string, int> counts_;
};

// The keys are copied in a fixed order, so the dumped texts can be compared whatever order the
// record had. The call number "i" stays out because calls on other threads shift it.
Json Comparable(const Json& call) {
  Json c = Json::object();
  for (const char* key : {"depth", "host", "op", "args", "status", "answer", "out", "created", "released"})
    if (call.contains(key)) c[key] = call[key];
  return c;
}

bool OnHostThread(const Json& call) { return !call.contains("thread") || call["thread"] == 0; }

std::string HeldText(const Json& held) {
  if (!held.is_array() || held.empty()) return "nothing";
  std::string text;
  for (const auto& h : held) {
    text += text.empty() ? "" : ", ";
    text += h.value("name", std::string("?")) + " (created by call " + std::to_string(h.value("at", -1)) + ")";
  }
  return text;
}

}  // namespace

TraceRecorder::~TraceRecorder() {
  // Ends a recording that was started but never stopped, as when the action returns early or
  // throws.
  if (recording_) session_.kt().StopTrace();
}

void TraceRecorder::Start() {
  session_.kt().StartTrace();
  recording_ = true;
}

Trace TraceRecorder::Stop() {
  KinetropeControl& kt = session_.kt();
  kt.StopTrace();
  recording_ = false;
  Trace trace;
  std::string buffer(4096, '\0');
  for (int32_t i = 0, n = kt.TraceCount(); i < n; ++i) {
    int32_t size = kt.TraceAt(i, buffer.data(), int32_t(buffer.size()));
    if (size < 0) break;
    // The size does not count the terminator: 4095 characters fit the first buffer, while 4096
    // make it grow to 4097 and need a second read. The larger buffer is kept for later records.
    if (size_t(size) >= buffer.size()) {
      buffer.resize(size_t(size) + 1);
      kt.TraceAt(i, buffer.data(), int32_t(buffer.size()));
    }
    Json record = Json::parse(buffer.c_str(), nullptr, false);
    if (record.is_discarded()) continue;
    Json call = Json::object();
    // Set first because ordered_json keeps the order of insertion, so a written line begins with
    // its number.
    call["i"] = i;
    for (auto it = record.begin(); it != record.end(); ++it) call[it.key()] = *it;
    if (call.contains("status")) call["answer"] = hostkit::StatusText(call["status"].get<int>());
    trace.calls.push_back(std::move(call));
  }
  // Parsing without exceptions turns an empty or broken text into a discarded value, which is no
  // array, and trace.held then stays as it was.
  Json held = Json::parse(ReadText(kt.TraceHeld), nullptr, false);
  if (held.is_array()) trace.held = held;
  return trace;
}

// A host call that answers "ok" and creates one object reads "> open(size=4) -> ok; created
// array#3". Parts that the record lacks leave no trace in the line.
std::string CallText(const Json& call) {
  std::string text;
  if (call.value("host", false)) text += "> ";
  text += call.value("op", std::string("?")) + "(" + Pairs(call.value("args", Json::object())) + ")";
  std::string answer = AnswerText(call);
  if (!answer.empty()) text += " -> " + answer;
  if (call.contains("out") && !call["out"].empty()) text += "; out " + Pairs(call["out"]);
  if (call.contains("created")) text += "; created " + Names(call["created"]);
  if (call.contains("released")) text += "; released " + Names(call["released"]);
  if (call.value("unfinished", false)) text += "; (unfinished)";
  return text;
}

std::string TraceText(const Trace& trace) {
  std::string text;
  for (const auto& call : trace.calls) {
    char place[16];
    std::snprintf(place, sizeof place, "%4d ", call.value("i", 0));
    int depth = call.value("depth", 0), thread = call.value("thread", 0);
    text += place;
    if (thread) text += "[thread " + std::to_string(thread) + "] ";
    // Two spaces for each level of depth, so nested calls stand under their caller; a negative
    // depth counts as 0.
    text += std::string(size_t(std::max(depth, 0)) * 2, ' ') + CallText(call) + "\n";
  }
  text += "held at the end: " + HeldText(trace.held) + "\n";
  return text;
}

std::string TraceJsonLines(const Trace& trace) {
  std::string text;
  // By default dump throws on text that is not valid UTF-8; the replace handler writes a
  // substitute character instead, so a trace can still be saved.
  if (!trace.header.empty()) text += trace.header.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  for (const auto& call : trace.calls) text += call.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  // The summary comes last and carries the number of calls, which lets the reader notice a file
  // that was cut short.
  text += Json({{"held", trace.held}, {"calls", trace.calls.size()}}).dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  return text;
}

// Reads into a local Trace and moves it out at the end, so *trace is untouched on failure. Fields
// are checked here because value() and get() throw on a wrong type when the trace is later printed
// or compared.
bool ParseTraceJsonLines(const std::string& text, Trace* trace, std::string* error) {
  Trace parsed;
  bool ended = false;
  size_t lineNumber = 0, at = 0;
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
  };
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // A last line without a newline is still read; at then reaches the end and stops the loop.
    at = end == std::string::npos ? text.size() : end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (ended) return fail("a line after the summary line ({\"held\": ...})");
    Json j = Json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return fail("not a JSON object");
    if (j.contains("trace")) {
      // A header is accepted until the first call has been read, so blank lines above it do no
      // harm.
      if (lineNumber != 1 && !parsed.calls.empty()) return fail("the header comes first");
      if (!j["trace"].is_number_integer() || j["trace"] != 1)
        return fail("a trace of another version (\"trace\": " + j["trace"].dump(-1, ' ', false, Json::error_handler_t::replace) + ")");
      parsed.header = j;
      continue;
    }
    if (j.contains("held")) {
      if (!j["held"].is_array()) return fail("\"held\" is not a list");
      for (const auto& h : j["held"])
        if (!h.is_object() || !h.contains("name") || !h["name"].is_string())
          return fail("an entry of \"held\" without a name");
      if (!j.contains("calls") || !j["calls"].is_number_unsigned() || j["calls"].get<size_t>() != parsed.calls.size())
        return fail("the summary counts " + (j.contains("calls") ? j["calls"].dump(-1, ' ', false, Json::error_handler_t::replace) : std::string("no")) +
                    " calls, the file holds " + std::to_string(parsed.calls.size()));
      parsed.held = j["held"];
      ended = true;
      continue;
    }
    if (!j.contains("op") || !j["op"].is_string()) return fail("a call without \"op\" (a text)");
    // The upper bound keeps the indentation small, at most 2000 spaces, and the value within an
    // int.
    if (!j.contains("depth") || !j["depth"].is_number_integer() || j["depth"].get<int64_t>() < 0 || j["depth"].get<int64_t>() > 1000)
      return fail("a call without \"depth\" (a number from 0)");
    if (j.contains("thread") && !j["thread"].is_number_integer()) return fail("\"thread\" is not a number");
    for (const char* key : {"args", "out"})
      if (j.contains(key) && !j[key].is_object()) return fail(std::string("\"") + key + "\" is not an object");
    for (const char* key : {"created", "released"})
      if (j.contains(key) && !j[key].is_array()) return fail(std::string("\"") + key + "\" is not a list");
    if (j.contains("status") && !j["status"].is_number_integer()) return fail("\"status\" is not a number");
    // The number may be missing, but if present it must equal the count of calls so far: after
    // calls 0 to 4 only 5 is accepted, which finds a line taken out of the middle.
    if (j.contains("i") && (!j["i"].is_number_integer() || j["i"] != parsed.calls.size()))
      return fail("call " + j["i"].dump(-1, ' ', false, Json::error_handler_t::replace) + " where call " + std::to_string(parsed.calls.size()) + " was due");
    j["i"] = parsed.calls.size();
    parsed.calls.push_back(std::move(j));
  }
  if (!ended) {
    lineNumber = 0;
    *error = "no summary line ({\"held\": ..., \"calls\": N}): the file was cut short";
    return false;
  }
  *trace = std::move(parsed);
  return true;
}

std::optional<TraceDifference> CompareTraces(const Trace& expected, const Trace& got) {
  for (const char* key : {"component", "target", "action"}) {
    // A key that either header lacks is passed over, so a trace without a header can still be
    // compared by its calls.
    if (expected.header.contains(key) && got.header.contains(key) && expected.header[key] != got.header[key])
      return TraceDifference{"what was traced", expected.header.dump(-1, ' ', false, Json::error_handler_t::replace), got.header.dump(-1, ' ', false, Json::error_handler_t::replace)};
  }
  // Only host thread calls are paired, since the place of other threads' calls among them can vary
  // from run to run. The pointers lead into the two traces, which outlive them.
  std::vector<const Json*> a, b;
  for (const auto& c : expected.calls)
    if (OnHostThread(c)) a.push_back(&c);
  for (const auto& c : got.calls)
    if (OnHostThread(c)) b.push_back(&c);
  // One Renamer for each side, used through all the calls and then the held list, so an object
  // keeps its number to the end.
  Renamer left, right;
  for (size_t k = 0; k < std::max(a.size(), b.size()); ++k) {
    if (k >= a.size())
      return TraceDifference{"call " + std::to_string((*b[k]).value("i", 0)), "(no more calls)", CallText(*b[k])};
    if (k >= b.size())
      return TraceDifference{"call " + std::to_string((*a[k]).value("i", 0)), CallText(*a[k]), "(no more calls)"};
    // Both sides are renumbered on every round, even for equal calls, to keep the counts in step.
    // If array#12 is the first array of one trace and array#30 of the other, both become array#1
    // and match. The difference returned shows the names as recorded.
    if (left.Canonical(Comparable(*a[k]).dump(-1, ' ', false, Json::error_handler_t::replace)) != right.Canonical(Comparable(*b[k]).dump(-1, ' ', false, Json::error_handler_t::replace)))
      return TraceDifference{"call " + std::to_string((*b[k]).value("i", 0)),
                             std::string(size_t(std::max((*a[k]).value("depth", 0), 0)) * 2, ' ') + CallText(*a[k]),
                             std::string(size_t(std::max((*b[k]).value("depth", 0), 0)) * 2, ' ') + CallText(*b[k])};
  }
  // Only the names are compared, not the numbers of the calls that created the objects, which may
  // differ between runs. The order of the list counts.
  Json heldA = Json::array(), heldB = Json::array();
  for (const auto& h : expected.held) heldA.push_back(h.value("name", std::string()));
  for (const auto& h : got.held) heldB.push_back(h.value("name", std::string()));
  if (left.Canonical(heldA.dump(-1, ' ', false, Json::error_handler_t::replace)) != right.Canonical(heldB.dump(-1, ' ', false, Json::error_handler_t::replace)))
    return TraceDifference{"what is held at the end", HeldText(expected.held), HeldText(got.held)};
  return std::nullopt;
}

}  // namespace propwin
