// How the window shows a panel beyond its generic rows: each row's value in the form a user reads
// (sizes in the unit chosen, annotation kinds by name, ...), and for the page the parts of a
// panel that are not one row (the annotations as a list, the track menus, the hint lines, the
// pictures). A panel without a presenter of its own is shown by its rows alone.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "tools/propwin/session/session.h"

namespace propwin {

// One line of text for the value of a read row (a row of Window::ReadProperty) of the panel
// `subtype`; `rows` are all of the panel's read rows, for values shown in another row's terms.
std::string RowValueText(const std::string& subtype, const nlohmann::json& row,
                         const nlohmann::json& rows = nlohmann::json::array());

// What the page offers for a row: "none", "command" (a button that sets 0), "bool", "number",
// "code", "text" or "choice" (the choices in the view). Rows the window handles itself (the stale
// list, the control code, the list's emptying) and rows whose value would reach the file system
// (visl mskf: a mask from an image file) are not offered.
std::string RowEditor(const std::string& subtype, const nlohmann::json& row);

// The rest of a panel as the page shows it, read on its open instance [library thread]:
//   anno: {"annotations": [{kind, key, value}], "kinds": [{key, name}]}
//   rsrc: {"resources": [{name, path}], "status"?: failed read}
//   hint: {"lines": [[label, value], ...]}
//   misc: {"modes": [{value, label}]} on the movie; {"menus": [{row, list, items: [{value,
//         label, chosen}]}]} on a track
//   any panel with picture rows: {"pictures": [id, ...]}; strm: "live": true (refreshed each
//   second while it is open)
//   visl: {"units": [...]} the size unit's choices
nlohmann::json PanelView(Window& w, const PanelLayout& panel, plugin_abi::ComponentInstance instance,
                         const nlohmann::json& rows);

}  // namespace propwin
