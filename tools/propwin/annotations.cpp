/*
 * Lists a movie's annotations and data references and changes one annotation, all through property
 * calls on a panel component. RunAnnotationCommand checks the words, opens the file's panel, then
 * reads rows or sets an annotation, saves if the movie changed, prints, and closes the panel. The
 * panel answers with a dictionary of two parallel arrays, which Rows turns into JSON for printing.
 * A set is a read, an edit and a write of the whole dictionary, with Session holding the objects
 * made on the way until the call is over.
 */
#include "tools/propwin/annotations.h"

#include <cstdio>
#include <iostream>
#include <optional>

#include "abi/host_operations.h"
#include "tools/propwin/file_panel.h"
#include "tools/propwin/values.h"

namespace propwin {
namespace {

using abi::FourCC4;

struct Kind {
  const char* key;
  const char* displayName;
};
// Including the .def file with this macro defined turns its entries into rows of the table. The
// user-data type is dropped, as lookups here go by key and display name.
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

// Exact, case-sensitive matches in the table come first, then the two spelled-out forms. 0 means
// no kind was recognised, and callers test for it.
uint32_t AnnotationKey(const std::string& text) {
  for (const Kind& k : kKinds) {
    if (text == k.key || text == k.displayName) return Code(k.key);
  }
  uint32_t code = 0;
  // The sign takes two bytes in UTF-8, so ©nam is five bytes long and would not fit a
  // four-character code. An X stands in for the sign while parsing: Xnam is 0x586E616D, the mask
  // leaves 0x006E616D, and the result is 0xA96E616D.
  if (text.size() == 5 && text.compare(0, 2, "\xC2\xA9") == 0 && ParseFourCC("X" + text.substr(2), &code))
    return 0xA9000000u | (code & 0x00FFFFFFu);  // the sign (c) typed as UTF-8
  // 0x40 is '@'. A four-character code starting with it is taken as a key even when the table does
  // not list it.
  if (ParseFourCC(text, &code) && (code >> 24) == 0x40) return code;
  return 0;
}

// A key outside the table is shown as its four-character text, so rows of unlisted kinds still
// print.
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

// Owns the objects created through Keep and releases them when it goes out of scope. References
// got from Get and At are not recorded, so they are not released here. A Session must outlive the
// property call that its objects are passed to.
class Session {
 public:
  explicit Session(Window& w) : w_(w) {}
  ~Session() {
    for (abi::ObjectRef o : made_) w_.Op<abi::sig::ObRelease>(abi::sel::ObRelease)(o);
  }

  // A null from a failed creation is passed on to the caller but not recorded, so the destructor
  // has no null to release.
  abi::ObjectRef Keep(abi::ObjectRef o) {
    if (o) made_.push_back(o);
    return o;
  }
  abi::ObjectRef Array() {
    auto callbacks = w_.Op<abi::sig::ObLookupConstant>(abi::sel::ObLookupConstant)("kOBTypeArrayCallBacks");
    return Keep(w_.Op<abi::sig::ObArrayCreateMutable>(abi::sel::ObArrayCreateMutable)(nullptr, 0, callbacks));
  }
  abi::ObjectRef String(const std::string& utf8) {
    return Keep(w_.Op<abi::sig::ObStringCreateWithBytes>(abi::sel::ObStringCreateWithBytes)(
        nullptr, reinterpret_cast<const uint8_t*>(utf8.data()), int32_t(utf8.size()), abi::kEncodingUTF8, 0));
  }
  abi::ObjectRef Number(uint32_t value) {
    // Keys with the © byte have the top bit set and turn negative here: 0xA96E616D is stored as
    // -1452383891. Key() casts back to unsigned and gets the same 32 bits.
    int32_t v = int32_t(value);
    return Keep(w_.Op<abi::sig::ObNumberCreate>(abi::sel::ObNumberCreate)(nullptr, abi::kNumberLong, &v));
  }
  const void* Get(abi::ObjectRef dict, const char* key) {
    return w_.Op<abi::sig::ObDictGet>(abi::sel::ObDictGet)(
        dict, w_.Op<abi::sig::ObStringConstant>(abi::sel::ObStringConstant)(key));
  }
  int32_t Count(abi::ObjectRef array) { return w_.Op<abi::sig::ObArrayCount>(abi::sel::ObArrayCount)(array); }
  abi::ObjectRef At(abi::ObjectRef array, int32_t i) {
    return static_cast<abi::ObjectRef>(w_.Op<abi::sig::ObArrayAt>(abi::sel::ObArrayAt)(array, i));
  }
  void Append(abi::ObjectRef array, abi::ObjectRef value) {
    w_.Op<abi::sig::ObArrayAppend>(abi::sel::ObArrayAppend)(array, value);
  }
  std::string Text(abi::ObjectRef s) {
    // The conversion takes the address of a value, here of the reference itself. Anything that
    // does not come back as a string reads as empty text.
    nlohmann::json v = ValueToJson(w_.kt(), FourCC4("obst"), &s, sizeof s);
    return v.is_string() ? v.get<std::string>() : std::string();
  }
  uint32_t Key(abi::ObjectRef n) {
    int32_t v = 0;
    w_.Op<abi::sig::ObNumberGetValue>(abi::sel::ObNumberGetValue)(n, abi::kNumberLong, &v);
    return uint32_t(v);
  }

 private:
  Window& w_;
  std::vector<abi::ObjectRef> made_;
};

abi::Status CallProperty(Window& w, abi::ComponentInstance instance, int16_t selector, const char* id,
                         uint32_t size, void* value) {
  abi::ParameterBlock block{};
  block.selector = selector;
  block.params[0] = FourCC4("cust");
  block.params[1] = Code(id);
  block.params[2] = size;
  block.params[3] = reinterpret_cast<uintptr_t>(value);
  block.params[4] = 0;
  // A get passes five parameters and a set four, so paramBytes is 40 or 32 where pointers are 8
  // bytes. The fifth one, a get's pointer for the size used, is left null.
  block.paramBytes = uint8_t((selector == abi::kSelectorGetProperty ? 5 : 4) * sizeof(uintptr_t));
  return w.kt().CallComponent(instance, &block);
}

// Two parallel string columns under the given keys of a panel dictionary.
nlohmann::json Rows(Session& s, abi::ObjectRef dict, bool annotations) {
  nlohmann::json rows = nlohmann::json::array();
  auto first = static_cast<abi::ObjectRef>(s.Get(dict, annotations ? "anno" : "name"));
  auto second = static_cast<abi::ObjectRef>(s.Get(dict, annotations ? "valu" : "srce"));
  // The loop stops at the shorter column, so a row is never built from half a pair. For
  // annotations the first column holds numbers, for resources it holds strings.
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
  // The placeholder line is for text output; with JSON an empty list has already been printed as
  // [].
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

nlohmann::json ReadAnnotationRows(Window& w, abi::ComponentInstance instance, abi::Status* status) {
  Session s(w);
  abi::ObjectRef dict = nullptr;
  *status = CallProperty(w, instance, abi::kSelectorGetProperty, "anno", sizeof dict, &dict);
  // A success without a dictionary is turned into an error, so Rows is not run on null and the
  // caller does not take it for an empty list.
  if (*status == 0 && !dict) *status = abi::kParamErr;
  return *status == 0 ? Rows(s, dict, true) : nlohmann::json::array();
}

// Rows can come back together with a failing status, unlike in ReadAnnotationRows, so a caller has
// to look at both.
nlohmann::json ReadResourceRows(Window& w, abi::ComponentInstance instance, abi::Status* status) {
  Session s(w);
  abi::ObjectRef dict = nullptr;
  *status = CallProperty(w, instance, abi::kSelectorGetProperty, "rsrc", sizeof dict, &dict);
  if (*status == 0 && !dict) *status = abi::kParamErr;
  // The panel hands out its dictionary whatever the walk answered: what it holds was read.
  return dict ? Rows(s, dict, false) : nlohmann::json::array();
}

abi::Status SetAnnotation(Window& w, abi::ComponentInstance instance, uint32_t editKey, const std::string& text) {
  Session s(w);
  abi::ObjectRef dict = nullptr;
  abi::Status status = CallProperty(w, instance, abi::kSelectorGetProperty, "anno", sizeof dict, &dict);
  if (status != 0) return status;
  if (!dict) return abi::kParamErr;
  // The set removes every kind it does not list: send back what the target holds, with the one
  // edit.
  auto keys = static_cast<abi::ObjectRef>(s.Get(dict, "anno"));
  auto values = static_cast<abi::ObjectRef>(s.Get(dict, "valu"));
  abi::ObjectRef newKeys = s.Array(), newValues = s.Array();
  bool placed = false;
  // The order of the kinds is kept and the edited one changes in place. With kinds A and B held,
  // editing B sends A's old value and B's new text; editing C sends A, B, then C at the end.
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
  auto lookup = w.Op<abi::sig::ObLookupConstant>(abi::sel::ObLookupConstant);
  abi::ObjectRef request = s.Keep(w.Op<abi::sig::ObDictCreateMutable>(abi::sel::ObDictCreateMutable)(
      nullptr, 0, lookup("kOBTypeDictionaryKeyCallBacks"), lookup("kOBTypeDictionaryValueCallBacks")));
  w.Op<abi::sig::ObDictSet>(abi::sel::ObDictSet)(request, s.String("anno"), newKeys);
  w.Op<abi::sig::ObDictSet>(abi::sel::ObDictSet)(request, s.String("valu"), newValues);
  // The value is the reference, so its address and its size are passed, not those of the
  // dictionary. The Session releases the request after this call has returned.
  return CallProperty(w, instance, abi::kSelectorSetProperty, "anno", sizeof request, &request);
}

// Returns an exit code, or -1 when the words are not one of the forms handled here; nothing has
// been opened by then.
int RunAnnotationCommand(Window& w, const std::vector<std::string>& words, int32_t track, bool json) {
  if (words.size() < 3 || (words[2] != "anno" && words[2] != "rsrc")) return -1;
  bool annotations = words[2] == "anno";
  bool isSet = words[0] == "set";
  // This comes before the general check so that a mistyped kind gets the list of kinds and not a
  // bare -1. A word that names a row of the anno panel is let through to that -1.
  if (isSet && annotations && words.size() == 5 && !AnnotationKey(words[3]) &&
      !FindNamedRow(*FindPanel("anno"), words[3])) {
    std::cerr << "propwin: " << UnknownAnnotationKind(words[3]) << "\n";
    return kExitUnknown;
  }
  // Two forms pass: get FILE anno or rsrc, and set FILE anno KIND TEXT. Resources have no set.
  if (!(words[0] == "get" && words.size() == 3) && !(isSet && annotations && words.size() == 5 && AnnotationKey(words[3])))
    return -1;
  const std::string& file = words[1];
  uint32_t editKey = isSet ? AnnotationKey(words[3]) : 0;

  FilePanel opened;
  // Past this point the paths all run down to CloseFilePanel, so new branches should set exit and
  // not return.
  if (int exit = OpenFilePanel(w, *FindPanel(words[2]), file, track, &opened); exit != kExitOk) return exit;
  const abi::Token movie = opened.movie;
  const abi::ComponentInstance instance = opened.instance;
  std::string message;
  int exit = kExitOk;
  abi::Status status = 0;
  if (!isSet) {
    nlohmann::json rows = annotations ? ReadAnnotationRows(w, instance, &status) : ReadResourceRows(w, instance, &status);
    // Resource rows read before a failure are still printed, ahead of the error. A failed
    // annotation read yields no rows and prints nothing.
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
      // The rows are read again from the panel, so what is printed is what the target now holds,
      // not what was asked for. With JSON the "left alone" note goes to stderr, to keep stdout
      // parseable.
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
