// Movie files. The reader is strict: every key is known, every value of the kind and range its
// key takes, so that a mistyped fixture fails loudly with the place of the mistake instead of
// loading as something else.
#include "kinetrope/files/movie_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <set>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "kinetrope/objects/encodings.h"
#include "kinetrope/files/file_save.h"
#include "kinetrope/movie/sound.h"

namespace kt {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kFormatName = "kinetrope-movie";
constexpr int kFormatVersion = 1;
constexpr int kMaxDepth = 64;  // far deeper than any movie document nests
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kUint32Max = std::numeric_limits<uint32_t>::max();

// The text encodings that annotations name, by their names in the format.
struct EncodingName {
  const char* name;
  uint32_t encoding;
};
constexpr EncodingName kEncodingNames[] = {
    {"macRoman", plugin_abi::kEncodingClassicRoman}, {"utf16", plugin_abi::kEncodingUTF16},
    {"windowsLatin1", plugin_abi::kEncodingWindowsLatin1}, {"ascii", plugin_abi::kEncodingASCII},
    {"utf8", plugin_abi::kEncodingUTF8},
};

const char* EncodingText(uint32_t encoding) {
  for (const EncodingName& e : kEncodingNames)
    if (e.encoding == encoding) return e.name;
  return nullptr;
}

bool IsUserDataType(plugin_abi::FourCC key) { return (key >> 24) == 0xA9 || (key >> 24) == 0x40; }

// The text in `encoding`, every character exactly; false when one is missing there.
bool EncodeText(const std::string& utf8, uint32_t encoding, Bytes* out) {
  std::u16string units;
  return enc::Utf8ToUtf16(utf8, &units) && enc::EncodeExactly(units, encoding, out);
}

// The bytes as UTF-8 text when they read in the encoding and the text gives the same bytes back.
bool DecodeText(const Bytes& bytes, uint32_t encoding, std::string* out) {
  std::u16string units;
  if (!enc::Decode(encoding, bytes.data(), bytes.size(), false, &units)) return false;
  std::string text = enc::Utf16ToUtf8(units);
  Bytes back;
  if (!EncodeText(text, encoding, &back) || back != bytes) return false;
  *out = std::move(text);
  return true;
}

struct FormatError {
  std::string message;
};

std::string Member(const std::string& path, const char* key) {
  return path.empty() ? std::string(key) : path + "." + key;
}
std::string Index(const std::string& path, size_t i) { return path + "[" + std::to_string(i) + "]"; }

std::string Describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "an array";
    case Json::value_t::string: {
      const std::string& s = v.get_ref<const std::string&>();
      Json shown = s.size() > 40 ? s.substr(0, 40) + "..." : s;
      return "the string " + shown.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    default: return v.dump();
  }
}

// ---- Reading ---------------------------------------------------------------------------------

class Reader {
 public:
  explicit Reader(const std::string& source) : source_(source) {}

  [[noreturn]] void Fail(const std::string& path, const std::string& what) const {
    throw FormatError{source_ + ": " + (path.empty() ? "top level" : path) + ": " + what};
  }
  [[noreturn]] void Expected(const std::string& path, const std::string& what, const Json& got) const {
    Fail(path, "expected " + what + "; got " + Describe(got));
  }

  const Json& Object(const Json& v, const std::string& path) const {
    if (!v.is_object()) Expected(path, "an object", v);
    return v;
  }
  void Keys(const Json& object, const std::string& path,
            std::initializer_list<const char*> allowed) const {
    for (auto it = object.begin(); it != object.end(); ++it) {
      bool known = false;
      for (const char* k : allowed) known = known || it.key() == k;
      if (known) continue;
      std::string list;
      for (const char* k : allowed) list += (list.empty() ? "" : ", ") + std::string(k);
      Fail(Member(path, it.key().c_str()), "unknown key; expected one of: " + list);
    }
  }
  const Json* Optional(const Json& object, const char* key) const {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
  }
  const Json& Required(const Json& object, const std::string& path, const char* key) const {
    const Json* v = Optional(object, key);
    if (!v) Fail(path, std::string("missing key \"") + key + "\"");
    return *v;
  }

  int64_t Integer(const Json& v, const std::string& path, int64_t lo, int64_t hi) const {
    std::string range = "an integer from " + std::to_string(lo) + " to " + std::to_string(hi);
    if (!v.is_number_integer()) Expected(path, range, v);
    if (v.is_number_unsigned()) {
      uint64_t u = v.get<uint64_t>();
      if (u > uint64_t(hi) || int64_t(u) < lo) Expected(path, range, v);
      return int64_t(u);
    }
    int64_t i = v.get<int64_t>();
    if (i < lo || i > hi) Expected(path, range, v);
    return i;
  }
  bool Boolean(const Json& v, const std::string& path) const {
    if (!v.is_boolean()) Expected(path, "true or false", v);
    return v.get<bool>();
  }
  std::string String(const Json& v, const std::string& path) const {
    if (!v.is_string()) Expected(path, "a string", v);
    return v.get<std::string>();
  }

  // A string without a zero character: names and paths, which the framework hands out as text.
  std::string Text(const Json& v, const std::string& path) const {
    std::string s = String(v, path);
    if (s.find('\0') != std::string::npos) Expected(path, "text without a zero character", v);
    return s;
  }

  // Four characters, each U+0000 ... U+00FF standing for one byte ("\u00a9nam" is 0xA96E616D).
  plugin_abi::FourCC Code(const Json& v, const std::string& path) const {
    const char* what = "a four-character code (four characters from U+0000 to U+00FF)";
    if (!v.is_string()) Expected(path, what, v);
    const std::string& s = v.get_ref<const std::string&>();  // valid UTF-8: the parser checks
    uint32_t code = 0;
    int count = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      uint8_t b = uint8_t(s[i]);
      uint32_t cp;
      if (b < 0x80) {
        cp = b;
      } else if ((b & 0xE0) == 0xC0 && i + 1 < s.size()) {
        cp = (uint32_t(b & 0x1F) << 6) | (uint8_t(s[++i]) & 0x3F);
      } else {
        Expected(path, what, v);
      }
      if (cp > 0xFF || ++count > 4) Expected(path, what, v);
      code = (code << 8) | cp;
    }
    if (count != 4) Expected(path, what, v);
    return code;
  }

  Bytes Hex(const Json& v, const std::string& path) const {
    const char* what = "an even number of hexadecimal digits";
    if (!v.is_string()) Expected(path, what, v);
    const std::string& s = v.get_ref<const std::string&>();
    if (s.size() % 2) Expected(path, what, v);
    Bytes out;
    out.reserve(s.size() / 2);
    for (size_t i = 0; i < s.size(); i += 2) {
      int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
      if (hi < 0 || lo < 0) Expected(path, what, v);
      out.push_back(uint8_t(hi * 16 + lo));
    }
    return out;
  }

  Bytes Base64(const Json& v, const std::string& path) const {
    const char* what = "base64 text (A-Z a-z 0-9 + /, padded with = to a multiple of 4)";
    if (!v.is_string()) Expected(path, what, v);
    const std::string& s = v.get_ref<const std::string&>();
    if (s.size() % 4) Expected(path, what, v);
    Bytes out;
    out.reserve(s.size() / 4 * 3);
    for (size_t i = 0; i < s.size(); i += 4) {
      bool last = i + 4 == s.size();
      int pad = last ? (s[i + 3] == '=') + (s[i + 2] == '=' && s[i + 3] == '=') : 0;
      uint32_t group = 0;
      for (int k = 0; k < 4; ++k) {
        int d = k >= 4 - pad ? 0 : Base64Digit(s[i + size_t(k)]);
        if (d < 0) Expected(path, what, v);
        group = (group << 6) | uint32_t(d);
      }
      out.push_back(uint8_t(group >> 16));
      if (pad < 2) out.push_back(uint8_t(group >> 8));
      if (pad < 1) out.push_back(uint8_t(group));
    }
    return out;
  }

  plugin_abi::Matrix Matrix(const Json& v, const std::string& path) const {
    const char* shape = "an array of 3 rows";
    if (!v.is_array() || v.size() != 3) Expected(path, shape, v);
    plugin_abi::Matrix m;
    for (size_t r = 0; r < 3; ++r) {
      std::string rowPath = Index(path, r);
      const Json& row = v[r];
      if (!row.is_array() || row.size() != 3) Expected(rowPath, "an array of 3 numbers", row);
      for (size_t c = 0; c < 3; ++c) {
        const Json& e = row[c];
        bool wide = c < 2;  // columns 0 and 1 are 16.16, column 2 is 2.30
        const char* range = wide ? "a number from -32768 to 32767.99998 (16.16)"
                                 : "a number from -2 to 1.999999999 (2.30)";
        if (!e.is_number()) Expected(Index(rowPath, c), range, e);
        double x = e.get<double>() * (wide ? 65536.0 : 1073741824.0);
        double rounded = std::nearbyint(x);
        if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
          Expected(Index(rowPath, c), range, e);
        m.m[r][c] = int32_t(std::llround(x));
      }
    }
    return m;
  }

  Area ReadArea(const Json& v, const std::string& path) const {
    Object(v, path);
    Keys(v, path, {"naturalWidth", "naturalHeight", "matrix", "defaultMatrix"});
    Area a;
    a.naturalWidth = int32_t(Integer(Required(v, path, "naturalWidth"), Member(path, "naturalWidth"), 0, 32767));
    a.naturalHeight = int32_t(Integer(Required(v, path, "naturalHeight"), Member(path, "naturalHeight"), 0, 32767));
    const char* usable = "a matrix whose third column keeps the weight of every corner of the "
                         "natural rectangle positive";
    if (const Json* m = Optional(v, "matrix")) {
      std::string p = Member(path, "matrix");
      a.matrix = Matrix(*m, p);
      if (!MatrixUsable(a.matrix, a.naturalWidth, a.naturalHeight)) Expected(p, usable, *m);
    }
    if (const Json* m = Optional(v, "defaultMatrix")) {
      std::string p = Member(path, "defaultMatrix");
      a.hasDefaultMatrix = true;
      a.defaultMatrix = Matrix(*m, p);
      if (!MatrixUsable(a.defaultMatrix, a.naturalWidth, a.naturalHeight)) Expected(p, usable, *m);
    }
    return a;
  }

  UserData ReadUserData(const Json& v, const std::string& path) const {
    if (!v.is_array()) Expected(path, "an array of user data items", v);
    UserData u;
    for (size_t i = 0; i < v.size(); ++i) {
      std::string p = Index(path, i);
      const Json& item = Object(v[i], p);
      Keys(item, p, {"type", "hex", "base64"});
      plugin_abi::FourCC type = Code(Required(item, p, "type"), Member(p, "type"));
      const Json* hex = Optional(item, "hex");
      const Json* b64 = Optional(item, "base64");
      if (!hex == !b64) Fail(p, "expected exactly one of \"hex\" and \"base64\"");
      u.items[type].push_back(hex ? Hex(*hex, Member(p, "hex")) : Base64(*b64, Member(p, "base64")));
    }
    return u;
  }

  std::vector<MetadataItem> ReadAnnotations(const Json& v, const std::string& path) const {
    if (!v.is_array()) Expected(path, "an array of annotations", v);
    std::vector<MetadataItem> items;
    for (size_t i = 0; i < v.size(); ++i) {
      std::string p = Index(path, i);
      const Json& a = Object(v[i], p);
      Keys(a, p, {"form", "key", "locale", "encoding", "text", "hex"});
      MetadataItem item;
      const Json& form = Required(a, p, "form");
      if (form == "userData") item.storage = plugin_abi::FourCC4("udta");
      else if (form == "metadata") item.storage = plugin_abi::FourCC4("mdta");
      else Expected(Member(p, "form"), "\"userData\" or \"metadata\"", form);
      item.key = Code(Required(a, p, "key"), Member(p, "key"));
      bool userData = item.storage == plugin_abi::FourCC4("udta");
      if (userData && !IsUserDataType(item.key))
        Expected(Member(p, "key"), "a user-data type (first character \u00a9 or @)", a["key"]);
      if (const Json* x = Optional(a, "locale")) {
        item.locale = String(*x, Member(p, "locale"));
        bool letters = item.locale.size() <= 3;
        for (char c : item.locale) letters = letters && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
        if (!letters) Expected(Member(p, "locale"), "a language code of up to three letters", *x);
      }
      item.encoding = userData ? plugin_abi::kEncodingClassicRoman : plugin_abi::kEncodingUTF8;
      if (const Json* x = Optional(a, "encoding")) {
        std::string names;
        bool found = false;
        for (const EncodingName& e : kEncodingNames) {
          names += (names.empty() ? "" : ", ") + std::string(e.name);
          if (x->is_string() && x->get_ref<const std::string&>() == e.name) {
            item.encoding = e.encoding;
            found = true;
          }
        }
        if (!found) Expected(Member(p, "encoding"), "one of " + names, *x);
      }
      const Json* text = Optional(a, "text");
      const Json* hex = Optional(a, "hex");
      if (!text == !hex) Fail(p, "expected exactly one of \"text\" and \"hex\"");
      if (hex) {
        item.value = Hex(*hex, Member(p, "hex"));
      } else if (!EncodeText(String(*text, Member(p, "text")), item.encoding, &item.value)) {
        Expected(Member(p, "text"), std::string("text that ") + EncodingText(item.encoding) +
                                        " can hold", *text);
      }
      items.push_back(std::move(item));
    }
    return items;
  }

  std::vector<DataReference> ReadDataReferences(const Json& v, const std::string& path) const {
    if (!v.is_array()) Expected(path, "an array of data references", v);
    std::vector<DataReference> refs;
    for (size_t i = 0; i < v.size(); ++i) {
      std::string p = Index(path, i);
      const Json& r = Object(v[i], p);
      Keys(r, p, {"name", "path", "missing"});
      DataReference ref;
      ref.name = Text(Required(r, p, "name"), Member(p, "name"));
      ref.path = Text(Required(r, p, "path"), Member(p, "path"));
      if (const Json* x = Optional(r, "missing")) ref.missing = Boolean(*x, Member(p, "missing"));
      refs.push_back(std::move(ref));
    }
    if (refs.size() > 32767) Expected(path, "at most 32767 data references", v);
    return refs;
  }

  // A streaming track's scripted measures: {"seconds": [{"dataRate", "loss", "streams"}, ...]}.
  std::vector<StreamSecond> ReadStreaming(const Json& v, const std::string& path) const {
    Object(v, path);
    Keys(v, path, {"seconds"});
    std::string secondsPath = Member(path, "seconds");
    const Json& seconds = Required(v, path, "seconds");
    if (!seconds.is_array()) Expected(secondsPath, "an array of seconds", seconds);
    std::vector<StreamSecond> script;
    for (size_t i = 0; i < seconds.size(); ++i) {
      std::string p = Index(secondsPath, i);
      const Json& s = Object(seconds[i], p);
      Keys(s, p, {"dataRate", "loss", "streams"});
      StreamSecond second;
      if (const Json* x = Optional(s, "dataRate"))
        second.dataRate = int32_t(Integer(*x, Member(p, "dataRate"), kInt32Min, kInt32Max));
      if (const Json* x = Optional(s, "loss")) {
        const char* range = "a number from -32768 to 32767.99998 (16.16)";
        if (!x->is_number()) Expected(Member(p, "loss"), range, *x);
        double fixed = std::nearbyint(x->get<double>() * 65536.0);
        if (!(fixed >= -2147483648.0 && fixed <= 2147483647.0)) Expected(Member(p, "loss"), range, *x);
        second.loss = plugin_abi::Fixed(fixed);
      }
      if (const Json* x = Optional(s, "streams")) {
        std::string sp = Member(p, "streams");
        if (!x->is_array()) Expected(sp, "an array of streams", *x);
        if (x->size() > 32767) Expected(sp, "at most 32767 streams", *x);
        second.streams.emplace();
        for (size_t k = 0; k < x->size(); ++k) {
          std::string kp = Index(sp, k);
          const Json& stream = Object((*x)[k], kp);
          Keys(stream, kp, {"buffered", "missing"});
          StreamSecond::Stream entry;
          if (const Json* b = Optional(stream, "buffered"))
            entry.bufferedMilliseconds = int32_t(Integer(*b, Member(kp, "buffered"), kInt32Min, kInt32Max));
          if (const Json* m = Optional(stream, "missing")) {
            if (*m == "qudr") entry.missing = plugin_abi::FourCC4("qudr");
            else if (*m == "data") entry.missing = plugin_abi::FourCC4("data");
            else Expected(Member(kp, "missing"), "\"qudr\" or \"data\"", *m);
          }
          second.streams->push_back(entry);
        }
      }
      script.push_back(std::move(second));
    }
    return script;
  }

  // A union of rectangles [top, left, bottom, right]; [] is a mask that shows nothing.
  PixelSet ReadClipRegion(const Json& v, const std::string& path) const {
    if (!v.is_array()) Expected(path, "an array of rectangles [top, left, bottom, right]", v);
    PixelSet set;
    for (size_t i = 0; i < v.size(); ++i) {
      std::string p = Index(path, i);
      const Json& r = v[i];
      const char* what = "a rectangle [top, left, bottom, right] of integers from -32768 to 32767 "
                         "with top < bottom and left < right";
      if (!r.is_array() || r.size() != 4) Expected(p, what, r);
      int16_t e[4];
      for (size_t k = 0; k < 4; ++k) {
        if (!r[k].is_number_integer()) Expected(p, what, r);
        int64_t n = r[k].get<int64_t>();
        if (n < -32768 || n > 32767 || (r[k].is_number_unsigned() && r[k].get<uint64_t>() > 32767))
          Expected(p, what, r);
        e[k] = int16_t(n);
      }
      if (e[0] >= e[2] || e[1] >= e[3]) Expected(p, what, r);
      set = set.Union(PixelSet::FromRect({e[0], e[1], e[2], e[3]}));
    }
    std::vector<uint8_t> data;
    if (!EncodeRegion(set, &data)) Expected(path, "a region whose data fit in 32767 bytes", v);
    return set;
  }

  TransferMode ReadTransferMode(const Json& v, const std::string& path) const {
    Object(v, path);
    Keys(v, path, {"mode", "color"});
    TransferMode m;
    m.mode = uint32_t(Integer(Required(v, path, "mode"), Member(path, "mode"), 0, 0xFFFFFFFFll));
    if (const Json* c = Optional(v, "color")) {
      std::string p = Member(path, "color");
      if (!c->is_array() || c->size() != 3) Expected(p, "an array of 3 integers from 0 to 65535 (red, green, blue)", *c);
      m.red = uint16_t(Integer((*c)[0], Index(p, 0), 0, 65535));
      m.green = uint16_t(Integer((*c)[1], Index(p, 1), 0, 65535));
      m.blue = uint16_t(Integer((*c)[2], Index(p, 2), 0, 65535));
    }
    return m;
  }

  std::vector<TrackReference> ReadReferences(const Json& v, const std::string& path) const {
    if (!v.is_array()) Expected(path, "an array of track references", v);
    std::vector<TrackReference> refs;
    for (size_t i = 0; i < v.size(); ++i) {
      std::string p = Index(path, i);
      const Json& r = Object(v[i], p);
      Keys(r, p, {"type", "trackId"});
      TrackReference ref;
      ref.type = Code(Required(r, p, "type"), Member(p, "type"));
      ref.trackId = int32_t(Integer(Required(r, p, "trackId"), Member(p, "trackId"), 1, kInt32Max));
      refs.push_back(ref);
    }
    return refs;
  }

  std::vector<ControllerInfo> ReadControllers(const Json& v, const std::string& path) const {
    if (!v.is_array()) Expected(path, "an array of controllers", v);
    std::vector<ControllerInfo> controllers;
    for (size_t i = 0; i < v.size(); ++i) {
      std::string p = Index(path, i);
      const Json& c = Object(v[i], p);
      Keys(c, p, {"type"});
      controllers.push_back({Code(Required(c, p, "type"), Member(p, "type"))});
    }
    return controllers;
  }

  plugin_abi::FourCC VisualMode(const Json& v, const std::string& path) const {
    plugin_abi::FourCC mode = Code(v, path);
    for (const char* known : {"clas", "clea", "prod", "enco"})
      if (mode == plugin_abi::FourCC4({known[0], known[1], known[2], known[3], '\0'})) return mode;
    Expected(path, "a visual mode: \"clas\", \"clea\", \"prod\" or \"enco\"", v);
  }

  // A 32-bit word: an integer, or "0x" and one to eight hexadecimal digits.
  uint32_t Word(const Json& v, const std::string& path) const {
    if (!v.is_string()) return uint32_t(Integer(v, path, 0, kUint32Max));
    const std::string& s = v.get_ref<const std::string&>();
    bool ok = s.size() > 2 && s.size() <= 10 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    uint32_t word = 0;
    for (size_t i = 2; ok && i < s.size(); ++i) {
      int digit = HexDigit(s[i]);
      ok = digit >= 0;
      word = (word << 4) | uint32_t(digit < 0 ? 0 : digit);
    }
    if (!ok) Expected(path, "an integer from 0 to 4294967295 or \"0x\" and up to 8 hexadecimal digits", v);
    return word;
  }

  // A stored channel layout: its tag, bitmap and labels, or its bytes as they are ("hex").
  Bytes ReadChannelLayout(const Json& v, const std::string& path) const {
    Object(v, path);
    Keys(v, path, {"tag", "bitmap", "labels", "hex"});
    if (const Json* hex = Optional(v, "hex")) {
      if (v.size() != 1) Fail(path, "expected \"hex\" alone, or \"tag\", \"bitmap\" and \"labels\"");
      return Hex(*hex, Member(path, "hex"));
    }
    ChannelLayout layout;
    layout.tag = Word(Required(v, path, "tag"), Member(path, "tag"));
    if (const Json* x = Optional(v, "bitmap")) layout.bitmap = Word(*x, Member(path, "bitmap"));
    if (const Json* x = Optional(v, "labels")) {
      std::string p = Member(path, "labels");
      if (!x->is_array()) Expected(p, "an array of channel labels", *x);
      for (size_t i = 0; i < x->size(); ++i)
        layout.labels.push_back(uint32_t(Integer((*x)[i], Index(p, i), 0, kUint32Max)));
    }
    return EncodeLayout(layout);
  }

  SoundInfo ReadSound(const Json& v, const std::string& path) const {
    Object(v, path);
    Keys(v, path, {"channels", "muted", "channelLayout"});
    SoundInfo sound;
    if (const Json* x = Optional(v, "channels"))
      sound.channels = uint32_t(Integer(*x, Member(path, "channels"), 0, kUint32Max));
    if (const Json* x = Optional(v, "muted")) sound.muted = Boolean(*x, Member(path, "muted"));
    if (const Json* x = Optional(v, "channelLayout")) {
      sound.layout = ReadChannelLayout(*x, Member(path, "channelLayout"));
      sound.hasLayout = true;
    }
    return sound;
  }

  TrackInfo ReadTrack(const Json& v, const std::string& path) const {
    Object(v, path);
    Keys(v, path, {"id", "name", "type", "enabled", "duration", "area", "userData", "annotations",
                   "hasMedia", "dataReferences", "clipRegion", "transferMode", "alternateGroup",
                   "references", "streaming", "sound"});
    TrackInfo t;
    t.id = int32_t(Integer(Required(v, path, "id"), Member(path, "id"), 1, kInt32Max));
    t.type = Code(Required(v, path, "type"), Member(path, "type"));
    if (const Json* x = Optional(v, "name")) t.name = String(*x, Member(path, "name"));
    if (const Json* x = Optional(v, "enabled")) t.enabled = Boolean(*x, Member(path, "enabled"));
    if (const Json* x = Optional(v, "duration"))
      t.duration = int32_t(Integer(*x, Member(path, "duration"), 0, kInt32Max));
    if (const Json* x = Optional(v, "area")) t.area = ReadArea(*x, Member(path, "area"));
    if (const Json* x = Optional(v, "userData")) t.userData = ReadUserData(*x, Member(path, "userData"));
    if (const Json* x = Optional(v, "annotations"))
      t.metadata = ReadAnnotations(*x, Member(path, "annotations"));
    if (const Json* x = Optional(v, "hasMedia")) t.hasMedia = Boolean(*x, Member(path, "hasMedia"));
    if (const Json* x = Optional(v, "dataReferences")) {
      t.dataReferences = ReadDataReferences(*x, Member(path, "dataReferences"));
      if (!t.hasMedia && !t.dataReferences.empty())
        Fail(Member(path, "dataReferences"), "a track without media has no data references");
    }
    if (const Json* x = Optional(v, "clipRegion")) {
      t.clip = ReadClipRegion(*x, Member(path, "clipRegion"));
      t.hasClip = true;
    }
    if (const Json* x = Optional(v, "transferMode")) {
      std::string p = Member(path, "transferMode");
      if (!t.hasMedia) Fail(p, "a track without media has no transfer mode");
      t.transfer = ReadTransferMode(*x, p);
    }
    if (const Json* x = Optional(v, "alternateGroup"))
      t.alternateGroup = int32_t(Integer(*x, Member(path, "alternateGroup"), 1, 32767));
    if (const Json* x = Optional(v, "references")) t.references = ReadReferences(*x, Member(path, "references"));
    if (const Json* x = Optional(v, "streaming")) {
      t.streaming = ReadStreaming(*x, Member(path, "streaming"));
      if (t.type != plugin_abi::FourCC4("strm"))
        Fail(Member(path, "streaming"), "only a track of type \"strm\" has a streaming script");
      if (!t.hasMedia) Fail(Member(path, "streaming"), "a track without media has no streaming script");
    }
    if (const Json* x = Optional(v, "sound")) {
      if (t.type != plugin_abi::FourCC4("soun")) Fail(Member(path, "sound"), "only a sound track (type soun) has sound");
      t.sound = ReadSound(*x, Member(path, "sound"));
    }
    return t;
  }

  MovieDocument ReadMovie(const Json& v) const {
    Object(v, "");
    // Format and version first: a newer file is reported as such, not by its first new key.
    const Json& format = Required(v, "", "format");
    if (!format.is_string() || format.get_ref<const std::string&>() != kFormatName)
      Expected("format", std::string("\"") + kFormatName + "\"", format);
    const Json& version = Required(v, "", "version");
    if (!version.is_number_integer() || version.get<int64_t>() != kFormatVersion)
      Expected("version", std::to_string(kFormatVersion) + " (the version this reader knows)", version);
    Keys(v, "", {"format", "version", "name", "timeScale", "duration", "modified", "area",
                 "userData", "annotations", "controllers", "conform", "visualMode", "tracks", "deviceChannels"});
    MovieDocument d;
    MovieInfo& m = d.movie;
    if (const Json* x = Optional(v, "timeScale")) m.timeScale = int32_t(Integer(*x, "timeScale", 1, kInt32Max));
    if (const Json* x = Optional(v, "name")) m.name = String(*x, "name");
    if (const Json* x = Optional(v, "modified")) m.modified = Boolean(*x, "modified");
    if (const Json* x = Optional(v, "area")) m.area = ReadArea(*x, "area");
    if (const Json* x = Optional(v, "userData")) m.userData = ReadUserData(*x, "userData");
    if (const Json* x = Optional(v, "annotations")) m.metadata = ReadAnnotations(*x, "annotations");
    if (const Json* x = Optional(v, "controllers")) m.controllers = ReadControllers(*x, "controllers");
    if (const Json* x = Optional(v, "conform")) m.conform = Boolean(*x, "conform");
    if (const Json* x = Optional(v, "visualMode")) m.visualMode = VisualMode(*x, "visualMode");
    if (const Json* x = Optional(v, "deviceChannels"))
      m.deviceChannels = uint32_t(Integer(*x, "deviceChannels", 0, kUint32Max));
    const Json& tracks = Required(v, "", "tracks");
    if (!tracks.is_array()) Expected("tracks", "an array of tracks", tracks);
    std::unordered_map<int32_t, size_t> trackWithId;  // the index of the track with each id
    for (size_t i = 0; i < tracks.size(); ++i) {
      std::string p = Index("tracks", i);
      d.tracks.push_back(ReadTrack(tracks[i], p));
      auto [earlier, added] = trackWithId.emplace(d.tracks[i].id, i);
      if (!added)
        Fail(Member(p, "id"), "expected an id that no other track has; tracks[" +
                                  std::to_string(earlier->second) + "] has " + std::to_string(d.tracks[i].id));
    }
    // A reference names another track of this movie.
    for (size_t i = 0; i < d.tracks.size(); ++i) {
      for (size_t k = 0; k < d.tracks[i].references.size(); ++k) {
        auto other = trackWithId.find(d.tracks[i].references[k].trackId);
        bool found = other != trackWithId.end() && other->second != i;
        if (!found)
          Expected(Member(Index(Member(Index("tracks", i), "references"), k), "trackId"),
                   "the id of another track of this movie", tracks[i]["references"][k]["trackId"]);
      }
    }
    if (const Json* x = Optional(v, "duration")) {
      m.duration = int32_t(Integer(*x, "duration", 0, kInt32Max));
    } else {
      for (const auto& t : d.tracks) m.duration = std::max(m.duration, t.duration);
    }
    return d;
  }

 private:
  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  static int Base64Digit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  }

  const std::string& source_;
};

// Checks a document, in a first pass over its text, for what the JSON library accepts but a
// movie file must not have: a key given twice in one object (the library would keep one silently)
// and nesting beyond kMaxDepth. The library's own syntax errors are thrown as its parse would
// throw them, so that the first fault in the text is the one reported, whichever kind it is. (A
// parse that builds the document with a callback would do the same in one pass, but it looks
// through a container's elements again at the end of each object in it: a movie with many tracks
// would take a time that grows with the square of their number.)
class ParseCheck {
 public:
  explicit ParseCheck(const Reader& reader) : reader_(reader) {}

  bool null() { return Value(); }
  bool boolean(bool) { return Value(); }
  bool number_integer(Json::number_integer_t) { return Value(); }
  bool number_unsigned(Json::number_unsigned_t) { return Value(); }
  bool number_float(Json::number_float_t, const Json::string_t&) { return Value(); }
  bool string(Json::string_t&) { return Value(); }
  bool binary(Json::binary_t&) { return Value(); }
  bool start_object(std::size_t) { return Start(false); }
  bool start_array(std::size_t) { return Start(true); }
  bool end_object() { return End(); }
  bool end_array() { return End(); }
  bool key(Json::string_t& key) {
    Frame& f = frames_.back();
    f.key = key;
    if (!f.keys.insert(f.key).second) reader_.Fail(Path(), "key given twice");
    return true;
  }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& error) {
    throw error;
  }

 private:
  struct Frame {
    bool array;
    size_t next;  // arrays: index of the next element
    std::string key;  // objects: the key being read
    std::set<std::string> keys;
  };
  bool Value() {
    Advance();
    return true;
  }
  bool Start(bool array) {
    Advance();
    if (frames_.size() >= size_t(kMaxDepth))
      reader_.Fail(Path(), "nested deeper than " + std::to_string(kMaxDepth) + " levels");
    frames_.push_back({array, 0, {}, {}});
    return true;
  }
  bool End() {
    frames_.pop_back();
    return true;
  }
  void Advance() {
    if (!frames_.empty() && frames_.back().array) ++frames_.back().next;
  }
  std::string Path() const {
    std::string p;
    for (const Frame& f : frames_) {
      if (f.array) p = Index(p, f.next ? f.next - 1 : 0);
      else p = Member(p, f.key.c_str());
    }
    return p;
  }

  const Reader& reader_;
  std::vector<Frame> frames_;
};

// ---- Writing ---------------------------------------------------------------------------------

using enc::CodeText;

std::string HexText(const Bytes& bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string s;
  s.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

Json MatrixJson(const plugin_abi::Matrix& m) {
  Json rows = Json::array();
  for (int r = 0; r < 3; ++r) {
    Json row = Json::array();
    for (int c = 0; c < 3; ++c) {
      int64_t one = c < 2 ? 65536 : 1073741824;
      int32_t raw = m.m[r][c];
      if (raw % one == 0) row.push_back(raw / one);
      else row.push_back(double(raw) / double(one));  // exact: a 31-bit integer over a power of 2
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

bool IsIdentity(const plugin_abi::Matrix& m) {
  return std::memcmp(&m, &plugin_abi::kIdentityMatrix, sizeof m) == 0;
}

// Null for the geometry of a target without any (no size, identity, no default matrix).
Json AreaJson(const Area& a) {
  if (a == Area{}) return nullptr;
  Json j = Json::object();
  j["naturalWidth"] = a.naturalWidth;
  j["naturalHeight"] = a.naturalHeight;
  if (!IsIdentity(a.matrix)) j["matrix"] = MatrixJson(a.matrix);
  if (a.hasDefaultMatrix) j["defaultMatrix"] = MatrixJson(a.defaultMatrix);
  return j;
}

Json UserDataJson(const UserData& u) {
  Json items = Json::array();
  for (const auto& [type, list] : u.items)
    for (const Bytes& bytes : list) items.push_back({{"type", CodeText(type)}, {"hex", HexText(bytes)}});
  return items;
}

Json AnnotationsJson(const std::vector<MetadataItem>& items) {
  Json list = Json::array();
  for (const MetadataItem& item : items) {
    Json a = Json::object();
    a["form"] = item.storage == plugin_abi::FourCC4("udta") ? "userData" : "metadata";
    a["key"] = CodeText(item.key);
    if (!item.locale.empty()) a["locale"] = item.locale;
    a["encoding"] = EncodingText(item.encoding);
    std::string text;
    if (DecodeText(item.value, item.encoding, &text)) a["text"] = text;
    else a["hex"] = HexText(item.value);
    list.push_back(std::move(a));
  }
  return list;
}

// The mask as rectangles, band by band from the top, each band's spans from the left.
Json ClipRegionJson(const PixelSet& set) {
  Json list = Json::array();
  for (const Band& band : set.bands())
    for (const Span& s : band.spans) list.push_back({band.top, s.left, band.bottom, s.right});
  return list;
}

Json ReferencesJson(const std::vector<TrackReference>& refs) {
  Json list = Json::array();
  for (const TrackReference& r : refs) list.push_back({{"type", CodeText(r.type)}, {"trackId", r.trackId}});
  return list;
}

std::string WordText(uint32_t word) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", unsigned(word));
  return text;
}

Json SoundJson(const SoundInfo& sound) {
  Json j = Json::object();
  j["channels"] = sound.channels;
  if (sound.muted) j["muted"] = true;
  if (sound.hasLayout) {
    ChannelLayout layout;
    if (DecodeLayout(sound.layout, &layout))
      j["channelLayout"] = {{"tag", WordText(layout.tag)}, {"bitmap", WordText(layout.bitmap)},
                            {"labels", layout.labels}};
    else
      j["channelLayout"] = {{"hex", HexText(sound.layout)}};
  }
  return j;
}

Json DataReferencesJson(const std::vector<DataReference>& refs) {
  Json list = Json::array();
  for (const DataReference& r : refs) {
    Json j = {{"name", r.name}, {"path", r.path}};
    if (r.missing) j["missing"] = true;
    list.push_back(std::move(j));
  }
  return list;
}

// A 16.16 number as the exact decimal of its value (an integer when it is whole).
Json FixedJson(plugin_abi::Fixed value) {
  if (value % 65536 == 0) return value / 65536;
  return double(value) / 65536.0;
}

Json StreamingJson(const std::vector<StreamSecond>& script) {
  Json seconds = Json::array();
  for (const StreamSecond& s : script) {
    Json j = Json::object();
    if (s.dataRate) j["dataRate"] = *s.dataRate;
    if (s.loss) j["loss"] = FixedJson(*s.loss);
    if (s.streams) {
      Json streams = Json::array();
      for (const StreamSecond::Stream& stream : *s.streams) {
        Json e = {{"buffered", stream.bufferedMilliseconds}};
        if (stream.missing) e["missing"] = CodeText(stream.missing);
        streams.push_back(std::move(e));
      }
      j["streams"] = std::move(streams);
    }
    seconds.push_back(std::move(j));
  }
  return {{"seconds", std::move(seconds)}};
}

}  // namespace

plugin_abi::Status ParseMovieDocument(std::string_view text, const std::string& source,
                               MovieDocument* out, std::string* message) {
  try {
    Reader reader(source);
    Json json;
    try {
      ParseCheck check(reader);
      Json::sax_parse(text.begin(), text.end(), &check);
      json = Json::parse(text.begin(), text.end());
    } catch (const Json::parse_error& e) {
      // The library's text is "[json.exception.parse_error.101] parse error at line 1, ...".
      std::string what = e.what();
      size_t cut = what.find("] ");
      if (message) *message = source + ": not valid JSON: " + (cut == std::string::npos ? what : what.substr(cut + 2));
      return kMovieFormatErr;
    }
    MovieDocument document = reader.ReadMovie(json);
    if (out) *out = std::move(document);
    return 0;
  } catch (const FormatError& e) {
    if (message) *message = e.message;
    return kMovieFormatErr;
  } catch (const std::bad_alloc&) {
    if (message) *message = source + ": out of memory";
    return plugin_abi::kMemFullErr;
  } catch (const std::exception& e) {
    if (message) *message = source + ": " + e.what();
    return kMovieFormatErr;
  }
}

plugin_abi::Status ReadMovieFile(const std::string& path, MovieDocument* out, std::string* message) {
  try {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
      if (message) *message = path + ": cannot open: " + std::strerror(errno);
      return kMovieFileErr;
    }
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
      if (message) *message = path + ": cannot read";
      return kMovieFileErr;
    }
    return ParseMovieDocument(text, path, out, message);
  } catch (const std::bad_alloc&) {
    if (message) *message = path + ": out of memory";
    return plugin_abi::kMemFullErr;
  }
}

namespace {

// The document's text in a stable, compact layout, so that one edit is a small diff: what fits
// in kWidth columns on one line is written on one line (a matrix, a colour, a data reference);
// an array of numbers or of such arrays that does not fit is packed a few to a line (a clip
// region's rectangles); anything else has one member or element a line, indented by two.
constexpr size_t kWidth = 120;

// Columns of UTF-8 text: its characters, not its bytes.
size_t Columns(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

std::string InlineText(const Json& j) {
  if (j.is_object()) {
    std::string text = "{";
    for (auto it = j.begin(); it != j.end(); ++it)
      text += (text.size() > 1 ? ", " : "") + Json(it.key()).dump(-1, ' ', false, Json::error_handler_t::replace) +
              ": " + InlineText(it.value());
    return text + "}";
  }
  if (j.is_array()) {
    std::string text = "[";
    for (const auto& element : j) text += (text.size() > 1 ? ", " : "") + InlineText(element);
    return text + "]";
  }
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string CompactText(const Json& j, size_t indent, size_t lead = 0) {
  std::string one = InlineText(j);
  if (!j.is_structured() || j.empty() || (indent > 0 && indent + lead + Columns(one) <= kWidth)) return one;
  const std::string inner(indent + 2, ' ');
  std::string text = j.is_object() ? "{\n" : "[\n";
  bool packed = j.is_array();
  for (const auto& element : j)
    packed = packed && !element.is_object() && inner.size() + Columns(InlineText(element)) + 1 <= kWidth;
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      std::string key = Json(it.key()).dump(-1, ' ', false, Json::error_handler_t::replace) + ": ";
      text += inner + key + CompactText(it.value(), indent + 2, key.size()) + (std::next(it) != j.end() ? ",\n" : "\n");
    }
  } else if (packed) {
    std::string line;
    for (size_t i = 0; i < j.size(); ++i) {
      std::string element = InlineText(j[i]) + (i + 1 < j.size() ? "," : "");
      if (!line.empty() && inner.size() + Columns(line) + 1 + Columns(element) > kWidth) {
        text += inner + line + "\n";
        line.clear();
      }
      line += (line.empty() ? "" : " ") + element;
    }
    text += inner + line + "\n";
  } else {
    for (size_t i = 0; i < j.size(); ++i)
      text += inner + CompactText(j[i], indent + 2) + (i + 1 < j.size() ? ",\n" : "\n");
  }
  return text + std::string(indent, ' ') + (j.is_object() ? "}" : "]");
}

}  // namespace

std::string FormatMovieDocument(const MovieDocument& document) {
  const MovieInfo& m = document.movie;
  Json j = Json::object();
  j["format"] = kFormatName;
  j["version"] = kFormatVersion;
  j["name"] = m.name;
  j["timeScale"] = m.timeScale;
  j["duration"] = m.duration;
  j["modified"] = m.modified;
  if (Json area = AreaJson(m.area); !area.is_null()) j["area"] = std::move(area);
  if (!m.userData.items.empty()) j["userData"] = UserDataJson(m.userData);
  if (!m.metadata.empty()) j["annotations"] = AnnotationsJson(m.metadata);
  if (!m.controllers.empty()) {
    Json controllers = Json::array();
    for (const ControllerInfo& c : m.controllers) controllers.push_back({{"type", CodeText(c.type)}});
    j["controllers"] = std::move(controllers);
  }
  if (m.conform) j["conform"] = true;
  if (m.visualMode != MovieInfo{}.visualMode) j["visualMode"] = CodeText(m.visualMode);
  if (m.deviceChannels != MovieInfo{}.deviceChannels) j["deviceChannels"] = m.deviceChannels;
  Json tracks = Json::array();
  for (const TrackInfo& t : document.tracks) {
    Json tj = Json::object();
    tj["id"] = t.id;
    tj["name"] = t.name;
    tj["type"] = CodeText(t.type);
    tj["enabled"] = t.enabled;
    tj["duration"] = t.duration;
    if (Json area = AreaJson(t.area); !area.is_null()) tj["area"] = std::move(area);
    if (!t.userData.items.empty()) tj["userData"] = UserDataJson(t.userData);
    if (!t.metadata.empty()) tj["annotations"] = AnnotationsJson(t.metadata);
    if (!t.hasMedia) tj["hasMedia"] = false;
    if (!t.dataReferences.empty()) tj["dataReferences"] = DataReferencesJson(t.dataReferences);
    if (t.hasClip) tj["clipRegion"] = ClipRegionJson(t.clip);
    if (!(t.transfer == TransferMode{}))
      tj["transferMode"] = {{"mode", t.transfer.mode},
                            {"color", {t.transfer.red, t.transfer.green, t.transfer.blue}}};
    if (t.alternateGroup != 0) tj["alternateGroup"] = t.alternateGroup;
    if (!t.references.empty()) tj["references"] = ReferencesJson(t.references);
    if (!t.streaming.empty()) tj["streaming"] = StreamingJson(t.streaming);
    if (t.type == plugin_abi::FourCC4("soun")) tj["sound"] = SoundJson(t.sound);
    tracks.push_back(std::move(tj));
  }
  j["tracks"] = std::move(tracks);
  return CompactText(j, 0) + "\n";
}

plugin_abi::Status WriteMovieFile(const std::string& path, const MovieDocument& document,
                           std::string* message) {
  try {
    std::string text = FormatMovieDocument(document);
    return SaveFileWhole(path, text, message) ? 0 : kMovieFileErr;
  } catch (const std::bad_alloc&) {
    if (message) *message = path + ": out of memory; the file is left as it was";
    return plugin_abi::kMemFullErr;
  }
}

}  // namespace kt
