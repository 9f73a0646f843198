/*
 * Converts text between UTF-16 units and five encodings, using two lookup tables for the upper
 * halves of the one-byte sets and arithmetic for UTF-8 and UTF-16. Decode checks a whole input
 * into a scratch string before anything reaches the caller, while EncodeCharacter does the reverse
 * one code point at a time and underlies both Utf16ToUtf8 and EncodeExactly. ByteToUnicode serves
 * both directions, so the tables exist once and encoding searches them backwards.
 */
#include "kinetrope/objects/encodings.h"

#include <cstring>

#include "abi/types.h"

namespace kt::enc {
namespace {

// Classic Mac Roman 0x80..0xFF (Apple's ROMAN.TXT, the version with the euro sign at 0xDB).
constexpr char16_t kMacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,  // 0x80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,  // 0x88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,  // 0x90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,  // 0x98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,  // 0xA0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,  // 0xA8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,  // 0xB0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,  // 0xB8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,  // 0xC0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,  // 0xC8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,  // 0xD0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,  // 0xD8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,  // 0xE0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,  // 0xE8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,  // 0xF0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,  // 0xF8
};

// Windows Latin-1 (cp1252) 0x80..0x9F; 0xA0..0xFF are Latin-1. The five bytes that cp1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value, as Windows'
// own conversion does, so that every byte is valid and round-trips.
constexpr char16_t kWindowsLatin1[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

bool IsOneByte(uint32_t encoding) {
  return encoding == plugin_abi::kEncodingClassicRoman || encoding == plugin_abi::kEncodingWindowsLatin1 ||
         encoding == plugin_abi::kEncodingASCII;
}

// Code points above U+FFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose top ten
// bits (0x3D) give 0xD83D and low ten bits (0x200) give 0xDE00.
void AppendCodePoint(char32_t cp, std::u16string* out) {
  if (cp < 0x10000) {
    out->push_back(char16_t(cp));
  } else {
    cp -= 0x10000;
    out->push_back(char16_t(0xD800 + (cp >> 10)));
    out->push_back(char16_t(0xDC00 + (cp & 0x3FF)));
  }
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool DecodeUtf8(const uint8_t* s, size_t n, std::u16string* out) {
  size_t i = 0;
  while (i < n) {
    uint8_t b = s[i];
    if (b < 0x80) {
      out->push_back(b);
      ++i;
      continue;
    }
    int extra;
    char32_t cp, min;
    // The lead byte fixes the length and the smallest value that length may carry. C0 and C1 could
    // only start overlong forms and F5 upwards would pass U+10FFFF, so they fall through to false,
    // as do stray continuation bytes.
    if (b >= 0xC2 && b <= 0xDF) extra = 1, cp = b & 0x1F, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF) extra = 2, cp = b & 0x0F, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4) extra = 3, cp = b & 0x07, min = 0x10000;
    else return false;
    // The sequence needs extra + 1 bytes from i on; testing before the loop keeps a truncated tail
    // from being read past the end.
    if (n - i <= size_t(extra)) return false;
    for (int k = 1; k <= extra; ++k) {
      uint8_t c = s[i + size_t(k)];
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // The lead byte alone can't rule out everything: E0 80 80 yields 0, below min 0x800; ED A0 80
    // yields the surrogate 0xD800; F4 90 80 80 yields 0x110000.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    AppendCodePoint(cp, out);
    i += size_t(extra) + 1;
  }
  return true;
}

}  // namespace

bool IsSupported(uint32_t encoding) {
  return IsOneByte(encoding) || encoding == plugin_abi::kEncodingUTF16 || encoding == plugin_abi::kEncodingUTF8;
}

// The result is wider than char16_t so that -1 stays distinct from every real unit. Bytes below
// 0x80 are the same in all three one-byte encodings and need no table.
int32_t ByteToUnicode(uint32_t encoding, uint8_t byte) {
  if (!IsOneByte(encoding)) return -1;
  if (byte < 0x80) return byte;
  switch (encoding) {
    case plugin_abi::kEncodingClassicRoman: return kMacRoman[byte - 0x80];
    case plugin_abi::kEncodingWindowsLatin1: return byte < 0xA0 ? kWindowsLatin1[byte - 0x80] : byte;
    default: return -1;  // ASCII
  }
}

bool Decode(uint32_t encoding, const uint8_t* bytes, size_t count, bool isExternal,
            std::u16string* out) {
  if (!IsSupported(encoding) || (count > 0 && !bytes)) return false;
  // Collected apart from out, so a failure halfway through leaves the caller's string as it was.
  std::u16string text;
  if (IsOneByte(encoding)) {
    text.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      int32_t u = ByteToUnicode(encoding, bytes[i]);
      if (u < 0) return false;
      text.push_back(char16_t(u));
    }
  } else if (encoding == plugin_abi::kEncodingUTF8) {
    // Without isExternal the mark isn't dropped: EF BB BF then decodes to an ordinary U+FEFF at
    // the start of the text.
    if (isExternal && count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
      bytes += 3, count -= 3;
    if (!DecodeUtf8(bytes, count, &text)) return false;
  } else {  // UTF-16
    if (count % 2 != 0) return false;
    bool swap = false;  // relative to the machine's order (little-endian on x86)
    if (isExternal) {
      swap = true;  // no mark: big-endian
      if (count >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
        // A mark of FE FF means big-endian, so units are swapped; FF FE already matches the
        // machine. Unmarked external bytes 00 41 load as 0x4100 and swap to 0x0041.
        swap = bytes[0] == 0xFE;
        bytes += 2, count -= 2;
      }
    }
    text.reserve(count / 2);
    for (size_t i = 0; i < count; i += 2) {
      uint16_t u;
      // Copied rather than read through a cast pointer, because the bytes may not be aligned for
      // 16-bit access. Surrogates aren't checked for pairing here, so lone ones pass into the
      // text.
      std::memcpy(&u, bytes + i, 2);
      if (swap) u = uint16_t((u >> 8) | (u << 8));
      text.push_back(char16_t(u));
    }
  }
  out->append(text);
  return true;
}

// Counts bytes, not characters: two UTF-16 units before the terminator give 4. There is no upper
// bound, so the caller must guarantee that a terminator exists; null counts as empty.
size_t TerminatedLength(uint32_t encoding, const char* bytes) {
  if (!bytes) return 0;
  if (encoding != plugin_abi::kEncodingUTF16) return std::strlen(bytes);
  size_t n = 0;
  for (;; n += 2) {
    uint16_t u;
    std::memcpy(&u, bytes + n, 2);
    if (u == 0) return n;
  }
}

int EncodeCharacter(uint32_t encoding, char32_t c, uint8_t out[4]) {
  bool surrogate = c >= 0xD800 && c <= 0xDFFF;
  switch (encoding) {
    case plugin_abi::kEncodingUTF16: {
      uint16_t units[2];
      int n = 1;
      if (c >= 0x10000) {
        units[0] = uint16_t(0xD800 + ((c - 0x10000) >> 10));
        units[1] = uint16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        n = 2;
      } else {
        units[0] = uint16_t(c);
      }
      // Units go out in the machine's byte order without a mark, and a lone surrogate is written
      // as it is.
      std::memcpy(out, units, size_t(n) * 2);
      return n * 2;
    }
    case plugin_abi::kEncodingUTF8:
      if (surrogate || c > 0x10FFFF) return 0;
      if (c < 0x80) { out[0] = uint8_t(c); return 1; }
      if (c < 0x800) {
        out[0] = uint8_t(0xC0 | (c >> 6));
        out[1] = uint8_t(0x80 | (c & 0x3F));
        return 2;
      }
      if (c < 0x10000) {
        out[0] = uint8_t(0xE0 | (c >> 12));
        out[1] = uint8_t(0x80 | ((c >> 6) & 0x3F));
        out[2] = uint8_t(0x80 | (c & 0x3F));
        return 3;
      }
      out[0] = uint8_t(0xF0 | (c >> 18));
      out[1] = uint8_t(0x80 | ((c >> 12) & 0x3F));
      out[2] = uint8_t(0x80 | ((c >> 6) & 0x3F));
      out[3] = uint8_t(0x80 | (c & 0x3F));
      return 4;
    default:
      if (!IsOneByte(encoding)) return 0;
      if (c < 0x80) { out[0] = uint8_t(c); return 1; }
      // Searches the upper half for the byte that decodes to c: U+20AC is found at 0xDB in Mac
      // Roman and at 0x80 in cp1252. In ASCII these bytes decode to -1, so no character from 0x80
      // up is found.
      for (int b = 0x80; b <= 0xFF; ++b)
        if (ByteToUnicode(encoding, uint8_t(b)) == int32_t(c)) { out[0] = uint8_t(b); return 1; }
      return 0;
  }
}

// Reads as internal text, so a leading U+FEFF is kept.
bool Utf8ToUtf16(std::string_view text, std::u16string* out) {
  return Decode(plugin_abi::kEncodingUTF8, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                false, out);
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Joins a pair, undoing AppendCodePoint: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600. The extra ++i skips the low half, which is already used.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // EncodeCharacter answers 0 for a surrogate in UTF-8, so without this replacement the unit
      // would vanish from the output.
      c = 0xFFFD;
    }
    uint8_t bytes[4];
    int n = EncodeCharacter(plugin_abi::kEncodingUTF8, c, bytes);
    out.append(reinterpret_cast<const char*>(bytes), size_t(n));
  }
  return out;
}

// A lone surrogate is passed on unchanged and so fails in every encoding but UTF-16. On false, out
// may already hold the characters encoded before the missing one.
bool EncodeExactly(std::u16string_view units, uint32_t encoding, std::vector<uint8_t>* out) {
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00);
      ++i;
    }
    uint8_t bytes[4];
    int n = EncodeCharacter(encoding, c, bytes);
    if (n == 0) return false;
    out->insert(out->end(), bytes, bytes + n);
  }
  return true;
}

// Takes the bytes from the highest down; one from 0x80 up becomes two UTF-8 bytes, as 0xA9 becomes
// C2 A9, so the text can be longer than four bytes.
std::string CodeText(uint32_t code) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    uint8_t b = uint8_t(code >> shift);
    if (b < 0x80) {
      s += char(b);
    } else {
      s += char(0xC0 | (b >> 6));
      s += char(0x80 | (b & 0x3F));
    }
  }
  return s;
}

}  // namespace kt::enc
