// The visual panel: sizes shown in the unit chosen, the unit as a menu on the page, and the mask
// file kept off the page's sets (its value would reach the file system): the page offers an
// image of the user's own instead, whose bytes it sends.
#include <cstdio>

#include "abi/protocol.h"
#include "hostkit/codes.h"
#include "tools/propwin/format/rows.h"
#include "tools/propwin/panels/panel.h"

namespace propwin {
namespace {

using nlohmann::json;

constexpr ShownRow kRows[] = {
    {"cust", "test", "ui32", "Test value"},
    {"cust", "aszw", "ui32", "Natural width"},
    {"cust", "aszh", "ui32", "Natural height"},
    {"cust", "roCW", "ui32", "Turn clockwise"},
    {"cust", "roCC", "ui32", "Turn counterclockwise"},
    {"cust", "flpH", "ui32", "Mirror horizontally"},
    {"cust", "flpV", "ui32", "Mirror vertically"},
    {"cust", "rset", "ui32", "Reset orientation"},
    {"cust", "paro", "bool", "Preserve aspect ratio"},
    {"cust", "widt", "fixd", "Width"},
    {"cust", "hght", "fixd", "Height"},
    {"cust", "unit", "ui32", "Units"},
    {"cust", "mask", "pict", "Mask"},
    {"cust", "mskf", "obst", "Mask from an image file"},
    {"cust", "mski", "ui32", "Invert mask"},
    {"cust", "mskx", "ui32", "Remove mask"},
    {"cust", "trns", "ui32", "Transfer mode"},
    {"cust", "trnl", "ui16", "Opacity level"},
    {"pcmd", "cler", "bool", "Empty the stale list"},
    {"pprp", "stal", "obma", "Stale rows"},
    {"pprp", "ctrl", "code", "Control of the last notice"},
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

// The unit menu; the sizes' unit and the values the panel takes (a size of less than a whole
// pixel is refused, and 32767 px is the most a size field holds); the level as a slider over its
// 16 bits.
void View(HostSession&, plugin_abi::ComponentInstance, json* rows, json*) {
  const json* unit = FindRead(*rows, "cust", "unit");
  const bool percent = unit && InPercent(*unit);
  for (json& row : *rows) {
    const std::string id = row.value("id", "");
    if (id == "unit")
      row["choices"] = {{{"value", "0"}, {"label", "pixels"}, {"chosen", !InPercent(row)}},
                        {{"value", hostkit::CodeText(plugin_abi::kUnitPercent)}, {"label", "percent"}, {"chosen", InPercent(row)}}};
    if (id == "widt" || id == "hght") {
      row["unit"] = percent ? "%" : "px";
      row["range"] = percent ? json{{"text", "a size of at least 1 px"}}
                             : json{{"min", 1}, {"max", 32767}, {"text", "1 to 32767 px"}};
    }
    if (id == "trnl") {
      row["range"] = {{"min", 0}, {"max", 65535}, {"text", "0 to 65535"}};
      row["slider"] = true;
    }
    // The page sends the chosen image's bytes, never a path (the server reads no file the page names).
    if (id == "mskf") row["upload"] = {{"post", "/api/mask"}, {"accept", "image/png,image/bmp,image/gif,.png,.bmp,.gif"}};
  }
}

}  // namespace

const PanelDescription descriptions::visl = {
    .name = "visual settings",
    .rows = kRows, .targetTrackType = "vide", .valueText = ValueText, .editor = Editor, .view = View};

}  // namespace propwin
