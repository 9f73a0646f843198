// The validator's harness, shared by its checks: the loaded libraries, the words of its reports,
// what a check finds on a component and how it concludes, the live-object ledger, and the
// environment in which a check calls the components as the framework does. The checks are in
// checks_entry.cpp (entry points and selectors), checks_rows.cpp (the property
// rows) and checks_resources.cpp (memory and threads); their list in checks.cpp.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "abi/components.h"
#include "abi/dynamic_library.h"
#include "abi/host_operations.h"
#include "abi/poison.h"
#include "abi/protocol.h"
#include "kinetrope/control/control_api.h"
#include "kinetrope/core/statuses.h"
#include "tools/propwin/validate/validate.h"
#include "tools/propwin/format/values.h"
#include "tools/propwin/panels/panel.h"
#include "tools/propwin/session/session.h"

namespace propwin::validate {

using plugin_abi::ComponentInstance;
using plugin_abi::FourCC;
using plugin_abi::FourCC4;
using plugin_abi::ObjectRef;
using plugin_abi::Status;
using plugin_abi::Token;

// ---- the loaded libraries ----------------------------------------------------------------------

class LoadedLibraries {
 public:
  HostSession host;
  KinetropeControl& kt = host.kt();
  std::string libraryPath;
  std::string libraryError;  // why the library could not be loaded; empty when it was
  std::map<std::string, plugin_abi::ComponentEntry> entries;  // the entry points it exports, by subtype

  bool LoadFramework(std::string* message) {
    return host.LoadFramework(hostutil::ExecutableFolder(), message);
  }

  // Asks the component service to load the library and register its entry points, as the
  // framework does; then looks the entry points of the component list up itself to know which
  // ones it exports.
  void LoadLibrary(const std::string& library) {
    libraryPath = hostkit::PathBeside(hostutil::ExecutableFolder(), library);
    std::string message;
    if (host.standIn().LoadComponentLibrary(libraryPath, &message) < 0) {
      libraryError = message;
      return;
    }
    if (!library_.Open(libraryPath, &libraryError)) return;
    for (const plugin_abi::ComponentName& component : plugin_abi::kComponents)
      if (plugin_abi::ComponentEntry entry = library_.Entry(component.subtype)) entries[component.subtype] = entry;
  }

  template <class Signature>
  Signature* Op(uint32_t selector) {
    return Operation<Signature>(kt, selector);
  }

 private:
  hostkit::ComponentLibrary library_;
};

// ---- words (harness.cpp) ---------------------------------------------------------------

constexpr uint8_t kPoison = hostutil::kPoisonByte;  // the bytes of a buffer that nothing may write
using hostutil::kPoisonWord;
constexpr int kRandomSteps = 400;  // random sets per component
constexpr int kMaxSweepRounds = 400;
constexpr int kThreadEndMilliseconds = 3000;  // how long a component's thread may outlive Close

std::string Hex(uint32_t value);
std::string FlagsHex(uint32_t flags);
std::string RowName(FourCC propertyClass, FourCC id);
std::string RowName(const RowInfo& row);
bool IsFrameworkStatus(Status status);
bool IsPending(Status status);

// ---- the property rows' invariants (checks_rows.cpp) -----------------------------------

bool IsObjectType(FourCC type);
uint32_t TypeSize(FourCC type);

// ---- what one check finds on one component ------------------------------------------------------

// What a kind of warning means and what to do about it: one for each kind, shared by every
// warning of that kind, so that a report says it once however many times the warning was seen.
struct Advice {
  const char* meaning;   // why what was seen matters
  const char* whatToDo;  // how to mend it, or when it may be left as it is
};

struct Warning {
  std::string seen;      // what was got against what was expected
  const Advice* advice;  // borrowed: a constant of the check that warns
};

struct Findings {
  std::vector<std::string> failures;
  std::vector<Warning> warnings;
  int pending = 0;   // calls that answered "not built yet"
  int answered = 0;  // calls that answered otherwise
  std::vector<std::string> pendingRows;  // the rows that did, each once

  void Fail(std::string text) { failures.push_back(std::move(text)); }
  void Warn(std::string seen, const Advice& advice) { warnings.push_back({std::move(seen), &advice}); }
  void Pending(const std::string& row) {
    ++pending;
    if (std::find(pendingRows.begin(), pendingRows.end(), row) == pendingRows.end()) pendingRows.push_back(row);
  }
};

std::string Plural(size_t n, const std::string& one, const std::string& many);
std::string Summarise(const std::vector<std::string>& lines);
Result Conclude(const std::string& check, const std::string& component, const Findings& f,
                const std::string& passedDetail);

// ---- the live-object ledger ---------------------------------------------------------------------

struct Live {
  std::array<int32_t, kLiveKindCount> counts{};
  bool operator==(const Live&) const = default;
};

std::string LiveDifference(const Live& before, const Live& after);

// ---- one run of a check --------------------------------------------------------------------------

class Env {
 public:
  Env(LoadedLibraries& session, const CheckInfo& check, const CheckRun& run)
      : s(session), kt(session.kt), check(check), run(run) {}

  LoadedLibraries& s;
  KinetropeControl& kt;
  const CheckInfo& check;
  const CheckRun& run;
  Token movie = -1;
  std::vector<Token> tracks;
  std::vector<FourCC> trackTypes;

  bool LoadMovie(std::string* message) {
    std::string error;
    movie = s.host.LoadMovie(run.movie, &error);
    if (movie == -1) {
      *message = (run.movie.empty() ? "cannot load the sample movie: " : "cannot load the movie: ") + error;
      return false;
    }
    auto get = s.Op<plugin_abi::sig::HostGetTypedProperty>(plugin_abi::sel::HostGetTypedProperty);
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
      if (tracks[i] == target) return "track " + std::to_string(i + 1) + " (" + hostkit::PrintableCodeText(trackTypes[i]) + ")";
    return "token " + std::to_string(target);
  }

  // The panel's first track of its kind (track 1 when there is none), or the movie for the
  // panels that show the movie.
  Token NaturalTarget(const PanelLayout& panel) const {
    return panel.targetTrackType ? TrackTarget(panel) : movie;
  }
  Token TrackTarget(const PanelLayout& panel) const {
    if (panel.targetTrackType)
      for (size_t i = 0; i < tracks.size(); ++i)
        if (trackTypes[i] == hostkit::Code(panel.targetTrackType)) return tracks[i];
    return tracks.empty() ? movie : tracks[0];
  }
  std::vector<Token> AllTargets() const {
    std::vector<Token> all{movie};
    all.insert(all.end(), tracks.begin(), tracks.end());
    return all;
  }

  // The panel's rows as the open instance describes them: those whose info answered 0 with the
  // size of their type. The others are the table check's to report; the checks that call the
  // rows leave them out, since a buffer made to the size they answer could not be trusted.
  std::vector<RowInfo> Rows(ComponentInstance instance, const PanelLayout& panel) {
    std::vector<RowInfo> rows = DescribeRows(kt, instance, panel, true);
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
    return hostkit::Call(kt, instance, selector, words);
  }
  Status Info(ComponentInstance i, FourCC c, FourCC id, FourCC* type, uint32_t* size, uint32_t* flags) {
    return hostkit::Info(kt, i, c, id, type, size, flags);
  }
  Status Get(ComponentInstance i, FourCC c, FourCC id, uint32_t bufferSize, void* buffer, uint32_t* used) {
    return hostkit::Get(kt, i, c, id, bufferSize, buffer, used);
  }
  Status Set(ComponentInstance i, FourCC c, FourCC id, uint32_t size, const void* value) {
    return hostkit::Set(kt, i, c, id, size, value);
  }
  // The window's first call on a panel: its target token, through the base helper's ttkn.
  Status SetTarget(ComponentInstance i, Token target) { return hostkit::SetTarget(kt, i, target); }

  // Calls on base helpers with this selector since the log was last cleared.
  int BaseCalls(int16_t selector) {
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
    void* pointer = nullptr;
    if (row.size == sizeof pointer) std::memcpy(&pointer, buffer, sizeof pointer);
    if (row.type == FourCC4("pict")) {
      int32_t made = kt.LiveCount(kLivePicture) - picturesBefore;
      // A null picture is an answer: a row may have nothing to draw (a track without a mask).
      if (!pointer) {
        if (made != 0) f.Fail(where + ": answered 0 and no picture, yet " + std::to_string(made) + " pictures more are alive");
        return;
      }
      int32_t size = s.Op<plugin_abi::sig::HostHandleSize>(plugin_abi::sel::HostHandleSize)(static_cast<plugin_abi::Handle>(pointer));
      if (made != 1) f.Fail(where + ": not a new picture (" + std::to_string(made) + " pictures more alive, expected 1)");
      else if (size <= 0) f.Fail(where + ": a picture of " + std::to_string(size) + " bytes");
      s.Op<plugin_abi::sig::HostDisposeHandle>(plugin_abi::sel::HostDisposeHandle)(static_cast<plugin_abi::Handle>(pointer));
      if (made == 1 && kt.LiveCount(kLivePicture) != picturesBefore)
        f.Fail(where + ": the caller cannot dispose of the picture it got");
      return;
    }
    if (!IsObjectType(row.type) || !probeObjects) return;
    std::string expected = row.type == FourCC4("obst") ? "string"
                           : row.type == FourCC4("obma") ? "array" : "dictionary";
    std::string kind = ObjectKind(static_cast<ObjectRef>(pointer));
    if (kind != expected && kind != "null")
      f.Fail(where + ": the value is " + (kind == "no live object" ? kind : "a " + kind) +
             ", expected a live " + expected);
  }
};

// An instance opened through the component service, closed when it goes out of scope.
class Instance {
 public:
  explicit Instance(Env& env) : env_(env) {}
  Status Open(const std::string& subtype) { return instance_.Open(env_.kt, subtype); }
  Status Close() { return instance_.Close(); }
  ComponentInstance get() const { return instance_.get(); }

 private:
  Env& env_;
  hostkit::Instance instance_;
};

bool OpenOn(Env& env, Instance& instance, const PanelLayout& panel, Token target, Findings& f);
size_t CountGettable(const std::vector<RowInfo>& rows);
std::string GettableRowsText(size_t n);

struct Poisoned {
  alignas(8) uint8_t bytes[64];
  Poisoned() { std::memset(bytes, kPoison, sizeof bytes); }
  bool Untouched(size_t from = 0) const {
    for (size_t i = from; i < sizeof bytes; ++i)
      if (bytes[i] != kPoison) return false;
    return true;
  }
};

void ReadRows(Env& env, ComponentInstance i, const std::vector<RowInfo>& rows, const std::string& on,
              Findings& f);

// ---- the checks ---------------------------------------------------------------------------------

// checks_entry.cpp
Result CheckExports(Env& env, const PanelLayout& panel);
Result CheckOpenClose(Env& env, const PanelLayout& panel);
Result CheckVersion(Env& env, const PanelLayout& panel);
Result CheckCanDo(Env& env, const PanelLayout& panel);
// checks_rows.cpp
Result CheckTable(Env& env, const PanelLayout& panel);
Result CheckFrame(Env& env, const PanelLayout& panel);
Result CheckReadAll(Env& env, const PanelLayout& panel);
Result CheckRandomSets(Env& env, const PanelLayout& panel);
// checks_resources.cpp
Result CheckOomOpen(Env& env, const PanelLayout& panel);
Result CheckOomRead(Env& env, const PanelLayout& panel);
Result CheckThreads(Env& env, const PanelLayout& panel);

}  // namespace propwin::validate
