#include "hostkit/codes.h"

#include <cstdio>

namespace hostkit {

bool ParseCode(std::string_view text, plugin_abi::FourCC* code) {
  if (text.size() != 4) return false;
  *code = Code(text);
  return true;
}

std::string CodeText(plugin_abi::FourCC code) {
  return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

std::string PrintableCodeText(plugin_abi::FourCC code) {
  std::string text = CodeText(code);
  for (char& c : text)
    if (uint8_t(c) < 0x20 || uint8_t(c) >= 0x7F) c = '.';
  return text;
}

std::string QuotedCodeText(plugin_abi::FourCC code) {
  std::string text = "'";
  for (char c : CodeText(code)) {
    if (uint8_t(c) >= 0x20 && uint8_t(c) < 0x7F && c != '\\' && c != '\'') {
      text += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(uint8_t(c)));
      text += escaped;
    }
  }
  return text + "'";
}

const char* StatusIdentifier(plugin_abi::Status status) {
  switch (status) {
#define PELLOQUIN_STATUS(name, value) \
  case plugin_abi::name:              \
    return #name;
#include "abi/statuses.def"
    default: return nullptr;
  }
}

std::string StatusWords(plugin_abi::Status status) {
  const char* identifier = StatusIdentifier(status);
  if (!identifier || status == 0) return {};
  std::string id = identifier + 1;  // without the k
  if (id.size() > 3 && id.compare(id.size() - 3, 3, "Err") == 0) id.replace(id.size() - 3, 3, "Error");
  std::string words;
  for (char c : id) {
    if (c >= 'A' && c <= 'Z') {
      if (!words.empty()) words += ' ';
      words += char(c - 'A' + 'a');
    } else {
      words += c;
    }
  }
  return words;
}

std::string StatusText(plugin_abi::Status status) {
  char text[16];
  if (status < -0x10000 || status > 0xFFFF) std::snprintf(text, sizeof text, "0x%08X", unsigned(status));
  else std::snprintf(text, sizeof text, "%d", int(status));
  std::string words = StatusWords(status);
  return words.empty() ? text : std::string(text) + " (" + words + ")";
}

}  // namespace hostkit
