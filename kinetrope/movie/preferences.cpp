// The framework's preferences: named preferences (HostReadPreference), a few bytes under a name,
// and the preferences that come as item containers (HostGetPreferenceItems), of which there is
// one, the language. None exists at start; hosts and tests set them through the control
// interface (Kinetrope_SetPreference, Kinetrope_SetLanguagePreference).
//
// The language preference: HostGetPreferenceItems('lang') gives a new container whose top-level
// item of type 'lang' and id 1 holds the user's language number (2 bytes, the machine's byte
// order).
#include "kinetrope/movie/preferences.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kinetrope/core/ledger.h"
#include "kinetrope/core/registry.h"
#include "kinetrope/core/statuses.h"
#include "kinetrope/movie/item_containers.h"

namespace kt {
namespace {

using plugin_abi::FourCC;
using plugin_abi::FourCC4;
using plugin_abi::ItemContainer;
using plugin_abi::Status16;

struct Preferences {
  std::mutex mutex;
  std::map<std::string, std::vector<uint8_t>> values;
  int32_t language = kNoLanguagePreference;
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

// The preferences that come as item containers: only 'lang'. Any other type, or 'lang' while
// there is no language preference, answers kPropertyNotSupported and makes nothing.
Status16 OpGetPreferenceItems(FourCC type, int32_t, ItemContainer* out) {
  if (plugin_abi::Status injected = CheckFailure(plugin_abi::sel::HostGetPreferenceItems)) return Status16(injected);
  if (!out) return Status16(plugin_abi::kParamErr);
  std::lock_guard lock(P().mutex);
  if (type != FourCC4("lang") || P().language == kNoLanguagePreference) return Status16(kPropertyNotSupported);
  ItemContainer c = NewItemContainer();
  if (!c) return Status16(plugin_abi::kMemFullErr);
  if (P().language != kLanguagePreferenceWithoutItem) {
    int16_t language = int16_t(P().language);
    AddContainerItem(c, 0, FourCC4("lang"), 1, &language, sizeof language);
  }
  *out = c;
  return 0;
}

}  // namespace

void SetPreference(const char* name, const void* value, int32_t size) {
  if (!name) return;
  std::lock_guard lock(P().mutex);
  if (!value || size < 0) {
    P().values.erase(name);
    return;
  }
  const auto* bytes = static_cast<const uint8_t*>(value);
  P().values[name] = std::vector<uint8_t>(bytes, bytes + size);
}

void SetLanguagePreference(int32_t language) {
  std::lock_guard lock(P().mutex);
  P().language = language;
}

}  // namespace kt

KT_HANDLER(HostReadPreference, &kt::OpReadPreference);
KT_HANDLER(HostGetPreferenceItems, &kt::OpGetPreferenceItems);
