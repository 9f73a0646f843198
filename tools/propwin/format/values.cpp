/*
 * Converts property values between the bytes a component exchanges, JSON, and text. ValueToJson
 * picks the reading by the type code and follows references into strings, arrays and dictionaries
 * through the host's operations. ParseValue goes the other way, from typed text to the bytes of a
 * set. The text functions between them work on the JSON alone.
 */
#include "tools/propwin/format/values.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "abi/host_operations.h"
#include "tools/propwin/format/json_output.h"
#include "tools/propwin/session/session.h"

namespace propwin {
namespace {

using plugin_abi::FourCC4;

// An element of a container: a number, a string, or something else.
nlohmann::json ElementToJson(KinetropeControl& kt, const void* element) {
  if (!element) return nullptr;
  auto ref = static_cast<plugin_abi::ObjectRef>(element);
  int32_t number = 0;
  auto getNumber = Operation<plugin_abi::sig::ObNumberGetValue>(kt, plugin_abi::sel::ObNumberGetValue);
  // The number is tried first; an element that does not give one is read as a string.
  if (getNumber && getNumber(ref, plugin_abi::kNumberLong, &number)) return number;
  return hostkit::StringText(kt, ref);
}

nlohmann::json ArrayToJson(KinetropeControl& kt, plugin_abi::ObjectRef array) {
  nlohmann::json out = nlohmann::json::array();
  auto count = Operation<plugin_abi::sig::ObArrayCount>(kt, plugin_abi::sel::ObArrayCount);
  auto at = Operation<plugin_abi::sig::ObArrayAt>(kt, plugin_abi::sel::ObArrayAt);
  for (int32_t i = 0, n = count(array); i < n; ++i) out.push_back(ElementToJson(kt, at(array, i)));
  return out;
}

// What AddEntry needs, since the host's walk passes on a single context pointer. Both pointers are
// borrowed and live as long as the call to apply.
struct DictionaryWalk {
  KinetropeControl* kt;
  nlohmann::json* out;
};

// Called by the host once for an entry; the value is read as an array, and a name that comes twice
// keeps the later one.
void AddEntry(const void* key, const void* value, void* context) {
  auto* walk = static_cast<DictionaryWalk*>(context);
  std::string name = hostkit::StringText(*walk->kt, static_cast<plugin_abi::ObjectRef>(key));
  (*walk->out)[name] = ArrayToJson(*walk->kt, static_cast<plugin_abi::ObjectRef>(value));
}

// Whether the whole text reads as an unsigned number (decimal, 0x hexadecimal or 0 octal).
bool ReadsAsNumber(const std::string& text) {
  // stoull throws when there are no digits or too many, and stops at the first character it cannot
  // use, so the whole length is compared. "pcnt" is no number, but "0x2A" is, though it has four
  // characters too.
  try {
    size_t end = 0;
    std::stoull(text, &end, 0);
    return end == text.size();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

std::string FlagsText(uint32_t flags) {
  std::string words;
  auto add = [&](const std::string& w) { words += (words.empty() ? "" : " ") + w; };
  if (flags & plugin_abi::kPropertyGettable) add("get");
  if (flags & plugin_abi::kPropertySettable) add("set");
  if (flags & plugin_abi::kPropertyIsObject) add("object");
  // The bits of no name are shown together as one hexadecimal number, where FlagNames gives each
  // an entry.
  uint32_t other = flags & ~uint32_t(plugin_abi::kPropertyGettable | plugin_abi::kPropertySettable | plugin_abi::kPropertyIsObject);
  if (other) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", unsigned(other));
    add(hex);
  }
  return words.empty() ? "none" : words;
}

// `size` limits only what word() copies. The other reads take a fixed number of bytes, so `bytes`
// must have room for a pointer whatever the row's size, as the 64-byte buffer of ReadRow has.
nlohmann::json ValueToJson(KinetropeControl& kt, plugin_abi::FourCC type, const void* bytes, uint32_t size) {
  auto word = [&] {
    uint32_t v = 0;
    // Fewer than four bytes leave the rest of the word zero.
    std::memcpy(&v, bytes, std::min<uint32_t>(size, 4));
    return v;
  };
  if (type == FourCC4("ui32")) return word();
  if (type == FourCC4("ui16")) {
    uint16_t v;
    std::memcpy(&v, bytes, 2);
    return v;
  }
  if (type == FourCC4("bool")) return *static_cast<const uint8_t*>(bytes) != 0;
  // A fixed or float value as the shortest decimal that reads back to it: 0.1125, not the
  // digits of the binary fraction it holds.
  if (type == FourCC4("fixd")) return JsonFixed(int32_t(word()));
  if (type == FourCC4("sing")) {
    float f;
    std::memcpy(&f, bytes, 4);
    // A number that is not finite goes out as text, because nlohmann would print it as null.
    return std::isfinite(f) ? JsonFloat(f) : nlohmann::json(std::to_string(f));
  }
  if (type == FourCC4("code")) return hostkit::PrintableCodeText(word());
  // The types left are read as a pointer; memcpy asks nothing of the alignment of `bytes`.
  void* pointer = nullptr;
  std::memcpy(&pointer, bytes, sizeof pointer);
  if (type == FourCC4("pict")) {
    if (!pointer) return nullptr;
    // Only the size is taken. The handle stays the caller's, and ReadRow disposes of it
    // afterwards.
    auto size = Operation<plugin_abi::sig::HostHandleSize>(kt, plugin_abi::sel::HostHandleSize);
    return {{"picture", size ? size(static_cast<plugin_abi::Handle>(pointer)) : 0}};
  }
  if (!pointer) return nullptr;
  auto ref = static_cast<plugin_abi::ObjectRef>(pointer);
  if (type == FourCC4("obst")) return hostkit::StringText(kt, ref);
  if (type == FourCC4("obma")) return ArrayToJson(kt, ref);
  if (type == FourCC4("obmd")) {
    nlohmann::json out = nlohmann::json::object();
    DictionaryWalk walk{&kt, &out};
    if (auto apply = Operation<plugin_abi::sig::ObDictApply>(kt, plugin_abi::sel::ObDictApply)) apply(ref, &AddEntry, &walk);
    return out;
  }
  return "(" + std::to_string(size) + " bytes)";
}

std::string ValueText(const nlohmann::json& value) {
  // A text comes back bare; dump would put quotes around it and escape it.
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

std::string ElementText(const nlohmann::json& element) {
  if (element.is_number_integer()) {
    // ElementToJson stores signed 32-bit numbers, so a code whose first byte is 0x80 or more
    // arrives negative; the cast brings its bits back.
    uint32_t code = uint32_t(element.get<int64_t>());
    std::string text = hostkit::PrintableCodeText(code);
    // A dot in the text counts as a byte that could not be printed, except in codes that begin
    // with 0xA9, which are taken even so.
    bool printable = text.find('.') == std::string::npos || ((code >> 24) == 0xA9);
    // Keeps small numbers as numbers: 1000 is 0x3E8, far below four spaces.
    if (printable && code > 0x20202020u) return text;
  }
  return ValueText(element);
}

// An entry "name" with the elements "a" and 1 reads as name: [a, 1], and entries are parted by
// semicolons. Elements that are not an array show as empty brackets.
std::string DictionaryText(const nlohmann::json& value) {
  std::string text;
  for (const auto& [key, elements] : value.items()) {
    std::string list;
    if (elements.is_array())
      for (const auto& e : elements) list += (list.empty() ? "" : ", ") + ElementText(e);
    text += (text.empty() ? "" : "; ") + key + ": [" + list + "]";
  }
  return text.empty() ? "{}" : text;
}

// On success `bytes` holds the value as a set passes it; on failure it is untouched and `message`
// says why. For a string the bytes are only the reference, so the object added to `made` must
// outlive their use.
bool ParseValue(KinetropeControl& kt, plugin_abi::FourCC type, const std::string& text, std::vector<uint8_t>* bytes,
                std::vector<plugin_abi::ObjectRef>* made, std::string* message) {
  auto put = [&](const void* p, size_t n) {
    bytes->assign(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  };
  try {
    // A ui32 row may hold a FourCC (the visual panel's unit is pcnt): four characters that do
    // not read as a number are taken as one.
    if (type == FourCC4("ui32") && text.size() == 4 && !ReadsAsNumber(text)) {
      uint32_t c;
      hostkit::ParseCode(text, &c);
      put(&c, 4);
      return true;
    }
    if (type == FourCC4("ui32") || type == FourCC4("ui16")) {
      // stoull would accept "-1" and wrap it round to its largest value, so a minus sign is
      // refused first.
      if (text.find('-') != std::string::npos) throw std::invalid_argument("not a number of 0 or more");
      size_t end = 0;
      // Base 0 goes by the prefix: 0x2A is 42, and 010 is octal, so 8.
      unsigned long long v = std::stoull(text, &end, 0);
      if (end != text.size()) throw std::invalid_argument("trailing characters");
      if (type == FourCC4("ui16")) {
        if (v > 0xFFFF) throw std::out_of_range("above 65535");
        uint16_t v16 = uint16_t(v);
        put(&v16, 2);
      } else {
        if (v > 0xFFFFFFFFull) throw std::out_of_range("above 4294967295");
        uint32_t v32 = uint32_t(v);
        put(&v32, 4);
      }
      return true;
    }
    if (type == FourCC4("bool")) {
      uint8_t b;
      if (text == "true" || text == "1" || text == "on") b = 1;
      else if (text == "false" || text == "0" || text == "off") b = 0;
      else throw std::invalid_argument("not true or false");
      put(&b, 1);
      return true;
    }
    if (type == FourCC4("fixd")) {
      size_t end = 0;
      double v = std::stod(text, &end);
      if (end != text.size()) throw std::invalid_argument("trailing characters");
      // Put as a negated range so that "nan", which stod accepts, is refused too: both comparisons
      // are false for it.
      if (!(v > -32768.0 && v < 32768.0)) throw std::out_of_range("outside -32768 to 32768");
      // 12.5 becomes 819200, the number of 65536ths.
      int32_t f = int32_t(std::lround(v * 65536.0));
      put(&f, 4);
      return true;
    }
    if (type == FourCC4("sing")) {
      size_t end = 0;
      float f = std::stof(text, &end);
      if (end != text.size()) throw std::invalid_argument("trailing characters");
      put(&f, 4);
      return true;
    }
    if (type == FourCC4("code")) {
      uint32_t c;
      if (!hostkit::ParseCode(text, &c)) throw std::invalid_argument("not four characters");
      put(&c, 4);
      return true;
    }
    if (type == FourCC4("obst")) {
      auto create = Operation<plugin_abi::sig::ObStringCreateWithBytes>(kt, plugin_abi::sel::ObStringCreateWithBytes);
      plugin_abi::ObjectRef s = create ? create(nullptr, reinterpret_cast<const uint8_t*>(text.data()),
                                         int32_t(text.size()), plugin_abi::kEncodingUTF8, 0)
                                : nullptr;
      if (!s) throw std::invalid_argument("not valid UTF-8 text");
      made->push_back(s);
      put(&s, sizeof s);
      return true;
    }
  } catch (const std::exception& e) {
    // The standard conversions name themselves ("stod"); the user is told what is wrong.
    std::string why = e.what();
    // The messages thrown above do not begin with "sto", and a new one must not either, or it
    // would be replaced here.
    if (why.rfind("sto", 0) == 0)
      why = dynamic_cast<const std::out_of_range*>(&e) ? "a number out of range" : "not a number";
    *message = "cannot read \"" + text + "\" as " + hostkit::PrintableCodeText(type) + ": " + why;
    return false;
  }
  *message = "values of type " + hostkit::PrintableCodeText(type) + " cannot be typed on the command line";
  return false;
}

}  // namespace propwin
