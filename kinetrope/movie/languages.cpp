// The language service: a language's text encoding and its written codes.
#include <cstdint>

#include "kinetrope/core/ledger.h"
#include "kinetrope/core/registry.h"

namespace kt {
namespace {

using plugin_abi::Status16;

constexpr uint32_t kNoEncoding = 0xFFFFFFFFu;

struct Language {
  int32_t number;
  const char* twoLetter;    // "" when the language has none
  const char* threeLetter;
  uint32_t encoding;        // kNoEncoding: the stand-in names none for it
};

// The languages the stand-in knows. Arabic and Japanese have codes but no encoding the object
// library carries; Hawaiian is written with a three-letter code only.
constexpr Language kLanguages[] = {
    {0, "en", "eng", plugin_abi::kEncodingClassicRoman},  {1, "fr", "fra", plugin_abi::kEncodingClassicRoman},
    {2, "de", "deu", plugin_abi::kEncodingClassicRoman},  {3, "it", "ita", plugin_abi::kEncodingClassicRoman},
    {4, "nl", "nld", plugin_abi::kEncodingClassicRoman},  {5, "sv", "swe", plugin_abi::kEncodingClassicRoman},
    {6, "es", "spa", plugin_abi::kEncodingClassicRoman},  {11, "ja", "jpn", kNoEncoding},
    {12, "ar", "ara", kNoEncoding},                {139, "", "haw", plugin_abi::kEncodingClassicRoman},
};

const Language* FindLanguage(int32_t number) {
  for (const Language& l : kLanguages)
    if (l.number == number) return &l;
  return nullptr;
}

// 0 and the encoding written, or -50 with it untouched for a language without one. Recorded with
// the region and whether the reserved pointer was given (kLogHostCall).
Status16 OpTextEncodingForLanguage(int32_t language, int32_t region, uint32_t* encodingOut,
                                   void* reserved) {
  LogHostCall(plugin_abi::sel::HostTextEncodingForLanguage, {language, region, reserved ? 1 : 0});
  if (plugin_abi::Status injected = CheckFailure(plugin_abi::sel::HostTextEncodingForLanguage))
    return Status16(injected);
  const Language* l = FindLanguage(language);
  if (!encodingOut || !l || l->encoding == kNoEncoding) return Status16(plugin_abi::kParamErr);
  *encodingOut = l->encoding;
  return 0;
}

// Format 6: the three-letter code in the three most significant bytes of *threeLetterOut and the
// two-letter code in the low 16 bits of *twoLetterOut (first letter in the higher byte); a code
// the language lacks is 0. kParamErr for another format or a language the stand-in does not know.
Status16 OpLanguageCodeText(int32_t language, int32_t format, uint32_t* threeLetterOut,
                            uint32_t* twoLetterOut, void*, void*, void*) {
  if (plugin_abi::Status injected = CheckFailure(plugin_abi::sel::HostLanguageCodeText)) return Status16(injected);
  const Language* l = FindLanguage(language);
  if (format != 6 || !l) return Status16(plugin_abi::kParamErr);
  uint32_t three = 0, two = 0;
  if (l->threeLetter[0])
    three = (uint32_t(uint8_t(l->threeLetter[0])) << 24) | (uint32_t(uint8_t(l->threeLetter[1])) << 16) |
            (uint32_t(uint8_t(l->threeLetter[2])) << 8);
  if (l->twoLetter[0]) two = (uint32_t(uint8_t(l->twoLetter[0])) << 8) | uint8_t(l->twoLetter[1]);
  if (threeLetterOut) *threeLetterOut = three;
  if (twoLetterOut) *twoLetterOut = two;
  return 0;
}

}  // namespace
}  // namespace kt

KT_HANDLER(HostTextEncodingForLanguage, &kt::OpTextEncodingForLanguage);
KT_HANDLER(HostLanguageCodeText, &kt::OpLanguageCodeText);
