// The framework's named preferences (HostReadPreference): a few bytes under a name, kept for the
// process. None exists at start; hosts and tests set them with Kinetrope_SetPreference.
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "kinetrope/control/control_export.h"
#include "kinetrope/core/ledger.h"
#include "kinetrope/movie/movie.h"
#include "kinetrope/core/registry.h"
#include "kinetrope/core/statuses.h"

namespace kt {
namespace {

struct Preferences {
  std::mutex mutex;
  std::map<std::string, Bytes> values;
};

Preferences& P() {
  static Preferences* preferences = new Preferences;  // in use until the process ends
  return *preferences;
}

// Copies up to `size` bytes of the preference into `buffer`; an absent preference answers
// kPropertyNotSupported with the buffer untouched. The reserved word and the key are not read.
plugin_abi::Status OpReadPreference(const char* name, void* buffer, uint32_t size, int32_t, uint32_t) {
  if (plugin_abi::Status injected = CheckFailure(plugin_abi::sel::HostReadPreference)) return injected;
  if (!name || (!buffer && size > 0)) return plugin_abi::kParamErr;
  std::lock_guard lock(P().mutex);
  auto it = P().values.find(name);
  if (it == P().values.end()) return kPropertyNotSupported;
  size_t n = std::min<size_t>(size, it->second.size());
  if (n > 0) std::memcpy(buffer, it->second.data(), n);
  return 0;
}

}  // namespace
}  // namespace kt

KT_HANDLER(HostReadPreference, &kt::OpReadPreference);

// size < 0 or no value removes the preference.
void Kinetrope_SetPreference(const char* name, const void* value, int32_t size) {
  if (!name) return;
  std::lock_guard lock(kt::P().mutex);
  if (!value || size < 0) {
    kt::P().values.erase(name);
    return;
  }
  const auto* bytes = static_cast<const uint8_t*>(value);
  kt::P().values[name] = kt::Bytes(bytes, bytes + size);
}
