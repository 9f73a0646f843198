// The panels the window knows: for each component of the component list, the rows it shows, with
// the type of value it expects of each, and the kind of track it shows. This is the window's
// knowledge, kept here and nowhere else; what a component answers about its rows the window asks
// it (DescribeRow), and `propwin validate` holds the answers against these rows.
#include "tools/propwin/session/session.h"

#include <iterator>

#include "tools/propwin/format/values.h"

#include "abi/components.h"

namespace propwin {
namespace {

// Each panel's rows and target, by subtype: a component of the list without them does not build.
namespace layouts {
constexpr ShownRow xfrmRows[] = {{"test", "test", "ui32"}, {"cust", "rocw", "ui32"}, {"cust", "rocc", "ui32"}};
constexpr const char* xfrmTrack = "vide";

constexpr ShownRow vislRows[] = {
    {"cust", "test", "ui32"}, {"cust", "aszw", "ui32"}, {"cust", "aszh", "ui32"}, {"cust", "roCW", "ui32"},
    {"cust", "roCC", "ui32"}, {"cust", "flpH", "ui32"}, {"cust", "flpV", "ui32"}, {"cust", "rset", "ui32"},
    {"cust", "paro", "bool"}, {"cust", "widt", "fixd"}, {"cust", "hght", "fixd"}, {"cust", "unit", "ui32"},
    {"cust", "mask", "pict"}, {"cust", "mskf", "obst"}, {"cust", "mski", "ui32"}, {"cust", "mskx", "ui32"},
    {"cust", "trns", "ui32"}, {"cust", "trnl", "ui16"}, {"pcmd", "cler", "bool"}, {"pprp", "stal", "obma"},
    {"pprp", "ctrl", "code"},
};
constexpr const char* vislTrack = "vide";

constexpr ShownRow annoRows[] = {{"cust", "anno", "obmd"}};
constexpr const char* annoTrack = nullptr;

constexpr ShownRow rsrcRows[] = {{"cust", "rsrc", "obmd"}};
constexpr const char* rsrcTrack = nullptr;

constexpr ShownRow taudRows[] = {
    {"cust", "chnl", "obmd"}, {"cust", "solo", "bool"}, {"cust", "chas", "obmd"}, {"pprp", "stal", "obma"},
    {"pprp", "ctrl", "code"},
};
constexpr const char* taudTrack = "soun";

constexpr ShownRow miscRows[] = {
    {"cust", "ctrl", "code"}, {"cust", "fopn", "bool"}, {"cust", "conf", "bool"}, {"cust", "apms", "obmd"},
    {"cust", "apmd", "code"}, {"cust", "alts", "obmd"}, {"cust", "altt", "ui32"}, {"cust", "chps", "obmd"},
    {"cust", "chpt", "ui32"}, {"pprp", "ctrl", "code"},
};
constexpr const char* miscTrack = nullptr;

constexpr ShownRow strmRows[] = {
    {"cust", "drct", "sing"}, {"cust", "drav", "sing"}, {"cust", "drmx", "sing"}, {"cust", "drgf", "pict"},
    {"cust", "plct", "sing"}, {"cust", "plav", "sing"}, {"cust", "plmx", "sing"}, {"cust", "plgf", "pict"},
    {"cust", "bsct", "sing"}, {"cust", "bsav", "sing"}, {"cust", "bsmx", "sing"}, {"cust", "bsgf", "pict"},
    {"cust", "brfs", "ui32"},
};
constexpr const char* strmTrack = "strm";

constexpr ShownRow hintRows[] = {{"cust", "lbls", "obst"}, {"cust", "vals", "obst"}};
constexpr const char* hintTrack = "hint";
}  // namespace layouts

}  // namespace

const std::vector<PanelLayout>& Panels() {
  static const std::vector<PanelLayout> panels = [] {
    struct Layout {
      std::span<const ShownRow> rows;
      const char* targetTrackType;
    };
    static constexpr Layout layouts[] = {
#define PELLOQUIN_COMPONENT_SUBTYPE(subtype) {layouts::subtype##Rows, layouts::subtype##Track},
#include "abi/components.def"
    };
    static_assert(std::size(layouts) == std::size(plugin_abi::kComponents));
    std::vector<PanelLayout> out;
    for (size_t i = 0; i < std::size(layouts); ++i)
      out.push_back({plugin_abi::kComponents[i].subtype, plugin_abi::kComponents[i].entryPoint, layouts[i].rows,
                     layouts[i].targetTrackType});
    return out;
  }();
  return panels;
}

const PanelLayout* FindPanel(const std::string& subtype) {
  for (const auto& panel : Panels())
    if (subtype == panel.subtype) return &panel;
  return nullptr;
}

const ShownRow* FindRow(const PanelLayout& panel, plugin_abi::FourCC propertyClass, plugin_abi::FourCC id) {
  for (const auto& row : panel.rows)
    if (row.id == id && (propertyClass == 0 || row.propertyClass == propertyClass)) return &row;
  return nullptr;
}

std::string UnknownComponent(const std::string& name) {
  std::string names;
  for (const auto& panel : Panels()) names += std::string(names.empty() ? "" : " ") + panel.subtype;
  return "unknown component \"" + name + "\" (the components are " + names + ")";
}

std::string UnknownRow(const PanelLayout& panel, const std::string& name) {
  std::string rows;
  for (const auto& row : panel.rows)
    rows += (rows.empty() ? "" : " ") + FourCCText(row.propertyClass) + "/" + FourCCText(row.id);
  return std::string("the ") + panel.subtype + " panel has no property \"" + name + "\" (its rows: " + rows + ")";
}

const ShownRow* FindNamedRow(const PanelLayout& panel, const std::string& text) {
  size_t slash = text.find('/');
  uint32_t cls = 0, id = 0;
  if (slash == std::string::npos) {
    if (!ParseFourCC(text, &id)) return nullptr;
  } else if (!ParseFourCC(text.substr(0, slash), &cls) || !ParseFourCC(text.substr(slash + 1), &id)) {
    return nullptr;
  }
  return FindRow(panel, cls, id);
}

}  // namespace propwin
