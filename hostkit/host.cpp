/*
 * Wraps the framework's control interface so that a host can load libraries, open component
 * instances, call them and move movies and strings in and out. StandIn::Load must succeed first,
 * because the other calls go through the function table it binds. Info, Get, Set and SetTarget
 * each build a parameter block and pass it to Call. Instance keeps one open component together
 * with the table that opened it, and OpenPanel joins opening and targeting into one step that
 * leaves nothing open on failure.
 */
#include "hostkit/host.h"

#include "abi/components.h"
#include "hostkit/codes.h"

namespace hostkit {

// No separator is added, so `folder` must already end in one: "lib/" and "a.kts" give "lib/a.kts",
// while "x/a.kts" comes back unchanged. A backslash counts as a separator on every platform.
std::string PathBeside(const std::string& folder, const std::string& nameOrPath) {
  return nameOrPath.find_first_of("/\\") == std::string::npos ? folder + nameOrPath : nameOrPath;
}

// ---- StandIn ------------------------------------------------------------------------------------

bool StandIn::Load(const std::string& fullPath, std::string* message) {
  if (!library_.Open(fullPath)) {
    *message = "cannot load the framework: " + library_.error();
    return false;
  }
  if (const char* missing = BindKinetropeControl(kt_, [&](const char* name) { return library_.Symbol(name); })) {
    *message = std::string("the framework library lacks ") + missing;
    return false;
  }
  // Reached only when both opening and binding succeeded, so a first Load that fails leaves
  // loaded() false.
  loaded_ = true;
  return true;
}

int32_t StandIn::LoadComponentLibrary(const std::string& fullPath, std::string* message) {
  // Starts empty so that the message below is well formed even if the service writes no reason.
  char error[1024] = "";
  int32_t registered = kt_.LoadComponentLibrary(fullPath.c_str(), error, int32_t(sizeof error));
  if (registered <= 0 && message) *message = "cannot load " + fullPath + ": " + error;
  return registered;
}

CallWithStorageFunction StandIn::CallWithStorage() const {
  return reinterpret_cast<CallWithStorageFunction>(Symbol("_CallComponentFunctionWithStorage"));
}

// ---- ComponentLibrary ---------------------------------------------------------------------------

bool ComponentLibrary::Open(const std::string& fullPath, std::string* message) {
  // Kept before the attempt, so path() names the requested file after a failure too.
  path_ = fullPath;
  if (library_.Open(fullPath)) return true;
  *message = "cannot load " + fullPath + ": " + library_.error();
  return false;
}

plugin_abi::ComponentEntry ComponentLibrary::Entry(std::string_view subtype) const {
  for (const plugin_abi::ComponentName& component : plugin_abi::kComponents)
    if (subtype == component.subtype)
      return reinterpret_cast<plugin_abi::ComponentEntry>(library_.Symbol(component.entryPoint));
  return nullptr;
}

// ---- calls --------------------------------------------------------------------------------------

plugin_abi::Status Call(const KinetropeControl& kt, plugin_abi::ComponentInstance instance, int16_t selector,
                        std::initializer_list<uintptr_t> words) {
  return Call(kt, instance, Block(selector, words));
}

plugin_abi::Status Info(const KinetropeControl& kt, plugin_abi::ComponentInstance instance,
                        plugin_abi::FourCC propertyClass, plugin_abi::FourCC id, plugin_abi::FourCC* type,
                        uint32_t* size, uint32_t* flags) {
  return Call(kt, instance, InfoBlock(propertyClass, id, type, size, flags));
}

plugin_abi::Status Get(const KinetropeControl& kt, plugin_abi::ComponentInstance instance,
                       plugin_abi::FourCC propertyClass, plugin_abi::FourCC id, uint32_t bufferSize, void* buffer,
                       uint32_t* sizeUsed) {
  return Call(kt, instance, GetBlock(propertyClass, id, bufferSize, buffer, sizeUsed));
}

plugin_abi::Status Set(const KinetropeControl& kt, plugin_abi::ComponentInstance instance,
                       plugin_abi::FourCC propertyClass, plugin_abi::FourCC id, uint32_t size, const void* value) {
  return Call(kt, instance, SetBlock(propertyClass, id, size, value));
}

plugin_abi::Status SetTarget(const KinetropeControl& kt, plugin_abi::ComponentInstance instance,
                             plugin_abi::Token target) {
  // The block gets the address of this function's own parameter, which lives only until the call
  // returns; a component has to copy the token, not keep the pointer.
  return Call(kt, instance, SetTargetBlock(&target));
}

// ---- Instance -----------------------------------------------------------------------------------

Instance& Instance::operator=(Instance&& other) noexcept {
  // Without this test a self-move would close the very instance it should keep.
  if (this != &other) {
    // Must come before kt_ is replaced, since the held instance has to be closed through the
    // interface that opened it.
    Close();
    kt_ = other.kt_;
    instance_ = other.instance_;
    other.instance_ = nullptr;
  }
  return *this;
}

plugin_abi::Status Instance::Open(const KinetropeControl& kt, plugin_abi::FourCC type, plugin_abi::FourCC subtype) {
  // Runs while kt_ is still the previous interface. Its status is dropped; the caller sees only
  // the result of the new open.
  Close();
  kt_ = &kt;
  plugin_abi::ComponentInstance opened = nullptr;
  plugin_abi::Status status = kt.OpenComponent(type, subtype, &opened);
  if (status == 0) instance_ = opened;
  else if (opened) kt.CloseComponent(opened);  // nothing stays open after a failed Open
  return status;
}

plugin_abi::Status Instance::Open(const KinetropeControl& kt, std::string_view subtype) {
  return Open(kt, plugin_abi::FourCC4("brnd"), Code(subtype));
}

plugin_abi::Status Instance::Close() {
  if (!instance_) return 0;
  plugin_abi::ComponentInstance closing = instance_;
  // Cleared before the service is called, so a later Close or the destructor finds nothing to do,
  // even when this close reports an error.
  instance_ = nullptr;
  return kt_->CloseComponent(closing);
}

plugin_abi::ComponentInstance Instance::Release() {
  plugin_abi::ComponentInstance released = instance_;
  instance_ = nullptr;
  return released;
}

Instance OpenPanel(const KinetropeControl& kt, std::string_view subtype, plugin_abi::Token target,
                   std::string* message, plugin_abi::Status* status) {
  Instance instance;
  std::string name(subtype);
  plugin_abi::Status opened = instance.Open(kt, subtype);
  if (opened != 0) {
    if (message) *message = "cannot open the " + name + " component: status " + StatusText(opened);
    if (status) *status = opened;
    return instance;
  }
  plugin_abi::Status targeted = instance.SetTarget(target);
  if (targeted != 0) {
    if (message) *message = "the " + name + " component refused its target: status " + StatusText(targeted);
    if (status) *status = targeted;
    // The caller gets the status of the refused target, not that of this close.
    instance.Close();
    return instance;
  }
  if (status) *status = 0;
  return instance;
}

// ---- movies and strings -------------------------------------------------------------------------

namespace {

// Prefers the framework's own words and falls back to naming `what`, so a failure never leaves an
// empty message. On success *message is untouched.
plugin_abi::Status Loaded(plugin_abi::Status status, const char* error, const std::string& what,
                          std::string* message) {
  if (status != 0 && message) *message = error[0] ? std::string(error) : "cannot load " + what;
  return status;
}

}  // namespace

plugin_abi::Status LoadMovieText(const KinetropeControl& kt, const std::string& text, const std::string& name,
                                 plugin_abi::Token* movie, std::string* message) {
  // Passed on as a pointer, so Loaded reads the text only after the load has finished, whatever
  // order the arguments are evaluated in.
  char error[1024] = "";
  *movie = -1;
  return Loaded(kt.LoadMovieText(text.c_str(), name.c_str(), movie, error, int32_t(sizeof error)), error, name,
                message);
}

plugin_abi::Status LoadMovieFile(const KinetropeControl& kt, const std::string& path, plugin_abi::Token* movie,
                                 std::string* message) {
  char error[1024] = "";
  *movie = -1;
  return Loaded(kt.LoadMovieFile(path.c_str(), movie, error, int32_t(sizeof error)), error, path, message);
}

// Asks for the length with no buffer, then fetches the text. For a length of 5 it allocates 6
// bytes, leaving room for a terminator, expects 5 again and trims to 5. A different second answer
// means the text no longer matches its measured size, and gives none.
std::optional<std::string> SavedMovieText(const KinetropeControl& kt, plugin_abi::Token movie) {
  int32_t n = kt.SaveMovieText(movie, nullptr, 0);
  if (n < 0) return std::nullopt;
  std::string text(size_t(n) + 1, '\0');
  if (kt.SaveMovieText(movie, text.data(), n + 1) != n) return std::nullopt;
  text.resize(size_t(n));
  return text;
}

std::string StringText(const KinetropeControl& kt, plugin_abi::ObjectRef string) {
  auto length = Operation<plugin_abi::sig::ObStringLength>(kt, plugin_abi::sel::ObStringLength);
  auto getBytes = Operation<plugin_abi::sig::ObStringGetBytes>(kt, plugin_abi::sel::ObStringGetBytes);
  if (!string || !length || !getBytes) return {};
  int32_t n = length(string);
  int32_t needed = 0;
  // A measuring pass: with no buffer it only reports the bytes needed, which can exceed the
  // length, as "é" takes two bytes in UTF-8.
  getBytes(string, {0, n}, plugin_abi::kEncodingUTF8, '?', 0, nullptr, 0, &needed);
  std::string text(size_t(needed > 0 ? needed : 0), '\0');
  int32_t used = 0;
  if (needed > 0)
    getBytes(string, {0, n}, plugin_abi::kEncodingUTF8, '?', 0, reinterpret_cast<uint8_t*>(text.data()), needed,
             &used);
  // Trims to what was really written; when nothing was needed, `used` is still 0 and the result is
  // empty.
  text.resize(size_t(used));
  return text;
}

}  // namespace hostkit
