// The list of the panels, made from the component list: each component's subtype and entry point
// beside the description its panel file writes (a component of the list without one does not
// link), and what the window does the same way for every panel.
#include "tools/propwin/panels/panel.h"

#include <cstdio>
#include <iterator>

#include "abi/components.h"
#include "tools/propwin/format/suggest.h"
#include "tools/propwin/format/values.h"

namespace propwin {

using nlohmann::json;

// Built on the first call and not changed after, so the addresses FindPanel hands out stay good
// for the rest of the run. The initialisation of a function's static runs once even when threads
// race to it.
const std::vector<Panel>& Panels() {
  static const std::vector<Panel> panels = [] {
    static constexpr const PanelDescription* kDescriptions[] = {
#define PELLOQUIN_COMPONENT_SUBTYPE(subtype) &descriptions::subtype,
#include "abi/components.def"
    };
    // Descriptions and components are paired by index, so a difference in length stops the build
    // here. Equal lengths say nothing of order: entry i of both must be the same subtype.
    static_assert(std::size(kDescriptions) == std::size(plugin_abi::kComponents));
    std::vector<Panel> out;
    for (size_t i = 0; i < std::size(kDescriptions); ++i) {
      const PanelDescription* d = kDescriptions[i];
      out.push_back({{plugin_abi::kComponents[i].subtype, plugin_abi::kComponents[i].entryPoint, d->rows,
                      d->targetTrackType},
                     d});
    }
    return out;
  }();
  return panels;
}

const Panel* FindPanel(const std::string& subtype) {
  for (const auto& panel : Panels())
    if (subtype == panel.subtype) return &panel;
  return nullptr;
}

std::string ComponentNames() {
  std::string names;
  for (const auto& panel : Panels()) names += std::string(names.empty() ? "" : " ") + panel.subtype;
  return names;
}

std::string UnknownComponent(const std::string& name) {
  std::vector<std::string> valid;
  for (const auto& panel : Panels()) valid.push_back(panel.subtype);
  return "unknown component \"" + name + "\"" + DidYouMean(name, valid) + " (the components are " + ComponentNames() + ")";
}

std::string UnknownRow(const PanelLayout& panel, const std::string& name) {
  std::string rows;
  std::vector<std::string> valid;
  const bool withClass = name.find('/') != std::string::npos;
  for (const auto& row : panel.rows) {
    std::string full = hostkit::PrintableCodeText(row.propertyClass) + "/" + hostkit::PrintableCodeText(row.id);
    rows += (rows.empty() ? "" : " ") + full;
    // The candidates take the form the user typed, so that the suggestion compares like with like:
    // "cust/wdit" is held against "cust/widt", "wdit" against "widt". The listing shows the full
    // form either way.
    valid.push_back(withClass ? full : hostkit::PrintableCodeText(row.id));
  }
  return std::string("the ") + panel.subtype + " panel has no property \"" + name + "\"" + DidYouMean(name, valid) +
         " (its rows: " + rows + ")";
}

const ShownRow* FindNamedRow(const PanelLayout& panel, const std::string& text) {
  size_t slash = text.find('/');
  // A bare ID leaves cls at 0: "widt" searches with class 0, "cust/widt" with both codes. Only the
  // first slash splits, and a part that does not parse as a code gives null before the search.
  uint32_t cls = 0, id = 0;
  if (slash == std::string::npos) {
    if (!hostkit::ParseCode(text, &id)) return nullptr;
  } else if (!hostkit::ParseCode(text.substr(0, slash), &cls) || !hostkit::ParseCode(text.substr(slash + 1), &id)) {
    return nullptr;
  }
  return FindShownRow(panel, cls, id);
}

std::string RowValueText(const Panel& panel, const json& row, const json& rows) {
  if (!row.contains("value")) return "";
  // The panel's own reading comes first; an empty optional means it has nothing to say of this
  // row, and the general forms below apply.
  if (panel.description->valueText)
    if (std::optional<std::string> text = panel.description->valueText(row, rows)) return *text;
  const json& value = row["value"];
  if (row.value("type", "") == "sing" && value.is_number()) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value.get<double>());
    return text;
  }
  if (value.is_object() && row.value("type", "") == "obmd") return DictionaryText(value);
  if (value.is_object() && value.contains("picture")) return "a picture (" + ValueText(value["picture"]) + " bytes)";
  if (value.is_null()) return "none";
  return ValueText(value);
}

std::string RowEditor(const Panel& panel, const json& row) {
  const uint32_t flags = row.value("flags", 0u);
  const std::string cls = row.value("class", ""), type = row.value("type", "");
  if (!(flags & plugin_abi::kPropertySettable)) return "none";
  if (cls == "pprp" || cls == "pcmd") return "none";  // the window's own protocol
  // Asked only after the two refusals above, so a panel cannot offer an editor for a row that is
  // not settable or belongs to the window's protocol.
  if (panel.description->editor)
    if (std::optional<std::string> editor = panel.description->editor(row)) return *editor;
  // Must come before the number test: a ui32 that can be set but not read has no value to edit and
  // gets a button.
  if (!(flags & plugin_abi::kPropertyGettable) && (type == "ui32" || type == "ui16")) return "command";
  if (type == "bool") return "bool";
  if (type == "ui32" || type == "ui16" || type == "fixd" || type == "sing") return "number";
  if (type == "code") return "code";
  if (type == "obst") return "text";
  return "none";
}

json PanelView(HostSession& s, const Panel& panel, plugin_abi::ComponentInstance instance, json* rows) {
  json view = json::object();
  json pictures = json::array();
  for (const auto& row : *rows)
    if (row.value("type", "") == "pict" && (row.value("flags", 0u) & plugin_abi::kPropertyGettable))
      pictures.push_back(row["id"]);
  if (!pictures.empty()) view["pictures"] = pictures;
  if (panel.description->live) view["live"] = true;
  // Runs last, so the panel can add to or replace what was put in the view above, and may change
  // the rows through the pointer.
  if (panel.description->view) panel.description->view(s, instance, rows, &view);
  return view;
}

}  // namespace propwin
