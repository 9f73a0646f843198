// The framework's preferences as hosts and tests set them (kinetrope/movie/preferences.cpp).
#pragma once

#include <cstdint>

namespace kt {

constexpr int32_t kNoLanguagePreference = -1;          // HostGetPreferenceItems('lang') finds none
constexpr int32_t kLanguagePreferenceWithoutItem = -2;  // its container holds no language item

// `size` bytes under `name`; no value or size < 0 removes the preference. [any thread]
void SetPreference(const char* name, const void* value, int32_t size);
// A language number (>= 0), kNoLanguagePreference or kLanguagePreferenceWithoutItem. [any thread]
void SetLanguagePreference(int32_t language);

}  // namespace kt
