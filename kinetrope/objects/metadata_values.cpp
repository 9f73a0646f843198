/*
 * Bridges byte vectors and the object library's strings and dictionaries, leaving the conversion
 * itself to the encodings code. KeyedDictionary owns its dictionary from construction until Finish
 * hands it over; check ok() before adding, since creation can fail.
 */
#include "kinetrope/objects/metadata_values.h"

#include <algorithm>
#include <cstdint>

#include "kinetrope/objects/encodings.h"
#include "kinetrope/objects/objects.h"

namespace kt::metadata {

bool IsString(plugin_abi::ObjectRef ref) { return KindOf(ref) == ObjectKind::kString; }

plugin_abi::ObjectRef NewString(const std::vector<uint8_t>& bytes, uint32_t encoding) {
  return NewStringWithBytes(bytes.data(), int32_t(bytes.size()), encoding, false);
}

plugin_abi::ObjectRef NewStringUtf8(const std::string& utf8) { return NewStringFromUtf8(utf8); }

bool EncodeExactly(plugin_abi::ObjectRef string, uint32_t encoding, std::vector<uint8_t>* out) {
  std::u16string units;
  return StringToUtf16(string, &units) && enc::EncodeExactly(units, encoding, out);
}

bool Readable(const std::vector<uint8_t>& bytes, uint32_t encoding) {
  std::u16string units;
  return enc::Decode(encoding, bytes.data(), bytes.size(), false, &units);
}

KeyedDictionary::KeyedDictionary(size_t expected) : dict_(NewMutableDictionary(true)) {
  // Clamped because the count is narrowed to int32_t.
  if (dict_ && expected) DictReserve(dict_, int32_t(std::min<size_t>(expected, INT32_MAX)));
}
KeyedDictionary::~KeyedDictionary() { Release(dict_); }

bool KeyedDictionary::Add(plugin_abi::FourCC key, const std::vector<uint8_t>& value, uint32_t encoding) {
  // Highest byte first, so 0x61626364 becomes the key "abcd".
  uint8_t keyBytes[4] = {uint8_t(key >> 24), uint8_t(key >> 16), uint8_t(key >> 8), uint8_t(key)};
  plugin_abi::ObjectRef k = NewStringWithBytes(keyBytes, 4, plugin_abi::kEncodingClassicRoman, false);
  plugin_abi::ObjectRef v = k ? NewString(value, encoding) : nullptr;
  bool ok = k && v;
  // The first value for a key wins, and a repeated key still answers true. Its value is converted
  // beforehand, though, so an unreadable duplicate fails.
  if (ok && !DictGet(dict_, k)) ok = DictSet(dict_, k, v);
  Release(k);
  Release(v);
  return ok;
}

plugin_abi::ObjectRef KeyedDictionary::Finish() {
  plugin_abi::ObjectRef d = dict_;
  // Clears the member so that the destructor doesn't release the reference now owned by the
  // caller.
  dict_ = nullptr;
  return d;
}

}  // namespace kt::metadata
