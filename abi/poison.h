// The one poison of the hosts (propwin's validator, the tests): what a caller writes into an
// output before a call that must leave it alone, so that "left alone" shows. A byte repeated, so
// that it fills a buffer of any size as well as a word, a pointer or a token.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace hostutil {

inline constexpr uint8_t kPoisonByte = 0xA7;
inline constexpr uint32_t kPoisonWord = 0xA7A7A7A7u;

// A value of `T` whose every byte is the poison.
template <class T>
T Poisoned() {
  static_assert(std::is_trivially_copyable_v<T>);
  T value;
  std::memset(static_cast<void*>(&value), kPoisonByte, sizeof value);
  return value;
}

// Whether every byte of `value` is still the poison.
template <class T>
bool IsPoisoned(const T& value) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  for (size_t i = 0; i < sizeof value; ++i)
    if (bytes[i] != kPoisonByte) return false;
  return true;
}

}  // namespace hostutil
