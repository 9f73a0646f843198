// The transform panel: its rows, the turns as buttons (their get answers whether they are
// available).
#include "tools/propwin/panels/panel.h"

namespace propwin {
namespace {

std::optional<std::string> Editor(const nlohmann::json& row) {
  const std::string id = row.value("id", "");
  if (id == "rocw" || id == "rocc") return "command";
  return std::nullopt;
}

constexpr ShownRow kRows[] = {
    {"test", "test", "ui32", "Test value"},
    {"cust", "rocw", "ui32", "Turn clockwise"},
    {"cust", "rocc", "ui32", "Turn counterclockwise"},
};

}  // namespace

const PanelDescription descriptions::xfrm = {
    .name = "transform", .rows = kRows, .targetTrackType = "vide", .editor = Editor};

}  // namespace propwin
