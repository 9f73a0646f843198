/*
 * Turns the rows read from a component into what a user sees: a line of text for a value, the kind
 * of editor a row gets, and a JSON view of the parts beyond the rows. The code branches on the
 * component's subtype, and for text and editors falls back to the row's type. It keeps no state
 * between calls. Callers pass the panel's full set of read rows, because a size's unit, a
 * channel's role name and a menu's chosen item are found in other rows.
 */
#include "tools/propwin/panels/panel.h"

#include <cstdio>
#include <tuple>

#include "tools/propwin/panels/anno.h"
#include "tools/propwin/panels/hint.h"
#include "tools/propwin/panels/misc.h"
#include "tools/propwin/panels/taud.h"
#include "tools/propwin/format/values.h"

namespace propwin {
namespace {

using nlohmann::json;

constexpr uint32_t kPercent = 0x70636E74;       // 'pcnt': the visual panel's unit of percent
constexpr uint32_t kSeparator = 0x2D2D2D2D;     // a menu's separator item
constexpr int64_t kNoTrack = -1;                // a menu's "none" item

// The pointer leads into `rows` and lasts only as long as they do. The first match wins, and a row
// lacking its class or id compares as empty text instead of throwing.
const json* FindRead(const json& rows, const char* propertyClass, const char* id) {
  for (const auto& row : rows)
    if (row.value("class", "") == propertyClass && row.value("id", "") == id) return &row;
  return nullptr;
}

// A number that reads as four printable characters is shown as them (annotation keys, modes).
std::string Element(const json& element) {
  if (element.is_number_integer()) {
    uint32_t code = uint32_t(element.get<int64_t>());
    std::string text = FourCCText(code);
    bool printable = text.find('.') == std::string::npos || ((code >> 24) == 0xA9);
    // The bound keeps small numbers as numbers: 5 is below 0x20202020, four spaces, and falls to
    // ValueText, while 0x70636E74 reads as pcnt.
    if (printable && code > 0x20202020u) return text;
  }
  return ValueText(element);
}

// An obmd value ({"key": [elements]}): each key and its elements.
std::string DictionaryText(const json& value) {
  std::string text;
  for (const auto& [key, elements] : value.items()) {
    std::string list;
    if (elements.is_array())
      for (const auto& e : elements) list += (list.empty() ? "" : ", ") + Element(e);
    text += (text.empty() ? "" : "; ") + key + ": [" + list + "]";
  }
  return text.empty() ? "{}" : text;
}

}  // namespace

// Forms special to a subtype are tried first, since the general obmd and number forms at the end
// would otherwise take the same values. A row without a value gives empty text, one whose value is
// null gives "none".
std::string RowValueText(const std::string& subtype, const json& row, const json& rows) {
  if (!row.contains("value")) return "";
  const json& value = row["value"];
  const std::string id = row.value("id", "");
  if (subtype == "anno" && id == "anno" && value.is_object() && value.contains("anno") && value.contains("valu")) {
    std::string text;
    // The two arrays run in step, entry i of one belonging to entry i of the other; the shorter
    // ends the loop, so a missing partner is not indexed.
    for (size_t i = 0; i < value["anno"].size() && i < value["valu"].size(); ++i) {
      uint32_t key = value["anno"][i].is_number_integer() ? uint32_t(value["anno"][i].get<int64_t>()) : 0;
      text += (text.empty() ? "" : "; ") + AnnotationKindName(key) + " (" + FourCCText(key) + "): " +
              ValueText(value["valu"][i]);
    }
    return text.empty() ? "(no annotations)" : text;
  }
  if (subtype == "rsrc" && value.is_object() && value.contains("name") && value.contains("srce")) {
    std::string text;
    for (size_t i = 0; i < value["name"].size() && i < value["srce"].size(); ++i)
      text += (text.empty() ? "" : "; ") + ValueText(value["name"][i]) + " (" + ValueText(value["srce"][i]) + ")";
    return text.empty() ? "(no resources)" : text;
  }
  if (subtype == "misc" && value.is_object() && value.contains("optn") && value.contains("valu")) {
    // A menu: its items' labels, a mode's with its code.
    std::string text;
    for (size_t i = 0; i < value["optn"].size() && i < value["valu"].size(); ++i) {
      std::string label = MenuLabelText(ValueText(value["optn"][i]));
      if (id == "apms") label += " (" + Element(value["valu"][i]) + ")";
      text += (text.empty() ? "" : " | ") + label;
    }
    return text;
  }
  if (subtype == "taud" && value.is_object() && value.contains("optn") && value.contains("valu")) {
    std::string text;
    // Separators are left out, and the joiner depends on the text so far rather than on i, so a
    // menu that opens with a separator gets no leading bar.
    for (size_t i = 0; i < value["optn"].size() && i < value["valu"].size(); ++i)
      if (uint32_t(value["valu"][i].get<int64_t>()) != kSeparator)
        text += (text.empty() ? "" : " | ") + ValueText(value["optn"][i]);
    return text;
  }
  if (subtype == "taud" && id == "chnl" && value.is_object() && value.contains("chnl") && value.contains("asgn")) {
    // Each channel with the name of its role, from the roles on offer.
    const json* offered = FindRead(rows, "cust", "chas");
    std::string text;
    for (size_t i = 0; i < value["chnl"].size() && i < value["asgn"].size(); ++i) {
      // Stands when no offered role has this value. With roles valued [1, 3] and named [Left,
      // Right], channel 1 assigned 3 reads "channel 1: Right", and assigned 7 "channel 1: label
      // 7".
      std::string role = "label " + ValueText(value["asgn"][i]);
      if (offered && offered->contains("value") && (*offered)["value"].contains("valu"))
        for (size_t k = 0; k < (*offered)["value"]["valu"].size() && k < (*offered)["value"]["optn"].size(); ++k)
          if ((*offered)["value"]["valu"][k] == value["asgn"][i]) role = ValueText((*offered)["value"]["optn"][k]);
      text += (text.empty() ? "" : ", ") + ("channel " + ValueText(value["chnl"][i])) + ": " + role;
    }
    return text.empty() ? "(no channels)" : text;
  }
  if (subtype == "visl" && (id == "widt" || id == "hght") && value.is_number()) {
    const json* unit = FindRead(rows, "cust", "unit");
    // Pixels are the fallback, also when the unit row was not read: 50 shows as "50 %" only if
    // that row's value is pcnt.
    bool percent = unit && unit->contains("value") && (*unit)["value"] == kPercent;
    char text[48];
    std::snprintf(text, sizeof text, "%g %s", value.get<double>(), percent ? "%" : "px");
    return text;
  }
  // rfind from position 0 is a prefix test, so a numeric row whose id starts with pl or bs comes
  // here, and the first letter then picks the unit.
  if (subtype == "strm" && value.is_number() && (id.rfind("pl", 0) == 0 || id.rfind("bs", 0) == 0)) {
    // The loss in percent, the buffered duration in seconds.
    char text[48];
    std::snprintf(text, sizeof text, "%g %s", value.get<double>(), id[0] == 'p' ? "%" : "s");
    return text;
  }
  if (subtype == "visl" && id == "unit" && value.is_number()) return value == kPercent ? "percent (pcnt)" : "pixels";
  if (row.value("type", "") == "sing" && value.is_number()) {
    char text[32];
    // Six significant digits hide the noise of a single widened to a double: 0.1 held as
    // 0.10000000149 prints as 0.1.
    std::snprintf(text, sizeof text, "%g", value.get<double>());
    return text;
  }
  if (value.is_object() && row.value("type", "") == "obmd") return DictionaryText(value);
  if (value.is_object() && value.contains("picture")) return "a picture (" + ValueText(value["picture"]) + " bytes)";
  if (value.is_null()) return "none";
  return ValueText(value);
}

std::string RowEditor(const std::string& subtype, const json& row) {
  const uint32_t flags = row.value("flags", 0u);
  const std::string cls = row.value("class", ""), id = row.value("id", ""), type = row.value("type", "");
  if (!(flags & plugin_abi::kPropertySettable)) return "none";
  if (cls == "pprp" || cls == "pcmd") return "none";      // the window's own protocol
  if (subtype == "visl" && id == "mskf") return "none";   // names a file to read
  if (subtype == "visl" && id == "unit") return "choice";
  if (subtype == "misc" && (id == "altt" || id == "chpt" || id == "apmd")) return "choice";
  // A row that can be set but not read must be caught here, or its type would make it a number
  // field below.
  if (!(flags & plugin_abi::kPropertyGettable) && (type == "ui32" || type == "ui16")) return "command";
  if (type == "bool") return "bool";
  if (type == "ui32" || type == "ui16" || type == "fixd" || type == "sing") return "number";
  if (type == "code") return "code";
  if (type == "obst") return "text";
  return "none";
}

// Only anno, rsrc and taud read again on `instance`, which must still be open for them; the other
// parts need no more than `rows`.
json PanelView(Window& w, const PanelLayout& panel, plugin_abi::ComponentInstance instance, const json& rows) {
  const std::string subtype = panel.subtype;
  json view = json::object();
  json pictures = json::array();
  for (const auto& row : rows)
    if (row.value("type", "") == "pict" && (row.value("flags", 0u) & plugin_abi::kPropertyGettable))
      pictures.push_back(row["id"]);
  if (!pictures.empty()) view["pictures"] = pictures;
  if (subtype == "strm") view["live"] = true;
  plugin_abi::Status status = 0;
  if (subtype == "anno") {
    view["annotations"] = ReadAnnotationRows(w, instance, &status);
    if (status != 0) view["status"] = StatusText(status);
    view["kinds"] = AnnotationKinds();
  } else if (subtype == "rsrc") {
    view["resources"] = ReadResourceRows(w, instance, &status);
    if (status != 0) view["status"] = StatusText(status);
  } else if (subtype == "taud") {
    std::string message;
    json audio = ReadTrackAudio(w, instance, &message);
    // The view carries either the audio or the message that explains its absence, not both.
    if (audio.is_null()) view["status"] = message;
    else view["audio"] = audio;
  } else if (subtype == "hint") {
    json lines = json::array();
    for (const auto& [label, value] : HintLines(rows)) lines.push_back({label, value});
    view["lines"] = lines;
  } else if (subtype == "visl") {
    view["units"] = json::array({{{"value", "0"}, {"label", "pixels"}}, {{"value", "pcnt"}, {"label", "percent"}}});
  } else if (subtype == "misc") {
    if (const json* modes = FindRead(rows, "cust", "apms"); modes && modes->contains("value")) {
      json list = json::array();
      const json& v = (*modes)["value"];
      for (size_t i = 0; v.contains("valu") && v.contains("optn") && i < v["valu"].size() && i < v["optn"].size(); ++i)
        list.push_back({{"value", FourCCText(uint32_t(v["valu"][i].get<int64_t>()))},
                        {"label", MenuLabelText(ValueText(v["optn"][i]))}});
      view["modes"] = list;
    }
    json menus = json::array();
    for (auto [listId, choiceId, title] : {std::tuple{"alts", "altt", "Alternate"}, std::tuple{"chps", "chpt", "Chapter"}}) {
      const json* list = FindRead(rows, "cust", listId);
      const json* choice = FindRead(rows, "cust", choiceId);
      // A menu needs both its list and the row that holds the choice; lacking either, it is left
      // out and the other menu is still made.
      if (!list || !choice || !list->contains("value") || !choice->contains("value")) continue;
      const json& v = (*list)["value"];
      json items = json::array();
      for (size_t i = 0; v.contains("valu") && v.contains("optn") && i < v["valu"].size() && i < v["optn"].size(); ++i) {
        int64_t value = v["valu"][i].is_number_integer() ? v["valu"][i].get<int64_t>() : 0;
        if (uint32_t(value) == kSeparator) continue;
        // The item is compared and sent as an unsigned 32-bit word: none, -1, becomes 4294967295,
        // and is marked chosen when the choice row reads 4294967295.
        uint32_t word = uint32_t(value == kNoTrack ? uint32_t(-1) : uint32_t(value));
        items.push_back({{"value", std::to_string(word)},
                         {"label", MenuLabelText(ValueText(v["optn"][i]))},
                         {"chosen", (*choice)["value"] == word}});
      }
      menus.push_back({{"row", choiceId}, {"title", title}, {"items", items}});
    }
    if (!menus.empty()) view["menus"] = menus;
  }
  return view;
}

}  // namespace propwin
