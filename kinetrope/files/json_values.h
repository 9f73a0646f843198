// The values of a movie file, read and written one at a time: integers in a range, codes, hex and
// base64 bytes, matrices, 32-bit words; where a value sits in the document (its path); and what a
// document holds, as a message names it. Shared by the fields of the movie file's objects
// (kinetrope/files/movie_fields.h), its reader and its writer.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "abi/types.h"

namespace kt::movie_file {

using Json = nlohmann::ordered_json;
using Bytes = std::vector<uint8_t>;

constexpr const char* kFormatName = "kinetrope-movie";
constexpr int kFormatVersion = 1;
constexpr int kMaxDepth = 64;  // far deeper than any movie document nests
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kUint32Max = std::numeric_limits<uint32_t>::max();

// What a malformed document throws, with the whole message ("file: place: what was expected").
struct FormatError {
  std::string message;
};

// The places inside a document: "tracks[1].area".
inline std::string Member(const std::string& path, const char* key) {
  return path.empty() ? std::string(key) : path + "." + key;
}
inline std::string Index(const std::string& path, size_t i) { return path + "[" + std::to_string(i) + "]"; }

// A value as a message shows it: "an object", "the string \"abc\"", "42".
std::string Describe(const Json& v);

// Reads values of one document, whose name (`source`) every message starts with. Each throws a
// FormatError naming the place and what was expected.
class ValueReader {
 public:
  explicit ValueReader(const std::string& source) : source_(source) {}

  [[noreturn]] void Fail(const std::string& path, const std::string& what) const {
    throw FormatError{source_ + ": " + (path.empty() ? "top level" : path) + ": " + what};
  }
  [[noreturn]] void Expected(const std::string& path, const std::string& what, const Json& got) const {
    Fail(path, "expected " + what + "; got " + Describe(got));
  }

  const Json& Object(const Json& v, const std::string& path) const {
    if (!v.is_object()) Expected(path, "an object", v);
    return v;
  }
  const Json* Optional(const Json& object, const char* key) const {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
  }
  const Json& Required(const Json& object, const std::string& path, const char* key) const {
    const Json* v = Optional(object, key);
    if (!v) Fail(path, std::string("missing key \"") + key + "\"");
    return *v;
  }

  int64_t Integer(const Json& v, const std::string& path, int64_t lo, int64_t hi) const {
    std::string range = "an integer from " + std::to_string(lo) + " to " + std::to_string(hi);
    if (!v.is_number_integer()) Expected(path, range, v);
    if (v.is_number_unsigned()) {
      uint64_t u = v.get<uint64_t>();
      if (u > uint64_t(hi) || int64_t(u) < lo) Expected(path, range, v);
      return int64_t(u);
    }
    int64_t i = v.get<int64_t>();
    if (i < lo || i > hi) Expected(path, range, v);
    return i;
  }
  bool Boolean(const Json& v, const std::string& path) const {
    if (!v.is_boolean()) Expected(path, "true or false", v);
    return v.get<bool>();
  }
  std::string String(const Json& v, const std::string& path) const {
    if (!v.is_string()) Expected(path, "a string", v);
    return v.get<std::string>();
  }

  // A string without a zero character: names and paths, which the framework hands out as text.
  std::string Text(const Json& v, const std::string& path) const {
    std::string s = String(v, path);
    if (s.find('\0') != std::string::npos) Expected(path, "text without a zero character", v);
    return s;
  }

  // Four characters, each U+0000 ... U+00FF standing for one byte ("\u00a9nam" is 0xA96E616D).
  plugin_abi::FourCC Code(const Json& v, const std::string& path) const {
    const char* what = "a four-character code (four characters from U+0000 to U+00FF)";
    if (!v.is_string()) Expected(path, what, v);
    const std::string& s = v.get_ref<const std::string&>();  // valid UTF-8: the parser checks
    uint32_t code = 0;
    int count = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      uint8_t b = uint8_t(s[i]);
      uint32_t cp;
      if (b < 0x80) {
        cp = b;
      } else if ((b & 0xE0) == 0xC0 && i + 1 < s.size()) {
        cp = (uint32_t(b & 0x1F) << 6) | (uint8_t(s[++i]) & 0x3F);
      } else {
        Expected(path, what, v);
      }
      if (cp > 0xFF || ++count > 4) Expected(path, what, v);
      code = (code << 8) | cp;
    }
    if (count != 4) Expected(path, what, v);
    return code;
  }

  Bytes Hex(const Json& v, const std::string& path) const {
    const char* what = "an even number of hexadecimal digits";
    if (!v.is_string()) Expected(path, what, v);
    const std::string& s = v.get_ref<const std::string&>();
    if (s.size() % 2) Expected(path, what, v);
    Bytes out;
    out.reserve(s.size() / 2);
    for (size_t i = 0; i < s.size(); i += 2) {
      int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
      if (hi < 0 || lo < 0) Expected(path, what, v);
      out.push_back(uint8_t(hi * 16 + lo));
    }
    return out;
  }

  Bytes Base64(const Json& v, const std::string& path) const {
    const char* what = "base64 text (A-Z a-z 0-9 + /, padded with = to a multiple of 4)";
    if (!v.is_string()) Expected(path, what, v);
    const std::string& s = v.get_ref<const std::string&>();
    if (s.size() % 4) Expected(path, what, v);
    Bytes out;
    out.reserve(s.size() / 4 * 3);
    for (size_t i = 0; i < s.size(); i += 4) {
      bool last = i + 4 == s.size();
      int pad = last ? (s[i + 3] == '=') + (s[i + 2] == '=' && s[i + 3] == '=') : 0;
      uint32_t group = 0;
      for (int k = 0; k < 4; ++k) {
        int d = k >= 4 - pad ? 0 : Base64Digit(s[i + size_t(k)]);
        if (d < 0) Expected(path, what, v);
        group = (group << 6) | uint32_t(d);
      }
      out.push_back(uint8_t(group >> 16));
      if (pad < 2) out.push_back(uint8_t(group >> 8));
      if (pad < 1) out.push_back(uint8_t(group));
    }
    return out;
  }

  plugin_abi::Matrix Matrix(const Json& v, const std::string& path) const {
    const char* shape = "an array of 3 rows";
    if (!v.is_array() || v.size() != 3) Expected(path, shape, v);
    plugin_abi::Matrix m;
    for (size_t r = 0; r < 3; ++r) {
      std::string rowPath = Index(path, r);
      const Json& row = v[r];
      if (!row.is_array() || row.size() != 3) Expected(rowPath, "an array of 3 numbers", row);
      for (size_t c = 0; c < 3; ++c) {
        const Json& e = row[c];
        bool wide = c < 2;  // columns 0 and 1 are 16.16, column 2 is 2.30
        const char* range = wide ? "a number from -32768 to 32767.99998 (16.16)"
                                 : "a number from -2 to 1.999999999 (2.30)";
        if (!e.is_number()) Expected(Index(rowPath, c), range, e);
        double x = e.get<double>() * (wide ? 65536.0 : 1073741824.0);
        double rounded = std::nearbyint(x);
        if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
          Expected(Index(rowPath, c), range, e);
        m.m[r][c] = int32_t(std::llround(x));
      }
    }
    return m;
  }


  // A 32-bit word: an integer, or "0x" and one to eight hexadecimal digits.
  uint32_t Word(const Json& v, const std::string& path) const {
    if (!v.is_string()) return uint32_t(Integer(v, path, 0, kUint32Max));
    const std::string& s = v.get_ref<const std::string&>();
    bool ok = s.size() > 2 && s.size() <= 10 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    uint32_t word = 0;
    for (size_t i = 2; ok && i < s.size(); ++i) {
      int digit = HexDigit(s[i]);
      ok = digit >= 0;
      word = (word << 4) | uint32_t(digit < 0 ? 0 : digit);
    }
    if (!ok) Expected(path, "an integer from 0 to 4294967295 or \"0x\" and up to 8 hexadecimal digits", v);
    return word;
  }


 private:
  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  static int Base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  }

  const std::string& source_;
};

// ---- Writing ---------------------------------------------------------------------------------

// Bytes as lowercase hexadecimal digits, two a byte.
std::string HexText(const Bytes& bytes);
// A matrix as three rows of three numbers, each the exact decimal of its fixed-point value.
Json MatrixJson(const plugin_abi::Matrix& m);
// A 16.16 number as the exact decimal of its value (an integer when it is whole).
Json FixedJson(plugin_abi::Fixed value);
// "0x" and eight hexadecimal digits.
std::string WordText(uint32_t word);

// ---- Text ------------------------------------------------------------------------------------

// The text encodings that annotations name, by their names in the format.
struct EncodingName {
  const char* name;
  uint32_t encoding;
};
inline constexpr EncodingName kEncodingNames[] = {
    {"macRoman", plugin_abi::kEncodingClassicRoman}, {"utf16", plugin_abi::kEncodingUTF16},
    {"windowsLatin1", plugin_abi::kEncodingWindowsLatin1}, {"ascii", plugin_abi::kEncodingASCII},
    {"utf8", plugin_abi::kEncodingUTF8},
};
// The encoding's name, or null for one the format does not name.
const char* EncodingText(uint32_t encoding);
// The text in `encoding`, every character exactly; false when one is missing there.
bool EncodeText(const std::string& utf8, uint32_t encoding, Bytes* out);
// The bytes as UTF-8 text when they read in the encoding and the text gives the same bytes back.
bool DecodeText(const Bytes& bytes, uint32_t encoding, std::string* out);

}  // namespace kt::movie_file
