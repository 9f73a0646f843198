/*
 * Turns 32-bit codes and status numbers into text for people, and four characters back into a
 * code. StatusText writes the number and asks StatusName for the words to put after it. FourCCText
 * turns each unprintable byte into a dot, so its text cannot always be parsed back.
 */
#include "tools/propwin/session/codes.h"

#include <cstdio>

namespace propwin {

using plugin_abi::FourCC4;

std::string FourCCText(uint32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = char(code >> shift);
    text += (c >= 32 && c < 127) ? c : '.';
  }
  return text;
}

std::string StatusName(plugin_abi::Status status) {
  // The identifiers of the list, read as words: kPropertyNotSupported is "property not
  // supported", kParamErr "param error".
  struct Named {
    plugin_abi::Status status;
    const char* identifier;
  };
  static constexpr Named kNames[] = {
#define PELLOQUIN_STATUS(name, value) {value, #name},
#include "abi/statuses.def"
  };
  for (const Named& n : kNames) {
    // Status 0 gets no name even if the list has one, and the first entry wins when two share a
    // value.
    if (n.status != status || status == 0) continue;
    std::string id = n.identifier + 1;  // without the k
    // kParamErr becomes ParamErr, then ParamError, then "param error"; the length test leaves a
    // bare "Err" as it is.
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
  return {};
}

std::string StatusText(plugin_abi::Status status) {
  char text[16];
  if (status < -0x10000 || status > 0xFFFF) std::snprintf(text, sizeof text, "0x%08X", unsigned(status));
  else std::snprintf(text, sizeof text, "%d", int(status));
  std::string name = StatusName(status);
  return name.empty() ? text : std::string(text) + " (" + name + ")";
}

bool ParseFourCC(const std::string& text, uint32_t* code) {
  if (text.size() != 4) return false;
  *code = FourCC4({text[0], text[1], text[2], text[3], '\0'});
  return true;
}

}  // namespace propwin
