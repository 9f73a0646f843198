/*
 * Holds what a command prints and turns it into one JSON document. JsonCapture points std::cerr at
 * a string buffer and the descriptor of standard output at a temporary file; End undoes both and
 * hands over the two texts. FinalJson then parses the output: on exit 0 it goes through
 * PrintableJson, which finds rows by their shape and rewrites their flags and container values,
 * and on another exit ErrorMessage makes the message out of the error text. The number helpers
 * look for the shortest decimal that reads back to the same bits.
 */
#include "tools/propwin/format/json_output.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <system_error>
#if defined(_WIN32)
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

#include "hostkit/codes.h"
#include "abi/types.h"
#include "tools/propwin/format/values.h"

namespace propwin {
namespace {

using nlohmann::json;

// The text of `value` as strtod reads it, as a JSON number (nlohmann prints a double as the
// shortest text that reads back to it, so the decimal stays as it was made).
json DecimalNumber(const char* text) { return std::strtod(text, nullptr); }

// Asks only for the three texts that mark a row; "flags" and "value" may be missing, so
// PrintableJson looks at them as it meets them.
bool IsRow(const json& value) {
  return value.is_object() && value.contains("class") && value.contains("id") && value.contains("type") &&
         value["class"].is_string() && value["id"].is_string() && value["type"].is_string();
}

// A list's or a dictionary's elements with their codes as text, as ElementText shows them.
json ElementsAsText(const json& value) {
  if (value.is_array()) {
    json out = json::array();
    for (const auto& element : value) {
      std::string text = ElementText(element);
      // A number whose two texts differ was read as a code: 1886151033 (0x706C6179) becomes
      // "play", while 42 gives the same text twice and goes through the recursion unchanged.
      out.push_back(element.is_number_integer() && text != ValueText(element) ? json(text) : ElementsAsText(element));
    }
    return out;
  }
  if (value.is_object()) {
    json out = json::object();
    for (const auto& [key, element] : value.items()) out[key] = ElementsAsText(element);
    return out;
  }
  return value;
}

}  // namespace

json JsonFloat(float value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
  char text[32];
  // Without a precision, to_chars writes the shortest text that reads back to this float. It
  // writes no terminator, so one byte is kept free for the one strtod needs.
  auto [end, error] = std::to_chars(text, text + sizeof text - 1, value);
  if (error != std::errc()) return double(value);
  *end = '\0';
  return DecimalNumber(text);
}

json JsonFixed(int32_t raw) {
  // Exact: a double's 53 bits hold any 32-bit integer, and dividing by a power of two only moves
  // the exponent.
  const double exact = double(raw) / 65536.0;
  // Five decimals always land within half of 1/65536 of the value; fewer often do.
  for (int decimals = 0; decimals <= 5; ++decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, exact);
    // For raw 7373, "0.113" reads back as 7406 and is passed over; "0.1125" gives 7372.8, which
    // rounds to 7373, so 0.1125 is returned.
    if (std::lround(std::strtod(text, nullptr) * 65536.0) == raw) return DecimalNumber(text);
  }
  return exact;
}

json FlagNames(uint32_t flags) {
  json names = json::array();
  if (flags & plugin_abi::kPropertyGettable) names.push_back("get");
  if (flags & plugin_abi::kPropertySettable) names.push_back("set");
  if (flags & plugin_abi::kPropertyIsObject) names.push_back("object");
  // Shifting the top bit out leaves 0, which ends the loop. Each bit of no name gets an entry of
  // its own.
  for (uint32_t bit = 1; bit; bit <<= 1) {
    if (!(flags & bit) ||
        (bit & (plugin_abi::kPropertyGettable | plugin_abi::kPropertySettable | plugin_abi::kPropertyIsObject)))
      continue;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", unsigned(bit));
    names.push_back(hex);
  }
  return names;
}

json PrintableJson(json document) {
  if (document.is_array()) {
    for (auto& element : document) element = PrintableJson(std::move(element));
    return document;
  }
  if (!document.is_object()) return document;
  const bool row = IsRow(document);
  // items() gives references, so an assignment changes `document` itself. Parsed JSON keeps a
  // number without a minus sign as unsigned, so printed flags pass the test; flags that are names
  // already are an array and stay as they are.
  for (auto& [key, value] : document.items()) {
    if (row && key == "flags" && value.is_number_unsigned()) value = FlagNames(value.get<uint32_t>());
    else if (row && key == "value" && (document["type"] == "obmd" || document["type"] == "obma")) value = ElementsAsText(value);
    else value = PrintableJson(std::move(value));
  }
  return document;
}

std::string ErrorMessage(const std::string& written) {
  std::string message;
  size_t start = 0;
  while (start < written.size()) {
    size_t end = written.find('\n', start);
    std::string line = written.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? written.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line == "Run with --help for more information.") continue;
    // At most one prefix goes, and only from the start of a line, so the program's name further on
    // in a message stays.
    for (std::string_view prefix : {"propwin: ", "propwin "})
      if (line.rfind(prefix, 0) == 0) {
        line.erase(0, prefix.size());
        break;
      }
    message += (message.empty() ? "" : "\n") + line;
  }
  return message;
}

JsonCapture::JsonCapture() {
  savedErr_ = std::cerr.rdbuf(err_.rdbuf());
  // Text still in the stdio buffer belongs to the real standard output; it must leave before the
  // descriptor is switched.
  std::fflush(stdout);
#if defined(_WIN32)
  // A file of the temporary folder: the C library's tmpfile makes its files in the drive's root.
  static int count = 0;
  std::error_code error;
  // The process id keeps processes running side by side apart, the counter the captures within one
  // process.
  std::filesystem::path path = std::filesystem::temp_directory_path(error) /
                               ("propwin-output-" + std::to_string(_getpid()) + "-" + std::to_string(++count));
  if (!error) {
    heldPath_ = path.string();
    held_ = std::fopen(heldPath_.c_str(), "w+b");
  }
  if (held_) {
    savedOut_ = _dup(_fileno(stdout));
    // _dup2 returns 0 on success, where the POSIX dup2 below returns the new descriptor, hence the
    // different tests. After a failure held_ is null, which tells End to leave standard output
    // alone.
    if (savedOut_ < 0 || _dup2(_fileno(held_), _fileno(stdout)) != 0) {
      if (savedOut_ >= 0) _close(savedOut_);
      savedOut_ = -1;
      std::fclose(held_);
      held_ = nullptr;
      std::remove(heldPath_.c_str());
    }
  }
#else
  // The system removes this file when it is closed, so heldPath_ stays empty here.
  held_ = std::tmpfile();
  if (held_) {
    savedOut_ = dup(fileno(stdout));
    if (savedOut_ < 0 || dup2(fileno(held_), fileno(stdout)) < 0) {
      if (savedOut_ >= 0) close(savedOut_);
      savedOut_ = -1;
      std::fclose(held_);
      held_ = nullptr;
    }
  }
#endif
}

// May be called again: the first call nulls savedErr_ and held_, so the destructor's call after it
// finds nothing to undo.
void JsonCapture::End(std::string* out, std::string* err) {
  if (out) out->clear();
  if (savedErr_) {
    std::cerr.rdbuf(savedErr_);
    savedErr_ = nullptr;
    if (err) *err = err_.str();
  }
  if (!held_) return;  // standard output was not held: what was printed is there already
  // Must come before the descriptor is restored, or the buffered end of the output would go to the
  // real standard output instead of the file.
  std::fflush(stdout);
#if defined(_WIN32)
  _dup2(savedOut_, _fileno(stdout));
  _close(savedOut_);
#else
  dup2(savedOut_, fileno(stdout));
  close(savedOut_);
#endif
  savedOut_ = -1;
  // The duplicated descriptor shares its position with held_, which therefore stands at the end of
  // what was written.
  std::rewind(held_);
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, held_)) > 0;)
    if (out) out->append(buffer, n);
  std::fclose(held_);
  held_ = nullptr;
  // Only after the fclose: Windows does not remove a file that the C library holds open.
  if (!heldPath_.empty()) std::remove(heldPath_.c_str());
  if (out) {  // as the lines read, whatever the platform's line ends; in one pass, for outputs of megabytes
    size_t kept = 0;
    for (size_t at = 0; at < out->size(); ++at)
      if (!((*out)[at] == '\r' && at + 1 < out->size() && (*out)[at + 1] == '\n')) (*out)[kept++] = (*out)[at];
    out->resize(kept);
  }
}

// Runs before err_ is destroyed, so std::cerr is not left pointing at a dead buffer.
JsonCapture::~JsonCapture() { End(nullptr, nullptr); }

std::string ExitCodeMeaning(int exit) {
  switch (exit) {
    case 1: return "a property call failed";
    case 2: return "usage: a bad option, argument or value";
    case 3: return "a movie file is missing or malformed, or could not be saved";
    case 4: return "an unknown component, property, annotation kind or track";
    case 5: return "the component refused the set";
    case 6: return "the libraries could not be loaded";
    default: return "exit code " + std::to_string(exit);
  }
}

json FinalJson(int exit, const std::string& out, const std::string& err, const std::optional<json>& wrapper,
               const char* key) {
  // With exceptions off, text that is not JSON comes back as a discarded value instead of
  // throwing.
  json printed = json::parse(out, nullptr, false);
  const bool hasPrinted = !out.empty() && !printed.is_discarded();
  if (!out.empty() && printed.is_discarded()) printed = out;  // text a printer wrote as text
  if (exit == 0) {
    json document = hasPrinted ? PrintableJson(std::move(printed)) : printed;
    if (!wrapper) return document;
    json wrapped = *wrapper;
    // A command that printed nothing gives the wrapper back without `key`.
    if (!out.empty()) wrapped[key] = std::move(document);
    return wrapped;
  }
  std::string message = ErrorMessage(err);
  json document = {{"error", message.empty() ? ExitCodeMeaning(exit) : message}, {"exit", exit}};
  if (!out.empty()) document["partial"] = hasPrinted ? PrintableJson(std::move(printed)) : printed;
  return document;
}

}  // namespace propwin
