// The validator's checks. Each meets the library the way the framework's component service does:
// components are opened through the stand-in's component service and called by selector through
// their entry points, on the sample movie. The window's knowledge of each panel's rows
// (propwin::Panels(): class, id and the type of value it expects) says what every component should
// answer; a row's size and flags are what the component's info answers on the open instance, held
// against the protocol's invariants. A check visits the components in order and reports one result
// for each.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "abi/components.h"
#include "abi/dynamic_library.h"
#include "abi/host_operations.h"
#include "abi/poison.h"
#include "kinetrope/control_api.h"
#include "kinetrope/statuses.h"
#include "tools/propwin/validate.h"
#include "tools/propwin/values.h"
#include "tools/propwin/window.h"

namespace propwin::validate {

using abi::ComponentInstance;
using abi::FourCC;
using abi::FourCC4;
using abi::ObjectRef;
using abi::Status;
using abi::Token;

// ---- the loaded libraries ----------------------------------------------------------------------

class Session {
 public:
  Window window;
  KinetropeControl& kt = window.kt();
  std::string libraryPath;
  std::string libraryError;  // why the library could not be loaded; empty when it was
  // Filled by LoadLibrary, and keyed by the subtype string that ComponentOrder() lists. A
  // component the library does not export has no key here, which is how RunCheck decides to skip
  // it.
  std::map<std::string, abi::ComponentEntry> entries;  // the entry points it exports, by subtype

  bool LoadFramework(std::string* message) {
    return window.LoadFramework(hostutil::ExecutableFolder(), message);
  }

  // Asks the component service to load the library and register its entry points, as the
  // framework does; then looks the entry points of the component list up itself to know which
  // ones it exports.
  void LoadLibrary(const std::string& library) {
    // A bare name is taken from the executable's folder; a name with either kind of slash is used
    // as given. The folder is joined without a separator, so ExecutableFolder() has to end in one.
    libraryPath = library.find_first_of("/\\") == std::string::npos
                      ? hostutil::ExecutableFolder() + library
                      : library;
    // Starts out empty so that the message below is well formed even when the service writes no
    // text. Only a negative answer ends the load here; zero goes on to the symbol lookup.
    char error[1024] = "";
    int32_t registered = kt.LoadComponentLibrary(libraryPath.c_str(), error, sizeof error);
    if (registered < 0) {
      libraryError = std::string("cannot load ") + libraryPath + ": " + error;
      return;
    }
    // A handle of the session's own, opened after the service has loaded the library, so that the
    // entry points can be looked up without going through the service.
    if (!library_.Open(libraryPath)) {
      libraryError = std::string("cannot load ") + libraryPath + ": " + library_.error();
      return;
    }
    // A missing symbol is no error: the component just gets no entry. A library with none of them
    // ends with an empty map and an empty `libraryError`, and the exports check reports that case.
    for (const abi::ComponentName& component : abi::kComponents)
      if (void* entry = library_.Symbol(component.entryPoint))
        entries[component.subtype] = reinterpret_cast<abi::ComponentEntry>(entry);
  }

  // The signature and the selector are given separately and nothing here ties them together, so a
  // call site has to pair abi::sig::X with abi::sel::X of the same routine. A mismatch would
  // compile and call the routine with the wrong arguments.
  template <class Signature>
  Signature* Op(uint32_t selector) {
    return Operation<Signature>(kt, selector);
  }

 private:
  // Held as a member so that it lives as long as `entries`, whose function pointers lead into this
  // library.
  hostutil::DynamicLibrary library_;
};

// Loads the framework first and the library second, since the library is loaded through the
// framework's component service. Null comes back only when the framework fails; a library that
// fails to load leaves its reason in `libraryError` and the session is still returned.
Session* OpenSession(const std::string& library, std::string* message) {
  // Kept for the life of the process, like the libraries they loaded.
  static auto* sessions = new std::vector<std::unique_ptr<Session>>;
  auto session = std::make_unique<Session>();
  if (!session->LoadFramework(message)) return nullptr;
  session->LoadLibrary(library);
  // The vector holds pointers, so a session keeps its address when the vector grows and the
  // pointer answered earlier stays good. The vector itself is never deleted, so no session is torn
  // down at exit.
  sessions->push_back(std::move(session));
  return sessions->back().get();
}

namespace {

// ---- words ---------------------------------------------------------------------------------------

constexpr uint8_t kPoison = hostutil::kPoisonByte;  // the bytes of a buffer that nothing may write
using hostutil::kPoisonWord;
constexpr int kRandomSteps = 400;  // random sets per component
// Bounds the two out-of-memory sweeps. They end by themselves at the first round in which no
// allocation was made to fail; a component that allocates without end would otherwise keep them
// going.
constexpr int kMaxSweepRounds = 400;
constexpr int kThreadEndMilliseconds = 3000;  // how long a component's thread may outlive Close

// Packs the first four characters into a code. The text must have at least four; subtypes and
// track types are passed here.
FourCC Code(const std::string& text) {
  return FourCC4({text[0], text[1], text[2], text[3], '\0'});
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", unsigned(value));
  return text;
}

// Two digits at least, to match the way flag words are written in the messages: 10 gives 0x0A. A
// larger word, such as an output left poisoned, shows all its digits.
std::string FlagsText(uint32_t flags) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X", unsigned(flags));
  return text;
}

std::string RowName(FourCC propertyClass, FourCC id) {
  return FourCCText(propertyClass) + "/" + FourCCText(id);
}
std::string RowName(const RowInfo& row) { return RowName(row.propertyClass, row.id); }

// Statuses the framework and its components answer: success, the boolean answers, the component
// service's own codes and any negative 16-bit status (the library's, the framework's and the
// stand-in's codes are all of that kind). Anything else is garbage.
bool IsFrameworkStatus(Status status) {
  // So 0, 1 and -108 pass, while 2 and 40000 do not. The two service codes are named one by one
  // below because they are accepted whether or not they fit in 16 bits.
  if (status == 0 || status == 1) return true;
  if (status >= -32768 && status < 0) return true;
  return status == abi::kBadComponentInstance || status == abi::kSelectorNotImplemented;
}

// The "not built yet" answer of a row whose behaviour is still to come.
bool IsPending(Status status) { return status == abi::kSelectorNotImplemented; }

// ---- the property rows' invariants --------------------------------------------------------------

bool IsObjectType(FourCC type) {
  return type == FourCC4("obst") || type == FourCC4("obmd") || type == FourCC4("obma");
}

// The size a value of `type` takes; 0 for a type outside the protocol.
uint32_t TypeSize(FourCC type) {
  // The 0 at the end doubles as "unknown type", which RowProblems and CheckTable test for. Handles
  // and objects travel as pointers, so their size follows the build: 8 bytes in a 64-bit process.
  if (type == FourCC4("ui32") || type == FourCC4("fixd") || type == FourCC4("sing") ||
      type == FourCC4("code"))
    return 4;
  if (type == FourCC4("ui16")) return 2;
  if (type == FourCC4("bool")) return 1;
  if (type == FourCC4("pict") || IsObjectType(type)) return uint32_t(sizeof(void*));
  return 0;
}

// Whole words are matched, not single bits: 0x40 alone is refused although 0x42, 0x48 and 0x4A are
// accepted. A new combination has to be added here and in the message of RowProblems.
bool FlagWordInUse(uint32_t flags) {
  switch (flags) {
    case 0x0A: case 0x08: case 0x02: case 0x42: case 0x48: case 0x4A:
      return true;
    default:
      return false;
  }
}

// What is wrong with a row of this type, size and flags; empty when nothing is.
std::vector<std::string> RowProblems(FourCC type, uint32_t size, uint32_t flags) {
  // The tests are independent, so one row can collect several problems. A bool row of size 4 with
  // flags 0x40 gives three: the size should be 1, the object flag does not belong on a bool, and
  // 0x40 is not a word in use. An unknown type is reported instead of a size problem, as there is
  // no size to expect.
  std::vector<std::string> problems;
  uint32_t expected = TypeSize(type);
  if (expected == 0) problems.push_back("type " + FourCCText(type) + " is not a value type of the protocol");
  else if (size != expected)
    problems.push_back("size " + std::to_string(size) + ", expected " + std::to_string(expected) +
                       " for " + FourCCText(type));
  bool object = (flags & abi::kPropertyIsObject) != 0;
  if (object && !IsObjectType(type)) problems.push_back("flag 0x40 on a " + FourCCText(type) + " row");
  if (!object && IsObjectType(type)) problems.push_back("no flag 0x40 on a " + FourCCText(type) + " row");
  if (!FlagWordInUse(flags))
    problems.push_back("flags " + FlagsText(flags) + " are not a flag word in use (0x0A 0x08 0x02 0x42 0x48 0x4A)");
  return problems;
}

// ---- a small random source, the same on every platform ------------------------------------------

class Random {
 public:
  // The generator is written out here because the standard library's distributions may differ
  // between implementations, and a seed has to give the same steps wherever it is replayed.
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {  // splitmix64
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Answers 0 to n-1, and 0 for n = 0 without drawing, so the sequence does not advance in that
  // case. Adding, removing or reordering draws anywhere in the random check changes what every
  // seed stands for.
  uint32_t Below(size_t n) { return n ? uint32_t(Next() % n) : 0; }
  bool Chance(int percent) { return Below(100) < uint32_t(percent); }

 private:
  uint64_t state_;
};

uint64_t SeedFor(uint32_t seed, const std::string& component) {
  // The subtype is mixed in so that a component's steps depend only on the seed and its own name.
  // Starting at a later component or leaving some out therefore does not change the sets the
  // others receive.
  uint64_t h = 1469598103934665603ull;  // FNV-1a of the subtype: each component its own sequence
  for (char c : component) h = (h ^ uint8_t(c)) * 1099511628211ull;
  return (uint64_t(seed) << 32) ^ h;
}

// ---- what one check finds on one component ------------------------------------------------------

struct Findings {
  // Failures and warnings are kept in the order found, and Conclude turns them into a verdict.
  // `pending` and `answered` count calls, not rows: a row read on several targets counts once for
  // each read.
  std::vector<std::string> failures;
  std::vector<std::string> warnings;
  int pending = 0;   // calls that answered "not built yet"
  int answered = 0;  // calls that answered otherwise
  std::vector<std::string> pendingRows;  // the rows that did, each once

  void Fail(std::string text) { failures.push_back(std::move(text)); }
  void Warn(std::string text) { warnings.push_back(std::move(text)); }
  // Counts each call but names the row once, so callers pass the bare row name without the target.
  // Otherwise the same row would be listed again for each track.
  void Pending(const std::string& row) {
    ++pending;
    if (std::find(pendingRows.begin(), pendingRows.end(), row) == pendingRows.end()) pendingRows.push_back(row);
  }
};

std::string Plural(size_t n, const std::string& one, const std::string& many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Joins the first three lines and counts the rest: five lines give "a; b; c; and 2 more". The full
// list still reaches the report through Result::problems.
std::string Summarise(const std::vector<std::string>& lines) {
  std::string text;
  const size_t shown = 3;
  for (size_t i = 0; i < lines.size() && i < shown; ++i) text += (i ? "; " : "") + lines[i];
  if (lines.size() > shown) text += "; and " + std::to_string(lines.size() - shown) + " more";
  return text;
}

// Failures fail the component; otherwise calls that all answered "not built yet" skip it, and
// warnings or some rows not built yet make it a warning.
Result Conclude(const std::string& check, const std::string& component, const Findings& f,
                const std::string& passedDetail) {
  Result r;
  r.check = check;
  r.component = component;
  // Built in every case but used only where `pending` is above zero. The verb follows the number
  // of rows: one row "answers", several "answer".
  std::string pendingText;
  for (const auto& row : f.pendingRows) pendingText += (pendingText.empty() ? "" : " ") + row;
  pendingText += f.pendingRows.size() == 1 ? " answers" : " answer";
  pendingText += " " + StatusText(abi::kSelectorNotImplemented);
  // The order of these branches is the ranking of verdicts. One failure outweighs everything. A
  // component is skipped only when no call was answered and nothing was warned about; with two
  // pending calls and one answered, the verdict is a warning instead.
  if (!f.failures.empty()) {
    r.verdict = Verdict::kFailed;
    r.detail = Summarise(f.failures);
  } else if (f.pending > 0 && f.answered == 0 && f.warnings.empty()) {
    r.verdict = Verdict::kSkipped;
    r.detail = "not built yet: " + pendingText;
  } else if (!f.warnings.empty() || f.pending > 0) {
    r.verdict = Verdict::kWarning;
    std::vector<std::string> lines = f.warnings;
    if (f.pending > 0) lines.push_back(pendingText + " (not built yet)");
    r.detail = Summarise(lines);
  } else {
    r.verdict = Verdict::kPassed;
    r.detail = passedDetail;
  }
  // Failures come first and warnings after them, uncut. Rows not built yet appear in the detail
  // only, not in this list.
  r.problems = f.failures;
  r.problems.insert(r.problems.end(), f.warnings.begin(), f.warnings.end());
  return r;
}

// ---- the live-object ledger ---------------------------------------------------------------------

struct Live {
  std::array<int32_t, kLiveKindCount> counts{};
  bool operator==(const Live&) const = default;
};

// The order has to follow the numbering of the live kinds, since LiveDifference uses the same
// index for the count and the name. A kind added to kLiveKindCount without a name here would leave
// a null pointer where text is expected.
const char* const kLiveNames[kLiveKindCount] = {"object", "handle", "region", "picture", "world",
                                                "container", "data reference", "instance"};

// "2 objects, 1 instance more" / "1 handle fewer"; empty when the same.
std::string LiveDifference(const Live& before, const Live& after) {
  std::string text;
  // Each kind carries its own direction: objects going from 3 to 5 and handles from 2 to 1 give "2
  // objects more, 1 handle fewer". "Fewer" matters too, since it means something was released that
  // the component did not own.
  for (int k = 0; k < kLiveKindCount; ++k) {
    int32_t d = after.counts[size_t(k)] - before.counts[size_t(k)];
    if (d == 0) continue;
    int32_t n = d < 0 ? -d : d;
    std::string name = kLiveNames[k];
    if (n != 1) name += name.back() == 's' ? "es" : "s";
    text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + name + (d > 0 ? " more" : " fewer");
  }
  return text;
}

// ---- one run of a check --------------------------------------------------------------------------

class Env {
 public:
  Env(Session& session, const CheckInfo& check, const CheckRun& run)
      : s(session), kt(session.kt), check(check), run(run) {}

  // Env is made once per check and shared by all components that the check visits, so they all see
  // the same movie and tracks. It borrows the session, the check and the run, which must outlive
  // it.
  Session& s;
  KinetropeControl& kt;
  const CheckInfo& check;
  const CheckRun& run;
  // -1 stands for no movie, both before loading and after DisposeMovie.
  Token movie = -1;
  // `tracks` and `trackTypes` run in parallel: index i holds the token and the media type of track
  // i + 1.
  std::vector<Token> tracks;
  std::vector<FourCC> trackTypes;

  bool LoadMovie(std::string* message) {
    std::string error;
    movie = s.window.LoadMovie("", &error);
    if (movie == -1) {
      *message = "cannot load the sample movie: " + error;
      return false;
    }
    auto get = s.Op<abi::sig::HostGetTypedProperty>(abi::sel::HostGetTypedProperty);
    // Tracks are numbered from 1. The type starts at 0 and the get's status is not looked at, so a
    // track whose type was not written keeps 0, which matches no panel's kind.
    for (int32_t i = 1, n = kt.MovieTrackCount(movie); i <= n; ++i) {
      Token track = kt.MovieTrackToken(movie, i);
      uint32_t type = 0;
      get(track, FourCC4("objt"), FourCC4("type"), FourCC4("code"), &type, 4, 0, 0, 0);
      tracks.push_back(track);
      trackTypes.push_back(type);
    }
    return true;
  }
  void DisposeMovie() {
    if (movie != -1) kt.DisposeMovie(movie);
    movie = -1;
  }

  std::string Describe(Token target) const {
    if (target == movie) return "the movie";
    for (size_t i = 0; i < tracks.size(); ++i)
      if (tracks[i] == target) return "track " + std::to_string(i + 1) + " (" + FourCCText(trackTypes[i]) + ")";
    return "token " + std::to_string(target);
  }

  // The panel's first track of its kind (track 1 when there is none), or the movie for the
  // panels that show the movie.
  Token NaturalTarget(const PanelLayout& panel) const {
    // A panel without a target track type is one that shows the movie.
    return panel.targetTrackType ? TrackTarget(panel) : movie;
  }
  Token TrackTarget(const PanelLayout& panel) const {
    // Takes the first track of the panel's kind, else the first track, else the movie. With no
    // tracks at all the answer is thus the movie itself, so callers always have a target to set.
    if (panel.targetTrackType)
      for (size_t i = 0; i < tracks.size(); ++i)
        if (trackTypes[i] == Code(panel.targetTrackType)) return tracks[i];
    return tracks.empty() ? movie : tracks[0];
  }
  std::vector<Token> AllTargets() const {
    // The movie comes first and the tracks follow in their order, so a movie with two tracks gives
    // three targets.
    std::vector<Token> all{movie};
    all.insert(all.end(), tracks.begin(), tracks.end());
    return all;
  }

  // The panel's rows as the open instance describes them: those whose info answered 0 with the
  // size of their type. The others are the table check's to report; the checks that call the
  // rows leave them out, since a buffer made to the size they answer could not be trusted.
  std::vector<RowInfo> Rows(ComponentInstance instance, const PanelLayout& panel) {
    std::vector<RowInfo> rows = DescribeRows(kt, instance, panel, true);
    // Drops a row whose size does not match its type, such as a ui32 row that answers 8. What is
    // left is at most a pointer in size for the types TypeSize knows, which the fixed buffers of
    // the checks rely on.
    std::erase_if(rows, [](const RowInfo& row) { return row.size != TypeSize(row.type); });
    return rows;
  }

  Live TakeLive() {
    Live live;
    for (int k = 0; k < kLiveKindCount; ++k) live.counts[size_t(k)] = kt.LiveCount(k);
    return live;
  }
  // The ledger once everything should be back to `before`. While a thread that a component
  // started still runs (one that finishes a sample after Close), its objects get a moment to go.
  Live SettledLive(const Live& before, int threadsBefore) {
    Live now = TakeLive();
    // Waits only while the counts differ and there are more threads than before, in steps of 20 ms
    // and for 150 steps at most. A leak with no extra thread is thus reported at once instead of
    // after three seconds, and so is any difference when threads cannot be counted.
    for (int waited = 0; now != before && waited < kThreadEndMilliseconds; waited += 20) {
      int threads = ThreadCount();
      if (threads < 0 || threads <= threadsBefore) break;
      SleepMilliseconds(20);
      now = TakeLive();
    }
    return now;
  }

  // ---- calls, as the framework makes them -------------------------------------------------------

  Status Call(ComponentInstance instance, int16_t selector, std::initializer_list<uintptr_t> words = {}) {
    // The block starts zeroed and the words are placed in the order of the list, which is the
    // order of the selector's parameters. The number of words is not checked against the block's
    // room; the calls in this class pass five at most. `paramBytes` counts only the words given: a
    // set's four words make 32 bytes in a 64-bit process.
    abi::ParameterBlock block{};
    block.selector = selector;
    int n = 0;
    for (uintptr_t w : words) block.params[n++] = w;
    block.paramBytes = uint8_t(n * sizeof(uintptr_t));
    return kt.CallComponent(instance, &block);
  }
  Status Info(ComponentInstance i, FourCC c, FourCC id, FourCC* type, uint32_t* size, uint32_t* flags) {
    // The output pointers may be null; the table check calls it that way to see that a component
    // accepts it.
    return Call(i, abi::kSelectorGetPropertyInfo, {c, id, W(type), W(size), W(flags)});
  }
  Status Get(ComponentInstance i, FourCC c, FourCC id, uint32_t bufferSize, void* buffer, uint32_t* used) {
    // `bufferSize` is what the component is told, not what the buffer really holds. The frame
    // check relies on that to claim a buffer one byte short, or eight bytes larger than the row,
    // over the same 64 bytes.
    return Call(i, abi::kSelectorGetProperty, {c, id, bufferSize, W(buffer), W(used)});
  }
  Status Set(ComponentInstance i, FourCC c, FourCC id, uint32_t size, const void* value) {
    return Call(i, abi::kSelectorSetProperty, {c, id, size, W(value)});
  }
  // The window's first call on a panel: its target token, through the base helper's ttkn.
  Status SetTarget(ComponentInstance i, Token target) {
    return Set(i, FourCC4("pprp"), FourCC4("ttkn"), sizeof target, &target);
  }

  // Calls on base helpers with this selector since the log was last cleared.
  int BaseCalls(int16_t selector) {
    // Adds one for each logged component call that went to brnd/base with this selector; anything
    // else adds 0. Callers clear the log just before the call they want to judge, or earlier calls
    // would be counted with it.
    int n = 0;
    for (int32_t i = 0, count = kt.LogCount(); i < count; ++i) {
      LogRecord record{};
      if (kt.LogAt(i, &record) != 0) break;
      n += record.kind == kLogComponentCall && record.a == FourCC4("brnd") &&
           record.b == FourCC4("base") && record.value == selector;
    }
    return n;
  }

  template <class T>
  static uintptr_t W(T value) {
    // Widens a value to a parameter word. A negative selector is sign-extended: -5 becomes
    // 0xFFFFFFFFFFFFFFFB in a 64-bit process. The explicit cast is needed because a braced list of
    // words takes neither pointers nor signed variables without one.
    if constexpr (std::is_pointer_v<T>) return reinterpret_cast<uintptr_t>(value);
    else return static_cast<uintptr_t>(value);
  }

  // ---- values ------------------------------------------------------------------------------------

  // What kind of object `ref` is, as the stand-in's object library knows its live objects.
  std::string ObjectKind(ObjectRef ref) {
    if (!ref) return "null";
    switch (kt.ObjectKind(ref)) {
      case kObjectArray: return "array";
      case kObjectDictionary: return "dictionary";
      case kObjectString: return "string";
      case kObjectNumber: return "number";
      case kObjectAllocator: return "allocator";
      default: return "no live object";
    }
  }

  // Checks a value that a get answered with 0, and disposes of a picture it handed out.
  // `picturesBefore` is the number of live pictures before the get.
  void CheckValue(const RowInfo& row, const uint8_t* buffer, int32_t picturesBefore,
                  const std::string& where, Findings& f, bool probeObjects = true) {
    // Copied out bytewise because the buffer is an array of bytes. Rows of another size leave the
    // pointer null; they are neither pictures nor objects and fall through to the return below.
    void* pointer = nullptr;
    if (row.size == sizeof pointer) std::memcpy(&pointer, buffer, sizeof pointer);
    if (row.type == FourCC4("pict")) {
      // A picture row must hand out a picture of its own with each get, so exactly one more has to
      // be alive. A get that answers the same picture twice shows 0 here; one that makes two and
      // hands out one shows 2.
      int32_t made = kt.LiveCount(kLivePicture) - picturesBefore;
      // A null picture is only worth a warning, unless the count moved: then a picture was made
      // that the caller never got.
      if (!pointer) {
        if (made != 0) f.Fail(where + ": answered 0 and no picture, yet " + std::to_string(made) + " pictures more are alive");
        else f.Warn(where + ": answered 0 with a null picture");
        return;
      }
      int32_t size = s.Op<abi::sig::HostHandleSize>(abi::sel::HostHandleSize)(static_cast<abi::Handle>(pointer));
      if (made != 1) f.Fail(where + ": not a new picture (" + std::to_string(made) + " pictures more alive, expected 1)");
      else if (size <= 0) f.Fail(where + ": a picture of " + std::to_string(size) + " bytes");
      s.Op<abi::sig::HostDisposeHandle>(abi::sel::HostDisposeHandle)(static_cast<abi::Handle>(pointer));
      // Judged only when exactly one picture was made, since otherwise the count would not return
      // to its starting value even after a proper disposal.
      if (made == 1 && kt.LiveCount(kLivePicture) != picturesBefore)
        f.Fail(where + ": the caller cannot dispose of the picture it got");
      return;
    }
    // Plain values such as numbers and booleans are not judged further. The frame check passes
    // false for `probeObjects`, which leaves the kind of an object value to the read-all check.
    if (!IsObjectType(row.type) || !probeObjects) return;
    std::string expected = row.type == FourCC4("obst") ? "string"
                           : row.type == FourCC4("obma") ? "array" : "dictionary";
    std::string kind = ObjectKind(static_cast<ObjectRef>(pointer));
    // A null object is accepted, as a row may have no value to give. Anything else must be a live
    // object of the row's kind: a string for obst, an array for obma, a dictionary for obmd.
    if (kind != expected && kind != "null")
      f.Fail(where + ": the value is " + (kind == "no live object" ? kind : "a " + kind) +
             ", expected a live " + expected);
  }
};

// An instance opened through the component service, closed when it goes out of scope.
class Instance {
 public:
  explicit Instance(Env& env) : env_(env) {}
  // Covers the paths that leave a check early. The status is dropped here, so a check that wants
  // to judge it calls Close itself.
  ~Instance() {
    if (instance_) env_.kt.CloseComponent(instance_);
  }
  Status Open(const std::string& subtype) {
    return env_.kt.OpenComponent(FourCC4("brnd"), Code(subtype), &instance_);
  }
  Status Close() {
    Status status = env_.kt.CloseComponent(instance_);
    // Cleared after the close so that the destructor does not close the same instance a second
    // time.
    instance_ = nullptr;
    return status;
  }
  ComponentInstance get() const { return instance_; }

 private:
  Env& env_;
  ComponentInstance instance_ = nullptr;
};

// Opens a panel on a target as the window does; false (with the failure noted) when it cannot.
bool OpenOn(Env& env, Instance& instance, const PanelLayout& panel, Token target, Findings& f) {
  // Only a failed Open makes this answer false, and it has then noted a failure, which is why
  // callers may conclude with an empty passed detail.
  Status status = instance.Open(panel.subtype);
  if (status != 0) {
    f.Fail("Open answered " + StatusText(status) + ", expected 0");
    return false;
  }
  status = env.SetTarget(instance.get(), target);
  // A refused target is a warning, because a component may have reasons to refuse it, and the
  // check goes on with the instance. An answer outside the known statuses is a failure, yet the
  // instance is still open, so the check continues there too.
  if (!IsFrameworkStatus(status)) {
    f.Fail("setting the target token to " + env.Describe(target) + " answered " + StatusText(status) +
           ", not a framework status");
  } else if (status != 0) {
    f.Warn("setting the target token to " + env.Describe(target) + " answered " + StatusText(status));
  }
  return true;
}

size_t CountGettable(const std::vector<RowInfo>& rows) {
  return size_t(std::count_if(rows.begin(), rows.end(), [](const RowInfo& row) { return row.Gettable(); }));
}
std::string GettableRowsText(size_t n) { return Plural(n, "gettable row", "gettable rows"); }

// ---- exports ------------------------------------------------------------------------------------

Result CheckExports(Env& env, const PanelLayout& panel) {
  Result r{env.check.name, panel.subtype, Verdict::kPassed, "", {}};
  const std::string name = panel.entryPoint;
  // RunCheck lets this check run even for components without an entry point, so the missing case
  // is handled here. It is a skip, since a library may carry only some of the components.
  auto found = env.s.entries.find(panel.subtype);
  if (found == env.s.entries.end()) {
    r.verdict = Verdict::kSkipped;
    r.detail = "does not export " + name + ": the library does not carry this component";
    return r;
  }
  // Version before any Open, as a component service asks it of a newly found component.
  abi::ParameterBlock block{};
  // The entry point is called directly, with no instance storage, and not through the component
  // service. A component must therefore answer Version without touching its storage.
  block.selector = abi::kSelectorVersion;
  Status version = found->second(&block, nullptr);
  // Zero counts as a failure along with the negative statuses, since a version is positive.
  if (version <= 0) {
    r.verdict = Verdict::kFailed;
    r.detail = "exports " + name + ", but Version answered " + StatusText(version) + ", expected a version";
  } else {
    r.detail = "exports " + name + "; Version answers " + Hex(uint32_t(version));
  }
  return r;
}

// ---- open-close ---------------------------------------------------------------------------------

Result CheckOpenClose(Env& env, const PanelLayout& panel) {
  Findings f;
  // The second target falls back to the movie when there are no tracks, and the movie is then
  // tried twice.
  std::vector<Token> targets{env.movie, env.TrackTarget(panel)};
  for (Token target : targets) {
    std::string on = " on " + env.Describe(target);
    // Threads and live counts are taken before Open, as they are the baseline for what must be
    // gone after Close.
    int threads = ThreadCount();
    Live before = env.TakeLive();
    env.kt.ClearLog();
    {
      // The inner scope makes sure the instance is closed before the counts are compared, also on
      // the path where Close is not called by hand. An Open that fails is held to the same rule:
      // it must leave nothing behind.
      Instance instance(env);
      Status status = instance.Open(panel.subtype);
      if (status != 0) {
        f.Fail("Open" + on + " answered " + StatusText(status) + ", expected 0");
      } else {
        if (env.BaseCalls(abi::kSelectorOpen) == 0) f.Warn("Open" + on + " opened no base helper");
        Status targetStatus = env.SetTarget(instance.get(), target);
        // Stricter than OpenOn: both targets are expected to be accepted, so any answer but 0
        // fails.
        if (targetStatus != 0)
          f.Fail("the target token set" + on + " answered " + StatusText(targetStatus) + ", expected 0");
        status = instance.Close();
        if (status != 0) f.Fail("Close" + on + " answered " + StatusText(status) + ", expected 0");
      }
    }
    std::string left = LiveDifference(before, env.SettledLive(before, threads));
    if (!left.empty()) f.Fail("after Close" + on + ": " + left + " than before Open, expected nothing of the instance's");
  }
  return Conclude(env.check.name, panel.subtype, f,
                  "opens and closes with 0 on " + env.Describe(targets[0]) + " and " +
                      env.Describe(targets[1]) + "; nothing left alive");
}

// ---- version ------------------------------------------------------------------------------------

Result CheckVersion(Env& env, const PanelLayout& panel) {
  Findings f;
  Instance instance(env);
  if (!OpenOn(env, instance, panel, env.movie, f)) return Conclude(env.check.name, panel.subtype, f, "");
  Status version = env.Call(instance.get(), abi::kSelectorVersion);
  abi::ParameterBlock block{};
  block.selector = abi::kSelectorVersion;
  // RunCheck has already skipped components without an entry, so this lookup finds one; for a
  // missing key it would insert a null pointer and call it. The call goes past the service, with
  // null storage, as for a component that is not open.
  Status before = env.s.entries[panel.subtype](&block, nullptr);
  // The upper 16 bits are the interface and the lower ones the revision. With an expected upper
  // half of 1, an answer of 0x00010005 agrees in the interface and gives at most a warning, while
  // 0x00020000 fails. The cast comes before the shift so that a negative status is not shifted as
  // a signed number.
  if (uint32_t(version) >> 16 != uint32_t(abi::kComponentVersion) >> 16 || version <= 0)
    f.Fail("Version answered " + Hex(uint32_t(version)) + ", expected " + Hex(uint32_t(abi::kComponentVersion)) +
           " (a version of interface 1)");
  else if (version != abi::kComponentVersion)
    f.Warn("Version answered " + Hex(uint32_t(version)) + ", expected " + Hex(uint32_t(abi::kComponentVersion)));
  if (before != version)
    f.Fail("Version answered " + Hex(uint32_t(before)) + " before Open and " + Hex(uint32_t(version)) +
           " on an open instance");
  return Conclude(env.check.name, panel.subtype, f, "Version answers " + Hex(uint32_t(version)));
}

// ---- cando --------------------------------------------------------------------------------------

Result CheckCanDo(Env& env, const PanelLayout& panel) {
  Findings f;
  Instance instance(env);
  if (!OpenOn(env, instance, panel, env.NaturalTarget(panel), f))
    return Conclude(env.check.name, panel.subtype, f, "");
  // The selectors every component serves itself (a routine of its own); all others are the base
  // helper's to answer, also those that the dispatch refuses.
  const int16_t served[] = {-1, -2, -3, -4, -6, -11, -12, -13};
  // Takes in the gaps between the served selectors and their neighbours, such as -5, -10 and -14,
  // as well as both ends of the 16-bit range. A component that tested a range instead of its own
  // list would answer one of them itself.
  const int16_t asked[] = {-32768, -17, -16, -15, -14, -10, -9, -8, -7, -5, 0, 1, 2, 127, 128, 200, 32767};
  // Both answers are needed. With only 1 a component that answers 1 to everything would look right
  // for `asked`, and with only 0 a fixed refusal would. The served selectors must stay at 1 even
  // when the base helper says 0.
  for (int answer : {1, 0}) {
    env.kt.SetBaseCanDoAnswer(answer);
    std::string with = " with the base helper answering " + std::to_string(answer);
    for (int16_t s : served) {
      env.kt.ClearLog();
      Status got = env.Call(instance.get(), abi::kSelectorCanDo, {Env::W(s)});
      if (got != 1) f.Fail("CanDo(" + std::to_string(s) + ") answered " + StatusText(got) + with + ", expected 1");
      if (int n = env.BaseCalls(abi::kSelectorCanDo))
        f.Fail("CanDo(" + std::to_string(s) + ") asked the base helper " + std::to_string(n) +
               " times, expected the component to answer it itself");
    }
    for (int16_t s : asked) {
      env.kt.ClearLog();
      Status got = env.Call(instance.get(), abi::kSelectorCanDo, {Env::W(s)});
      if (got != answer)
        f.Fail("CanDo(" + std::to_string(s) + ") answered " + StatusText(got) + with + ", expected " +
               std::to_string(answer));
      // The answer alone could agree by chance, so the log has to show exactly one question passed
      // on.
      if (int n = env.BaseCalls(abi::kSelectorCanDo); n != 1)
        f.Fail("CanDo(" + std::to_string(s) + ") asked the base helper " + std::to_string(n) + " times, expected once");
    }
  }
  // Puts back the setting that RunCheck makes at the start of a check. The early return above
  // needs no such step, because the answer has not been changed by then.
  env.kt.SetBaseCanDoAnswer(-1);
  // The numbers 8 and 17 are the lengths of `served` and `asked`, written out by hand; they have
  // to change with the lists.
  return Conclude(env.check.name, panel.subtype, f,
                  "answers 1 for its 8 own selectors and the base helper's answer for 17 others, with 1 and 0");
}

// ---- table --------------------------------------------------------------------------------------

Result CheckTable(Env& env, const PanelLayout& panel) {
  Findings f;
  // The window's own rows first: each once, each of a value type of the protocol.
  for (size_t i = 0; i < panel.rows.size(); ++i) {
    const ShownRow& row = panel.rows[i];
    // Compares each row with the ones before it by class and id together, so the same id under two
    // classes is no duplicate.
    for (size_t j = 0; j < i; ++j)
      if (panel.rows[j].propertyClass == row.propertyClass && panel.rows[j].id == row.id)
        f.Fail("the window's rows hold " + RowName(row.propertyClass, row.id) + " twice");
    if (TypeSize(row.type) == 0)
      f.Fail("the window's row " + RowName(row.propertyClass, row.id) + ": type " + FourCCText(row.type) +
             " is not a value type of the protocol");
  }
  Instance instance(env);
  if (!OpenOn(env, instance, panel, env.NaturalTarget(panel), f))
    return Conclude(env.check.name, panel.subtype, f, "");
  // Each row's info: the type the window expects, and a size and flags that the protocol allows
  // for that type.
  for (const ShownRow& row : panel.rows) {
    std::string name = RowName(row.propertyClass, row.id);
    // The outputs start poisoned so that an info call that answers 0 without writing them is
    // caught: the type will not match, and the size and flags will fail RowProblems.
    FourCC type = kPoisonWord;
    uint32_t size = kPoisonWord, flags = kPoisonWord;
    Status status = env.Info(instance.get(), row.propertyClass, row.id, &type, &size, &flags);
    if (status != 0) {
      f.Fail(name + ": info answered " + StatusText(status) + ", expected 0 (a row of the table)");
      continue;
    }
    if (type != row.type)
      f.Fail(name + ": info answered " + FourCCText(type) + " " + std::to_string(size) + " " + FlagsText(flags) +
             ", expected a " + FourCCText(row.type) + " row");
    for (const auto& p : RowProblems(type, size, flags)) f.Fail(name + ": " + p);
    // Asked again with null outputs, where the component has to answer 0 without writing through
    // any of them.
    status = env.Info(instance.get(), row.propertyClass, row.id, nullptr, nullptr, nullptr);
    if (status != 0) f.Fail(name + ": info with no outputs answered " + StatusText(status) + ", expected 0");
  }
  // Ids outside the table are the base helper's: the component's answer is the one the base
  // helper gives itself, and it is asked for it.
  ComponentInstance base = nullptr;
  if (Status status = env.kt.OpenComponent(FourCC4("brnd"), FourCC4("base"), &base)) {
    f.Fail("cannot open a base helper to compare with: " + StatusText(status));
  } else {
    // The first probe is unknown in both parts. The second is the target token, which this file
    // sets through the base helper. The third, added below, takes a known id under a foreign class
    // and catches a lookup that compares the id alone.
    std::vector<std::pair<FourCC, FourCC>> probes = {{FourCC4("zzzz"), FourCC4("zzzz")},
                                                     {FourCC4("pprp"), FourCC4("ttkn")}};
    if (!panel.rows.empty()) probes.emplace_back(FourCC4("zzzz"), panel.rows[0].id);
    for (auto [c, id] : probes) {
      // A probe that happens to be in this panel's table is left out, since the component should
      // answer that one itself.
      if (FindRow(panel, c, id)) continue;
      FourCC t1 = kPoisonWord, t2 = kPoisonWord;
      uint32_t s1 = kPoisonWord, s2 = kPoisonWord, f1 = kPoisonWord, f2 = kPoisonWord;
      // The base helper is asked directly before the log is cleared. In the other order this call
      // would itself be counted, and a component that never forwards would seem to have done so.
      Status expected = env.Info(base, c, id, &t2, &s2, &f2);
      env.kt.ClearLog();
      Status got = env.Info(instance.get(), c, id, &t1, &s1, &f1);
      if (env.BaseCalls(abi::kSelectorGetPropertyInfo) == 0)
        f.Fail(RowName(c, id) + " (not in the table): the base helper was not asked");
      // The outputs are compared along with the status. Where the base helper leaves them alone
      // they keep their poison on both sides and still agree, so a component that fills them on a
      // refusal is noticed.
      if (got != expected || t1 != t2 || s1 != s2 || f1 != f2)
        f.Fail(RowName(c, id) + " (not in the table): info answered " + StatusText(got) + " " + FourCCText(t1) +
               " " + std::to_string(s1) + ", expected the base helper's " + StatusText(expected) + " " +
               FourCCText(t2) + " " + std::to_string(s2));
    }
    env.kt.CloseComponent(base);
  }
  return Conclude(env.check.name, panel.subtype, f,
                  Plural(panel.rows.size(), "row answers", "rows answer") +
                      " as the window knows it; other ids go to the base helper");
}

// ---- frame --------------------------------------------------------------------------------------

struct Poisoned {
  // Aligned for a pointer value. The largest claim made on it in the frame check is a row's size
  // plus 8, so 16 bytes for an 8-byte row, which leaves plenty of poison behind to show a write
  // that runs over.
  alignas(8) uint8_t bytes[64];
  Poisoned() { std::memset(bytes, kPoison, sizeof bytes); }
  // Looks from `from` to the end: 0 asks that nothing was written, and a row's size asks that
  // nothing was written behind the value.
  bool Untouched(size_t from = 0) const {
    for (size_t i = from; i < sizeof bytes; ++i)
      if (bytes[i] != kPoison) return false;
    return true;
  }
};

Result CheckFrame(Env& env, const PanelLayout& panel) {
  Findings f;
  Instance instance(env);
  if (!OpenOn(env, instance, panel, env.NaturalTarget(panel), f))
    return Conclude(env.check.name, panel.subtype, f, "");
  ComponentInstance i = instance.get();
  const std::vector<RowInfo> rows = env.Rows(i, panel);
  auto expect = [&](const std::string& what, Status got, Status expected) {
    if (got != expected) f.Fail(what + " answered " + StatusText(got) + ", expected " + StatusText(expected));
  };
  // The value of a row that can be both read and set, to see that the refused sets left it alone.
  // Pictures are new each time; a value that changes by itself (one that a thread of the
  // component updates) reads differently twice in a row and is not compared.
  auto read = [&](const RowInfo& row, std::vector<uint8_t>* out) {
    // Cleared first, so a read that is refused leaves it empty and does not keep the bytes of an
    // earlier one.
    out->clear();
    Poisoned b;
    if (env.Get(i, row.propertyClass, row.id, row.size, b.bytes, nullptr) == 0) out->assign(b.bytes, b.bytes + row.size);
  };
  auto comparable = [](const RowInfo& row) {
    return (row.flags & abi::kPropertyGettable) && (row.flags & abi::kPropertySettable) &&
           row.type != FourCC4("pict");
  };
  // No row has this name, so the expected status shows that the null value is refused before the
  // component looks for the row or turns to the base helper.
  expect("a set of zzzz/zzzz with a null value", env.Set(i, FourCC4("zzzz"), FourCC4("zzzz"), 4, nullptr), abi::kParamErr);
  for (const RowInfo& row : rows) {
    std::string name = RowName(row);
    const bool gettable = row.flags & abi::kPropertyGettable, settable = row.flags & abi::kPropertySettable;
    std::vector<uint8_t> was, now, again;
    if (comparable(row)) read(row, &was);

    // The size is right, so the null pointer is the only thing to refuse. Even a get-only row must
    // answer with the parameter error here, not with "not settable".
    expect(name + ": a set with a null value", env.Set(i, row.propertyClass, row.id, row.size, nullptr), abi::kParamErr);
    // Without this test, `row.size - 1` would wrap round to a huge number for a size of 0.
    if (row.size > 0) {
      Poisoned buffer;
      uint32_t used = kPoisonWord;
      // For a ui32 row this claims 3 bytes. A set-only row must give the size error as well, which
      // shows that the size is tested before the access; the refusal of the access itself is tried
      // further down with the right size.
      expect(name + ": a get with a " + std::to_string(row.size - 1) + "-byte buffer" +
                 (gettable ? "" : " (the size comes before the flags)"),
             env.Get(i, row.propertyClass, row.id, row.size - 1, buffer.bytes, &used), abi::kSizeErr);
      if (!buffer.Untouched() || used != kPoisonWord) f.Fail(name + ": the refused short get wrote to the caller");
      Poisoned value;
      expect(name + ": a set of " + std::to_string(row.size - 1) + " bytes" +
                 (settable ? "" : " (the size comes before the flags)"),
             env.Set(i, row.propertyClass, row.id, row.size - 1, value.bytes), abi::kSizeErr);
      if (!value.Untouched()) f.Fail(name + ": the refused short set wrote into the caller's value");
    }
    // The size is exact this time, so only the access can be the reason for the refusal. A get of
    // a set-only row and a set of a get-only row have different statuses.
    if (!gettable) {
      Poisoned buffer;
      uint32_t used = kPoisonWord;
      expect(name + ": a get of a set-only row", env.Get(i, row.propertyClass, row.id, row.size, buffer.bytes, &used),
             abi::kParamErr);
      if (!buffer.Untouched() || used != kPoisonWord) f.Fail(name + ": the refused get wrote to the caller");
    }
    if (!settable) {
      Poisoned value;
      expect(name + ": a set of a get-only row", env.Set(i, row.propertyClass, row.id, row.size, value.bytes),
             abi::kNotSettableErr);
      if (!value.Untouched()) f.Fail(name + ": the refused set wrote into the caller's value");
    }
    if (comparable(row)) {
      read(row, &now);
      read(row, &again);
      // By now every set tried on this row should have been refused. The second read tells a value
      // that one of them changed, which then stays put, from one that moves by itself.
      if (was != now && now == again) f.Fail(name + ": the value changed although every set was refused");
    }
    if (gettable) {
      // With room to spare: the value fills the row's size, size-used says so, the rest stays.
      Poisoned buffer;
      uint32_t used = kPoisonWord;
      // Taken right before the get, as CheckValue needs the number of pictures that were alive
      // without the one this get may make.
      int32_t pictures = env.kt.LiveCount(kLivePicture);
      // A 4-byte row is offered 12 bytes here: it must report 4 used and leave bytes 4 and up
      // poisoned. Reporting the buffer's size instead of the value's is what this catches.
      Status status = env.Get(i, row.propertyClass, row.id, row.size + 8, buffer.bytes, &used);
      if (IsPending(status)) {
        f.Pending(name);
      } else if (!IsFrameworkStatus(status)) {
        ++f.answered;
        f.Fail(name + ": a get answered " + StatusText(status) + ", not a framework status");
      } else if (status == 0) {
        ++f.answered;
        if (used != row.size)
          f.Fail(name + ": a get with a " + std::to_string(row.size + 8) + "-byte buffer gave size-used " +
                 std::to_string(used) + ", expected " + std::to_string(row.size));
        if (!buffer.Untouched(row.size)) f.Fail(name + ": a get wrote beyond the row's " + std::to_string(row.size) + " bytes");
        env.CheckValue(row, buffer.bytes, pictures, name, f, false);
      } else {
        ++f.answered;
        // This branch holds every framework status other than 0, the boolean 1 included. None of
        // them delivers a value, so size-used must keep its poison.
        if (used != kPoisonWord) f.Fail(name + ": a get that answered " + StatusText(status) + " wrote size-used");
      }
    }
  }
  return Conclude(env.check.name, panel.subtype, f,
                  "every row refuses null values, short sizes and the wrong access in the protocol's order, writing nothing");
}

// ---- read-all -----------------------------------------------------------------------------------

// Reads every gettable row into a buffer of the row's size, with poisoned bytes behind it to see
// that nothing is written beyond.
void ReadRows(Env& env, ComponentInstance i, const std::vector<RowInfo>& rows, const std::string& on,
              Findings& f) {
  for (const RowInfo& row : rows) {
    if (!row.Gettable()) continue;
    std::string where = RowName(row) + on;
    Poisoned buffer;
    uint32_t used = kPoisonWord;
    int32_t pictures = env.kt.LiveCount(kLivePicture);
    Status status = env.Get(i, row.propertyClass, row.id, row.size, buffer.bytes, &used);
    if (IsPending(status)) {
      // The bare row name, without `on`, keeps the row listed once however many targets it is read
      // on.
      f.Pending(RowName(row));
      continue;
    }
    ++f.answered;
    if (!IsFrameworkStatus(status)) {
      f.Fail(where + ": answered " + StatusText(status) + ", not a framework status");
      continue;
    }
    // Tested before the status is looked at, since a get that is refused may no more write past
    // the buffer than one that succeeds.
    if (!buffer.Untouched(row.size)) f.Fail(where + ": wrote beyond the caller's " + std::to_string(row.size) + "-byte buffer");
    if (status != 0) continue;  // a refusal the component may have reasons for (a target of another kind)
    if (used != row.size) f.Fail(where + ": size-used " + std::to_string(used) + ", expected " + std::to_string(row.size));
    env.CheckValue(row, buffer.bytes, pictures, where, f);
  }
}

Result CheckReadAll(Env& env, const PanelLayout& panel) {
  Findings f;
  std::vector<Token> targets = env.AllTargets();
  size_t gettable = 0;
  for (Token target : targets) {
    std::string on = " on " + env.Describe(target);
    int threads = ThreadCount();
    Live before = env.TakeLive();
    {
      Instance instance(env);
      if (OpenOn(env, instance, panel, target, f)) {
        std::vector<RowInfo> rows = env.Rows(instance.get(), panel);
        // Overwritten for each target, so the passed text gives the count of the last one opened.
        gettable = CountGettable(rows);
        ReadRows(env, instance.get(), rows, on, f);
        instance.Close();
      }
    }
    // Taken after the inner scope has ended, so the instance is closed whether or not OpenOn
    // succeeded. The objects the reads handed out must be gone with it, while pictures were
    // already disposed of in CheckValue.
    std::string left = LiveDifference(before, env.SettledLive(before, threads));
    if (!left.empty()) f.Fail("after Close" + on + ": " + left + " than before Open");
  }
  return Conclude(env.check.name, panel.subtype, f,
                  GettableRowsText(gettable) + " read on " + std::to_string(targets.size()) +
                      " targets: valid values, nothing left alive");
}

// ---- random-sets --------------------------------------------------------------------------------

Result CheckRandomSets(Env& env, const PanelLayout& panel) {
  Findings f;
  uint32_t seed = env.run.seed;
  // Names this check and the seed, which is all it takes to repeat the steps: the sequence depends
  // on the seed and the subtype alone.
  std::string reproduce = " (seed " + std::to_string(seed) + ": reproduce with --include '^random-sets$' --seed " +
                          std::to_string(seed) + ")";
  Random random(SeedFor(seed, panel.subtype));
  int threads = ThreadCount();
  Live before = env.TakeLive();
  {
    Instance instance(env);
    if (OpenOn(env, instance, panel, env.NaturalTarget(panel), f)) {
      ComponentInstance i = instance.get();
      const std::vector<RowInfo> rows = env.Rows(i, panel);
      // Builds a row that the component did not describe, so that the sets below can treat known
      // and invented rows alike. Its type and flags are not consulted when the set is made.
      auto made_up = [](FourCC c, FourCC id, FourCC type, uint32_t size, uint32_t flags) {
        RowInfo row;
        row.propertyClass = c;
        row.id = id;
        row.type = row.expectedType = type;
        row.size = size;
        row.flags = flags;
        return row;
      };
      auto randomCode = [&] {
        uint32_t c = 0;
        // Shifts in one lower-case letter at a time, the first drawn ending in the top byte. Four
        // draws are used for each code.
        for (int k = 0; k < 4; ++k) c = (c << 8) | uint32_t('a' + random.Below(26));
        return c;
      };
      // Ten failures are enough to show a broken component, so the run stops there. The test is
      // made between steps, so the last step may push the number past ten.
      for (int step = 1; step <= kRandomSteps && f.failures.size() < 10; ++step) {
        RowInfo row;
        // Out of 100: 70 take a real row, 8 the target token, 6 the clear command, 8 a real id
        // under a random class, and 8 a wholly invented row. When there are no usable rows, the
        // first share falls to the target token and the fourth to the invented row.
        uint32_t pick = random.Below(100);
        if (pick < 70 && !rows.empty()) row = rows[random.Below(rows.size())];
        else if (pick < 78) row = made_up(FourCC4("pprp"), FourCC4("ttkn"), FourCC4("ui32"), 4, 0x0A);
        else if (pick < 84) row = made_up(FourCC4("pcmd"), FourCC4("cler"), FourCC4("bool"), 1, 0x02);
        else if (pick < 92 && !rows.empty()) {
          row = rows[random.Below(rows.size())];
          row.propertyClass = randomCode();  // one of its ids under another class
        } else {
          FourCC c = randomCode(), id = randomCode();  // in this order, for the seed's sake
          row = made_up(c, id, 0, random.Below(9), 0);
        }
        uint32_t size;
        // One byte short, exact, 1 to 8 bytes too long, or anything from 0 to 32. The rows picked
        // here are 8 bytes at most, so the largest size is 32 and stays within the 64 bytes of
        // `value`.
        switch (random.Below(4)) {
          case 0: size = row.size > 0 ? row.size - 1 : 0; break;
          case 1: size = row.size; break;
          case 2: size = row.size + 1 + random.Below(8); break;
          default: size = random.Below(33); break;
        }
        alignas(8) uint8_t value[64];
        // All 64 bytes are drawn on every step, even when they are replaced below, so the number
        // of draws here does not depend on the size chosen.
        for (auto& b : value) b = uint8_t(random.Next());
        std::string valueText = "random bytes";
        ObjectRef made = nullptr;
        // One case in six each for an object, zeros and a small word; the remaining three keep the
        // random bytes.
        switch (random.Below(6)) {
          case 0: {  // an object, most often of the wrong kind for the row
            int32_t number = int32_t(random.Next());
            switch (random.Below(4)) {
              case 0:
                made = env.s.Op<abi::sig::ObStringCreateWithBytes>(abi::sel::ObStringCreateWithBytes)(
                    nullptr, reinterpret_cast<const uint8_t*>("abc"), 3, abi::kEncodingUTF8, 0);
                valueText = "a string";
                break;
              case 1:
                made = env.s.Op<abi::sig::ObNumberCreate>(abi::sel::ObNumberCreate)(nullptr, abi::kNumberLong, &number);
                valueText = "a number";
                break;
              case 2:
                made = env.s.Op<abi::sig::ObArrayCreateMutable>(abi::sel::ObArrayCreateMutable)(nullptr, 0, nullptr);
                valueText = "an array";
                break;
              default:
                made = env.s.Op<abi::sig::ObDictCreateMutable>(abi::sel::ObDictCreateMutable)(nullptr, 0, nullptr, nullptr);
                valueText = "a dictionary";
                break;
            }
            // Only the leading bytes become the pointer, and the rest stay random. Whether the
            // component reads it as an object depends on the row and the size picked above.
            std::memcpy(value, &made, sizeof made);
            break;
          }
          case 1:
            std::memset(value, 0, sizeof value);
            valueText = "zeros";
            break;
          case 2: {
            // Values 0 to 3 are small enough to be taken for a boolean or a choice, which random
            // bytes would rarely hit.
            uint32_t small = random.Below(4);
            std::memcpy(value, &small, sizeof small);
            valueText = "the word " + std::to_string(small);
            break;
          }
          default:
            break;
        }
        Status status = env.Set(i, row.propertyClass, row.id, size, value);
        if (!IsFrameworkStatus(status))
          f.Fail("step " + std::to_string(step) + ": a set of " + RowName(row) + " with " + std::to_string(size) +
                 " bytes (" + valueText + ") answered " + StatusText(status) + ", not a framework status");
        // The check gives up its own reference right after the set. A component that keeps the
        // object must hold a reference of its own; if it does not, a later read finds a value that
        // is no live object.
        if (made) env.s.Op<abi::sig::ObRelease>(abi::sel::ObRelease)(made);
        if (random.Chance(15)) {  // and now and then a read: the component still answers soundly
          Findings reads;
          ReadRows(env, i, rows, " after step " + std::to_string(step), reads);
          // Only failures are carried over. Warnings and rows not built yet belong to the read-all
          // check and would repeat many times here.
          for (auto& text : reads.failures) f.Fail(text);
        }
        // Nothing in this check reads the log; clearing it at each step keeps it from growing over
        // hundreds of sets.
        env.kt.ClearLog();
      }
      instance.Close();
    }
  }
  std::string left = LiveDifference(before, env.SettledLive(before, threads));
  if (!left.empty()) f.Fail("after Close: " + left + " than before Open");
  Result r = Conclude(env.check.name, panel.subtype, f,
                      std::to_string(kRandomSteps) + " random sets (seed " + std::to_string(seed) +
                          "): framework statuses only, nothing left alive");
  // Added after Conclude so that it stands at the end of the shortened detail, and only on a
  // failure, where there is something to reproduce.
  if (r.verdict == Verdict::kFailed) r.detail += reproduce;
  return r;
}

// ---- oom-open -----------------------------------------------------------------------------------

Result CheckOomOpen(Env& env, const PanelLayout& panel) {
  Findings f;
  int rounds = 0;
  // Each round opens the component afresh with a later allocation failing, until a round gets
  // through with none failing. That last round shows that every allocation Open makes has had its
  // turn.
  for (int nth = 1;; ++nth) {
    if (nth > kMaxSweepRounds) {
      f.Fail("allocations still failing after " + std::to_string(kMaxSweepRounds) + " rounds");
      break;
    }
    std::string round = "round " + std::to_string(nth);
    int threads = ThreadCount();
    Live before = env.TakeLive();
    // Armed after the snapshot and disarmed right after Open, so the failure can only fall within
    // Open and neither Close nor the later rounds are disturbed.
    env.kt.FailAllocation(nth);
    ComponentInstance instance = nullptr;
    Status status = env.kt.OpenComponent(FourCC4("brnd"), Code(panel.subtype), &instance);
    // Read before the injection is switched off, while the count still belongs to this round. The
    // sweep relies on it starting anew with each FailAllocation.
    bool injected = env.kt.AllocationsInjected() > 0;
    env.kt.FailAllocation(0);
    rounds = nth;
    if (status == 0) {
      if (Status closed = env.kt.CloseComponent(instance))
        f.Fail(round + ": Close answered " + StatusText(closed) + ", expected 0");
    }
    // Compared in every round, whether Open succeeded or not: an Open that fails half way has to
    // give back what it had already made.
    std::string left = LiveDifference(before, env.SettledLive(before, threads));
    if (!left.empty()) f.Fail(round + " (allocation " + std::to_string(nth) + " failing): " + left + " after Close");
    // No allocation was left to fail, so Open must have worked as usual, and the sweep is over.
    if (!injected) {
      if (status != 0) f.Fail(round + ": with no allocation failing Open answered " + StatusText(status) + ", expected 0");
      break;
    }
    // The expected answer, -108. Success despite a failed allocation is a warning, as the
    // component may manage without it; another negative framework status is a warning too; the
    // boolean 1 and unknown codes are failures.
    if (status == abi::kMemFullErr) continue;
    if (status == 0) f.Warn(round + ": an allocation failed, yet Open answered 0");
    else if (IsFrameworkStatus(status) && status < 0) f.Warn(round + ": Open answered " + StatusText(status) + ", expected -108");
    else f.Fail(round + ": Open answered " + StatusText(status) + ", expected -108");
  }
  // The last round had no failure and is not counted: if Open makes three allocations, rounds 1 to
  // 3 fail, round 4 gets through, and the text says 3.
  return Conclude(env.check.name, panel.subtype, f,
                  Plural(size_t(rounds - 1), "failing allocation", "failing allocations") +
                      " in Open: -108 each time, nothing left alive");
}

// ---- oom-read -----------------------------------------------------------------------------------

Result CheckOomRead(Env& env, const PanelLayout& panel) {
  Findings f;
  int injectedRounds = 0;
  size_t gettable = 0;
  for (Token target : env.AllTargets()) {
    std::string on = " on " + env.Describe(target);
    for (int nth = 1;; ++nth) {
      if (nth > kMaxSweepRounds) {
        f.Fail("allocations still failing after " + std::to_string(kMaxSweepRounds) + " rounds" + on);
        break;
      }
      std::string round = "round " + std::to_string(nth) + on;
      int threads = ThreadCount();
      Live before = env.TakeLive();
      bool injected = false;
      {
        Instance instance(env);
        // Opened before anything is made to fail, since the oom-open check covers Open. If it
        // fails even so, the break ends the sweep for this target and the next target is tried.
        Status status = instance.Open(panel.subtype);
        if (status != 0) {
          f.Fail("Open" + on + " answered " + StatusText(status) + ", expected 0");
          break;
        }
        const std::vector<RowInfo> rows = env.Rows(instance.get(), panel);  // before any failure
        gettable = CountGettable(rows);
        // One count runs through the target set and all the reads. If the target set makes two
        // allocations and the first get two more, then with nth = 5 the failure falls in the
        // second get.
        env.kt.FailAllocation(nth);
        status = env.SetTarget(instance.get(), target);
        // Tells the call that was hit from the others by comparing the number of injected failures
        // before and after it. Calls that were not hit only need a framework status, since an
        // earlier failure may have left them nothing to answer with.
        auto judge = [&](const std::string& what, Status got, int injectedBefore) {
          if (!IsFrameworkStatus(got)) {
            f.Fail(round + ": " + what + " answered " + StatusText(got) + ", not a framework status");
          } else if (env.kt.AllocationsInjected() > injectedBefore) {  // the failure hit this call
            // -108, or another status of the component's own; not a success, not a boolean
            if (got == 0) f.Warn(round + ": an allocation failed in " + what + ", yet it answered 0");
            else if (got > 0)
              f.Fail(round + ": " + what + " answered " + StatusText(got) + " after an allocation failed in it");
          }
        };
        // Nothing has been injected yet at this point of the round, hence the 0.
        judge("the target token set", status, 0);
        for (const RowInfo& row : rows) {
          if (!row.Gettable()) continue;
          Poisoned buffer;
          int injectedBefore = env.kt.AllocationsInjected();
          int32_t pictures = env.kt.LiveCount(kLivePicture);
          Status got = env.Get(instance.get(), row.propertyClass, row.id, row.size, buffer.bytes, nullptr);
          if (IsPending(got)) {
            f.Pending(RowName(row));
            continue;
          }
          ++f.answered;
          judge("a get of " + RowName(row), got, injectedBefore);
          // CheckValue is not used here, because a get may rightly fail in this check. The picture
          // is disposed of by hand instead, so that it does not count as left alive after Close.
          if (row.type == FourCC4("pict")) {
            abi::Handle picture = nullptr;
            std::memcpy(&picture, buffer.bytes, sizeof picture);
            // The status is tested before the pointer is used: after a refused get the buffer
            // still holds poison, which is not null.
            if (got == 0 && picture) env.s.Op<abi::sig::HostDisposeHandle>(abi::sel::HostDisposeHandle)(picture);
            else if (got != 0 && env.kt.LiveCount(kLivePicture) != pictures)
              f.Fail(round + ": a get of " + RowName(row) + " answered " + StatusText(got) + " and left a picture alive");
          }
        }
        // Read and then switched off before Close, so that closing runs with allocations working
        // again.
        injected = env.kt.AllocationsInjected() > 0;
        env.kt.FailAllocation(0);
        if (Status closed = instance.Close()) f.Fail(round + ": Close answered " + StatusText(closed) + ", expected 0");
      }
      std::string left = LiveDifference(before, env.SettledLive(before, threads));
      if (!left.empty()) f.Fail(round + ": " + left + " after Close");
      // A round without an injected failure has made every allocation of the set and the reads, so
      // this target is done. Only rounds with a failure are counted for the passed text.
      if (!injected) break;
      ++injectedRounds;
    }
  }
  std::string passed = injectedRounds == 0
      ? "no allocation while reading " + GettableRowsText(gettable) + " on " + Plural(env.AllTargets().size(), "target", "targets")
      : Plural(size_t(injectedRounds), "failing allocation", "failing allocations") + " while reading " +
            GettableRowsText(gettable) + ": sound statuses, nothing left alive";
  return Conclude(env.check.name, panel.subtype, f, passed);
}

// ---- threads ------------------------------------------------------------------------------------

Result CheckThreads(Env& env, const PanelLayout& panel) {
  Findings f;
  int before = ThreadCount();
  // A count that cannot be had is a warning and not a pass, since nothing was checked.
  if (before < 0) {
    f.Warn("the threads of this process cannot be counted here");
    return Conclude(env.check.name, panel.subtype, f, "");
  }
  int most = before;
  {
    Instance instance(env);
    if (OpenOn(env, instance, panel, env.NaturalTarget(panel), f)) {
      Findings reads;  // read-all judges the values; here only the threads count
      ReadRows(env, instance.get(), env.Rows(instance.get(), panel), "", reads);
      // A single sample after the reads, for the report only. The verdict rests on the count after
      // Close.
      most = std::max(most, ThreadCount());
      instance.Close();
    }
  }
  // The clock starts once the instance is closed. A thread may still be finishing its work, so the
  // count is polled every 10 ms until it is back to the starting number or the time is up.
  auto start = std::chrono::steady_clock::now();
  int now = ThreadCount();
  while (now > before && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kThreadEndMilliseconds)) {
    SleepMilliseconds(10);
    now = ThreadCount();
  }
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  char text[200];
  if (now > before) {
    std::snprintf(text, sizeof text, "%d threads run %.1f s after Close, expected %d as before Open: a thread the component started has not ended",
                  now, waited, before);
    // Fail copies the text into a string, so the buffer can be used again for the passed detail
    // below.
    f.Fail(text);
  }
  std::snprintf(text, sizeof text, "threads: %d before Open, %d while open, %d again %.2f s after Close",
                before, most, now, waited);
  return Conclude(env.check.name, panel.subtype, f, text);
}

// ---- the list -----------------------------------------------------------------------------------

using CheckFunction = Result (*)(Env&, const PanelLayout&);

// Ties a check's public description to the function that runs it. The function stays private to
// this file; callers know a check by its CheckInfo and RunCheck finds the function by name.
struct CheckEntry {
  CheckInfo info;
  CheckFunction run;
};

// The one place where a check is registered. The order is the one Checks() passes on, and names
// must be unique, because FindCheck takes the first match while RunCheck takes the last.
const std::vector<CheckEntry>& Entries() {
  static const std::vector<CheckEntry> entries = {
      {{"exports", "which of the eight entry points the library exports; each answers Version", false}, &CheckExports},
      {{"open-close", "each component opens on a movie and on a track and closes with 0, leaving nothing alive", false}, &CheckOpenClose},
      {{"version", "Version answers a version of interface 1, the same before and after Open", false}, &CheckVersion},
      {{"cando", "CanDo answers 1 for the selectors a component serves, the base helper's answer for the rest", false}, &CheckCanDo},
      {{"table", "the rows answer as the window knows them, with the table's invariants; other ids go to the base helper", false}, &CheckTable},
      {{"frame", "null values, short sizes and the wrong access are refused in the protocol's order, writing nothing", false}, &CheckFrame},
      {{"read-all", "every gettable row on the movie and each track: framework statuses, live values, nothing left alive", false}, &CheckReadAll},
      {{"random-sets", "seeded random sets: framework statuses only, no crash, nothing left alive", true}, &CheckRandomSets},
      {{"oom-open", "allocation 1, 2, 3, ... failing in Open: -108 each time, nothing left alive", false}, &CheckOomOpen},
      {{"oom-read", "allocation 1, 2, 3, ... failing while reading every row: sound statuses, nothing left alive", false}, &CheckOomRead},
      {{"threads", "every thread a component starts has ended soon after Close", false}, &CheckThreads},
  };
  return entries;
}

}  // namespace

// Built once and never changed after that, so the pointers that FindCheck hands out stay good for
// the life of the process.
const std::vector<CheckInfo>& Checks() {
  static const std::vector<CheckInfo> checks = [] {
    std::vector<CheckInfo> out;
    for (const auto& e : Entries()) out.push_back(e.info);
    return out;
  }();
  return checks;
}

// The name must match exactly, case included; null means there is no such check.
const CheckInfo* FindCheck(const std::string& name) {
  for (const auto& c : Checks())
    if (name == c.name) return &c;
  return nullptr;
}

// Taken from the window's panels, so a panel added there is visited here as well.
// CheckRun::firstComponent is an index into this list and shifts its meaning when the order
// changes.
const std::vector<std::string>& ComponentOrder() {
  static const std::vector<std::string> order = [] {
    std::vector<std::string> out;
    for (const auto& panel : Panels()) out.push_back(panel.subtype);
    return out;
  }();
  return order;
}

void RunCheck(Session& session, const CheckInfo& check, const CheckRun& run, ResultSink& sink) {
  // Reported once for the whole library under "*", since no component can be visited.
  // BeginComponent is not called in this case.
  if (!session.libraryError.empty()) {
    sink.Report({check.name, "*", Verdict::kFailed, session.libraryError, {}});
    return;
  }
  CheckFunction function = nullptr;
  // The function stays null for a name that is not in the list, so `check` has to be one of those
  // from Checks().
  for (const auto& e : Entries())
    if (std::strcmp(e.info.name, check.name) == 0) function = e.run;
  session.kt.ResetControlState();
  session.kt.SetBaseCanDoAnswer(-1);
  Env env(session, check, run);
  std::string message;
  if (!env.LoadMovie(&message)) {
    sink.Report({check.name, "*", Verdict::kFailed, message, {}});
    return;
  }
  const auto& order = ComponentOrder();
  for (size_t k = run.firstComponent; k < order.size(); ++k) {
    const PanelLayout* panel = FindPanel(order[k]);
    // Announced before any work on the component, so that the receiver knows which one was being
    // checked if the process crashes or hangs in it.
    sink.BeginComponent(order[k]);
    // The exports check is let through for components without an entry point, because reporting
    // them is its task. The other checks would call something that is not there.
    if (std::strcmp(check.name, "exports") != 0 && !session.entries.count(order[k]))
      sink.Report({check.name, order[k], Verdict::kSkipped, "the library does not carry brnd/" + order[k], {}});
    else
      sink.Report(function(env, *panel));
    session.kt.ClearLog();
    // Comes after the report, so a component that was begun but not ended is one whose check did
    // not finish.
    sink.EndComponent(order[k]);
  }
  // A single missing component is only skipped, but a library that carries none of them has
  // nothing to check, so that is a failure of the library as a whole.
  if (std::strcmp(check.name, "exports") == 0 && session.entries.empty())
    sink.Report({check.name, "*", Verdict::kFailed,
                 "the library exports none of the eight Brindle_<subtype>_ComponentDispatch entry points", {}});
  env.DisposeMovie();
}

}  // namespace propwin::validate
