/*
 * Builds the JSON and text forms of a movie document's bytes, matrices, fixed-point numbers and
 * words, converts text to and from a named encoding, and phrases a value for an error message. The
 * functions share no state and work from their arguments alone. Fixed-point values that are whole
 * become integers, and the rest become doubles. DecodeText runs its result back through
 * EncodeText, so text is handed out where it reproduces the same bytes.
 */
#include "kinetrope/files/json_values.h"

#include <cstdio>

#include "kinetrope/objects/encodings.h"

namespace kt::movie_file {

std::string Describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "an array";
    case Json::value_t::string: {
      const std::string& s = v.get_ref<const std::string&>();
      // The cut counts bytes and may split a UTF-8 character. The replace handler below then puts
      // a substitute for the broken tail, where a plain dump would throw in the middle of
      // reporting an error.
      Json shown = s.size() > 40 ? s.substr(0, 40) + "..." : s;
      return "the string " + shown.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    default: return v.dump();
  }
}

std::string HexText(const Bytes& bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string s;
  s.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

Json MatrixJson(const plugin_abi::Matrix& m) {
  Json rows = Json::array();
  for (int r = 0; r < 3; ++r) {
    Json row = Json::array();
    for (int c = 0; c < 3; ++c) {
      // Raw 98304 in column 0 gives 1.5; raw 1073741824 in column 2 gives the integer 1.
      int64_t one = c < 2 ? 65536 : 1073741824;
      int32_t raw = m.m[r][c];
      if (raw % one == 0) row.push_back(raw / one);
      else row.push_back(double(raw) / double(one));  // exact: a 31-bit integer over a power of 2
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

Json FixedJson(plugin_abi::Fixed value) {
  if (value % 65536 == 0) return value / 65536;
  return double(value) / 65536.0;
}

std::string WordText(uint32_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", unsigned(word));
  return text;
}

const char* EncodingText(uint32_t encoding) {
  for (const EncodingName& e : kEncodingNames)
    if (e.encoding == encoding) return e.name;
  return nullptr;
}

bool EncodeText(const std::string& utf8, uint32_t encoding, Bytes* out) {
  std::u16string units;
  return enc::Utf8ToUtf16(utf8, &units) && enc::EncodeExactly(units, encoding, out);
}

bool DecodeText(const Bytes& bytes, uint32_t encoding, std::string* out) {
  std::u16string units;
  if (!enc::Decode(encoding, bytes.data(), bytes.size(), false, &units)) return false;
  std::string text = enc::Utf16ToUtf8(units);
  Bytes back;
  if (!EncodeText(text, encoding, &back) || back != bytes) return false;
  *out = std::move(text);
  return true;
}

}  // namespace kt::movie_file
