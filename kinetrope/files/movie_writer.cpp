// The movie file's writer: the document as the fields of its objects give it
// (kinetrope/files/movie_fields.cpp), in a stable, compact layout.
#include "kinetrope/files/movie_file.h"

#include <iterator>
#include <new>

#include "kinetrope/core/statuses.h"
#include "kinetrope/files/file_save.h"
#include "kinetrope/files/json_values.h"
#include "kinetrope/files/movie_fields.h"

namespace kt {
namespace {

using movie_file::Json;

// The document's text in a stable, compact layout, so that one edit is a small diff: what fits
// in kWidth columns on one line is written on one line (a matrix, a colour, a data reference);
// an array of numbers or of such arrays that does not fit is packed a few to a line (a clip
// region's rectangles); anything else has one member or element a line, indented by two.
constexpr size_t kWidth = 120;

// Columns of UTF-8 text: its characters, not its bytes.
size_t Columns(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

std::string InlineText(const Json& j) {
  if (j.is_object()) {
    std::string text = "{";
    for (auto it = j.begin(); it != j.end(); ++it)
      text += (text.size() > 1 ? ", " : "") + Json(it.key()).dump(-1, ' ', false, Json::error_handler_t::replace) +
              ": " + InlineText(it.value());
    return text + "}";
  }
  if (j.is_array()) {
    std::string text = "[";
    for (const auto& element : j) text += (text.size() > 1 ? ", " : "") + InlineText(element);
    return text + "]";
  }
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string CompactText(const Json& j, size_t indent, size_t lead = 0) {
  std::string one = InlineText(j);
  if (!j.is_structured() || j.empty() || (indent > 0 && indent + lead + Columns(one) <= kWidth)) return one;
  const std::string inner(indent + 2, ' ');
  std::string text = j.is_object() ? "{\n" : "[\n";
  bool packed = j.is_array();
  for (const auto& element : j)
    packed = packed && !element.is_object() && inner.size() + Columns(InlineText(element)) + 1 <= kWidth;
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      std::string key = Json(it.key()).dump(-1, ' ', false, Json::error_handler_t::replace) + ": ";
      text += inner + key + CompactText(it.value(), indent + 2, key.size()) + (std::next(it) != j.end() ? ",\n" : "\n");
    }
  } else if (packed) {
    std::string line;
    for (size_t i = 0; i < j.size(); ++i) {
      std::string element = InlineText(j[i]) + (i + 1 < j.size() ? "," : "");
      if (!line.empty() && inner.size() + Columns(line) + 1 + Columns(element) > kWidth) {
        text += inner + line + "\n";
        line.clear();
      }
      line += (line.empty() ? "" : " ") + element;
    }
    text += inner + line + "\n";
  } else {
    for (size_t i = 0; i < j.size(); ++i)
      text += inner + CompactText(j[i], indent + 2) + (i + 1 < j.size() ? ",\n" : "\n");
  }
  return text + std::string(indent, ' ') + (j.is_object() ? "}" : "]");
}

}  // namespace

std::string FormatMovieDocument(const MovieDocument& document) {
  return CompactText(movie_file::MovieJson(document), 0) + "\n";
}

plugin_abi::Status WriteMovieFile(const std::string& path, const MovieDocument& document,
                           std::string* message) {
  try {
    std::string text = FormatMovieDocument(document);
    return SaveFileWhole(path, text, message) ? 0 : kMovieFileErr;
  } catch (const std::bad_alloc&) {
    if (message) *message = path + ": out of memory; the file is left as it was";
    return plugin_abi::kMemFullErr;
  }
}

}  // namespace kt
