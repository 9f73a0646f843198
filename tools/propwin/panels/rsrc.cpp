// The resources panel: the files the media come from, as name and full path.
//
//   propwin get FILE rsrc [--track N] [--json]        the files the media come from
#include <cstdio>
#include <iostream>

#include "tools/propwin/format/terminal.h"
#include "tools/propwin/format/exit_codes.h"
#include "tools/propwin/format/values.h"
#include "tools/propwin/panels/file_panel.h"
#include "tools/propwin/panels/objects.h"
#include "tools/propwin/panels/panel.h"

namespace propwin {
namespace {

using nlohmann::json;
using plugin_abi::FourCC4;

constexpr ShownRow kRows[] = {{"cust", "rsrc", "obmd", "Resources"}};

// The resources on an open instance as [{"name", "path"}]; `*status` is what the get answered. A
// get that failed part way still lists the rows it made before.
json ReadResourceRows(HostSession& s, plugin_abi::ComponentInstance instance, plugin_abi::Status* status) {
  ObjectKeeper o(s);
  plugin_abi::ObjectRef dict = nullptr;
  uint32_t used = 0;
  *status = s.GetProperty(instance, FourCC4("cust"), FourCC4("rsrc"), sizeof dict, &dict, &used);
  if (*status == 0 && !dict) *status = plugin_abi::kParamErr;
  json rows = json::array();
  // The panel hands out its dictionary whatever the walk answered: what it holds was read.
  if (!dict) return rows;
  plugin_abi::ObjectRef names = o.Get(dict, "name"), paths = o.Get(dict, "srce");
  for (int32_t i = 0, n = o.Count(names); i < n && i < o.Count(paths); ++i)
    rows.push_back({{"name", o.Text(o.At(names, i))}, {"path", o.Text(o.At(paths, i))}});
  return rows;
}

int Command(HostSession& s, const std::vector<std::string>& words, int32_t track, bool asJson) {
  if (!(words[0] == "get" && words.size() == 3)) return -1;
  FilePanel opened;
  if (int exit = OpenFilePanel(s, *FindPanel("rsrc"), words[1], track, &opened); exit != kExitOk) return exit;
  int exit = kExitOk;
  plugin_abi::Status status = 0;
  json rows = ReadResourceRows(s, opened.instance(), &status);
  if (asJson && (status == 0 || !rows.empty())) {
    std::printf("%s\n", rows.dump(2).c_str());
  } else if (status == 0 || !rows.empty()) {
    if (rows.empty()) std::printf("(no resources)\n");
    for (const auto& r : rows)
      std::printf("%-24s %s\n", TerminalText(r["name"].get<std::string>()).c_str(), TerminalText(r["path"].get<std::string>()).c_str());
  }
  if (status != 0) {
    std::cerr << "propwin: the rsrc get answered status " << hostkit::StatusText(status)
              << (rows.empty() ? "" : ": a data reference could not be read after these") << "\n";
    exit = kExitFailure;
  }
  CloseFilePanel(s, opened);
  return exit;
}

std::optional<std::string> ValueText(const json& row, const json&) {
  const json& value = row["value"];
  if (!value.is_object() || !value.contains("name") || !value.contains("srce")) return std::nullopt;
  std::string text;
  for (size_t i = 0; i < value["name"].size() && i < value["srce"].size(); ++i)
    text += (text.empty() ? "" : "; ") + propwin::ValueText(value["name"][i]) + " (" +
            propwin::ValueText(value["srce"][i]) + ")";
  return text.empty() ? "(no resources)" : text;
}

void View(HostSession& s, plugin_abi::ComponentInstance instance, json* rows, json* view) {
  for (json& row : *rows) row["inPart"] = true;  // the table below is the row, one line a resource
  plugin_abi::Status status = 0;
  json table = json::array();
  for (const json& r : ReadResourceRows(s, instance, &status))
    table.push_back({{"cells", {{{"text", r["name"]}}, {{"text", r["path"]}, {"class", "name"}}}}});
  json part = {{"class", "resources"}, {"title", "Resources"}, {"table", table}, {"empty", "(no resources)"}};
  if (status != 0) part["error"] = "a data reference could not be read: " + hostkit::StatusText(status);
  (*view)["parts"] = json::array({part});
}

}  // namespace

const PanelDescription descriptions::rsrc = {
    .name = "resources",
    .rows = kRows,
    .targetTrackType = nullptr,
    .valueText = ValueText,
    .view = View,
    .command = Command,
};

}  // namespace propwin
