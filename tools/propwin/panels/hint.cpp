// The hint track panel: each label beside its value, under the panel's table and on the page.
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "tools/propwin/format/terminal.h"
#include "tools/propwin/panels/panel.h"

namespace propwin {
namespace {

using nlohmann::json;

constexpr ShownRow kRows[] = {{"cust", "lbls", "obst", "Labels"}, {"cust", "vals", "obst", "Values"}};

// The text value of the row cust/<id>, or null when it was not read as text.
const json* TextOf(const json& rows, const char* id) {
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

// The label and value lines of the rows as read (cust/lbls and cust/vals), paired line by line;
// empty when either text is missing.
std::vector<std::pair<std::string, std::string>> HintLines(const json& rows) {
  const json* labels = TextOf(rows, "lbls");
  const json* values = TextOf(rows, "vals");
  std::vector<std::pair<std::string, std::string>> pairs;
  if (!labels || !values) return pairs;
  std::vector<std::string> l = SplitLines(labels->get<std::string>());
  std::vector<std::string> v = SplitLines(values->get<std::string>());
  for (size_t i = 0; i < l.size() || i < v.size(); ++i)
    pairs.emplace_back(i < l.size() ? l[i] : "", i < v.size() ? v[i] : "");
  return pairs;
}

// The pairs under the panel's table, the labels in one column.
void PrintUnderTable(const json& entry) {
  auto pairs = HintLines(entry["properties"]);
  size_t width = 0;
  for (const auto& [label, value] : pairs) width = std::max(width, label.size());
  for (const auto& [label, value] : pairs)
    std::printf("  %-*s  %s\n", int(width), label.c_str(), TerminalText(value).c_str());
}

void View(HostSession&, plugin_abi::ComponentInstance, json* rows, json* view) {
  json table = json::array();
  for (const auto& [label, value] : HintLines(*rows))
    table.push_back({{"cells", {{{"text", label}}, {{"text", value}, {"class", "value"}}}}});
  (*view)["parts"] = json::array({{{"class", "hint-lines"}, {"title", "Hint track"}, {"table", table}}});
}

}  // namespace

const PanelDescription descriptions::hint = {
    .name = "hint track",
    .rows = kRows, .targetTrackType = "hint", .view = View, .printUnderTable = PrintUnderTable};

}  // namespace propwin
