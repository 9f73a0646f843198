#include "tools/propwin/panels/hint.h"

#include <algorithm>
#include <cstdio>

namespace propwin {
namespace {

// The text value of the row cust/<id>, or null when it was not read as text.
const nlohmann::json* TextOf(const nlohmann::json& rows, const char* id) {
  for (const auto& row : rows)
    if (row.value("class", "") == "cust" && row.value("id", "") == id && row.contains("value") &&
        row["value"].is_string())
      return &row["value"];
  return nullptr;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  if (start < text.size()) lines.push_back(text.substr(start));  // a last line without its end
  return lines;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> HintLines(const nlohmann::json& rows) {
  const nlohmann::json* labels = TextOf(rows, "lbls");
  const nlohmann::json* values = TextOf(rows, "vals");
  std::vector<std::pair<std::string, std::string>> pairs;
  if (!labels || !values) return pairs;
  std::vector<std::string> l = SplitLines(labels->get<std::string>());
  std::vector<std::string> v = SplitLines(values->get<std::string>());
  for (size_t i = 0; i < l.size() || i < v.size(); ++i)
    pairs.emplace_back(i < l.size() ? l[i] : "", i < v.size() ? v[i] : "");
  return pairs;
}

void PrintHintLines(const nlohmann::json& rows) {
  auto pairs = HintLines(rows);
  size_t width = 0;
  for (const auto& [label, value] : pairs) width = std::max(width, label.size());
  for (const auto& [label, value] : pairs)
    std::printf("  %-*s  %s\n", int(width), label.c_str(), value.c_str());
}

}  // namespace propwin
