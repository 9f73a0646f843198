// The annotations panel: its row, the annotations by the display name of their kind, the edit of
// one annotation, and its parts on the page.
//
//   propwin get FILE anno [--track N] [--json]        the annotations, by display name
//   propwin set FILE anno KIND TEXT [--track N]       sets one annotation (empty TEXT clears it),
//                                                     keeps the others, and saves FILE
//
// KIND is a common key (name), a display name (Title) or a user-data type (©nam).
#include <cstdio>
#include <iostream>
#include <optional>

#include "tools/propwin/format/terminal.h"
#include "tools/propwin/format/exit_codes.h"
#include "tools/propwin/format/suggest.h"
#include "tools/propwin/format/values.h"
#include "tools/propwin/panels/file_panel.h"
#include "tools/propwin/panels/objects.h"
#include "tools/propwin/panels/panel.h"

namespace propwin {
namespace {

using nlohmann::json;
using plugin_abi::FourCC4;

constexpr ShownRow kRows[] = {{"cust", "anno", "obmd", "Annotations"}};

struct Kind {
  const char* key;
  uint32_t userDataType;
  const char* displayName;
};
constexpr Kind kKinds[] = {
#define PELLOQUIN_ANNOTATION_KIND(key, userDataType, displayName) {key, userDataType, displayName},
#include "abi/annotation_kinds.def"
};

uint32_t Code(const char* text) {
  uint32_t code = 0;
  hostkit::ParseCode(text, &code);
  return code;
}

// The key a user names: a common key (name), a display name (Title) or the user-data type of a
// kind (\xC2\xA9nam, the key it stands for); 0 for none. A user-data type of no kind is none:
// the panel keeps only the kinds it knows, so a set of one would change nothing.
uint32_t AnnotationKey(const std::string& text) {
  for (const Kind& k : kKinds) {
    if (text == k.key || text == k.displayName) return Code(k.key);
  }
  uint32_t code = 0;
  if (text.size() == 5 && text.compare(0, 2, "\xC2\xA9") == 0 && hostkit::ParseCode("X" + text.substr(2), &code))
    code = 0xA9000000u | (code & 0x00FFFFFFu);  // the sign (c) typed as UTF-8
  else if (!hostkit::ParseCode(text, &code) || (code >> 24) != 0x40)
    return 0;
  for (const Kind& k : kKinds)
    if (k.userDataType == code) return Code(k.key);
  return 0;
}

// A key's display name ("Title"), or its four characters for a key of no kind.
std::string AnnotationKindName(uint32_t key) {
  for (const Kind& k : kKinds)
    if (Code(k.key) == key) return k.displayName;
  return hostkit::PrintableCodeText(key);
}

// Why a name is no kind, with the kinds that are.
std::string UnknownAnnotationKind(const std::string& text) {
  std::string names;
  std::vector<std::string> valid;
  for (const Kind& k : kKinds) {
    names += std::string(names.empty() ? "" : ", ") + k.key + " (" + k.displayName + ")";
    valid.push_back(k.key);
    valid.push_back(k.displayName);
  }
  return "unknown annotation kind \"" + text + "\"" + DidYouMean(text, valid) + " (the kinds are " + names +
         "; the user-data type of a kind, such as \xC2\xA9nam, names it too)";
}

plugin_abi::Status GetDictionary(HostSession& s, plugin_abi::ComponentInstance instance, plugin_abi::ObjectRef* dict) {
  uint32_t used = 0;
  return s.GetProperty(instance, FourCC4("cust"), FourCC4("anno"), sizeof *dict, dict, &used);
}

// The annotations on an open instance as [{"kind", "key", "value"}]; `*status` is what the get
// answered.
json ReadAnnotationRows(HostSession& s, plugin_abi::ComponentInstance instance, plugin_abi::Status* status) {
  ObjectKeeper o(s);
  plugin_abi::ObjectRef dict = nullptr;
  *status = GetDictionary(s, instance, &dict);
  if (*status == 0 && !dict) *status = plugin_abi::kParamErr;
  json rows = json::array();
  if (*status != 0) return rows;
  plugin_abi::ObjectRef keys = o.Get(dict, "anno"), values = o.Get(dict, "valu");
  for (int32_t i = 0, n = o.Count(keys); i < n && i < o.Count(values); ++i) {
    uint32_t key = o.Key(o.At(keys, i));
    rows.push_back({{"kind", AnnotationKindName(key)}, {"key", hostkit::PrintableCodeText(key)}, {"value", o.Text(o.At(values, i))}});
  }
  return rows;
}

// Sets one annotation on an open instance, keeping the others (empty text clears it); answers
// the set's status.
plugin_abi::Status SetAnnotation(HostSession& s, plugin_abi::ComponentInstance instance, uint32_t editKey,
                                 const std::string& text) {
  ObjectKeeper o(s);
  plugin_abi::ObjectRef dict = nullptr;
  plugin_abi::Status status = GetDictionary(s, instance, &dict);
  if (status != 0) return status;
  if (!dict) return plugin_abi::kParamErr;
  // The set removes every kind it does not list: send back what the target holds, with the one
  // edit.
  plugin_abi::ObjectRef keys = o.Get(dict, "anno"), values = o.Get(dict, "valu");
  plugin_abi::ObjectRef newKeys = o.Array(), newValues = o.Array();
  bool placed = false;
  for (int32_t i = 0, n = o.Count(keys); i < n; ++i) {
    uint32_t key = o.Key(o.At(keys, i));
    bool edited = key == editKey;
    o.Append(newKeys, o.At(keys, i));
    o.Append(newValues, edited ? o.String(text) : o.At(values, i));
    placed |= edited;
  }
  if (!placed) {
    o.Append(newKeys, o.Number(editKey));
    o.Append(newValues, o.String(text));
  }
  plugin_abi::ObjectRef request = o.Dictionary();
  o.Set(request, o.String("anno"), newKeys);
  o.Set(request, o.String("valu"), newValues);
  return s.SetProperty(instance, FourCC4("cust"), FourCC4("anno"), sizeof request, &request);
}

void Print(const json& rows, bool asJson) {
  if (asJson) {
    std::printf("%s\n", rows.dump(2).c_str());
    return;
  }
  if (rows.empty()) std::printf("(no annotations)\n");
  for (const auto& r : rows)
    std::printf("%-12s %s  %s\n", TerminalText(r["kind"].get<std::string>()).c_str(),
                TerminalText(r["key"].get<std::string>()).c_str(), TerminalText(r["value"].get<std::string>()).c_str());
}

int Command(HostSession& s, const std::vector<std::string>& words, int32_t track, bool asJson) {
  const Panel& panel = *FindPanel("anno");
  bool isSet = words[0] == "set";
  if (isSet && words.size() == 5 && !AnnotationKey(words[3]) && !FindNamedRow(panel, words[3])) {
    std::cerr << "propwin: " << UnknownAnnotationKind(words[3]) << "\n";
    return kExitUnknown;
  }
  if (!(words[0] == "get" && words.size() == 3) && !(isSet && words.size() == 5 && AnnotationKey(words[3])))
    return -1;
  const std::string& file = words[1];

  FilePanel opened;
  if (int exit = OpenFilePanel(s, panel, file, track, &opened); exit != kExitOk) return exit;
  std::string message;
  int exit = kExitOk;
  plugin_abi::Status status = 0;
  if (!isSet) {
    json rows = ReadAnnotationRows(s, opened.instance(), &status);
    if (status == 0) Print(rows, asJson);
    if (status != 0) {
      std::cerr << "propwin: the anno get answered status " << hostkit::StatusText(status) << "\n";
      exit = kExitFailure;
    }
  } else {
    std::optional<std::string> before = s.MovieText(opened.movie);  // a set that leaves it so is not saved
    status = SetAnnotation(s, opened.instance(), AnnotationKey(words[3]), words[4]);
    if (status != 0) {
      std::cerr << "propwin: the anno component refused the set: status " << hostkit::StatusText(status) << "\n";
      exit = kExitRefused;
    } else if (SaveResult saved = s.SaveIfChanged(opened.movie, file, before, &message); saved == SaveResult::kFailed) {
      std::cerr << "propwin: " << TerminalText(message) << "\n";
      exit = kExitFile;
    } else {
      Print(ReadAnnotationRows(s, opened.instance(), &status), asJson);
      if (saved == SaveResult::kUnchanged)
        (asJson ? std::cerr : std::cout) << (asJson ? "propwin: " : "") << TerminalText(file)
                                         << " left alone: nothing in the movie changed\n";
    }
  }
  CloseFilePanel(s, opened);
  return exit;
}

std::optional<std::string> ValueText(const json& row, const json&) {
  const json& value = row["value"];
  if (row.value("id", "") != "anno" || !value.is_object() || !value.contains("anno") || !value.contains("valu"))
    return std::nullopt;
  std::string text;
  for (size_t i = 0; i < value["anno"].size() && i < value["valu"].size(); ++i) {
    uint32_t key = value["anno"][i].is_number_integer() ? uint32_t(value["anno"][i].get<int64_t>()) : 0;
    text += (text.empty() ? "" : "; ") + AnnotationKindName(key) + " (" + hostkit::PrintableCodeText(key) + "): " +
            propwin::ValueText(value["valu"][i]);
  }
  return text.empty() ? "(no annotations)" : text;
}

// The annotations as a table, each with a button that clears it, and the form that sets one.
void View(HostSession& s, plugin_abi::ComponentInstance instance, json* rows, json* view) {
  for (json& row : *rows) row["inPart"] = true;  // the table below is the row, one line an annotation
  plugin_abi::Status status = 0;
  json table = json::array();
  for (const json& a : ReadAnnotationRows(s, instance, &status))
    table.push_back({{"data", {{"kind", a["key"]}}},
                     {"cells", {{{"text", a["kind"]}}, {{"text", a["key"]}, {"class", "code"}},
                                {{"text", a["value"]}, {"class", "value"}},
                                {{"form", {{"button", "Clear"}, {"buttonName", "Clear " + a["kind"].get<std::string>()},
                                           {"post", "/api/annotation"},
                                           {"body", {{"kind", a["key"]}, {"text", ""}}}}}}}}});
  json kinds = json::array();
  for (const Kind& k : kKinds)
    kinds.push_back({{"value", k.key}, {"label", std::string(k.displayName) + " (" + k.key + ")"}});
  json part = {{"class", "annotations"}, {"title", "Annotations"}, {"table", table}, {"empty", "(no annotations)"},
               {"form", {{"class", "annotation-edit"},
                         {"fields", {{{"name", "kind"}, {"label", "annotation kind"}, {"options", kinds}},
                                     {{"name", "text"}, {"input", true}, {"label", "annotation text"}}}},
                         {"button", "Set annotation"}, {"post", "/api/annotation"}, {"body", json::object()}}}};
  if (status != 0) part["error"] = "the get answered " + hostkit::StatusText(status);
  (*view)["parts"] = json::array({part});
}

bool WellFormed(const json& request) {
  return request.contains("kind") && request["kind"].is_string() && request.contains("text") &&
         request["text"].is_string();
}

plugin_abi::Status ApplyPageEdit(HostSession& s, plugin_abi::ComponentInstance instance, const json& request,
                                 std::string* error, bool* withStatus, std::string* notFound) {
  uint32_t key = AnnotationKey(request["kind"].get<std::string>());
  if (!key) {
    *notFound = UnknownAnnotationKind(request["kind"].get<std::string>());
    return plugin_abi::kParamErr;
  }
  plugin_abi::Status status = SetAnnotation(s, instance, key, request["text"].get<std::string>());
  if (status != 0) {
    *withStatus = true;
    *error = "the anno component refused the set: status " + hostkit::StatusText(status);
  }
  return status;
}

}  // namespace

const PanelDescription descriptions::anno = {
    .name = "annotations",
    .rows = kRows,
    .targetTrackType = nullptr,
    .valueText = ValueText,
    .view = View,
    .command = Command,
    .pageEdit = {WellFormed, "an annotation edit names its target (a number), kind and text", ApplyPageEdit},
};

}  // namespace propwin
