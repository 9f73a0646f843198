// The host side of a session with the stand-in: Kinetrope.kts loaded by full path with its control
// interface bound, a component library loaded through its component service (and, for hosts
// that call entry points themselves, looked up by name), instances opened through the service and
// closed when they go, the calls hosts make on them, and the movie calls every host repeats. Part of
// hostkit (hostkit/hostkit.h).
//
// Threads: the stand-in serves any thread, but a host keeps one StandIn for the process and makes
// these calls from the threads it chooses; nothing here locks. [calling thread]
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "abi/dynamic_library.h"
#include "abi/host_operations.h"
#include "abi/types.h"
#include "hostkit/blocks.h"
#include "kinetrope/control_api.h"

namespace hostkit {

// The framework's own call of a routine with an instance's storage (_CallComponentFunctionWithStorage).
using CallWithStorageFunction = plugin_abi::sig::CallComponentFunctionWithStorage*;

// "folder/name" for a bare name, the text itself when it is a path already (it holds a separator).
std::string PathBeside(const std::string& folder, const std::string& nameOrPath);

// Kinetrope.kts, loaded by full path, and its control interface. A host keeps one for the life of
// the process (the libraries it loads stay loaded, as the framework keeps them); it neither moves
// nor copies, since instances and callers hold its control interface by address.
class StandIn {
 public:
  StandIn() = default;
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  // Loads the stand-in at `fullPath` and binds every control function; false with a message
  // ("cannot load the framework: ...", "the framework library lacks Kinetrope_...").
  bool Load(const std::string& fullPath, std::string* message);
  bool loaded() const { return loaded_; }

  // Asks the component service to load the component library at `fullPath` and register its entry
  // points by name, as the framework does: the number of components registered. When that is 0 or
  // less, *message (may be null) says why ("cannot load PATH: ...").
  int32_t LoadComponentLibrary(const std::string& fullPath, std::string* message);

  // The control interface, bound by Load. Borrowed for the life of the StandIn.
  KinetropeControl& kt() { return kt_; }
  const KinetropeControl& kt() const { return kt_; }

  // The stand-in's handler of a host operation (plugin_abi::sig::<name>), called directly; null when
  // it has none.
  template <class Signature>
  Signature* Op(uint32_t selector) const {
    return Operation<Signature>(kt_, selector);
  }
  // An export of the stand-in by name; null when it has none.
  void* Symbol(const char* name) const { return library_.Symbol(name); }
  // The framework's with-storage call; null when the stand-in does not export it.
  CallWithStorageFunction CallWithStorage() const;

 private:
  hostutil::DynamicLibrary library_;
  KinetropeControl kt_{};
  bool loaded_ = false;
};

// A component library opened by the host itself (a second reference beside the component
// service's), for hosts that call entry points directly: the validator, the benchmarks.
class ComponentLibrary {
 public:
  // Opens the library at `fullPath`; false with "cannot load PATH: ..." in *message.
  bool Open(const std::string& fullPath, std::string* message);
  // The entry point of a component of abi/components.def under its exported name; null when the
  // library does not export it or the subtype is not on the list.
  plugin_abi::ComponentEntry Entry(std::string_view subtype) const;
  const std::string& path() const { return path_; }

 private:
  hostutil::DynamicLibrary library_;
  std::string path_;
};

// ---- calls on an open instance, through the component service (Kinetrope_CallComponent) ----------

// `selector` with these words; the component's answer.
plugin_abi::Status Call(const KinetropeControl& kt, plugin_abi::ComponentInstance instance, int16_t selector,
                        std::initializer_list<uintptr_t> words = {});
// Calls `instance` with a block made before.
inline plugin_abi::Status Call(const KinetropeControl& kt, plugin_abi::ComponentInstance instance,
                               plugin_abi::ParameterBlock block) {
  return kt.CallComponent(instance, &block);
}
plugin_abi::Status Info(const KinetropeControl& kt, plugin_abi::ComponentInstance instance,
                        plugin_abi::FourCC propertyClass, plugin_abi::FourCC id, plugin_abi::FourCC* type,
                        uint32_t* size, uint32_t* flags);
plugin_abi::Status Get(const KinetropeControl& kt, plugin_abi::ComponentInstance instance,
                       plugin_abi::FourCC propertyClass, plugin_abi::FourCC id, uint32_t bufferSize, void* buffer,
                       uint32_t* sizeUsed = nullptr);
plugin_abi::Status Set(const KinetropeControl& kt, plugin_abi::ComponentInstance instance,
                       plugin_abi::FourCC propertyClass, plugin_abi::FourCC id, uint32_t size, const void* value);
// The target token (pprp/ttkn): the movie or track the panel shows from now on.
plugin_abi::Status SetTarget(const KinetropeControl& kt, plugin_abi::ComponentInstance instance,
                             plugin_abi::Token target);

// ---- an instance that closes itself -------------------------------------------------------------

// An instance opened through the component service, owned until Close or until it goes out of
// scope. Movable, not copyable. It borrows the control interface it was opened with, which must
// outlive it.
class Instance {
 public:
  Instance() = default;
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
  Instance(Instance&& other) noexcept : kt_(other.kt_), instance_(other.instance_) { other.instance_ = nullptr; }
  Instance& operator=(Instance&& other) noexcept;
  ~Instance() { Close(); }

  // Opens type/subtype (brnd/<subtype> for the library's components), first closing the instance
  // held before: the component service's status. Holds nothing when that is not 0.
  plugin_abi::Status Open(const KinetropeControl& kt, plugin_abi::FourCC type, plugin_abi::FourCC subtype);
  plugin_abi::Status Open(const KinetropeControl& kt, std::string_view subtype);
  // Closes it now: Close's status (0 when nothing was open).
  plugin_abi::Status Close();
  // Gives the instance up without closing it: the caller owns it from then on.
  plugin_abi::ComponentInstance Release();

  plugin_abi::ComponentInstance get() const { return instance_; }
  explicit operator bool() const { return instance_ != nullptr; }
  // The storage the component attached at Open (borrowed; null when none).
  void* Storage() const { return instance_ ? kt_->InstanceStorage(instance_) : nullptr; }

  // The calls of the functions above, on this instance.
  plugin_abi::Status Call(int16_t selector, std::initializer_list<uintptr_t> words = {}) const {
    return hostkit::Call(*kt_, instance_, selector, words);
  }
  plugin_abi::Status Call(plugin_abi::ParameterBlock block) const { return hostkit::Call(*kt_, instance_, block); }
  plugin_abi::Status Info(plugin_abi::FourCC propertyClass, plugin_abi::FourCC id, plugin_abi::FourCC* type,
                          uint32_t* size, uint32_t* flags) const {
    return hostkit::Info(*kt_, instance_, propertyClass, id, type, size, flags);
  }
  plugin_abi::Status Get(plugin_abi::FourCC propertyClass, plugin_abi::FourCC id, uint32_t bufferSize, void* buffer,
                         uint32_t* sizeUsed = nullptr) const {
    return hostkit::Get(*kt_, instance_, propertyClass, id, bufferSize, buffer, sizeUsed);
  }
  plugin_abi::Status Set(plugin_abi::FourCC propertyClass, plugin_abi::FourCC id, uint32_t size,
                         const void* value) const {
    return hostkit::Set(*kt_, instance_, propertyClass, id, size, value);
  }
  plugin_abi::Status SetTarget(plugin_abi::Token target) const { return hostkit::SetTarget(*kt_, instance_, target); }

 private:
  const KinetropeControl* kt_ = nullptr;
  plugin_abi::ComponentInstance instance_ = nullptr;
};

// Opens brnd/<subtype> and sets its target token, as a window does before it reads a panel. On
// failure the instance holds nothing (what was opened is closed again), *message (may be null) says
// which step failed with its status ("cannot open the visl component: status ...", "the visl
// component refused its target: status ...") and *status (may be null) holds that status.
Instance OpenPanel(const KinetropeControl& kt, std::string_view subtype, plugin_abi::Token target,
                   std::string* message = nullptr, plugin_abi::Status* status = nullptr);

// ---- the direct path: an entry point and an instance's storage -----------------------------------

// A component called as the framework calls it, through its entry point with the instance's
// storage, and nothing between: the path whose cost a benchmark measures. Borrowed words: the
// instance must stay open while this is used.
struct DirectCall {
  plugin_abi::ComponentEntry entry = nullptr;
  void* storage = nullptr;
  plugin_abi::Status operator()(plugin_abi::ParameterBlock* block) const { return entry(block, storage); }
};

// ---- movies and strings, through the control interface and the object library --------------------

// Loads a movie from its JSON text (`name` is what messages call it) or from a file: 0 with the
// movie's token in *movie (+1: the caller disposes of it), or the stand-in's status with its
// message in *message (may be null; never empty on failure).
plugin_abi::Status LoadMovieText(const KinetropeControl& kt, const std::string& text, const std::string& name,
                                 plugin_abi::Token* movie, std::string* message);
plugin_abi::Status LoadMovieFile(const KinetropeControl& kt, const std::string& path, plugin_abi::Token* movie,
                                 std::string* message);
// The movie's document as the stand-in saves it; none when it cannot be had (no such movie, no
// memory).
std::optional<std::string> SavedMovieText(const KinetropeControl& kt, plugin_abi::Token movie);

// A string object's text in UTF-8 (characters UTF-8 cannot hold as '?'); empty for null or when
// the object library is missing.
std::string StringText(const KinetropeControl& kt, plugin_abi::ObjectRef string);

}  // namespace hostkit
