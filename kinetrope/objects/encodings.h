// Text encodings of the object library: conversion between the encodings the panels name and the
// UTF-16 code units in which strings are kept. Pure functions, no state. [any thread]
//   0x0000 classic Mac Roman, 0x0100 UTF-16 in the machine's byte order, 0x0500 Windows Latin-1
//   (cp1252), 0x0600 ASCII, 0x08000100 UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <string_view>

namespace kt::enc {

// True for the five encodings above.
bool IsSupported(uint32_t encoding);

// The character of one byte in a one-byte encoding (Mac Roman, cp1252, ASCII), or -1 when the
// byte is not valid in it (ASCII 0x80..0xFF). -1 for any other encoding.
int32_t ByteToUnicode(uint32_t encoding, uint8_t byte);

// Decodes `count` bytes into UTF-16 units appended to `out`. False, with `out` unchanged, when the
// encoding is unsupported or the bytes are not valid in it (malformed UTF-8, an odd UTF-16 byte
// count, a byte above 0x7F in ASCII). `isExternal`: a leading byte order mark is honoured and
// dropped (UTF-16 without one is read big-endian; UTF-8 drops EF BB BF).
bool Decode(uint32_t encoding, const uint8_t* bytes, size_t count, bool isExternal,
            std::u16string* out);

// Bytes of a zero-terminated buffer in `encoding`, without the terminator (a zero 16-bit unit for
// UTF-16, a zero byte otherwise).
size_t TerminatedLength(uint32_t encoding, const char* bytes);

// Encodes one character (a code point, or a lone surrogate unit) into `out`; answers the number of
// bytes written (1..4), or 0 when the encoding has no such character (a lone surrogate has none
// except in UTF-16).
int EncodeCharacter(uint32_t encoding, char32_t character, uint8_t out[4]);

// UTF-8 <-> UTF-16. Utf8ToUtf16: false on malformed input (out unchanged). Utf16ToUtf8: a lone
// surrogate becomes U+FFFD.
bool Utf8ToUtf16(std::string_view text, std::u16string* out);
std::string Utf16ToUtf8(std::u16string_view text);

// UTF-16 text in `encoding`, every character exactly (surrogate pairs as one character); false
// when one is missing there. Appends to `out`.
bool EncodeExactly(std::u16string_view units, uint32_t encoding, std::vector<uint8_t>* out);

// A four-character code as UTF-8 text, each byte read as the Latin-1 character of that value
// (0xA9 is the sign ©), as the movie files and the call log write codes.
std::string CodeText(uint32_t code);

}  // namespace kt::enc
