// What propwin knows of each component's panel, beyond what the component answers of its rows:
// the rows the window shows and its target, how a value reads as text, what the page offers to
// edit a row with, the parts of the panel that are not one row, and its own commands. Each panel
// writes its description in panels/<subtype>.cpp; the list of them is made from
// abi/components.def (panels.cpp), so that the window, the page and the validator ask a panel
// rather than naming it. A panel that leaves a part out is shown by its rows alone.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/propwin/session/session.h"

namespace propwin {

// An edit the page makes through one of the panel's own requests (/api/annotation, /api/channel).
struct PageEdit {
  // Whether the request names what the edit needs (beside its target); else `badRequest` says what.
  bool (*wellFormed)(const nlohmann::json& request) = nullptr;
  const char* badRequest = "";
  // Makes the edit on the panel's open instance: the status of the set, with `*error` set when
  // the edit failed (and `*withStatus` when the status belongs beside it). `*notFound` says why a
  // request names nothing the panel has (the page answers 404).
  plugin_abi::Status (*apply)(HostSession& s, plugin_abi::ComponentInstance instance, const nlohmann::json& request,
                              std::string* error, bool* withStatus, std::string* notFound) = nullptr;
};

struct PanelDescription {
  const char* name;  // the panel's name as the window titles it ("visual settings")
  std::span<const ShownRow> rows;
  const char* targetTrackType;  // the type of track it shows, or null for the movie itself
  // The page reads it again every second while it is open (its values follow the clock).
  bool live = false;
  // The text of a read row's value, where the panel reads it otherwise than by its type; `rows`
  // are all of the panel's read rows, for values shown in another row's terms.
  std::optional<std::string> (*valueText)(const nlohmann::json& row, const nlohmann::json& rows) = nullptr;
  // The page's editor of a settable row, where it is not the one of the row's type.
  std::optional<std::string> (*editor)(const nlohmann::json& row) = nullptr;
  // The panel's parts beyond its rows for the page, read on its open instance [library thread]:
  // fills view["parts"] and gives the rows whose editor is "choice" their "choices".
  void (*view)(HostSession& s, plugin_abi::ComponentInstance instance, nlohmann::json* rows,
               nlohmann::json* view) = nullptr;
  // What the panel does on its target before its rows are read (the streaming panel plays its
  // track's scripted run).
  void (*beforeReading)(HostSession& s, plugin_abi::ComponentInstance instance, plugin_abi::Token target) = nullptr;
  // The window view's entry of the panel beyond its rows, made after the panel was read and
  // closed, and what it prints under the panel's table.
  void (*addToWindowView)(HostSession& s, plugin_abi::Token movie, plugin_abi::Token target,
                          nlohmann::json* entry) = nullptr;
  void (*printUnderTable)(const nlohmann::json& entry) = nullptr;
  // The panel's own forms of get and set: the exit code when `words` (get|set, FILE, COMPONENT,
  // ...) are one of them, -1 otherwise (the generic get and set handle them).
  int (*command)(HostSession& s, const std::vector<std::string>& words, int32_t track, bool json) = nullptr;
  PageEdit pageEdit = {};
};

// A panel of the list: the component's subtype and entry point with its description.
struct Panel : PanelLayout {
  const PanelDescription* description;
};

// The panels, one per component of the component list, in its order.
const std::vector<Panel>& Panels();
const Panel* FindPanel(const std::string& subtype);

// What a user is told of a name that is not a component, or not a row of a panel: the name, and
// the names that are ("unknown component "nope" (one of xfrm visl ...)").
std::string UnknownComponent(const std::string& name);
// The components' subtypes in the list's order, separated by spaces (for the help).
std::string ComponentNames();
std::string UnknownRow(const PanelLayout& panel, const std::string& name);
// The row a user names: CLASS/ID (cust/widt), or an ID of the panel's rows (widt); null if none.
const ShownRow* FindNamedRow(const PanelLayout& panel, const std::string& text);

// One line of text for the value of a read row (a row of ReadRow) of the panel; `rows` are all
// of the panel's read rows, for values shown in another row's terms.
std::string RowValueText(const Panel& panel, const nlohmann::json& row,
                         const nlohmann::json& rows = nlohmann::json::array());

// What the page offers for a row: "none", "command" (a button that sets 0), "bool", "number",
// "code", "text" or "choice" (the row's "choices"). A panel's view may add to a row what the page
// shows with its editor: "unit" (after a number), "range" ({"min"?, "max"?, "text"}: the values
// the component takes, named beside a refused edit), "slider" (a number over its range),
// "notHere" (why the row does not apply to this target, in words), "upload" ({"post",
// "accept"}: a file the user chooses, whose bytes the page posts there), and "inPart" (the
// panel's parts show the row's value, so the row itself is shown with the codes alone). Rows the window handles itself (the stale
// list, the control code, the list's emptying) are not offered, nor those a panel keeps back.
std::string RowEditor(const Panel& panel, const nlohmann::json& row);

// The panel as the page shows it beyond its rows, read on its open instance [library thread]:
// {"pictures": [id, ...]} for its picture rows, "live": true for a panel read again every
// second, and "parts": [part, ...], each drawn by the page as it is:
//   {"class", "title", "table": [{"data": {name: value}, "cells": [cell, ...]}], "empty": text
//    for no rows, "line": [{"text", "class"}], "error": text, "form": form}
//   cell: {"text", "class"} or {"form": form, "class"}
//   form: {"class", "fields": [{"name", "key"?, "label", "options": [{value, label, selected}], "number"} or
//          {"name", "input": true, "label"}], "button", "buttonName"?, "post": path, "body": {...}}
//          ("applyOnChange": true instead of a button: the form posts as its one menu is chosen)
//   (a field's "label" and the form's "buttonName" are what assistive technology names them by)
// A form posts its body with the target and the fields' values, each under its key (else its name).
nlohmann::json PanelView(HostSession& s, const Panel& panel, plugin_abi::ComponentInstance instance,
                         nlohmann::json* rows);

// The panels' descriptions, one per subtype, each in panels/<subtype>.cpp.
namespace descriptions {
#define PELLOQUIN_COMPONENT_SUBTYPE(subtype) extern const PanelDescription subtype;
#include "abi/components.def"
}  // namespace descriptions

}  // namespace propwin
