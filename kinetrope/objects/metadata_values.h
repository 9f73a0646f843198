// The object-library side of the metadata and data-reference services: the strings and
// dictionaries they hand out and read. Kept apart from the movie model, whose names it does not
// need. [any thread]
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "abi/types.h"

namespace kt::metadata {

bool IsString(plugin_abi::ObjectRef ref);
// +1; null when memory runs out or the bytes are not valid in the encoding.
plugin_abi::ObjectRef NewString(const std::vector<uint8_t>& bytes, uint32_t encoding);
plugin_abi::ObjectRef NewStringUtf8(const std::string& utf8);  // +1; null when memory runs out
// The string's characters in `encoding`, every one exactly; false when one is missing there or
// `string` is not a string.
bool EncodeExactly(plugin_abi::ObjectRef string, uint32_t encoding, std::vector<uint8_t>* out);
// True when the bytes read in the encoding (so that a null NewString means no memory).
bool Readable(const std::vector<uint8_t>& bytes, uint32_t encoding);

// A dictionary keyed by four-character strings, built one entry at a time. +1 from Finish.
class KeyedDictionary {
 public:
  // `expected`: about how many entries it will get, for room made ahead.
  explicit KeyedDictionary(size_t expected = 0);
  ~KeyedDictionary();
  bool ok() const { return dict_ != nullptr; }
  // Adds the value under the key's four bytes read in encoding 0, unless the key is there
  // already. False when memory runs out or the value bytes cannot be read.
  bool Add(plugin_abi::FourCC key, const std::vector<uint8_t>& value, uint32_t encoding);
  plugin_abi::ObjectRef Finish();  // +1: caller releases
 private:
  plugin_abi::ObjectRef dict_;
};

}  // namespace kt::metadata
