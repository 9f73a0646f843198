// The visual panel: sizes shown in the unit chosen, the unit as a menu on the page, and the mask
// file kept off the page (its value would reach the file system).
#include <cstdio>

#include "abi/protocol.h"
#include "hostkit/codes.h"
#include "tools/propwin/format/rows.h"
#include "tools/propwin/panels/panel.h"

namespace propwin {
namespace {

using nlohmann::json;

constexpr ShownRow kRows[] = {
    {"cust", "test", "ui32"}, {"cust", "aszw", "ui32"}, {"cust", "aszh", "ui32"}, {"cust", "roCW", "ui32"},
    {"cust", "roCC", "ui32"}, {"cust", "flpH", "ui32"}, {"cust", "flpV", "ui32"}, {"cust", "rset", "ui32"},
    {"cust", "paro", "bool"}, {"cust", "widt", "fixd"}, {"cust", "hght", "fixd"}, {"cust", "unit", "ui32"},
    {"cust", "mask", "pict"}, {"cust", "mskf", "obst"}, {"cust", "mski", "ui32"}, {"cust", "mskx", "ui32"},
    {"cust", "trns", "ui32"}, {"cust", "trnl", "ui16"}, {"pcmd", "cler", "bool"}, {"pprp", "stal", "obma"},
    {"pprp", "ctrl", "code"},
};

bool InPercent(const json& row) { return row.contains("value") && row["value"] == plugin_abi::kUnitPercent; }

std::optional<std::string> ValueText(const json& row, const json& rows) {
  const json& value = row["value"];
  const std::string id = row.value("id", "");
  if (!value.is_number()) return std::nullopt;
  if (id == "widt" || id == "hght") {
    const json* unit = FindRead(rows, "cust", "unit");
    char text[48];
    std::snprintf(text, sizeof text, "%g %s", value.get<double>(), unit && InPercent(*unit) ? "%" : "px");
    return text;
  }
  if (id == "unit") return InPercent(row) ? "percent (" + hostkit::CodeText(plugin_abi::kUnitPercent) + ")" : std::string("pixels");
  return std::nullopt;
}

std::optional<std::string> Editor(const json& row) {
  const std::string id = row.value("id", "");
  if (id == "mskf") return "none";  // names a file to read
  if (id == "unit") return "choice";
  return std::nullopt;
}

void View(HostSession&, plugin_abi::ComponentInstance, json* rows, json*) {
  for (json& row : *rows)
    if (row.value("id", "") == "unit")
      row["choices"] = {{{"value", "0"}, {"label", "pixels"}, {"chosen", !InPercent(row)}},
                        {{"value", hostkit::CodeText(plugin_abi::kUnitPercent)}, {"label", "percent"}, {"chosen", InPercent(row)}}};
}

}  // namespace

const PanelDescription descriptions::visl = {
    .name = "visual settings",
    .rows = kRows, .targetTrackType = "vide", .valueText = ValueText, .editor = Editor, .view = View};

}  // namespace propwin
