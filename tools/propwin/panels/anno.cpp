#include "tools/propwin/panels/anno.h"

#include <cstdio>
#include <iostream>
#include <optional>

#include "abi/host_operations.h"
#include "tools/propwin/panels/file_panel.h"
#include "tools/propwin/format/values.h"

namespace propwin {
namespace {

using plugin_abi::FourCC4;

struct Kind {
  const char* key;
  const char* displayName;
};
constexpr Kind kKinds[] = {
#define PELLOQUIN_ANNOTATION_KIND(key, userDataType, displayName) {key, displayName},
#include "abi/annotation_kinds.def"
};

uint32_t Code(const char* text) {
  uint32_t code = 0;
  ParseFourCC(text, &code);
  return code;
}

}  // namespace

uint32_t AnnotationKey(const std::string& text) {
  for (const Kind& k : kKinds) {
    if (text == k.key || text == k.displayName) return Code(k.key);
  }
  uint32_t code = 0;
  if (text.size() == 5 && text.compare(0, 2, "\xC2\xA9") == 0 && ParseFourCC("X" + text.substr(2), &code))
    return 0xA9000000u | (code & 0x00FFFFFFu);  // the sign (c) typed as UTF-8
  if (ParseFourCC(text, &code) && (code >> 24) == 0x40) return code;
  return 0;
}

std::string AnnotationKindName(uint32_t key) {
  for (const Kind& k : kKinds)
    if (Code(k.key) == key) return k.displayName;
  return FourCCText(key);
}

nlohmann::json AnnotationKinds() {
  nlohmann::json kinds = nlohmann::json::array();
  for (const Kind& k : kKinds) kinds.push_back({{"key", k.key}, {"name", k.displayName}});
  return kinds;
}

std::string UnknownAnnotationKind(const std::string& text) {
  std::string names;
  for (const Kind& k : kKinds) names += std::string(names.empty() ? "" : ", ") + k.key + " (" + k.displayName + ")";
  return "unknown annotation kind \"" + text + "\" (the kinds are " + names +
         "; a user-data type such as \xC2\xA9nam names one too)";
}

namespace {

class Session {
 public:
  explicit Session(Window& w) : w_(w) {}
  ~Session() {
    for (plugin_abi::ObjectRef o : made_) w_.Op<plugin_abi::sig::ObRelease>(plugin_abi::sel::ObRelease)(o);
  }

  plugin_abi::ObjectRef Keep(plugin_abi::ObjectRef o) {
    if (o) made_.push_back(o);
    return o;
  }
  plugin_abi::ObjectRef Array() {
    auto callbacks = w_.Op<plugin_abi::sig::ObLookupConstant>(plugin_abi::sel::ObLookupConstant)("kOBTypeArrayCallBacks");
    return Keep(w_.Op<plugin_abi::sig::ObArrayCreateMutable>(plugin_abi::sel::ObArrayCreateMutable)(nullptr, 0, callbacks));
  }
  plugin_abi::ObjectRef String(const std::string& utf8) {
    return Keep(w_.Op<plugin_abi::sig::ObStringCreateWithBytes>(plugin_abi::sel::ObStringCreateWithBytes)(
        nullptr, reinterpret_cast<const uint8_t*>(utf8.data()), int32_t(utf8.size()), plugin_abi::kEncodingUTF8, 0));
  }
  plugin_abi::ObjectRef Number(uint32_t value) {
    int32_t v = int32_t(value);
    return Keep(w_.Op<plugin_abi::sig::ObNumberCreate>(plugin_abi::sel::ObNumberCreate)(nullptr, plugin_abi::kNumberLong, &v));
  }
  const void* Get(plugin_abi::ObjectRef dict, const char* key) {
    return w_.Op<plugin_abi::sig::ObDictGet>(plugin_abi::sel::ObDictGet)(
        dict, w_.Op<plugin_abi::sig::ObStringConstant>(plugin_abi::sel::ObStringConstant)(key));
  }
  int32_t Count(plugin_abi::ObjectRef array) { return w_.Op<plugin_abi::sig::ObArrayCount>(plugin_abi::sel::ObArrayCount)(array); }
  plugin_abi::ObjectRef At(plugin_abi::ObjectRef array, int32_t i) {
    return static_cast<plugin_abi::ObjectRef>(w_.Op<plugin_abi::sig::ObArrayAt>(plugin_abi::sel::ObArrayAt)(array, i));
  }
  void Append(plugin_abi::ObjectRef array, plugin_abi::ObjectRef value) {
    w_.Op<plugin_abi::sig::ObArrayAppend>(plugin_abi::sel::ObArrayAppend)(array, value);
  }
  std::string Text(plugin_abi::ObjectRef s) {
    nlohmann::json v = ValueToJson(w_.kt(), FourCC4("obst"), &s, sizeof s);
    return v.is_string() ? v.get<std::string>() : std::string();
  }
  uint32_t Key(plugin_abi::ObjectRef n) {
    int32_t v = 0;
    w_.Op<plugin_abi::sig::ObNumberGetValue>(plugin_abi::sel::ObNumberGetValue)(n, plugin_abi::kNumberLong, &v);
    return uint32_t(v);
  }

 private:
  Window& w_;
  std::vector<plugin_abi::ObjectRef> made_;
};

plugin_abi::Status CallProperty(Window& w, plugin_abi::ComponentInstance instance, int16_t selector, const char* id,
                         uint32_t size, void* value) {
  plugin_abi::ParameterBlock block{};
  block.selector = selector;
  block.params[0] = FourCC4("cust");
  block.params[1] = Code(id);
  block.params[2] = size;
  block.params[3] = reinterpret_cast<uintptr_t>(value);
  block.params[4] = 0;
  block.paramBytes = uint8_t((selector == plugin_abi::kSelectorGetProperty ? 5 : 4) * sizeof(uintptr_t));
  return w.kt().CallComponent(instance, &block);
}

// Two parallel string columns under the given keys of a panel dictionary.
nlohmann::json Rows(Session& s, plugin_abi::ObjectRef dict, bool annotations) {
  nlohmann::json rows = nlohmann::json::array();
  auto first = static_cast<plugin_abi::ObjectRef>(s.Get(dict, annotations ? "anno" : "name"));
  auto second = static_cast<plugin_abi::ObjectRef>(s.Get(dict, annotations ? "valu" : "srce"));
  for (int32_t i = 0, n = s.Count(first); i < n && i < s.Count(second); ++i) {
    if (annotations) {
      uint32_t key = s.Key(s.At(first, i));
      rows.push_back({{"kind", AnnotationKindName(key)}, {"key", FourCCText(key)}, {"value", s.Text(s.At(second, i))}});
    } else {
      rows.push_back({{"name", s.Text(s.At(first, i))}, {"path", s.Text(s.At(second, i))}});
    }
  }
  return rows;
}

void Print(const nlohmann::json& rows, bool annotations, bool json) {
  if (json) {
    std::printf("%s\n", rows.dump(2).c_str());
    return;
  }
  if (rows.empty()) std::printf(annotations ? "(no annotations)\n" : "(no resources)\n");
  for (const auto& r : rows) {
    if (annotations)
      std::printf("%-12s %s  %s\n", r["kind"].get<std::string>().c_str(), r["key"].get<std::string>().c_str(),
                  r["value"].get<std::string>().c_str());
    else
      std::printf("%-24s %s\n", r["name"].get<std::string>().c_str(), r["path"].get<std::string>().c_str());
  }
}

}  // namespace

nlohmann::json ReadAnnotationRows(Window& w, plugin_abi::ComponentInstance instance, plugin_abi::Status* status) {
  Session s(w);
  plugin_abi::ObjectRef dict = nullptr;
  *status = CallProperty(w, instance, plugin_abi::kSelectorGetProperty, "anno", sizeof dict, &dict);
  if (*status == 0 && !dict) *status = plugin_abi::kParamErr;
  return *status == 0 ? Rows(s, dict, true) : nlohmann::json::array();
}

nlohmann::json ReadResourceRows(Window& w, plugin_abi::ComponentInstance instance, plugin_abi::Status* status) {
  Session s(w);
  plugin_abi::ObjectRef dict = nullptr;
  *status = CallProperty(w, instance, plugin_abi::kSelectorGetProperty, "rsrc", sizeof dict, &dict);
  if (*status == 0 && !dict) *status = plugin_abi::kParamErr;
  // The panel hands out its dictionary whatever the walk answered: what it holds was read.
  return dict ? Rows(s, dict, false) : nlohmann::json::array();
}

plugin_abi::Status SetAnnotation(Window& w, plugin_abi::ComponentInstance instance, uint32_t editKey, const std::string& text) {
  Session s(w);
  plugin_abi::ObjectRef dict = nullptr;
  plugin_abi::Status status = CallProperty(w, instance, plugin_abi::kSelectorGetProperty, "anno", sizeof dict, &dict);
  if (status != 0) return status;
  if (!dict) return plugin_abi::kParamErr;
  // The set removes every kind it does not list: send back what the target holds, with the one
  // edit.
  auto keys = static_cast<plugin_abi::ObjectRef>(s.Get(dict, "anno"));
  auto values = static_cast<plugin_abi::ObjectRef>(s.Get(dict, "valu"));
  plugin_abi::ObjectRef newKeys = s.Array(), newValues = s.Array();
  bool placed = false;
  for (int32_t i = 0, n = s.Count(keys); i < n; ++i) {
    uint32_t key = s.Key(s.At(keys, i));
    bool edited = key == editKey;
    s.Append(newKeys, s.At(keys, i));
    s.Append(newValues, edited ? s.String(text) : s.At(values, i));
    placed |= edited;
  }
  if (!placed) {
    s.Append(newKeys, s.Number(editKey));
    s.Append(newValues, s.String(text));
  }
  auto lookup = w.Op<plugin_abi::sig::ObLookupConstant>(plugin_abi::sel::ObLookupConstant);
  plugin_abi::ObjectRef request = s.Keep(w.Op<plugin_abi::sig::ObDictCreateMutable>(plugin_abi::sel::ObDictCreateMutable)(
      nullptr, 0, lookup("kOBTypeDictionaryKeyCallBacks"), lookup("kOBTypeDictionaryValueCallBacks")));
  w.Op<plugin_abi::sig::ObDictSet>(plugin_abi::sel::ObDictSet)(request, s.String("anno"), newKeys);
  w.Op<plugin_abi::sig::ObDictSet>(plugin_abi::sel::ObDictSet)(request, s.String("valu"), newValues);
  return CallProperty(w, instance, plugin_abi::kSelectorSetProperty, "anno", sizeof request, &request);
}

int RunAnnotationCommand(Window& w, const std::vector<std::string>& words, int32_t track, bool json) {
  if (words.size() < 3 || (words[2] != "anno" && words[2] != "rsrc")) return -1;
  bool annotations = words[2] == "anno";
  bool isSet = words[0] == "set";
  if (isSet && annotations && words.size() == 5 && !AnnotationKey(words[3]) &&
      !FindNamedRow(*FindPanel("anno"), words[3])) {
    std::cerr << "propwin: " << UnknownAnnotationKind(words[3]) << "\n";
    return kExitUnknown;
  }
  if (!(words[0] == "get" && words.size() == 3) && !(isSet && annotations && words.size() == 5 && AnnotationKey(words[3])))
    return -1;
  const std::string& file = words[1];
  uint32_t editKey = isSet ? AnnotationKey(words[3]) : 0;

  FilePanel opened;
  if (int exit = OpenFilePanel(w, *FindPanel(words[2]), file, track, &opened); exit != kExitOk) return exit;
  const plugin_abi::Token movie = opened.movie;
  const plugin_abi::ComponentInstance instance = opened.instance;
  std::string message;
  int exit = kExitOk;
  plugin_abi::Status status = 0;
  if (!isSet) {
    nlohmann::json rows = annotations ? ReadAnnotationRows(w, instance, &status) : ReadResourceRows(w, instance, &status);
    if (status == 0 || !rows.empty()) Print(rows, annotations, json);
    if (status != 0) {
      std::cerr << "propwin: the " << words[2] << " get answered status " << StatusText(status)
                << (annotations ? "" : rows.empty() ? "" : ": a data reference could not be read after these")
                << "\n";
      exit = kExitFailure;
    }
  } else {
    std::optional<std::string> before = w.MovieText(movie);  // a set that leaves it so is not saved
    status = SetAnnotation(w, instance, editKey, words[4]);
    if (status != 0) {
      std::cerr << "propwin: the anno component refused the set: status " << StatusText(status) << "\n";
      exit = kExitRefused;
    } else if (SaveResult saved = w.SaveIfChanged(movie, file, before, &message); saved == SaveResult::kFailed) {
      std::cerr << "propwin: " << message << "\n";
      exit = kExitFile;
    } else {
      Print(ReadAnnotationRows(w, instance, &status), true, json);
      if (saved == SaveResult::kUnchanged)
        (json ? std::cerr : std::cout) << (json ? "propwin: " : "") << file
                                       << " left alone: nothing in the movie changed\n";
    }
  }
  CloseFilePanel(w, opened);
  return exit;
}

}  // namespace propwin
