// The tables of the movie file's objects (kinetrope/files/movie_fields.h). Each row is one key:
// its name, whether it must be there, how its value is read, and how it is written or left out.
// A table's order is the order of a saved file.
#include "kinetrope/files/movie_fields.h"

#include <cstring>
#include <unordered_map>

#include "kinetrope/objects/encodings.h"
#include "kinetrope/movie/sound.h"

namespace kt::movie_file {
namespace {

using enc::CodeText;
using R = ValueReader;
using P = Presence;
using Out = std::optional<Json>;

constexpr int64_t kMaxRegionBytes = 32767;  // a region's size is a 16-bit word

// Looks at the top byte alone, which is the code's first character: 0xA96E616D passes for its
// 0xA9, while 0x6E616D65 does not.
bool IsUserDataType(plugin_abi::FourCC key) { return (key >> 24) == 0xA9 || (key >> 24) == 0x40; }

// Compares raw bytes with no tolerance, so a matrix that is one raw unit away from the identity in
// one cell still counts as different and is written out.
bool IsIdentity(const plugin_abi::Matrix& m) {
  return std::memcmp(&m, &plugin_abi::kIdentityMatrix, sizeof m) == 0;
}

// An array of objects of one kind, each read at its index.
template <class T>
std::vector<T> ReadList(const R& r, const ObjectKind<T>& kind, const Json& v, const std::string& path,
                        const char* what) {
  // Expected does not return, so the loop below may take v as an array. An empty array is accepted
  // and gives an empty list.
  if (!v.is_array()) r.Expected(path, what, v);
  std::vector<T> list;
  for (size_t i = 0; i < v.size(); ++i) {
    // A fresh item for each element: a key that one element leaves out must not pick up the value
    // that the element before it gave.
    T item{};
    ReadObject(r, kind, v[i], Index(path, i), item);
    list.push_back(std::move(item));
  }
  return list;
}

// The counterpart of ReadList. An empty list becomes [], not a missing key, so rows that want the
// key left out, such as "references" or "controllers", test for emptiness before they call this.
template <class T>
Json WriteList(const ObjectKind<T>& kind, const std::vector<T>& list) {
  Json j = Json::array();
  for (const T& item : list) j.push_back(WriteObject(kind, item));
  return j;
}

// ---- area ------------------------------------------------------------------------------------

void ReadAreaMatrix(const R& r, const Json& v, const std::string& path, const Area& a, plugin_abi::Matrix* m) {
  *m = r.Matrix(v, path);
  // The check needs the natural size, which the "naturalWidth" and "naturalHeight" rows must
  // already have put into the area. Read earlier, the matrix would be judged against the area's
  // starting size and not the one in the document.
  if (!MatrixUsable(*m, a.naturalWidth, a.naturalHeight))
    r.Expected(path, "a matrix whose third column keeps the weight of every corner of the natural rectangle positive", v);
}

// The two sizes stand ahead of the matrices because ReadAreaMatrix measures a matrix against them.
// Both are required, so an area that gives a matrix without a size is an error and is not checked
// against a default.
const Field<Area> kAreaFields[] = {
    {"naturalWidth", P::kRequired,
     [](const R& r, const Json& v, const std::string& p, Area& a) { a.naturalWidth = int32_t(r.Integer(v, p, 0, 32767)); },
     [](const Area& a) -> Out { return a.naturalWidth; }},
    {"naturalHeight", P::kRequired,
     [](const R& r, const Json& v, const std::string& p, Area& a) { a.naturalHeight = int32_t(r.Integer(v, p, 0, 32767)); },
     [](const Area& a) -> Out { return a.naturalHeight; }},
    {"matrix", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, Area& a) { ReadAreaMatrix(r, v, p, a, &a.matrix); },
     [](const Area& a) -> Out { return IsIdentity(a.matrix) ? Out() : MatrixJson(a.matrix); }},
    {"defaultMatrix", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, Area& a) {
       // The flag records that the key was there, apart from what it holds. A default matrix equal
       // to the identity is therefore written again on saving, whereas an identity under "matrix"
       // is left out.
       a.hasDefaultMatrix = true;
       ReadAreaMatrix(r, v, p, a, &a.defaultMatrix);
     },
     [](const Area& a) -> Out { return a.hasDefaultMatrix ? Out(MatrixJson(a.defaultMatrix)) : Out(); }},
};
const ObjectKind<Area> kArea{kAreaFields};

// The geometry of a target without any (no size, identity, no default matrix) is left out.
Out AreaJson(const Area& a) { return a == Area{} ? Out() : WriteObject(kArea, a); }
void ReadArea(const R& r, const Json& v, const std::string& p, Area* a) { ReadObject(r, kArea, v, p, *a); }

// ---- user data items -------------------------------------------------------------------------

struct UserDataItem {
  plugin_abi::FourCC type = 0;
  Bytes bytes;
};

// The "hex" row writes its key even for an item without bytes, as an empty string. Leaving it out
// would give an item with neither "hex" nor "base64", which the check in kUserDataItem refuses on
// the next read.
const Field<UserDataItem> kUserDataItemFields[] = {
    {"type", P::kRequired,
     [](const R& r, const Json& v, const std::string& p, UserDataItem& u) { u.type = r.Code(v, p); },
     [](const UserDataItem& u) -> Out { return CodeText(u.type); }},
    {"hex", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, UserDataItem& u) { u.bytes = r.Hex(v, p); },
     [](const UserDataItem& u) -> Out { return HexText(u.bytes); }},
    {"base64", P::kOptional,  // read, never written: a saved item is in hex
     [](const R& r, const Json& v, const std::string& p, UserDataItem& u) { u.bytes = r.Base64(v, p); },
     [](const UserDataItem&) -> Out { return {}; }},
};
const ObjectKind<UserDataItem> kUserDataItem{
    kUserDataItemFields, [](const R& r, const Json& v, const std::string& p) {
      // The two negations are equal when both keys are there or both are missing, and either case
      // fails. The keys themselves are tested because an empty value is legal, so the bytes that
      // were read cannot tell which key was given.
      if (!v.contains("hex") == !v.contains("base64")) r.Fail(p, "expected exactly one of \"hex\" and \"base64\"");
    }};

// Items are grouped by type, and those of one type keep their order in the document. Items of
// types A, B, A are held as two under A and one under B, so saving writes the two A items next to
// each other. The list that ReadList returns lives until the loop ends, which lets the bytes be
// moved out of it.
UserData ReadUserData(const R& r, const Json& v, const std::string& path) {
  UserData u;
  for (UserDataItem& item : ReadList(r, kUserDataItem, v, path, "an array of user data items"))
    u.items[item.type].push_back(std::move(item.bytes));
  return u;
}

// No items at all leaves the key out. Otherwise the output is flat, with one object for each byte
// string and the type repeated in each, which is the shape ReadUserData takes apart.
Out UserDataJson(const UserData& u) {
  if (u.items.empty()) return {};
  Json items = Json::array();
  for (const auto& [type, list] : u.items)
    for (const Bytes& bytes : list) items.push_back(WriteObject(kUserDataItem, UserDataItem{type, bytes}));
  return items;
}

// ---- annotations -----------------------------------------------------------------------------

bool IsUserDataForm(const MetadataItem& item) { return item.storage == plugin_abi::FourCC4("udta"); }

// A saved annotation's value is its text when the text gives its bytes back, else its bytes.
bool TextOf(const MetadataItem& item, std::string* text) { return DecodeText(item.value, item.encoding, text); }

// The order of the rows carries meaning for reading. "form" sets the storage and a default
// encoding, "key" is checked against that storage, "encoding" may replace the default, and "text"
// is converted with whatever encoding then stands. Moving "text" above "encoding" would convert it
// with the form's default and then label the bytes with another encoding.
const Field<MetadataItem> kAnnotationFields[] = {
    {"form", P::kRequired,
     [](const R& r, const Json& v, const std::string& p, MetadataItem& item) {
       // Comparing a Json value with a string is simply false when the value is a number, an
       // object or the like, so a wrong type ends in the same message as an unknown word.
       if (v == "userData") item.storage = plugin_abi::FourCC4("udta");
       else if (v == "metadata") item.storage = plugin_abi::FourCC4("mdta");
       else r.Expected(p, "\"userData\" or \"metadata\"", v);
       // Sets the encoding that holds when the annotation has no "encoding" key: classic Roman for
       // user data, UTF-8 for metadata. It has to happen here, before the "encoding" row, or it
       // would overwrite the document's own choice.
       item.encoding = IsUserDataForm(item) ? plugin_abi::kEncodingClassicRoman : plugin_abi::kEncodingUTF8;
     },
     [](const MetadataItem& item) -> Out { return IsUserDataForm(item) ? "userData" : "metadata"; }},
    {"key", P::kRequired,
     [](const R& r, const Json& v, const std::string& p, MetadataItem& item) {
       // Code has already made sure of four characters. The extra rule on the first one applies to
       // the user-data form alone, so a metadata key may start with any character that Code
       // accepts.
       item.key = r.Code(v, p);
       if (IsUserDataForm(item) && !IsUserDataType(item.key))
         r.Expected(p, "a user-data type (first character \u00a9 or @)", v);
     },
     [](const MetadataItem& item) -> Out { return CodeText(item.key); }},
    {"locale", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, MetadataItem& item) {
       // The length is in bytes and the loop admits ASCII letters in either case, so an accented
       // letter fails. An empty string passes, and is the same as no locale: the writer then
       // leaves the key out.
       item.locale = r.String(v, p);
       bool letters = item.locale.size() <= 3;
       for (char c : item.locale) letters = letters && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
       if (!letters) r.Expected(p, "a language code of up to three letters", v);
     },
     [](const MetadataItem& item) -> Out { return item.locale.empty() ? Out() : Out(item.locale); }},
    {"encoding", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, MetadataItem& item) {
       // Collects the names while searching, so that when no entry matches the message can list
       // the whole table: "one of macRoman, utf16, windowsLatin1, ascii, utf8". A match returns
       // from inside the loop. Names are compared exactly, with case.
       std::string names;
       for (const EncodingName& e : kEncodingNames) {
         names += (names.empty() ? "" : ", ") + std::string(e.name);
         if (v.is_string() && v.get_ref<const std::string&>() == e.name) return void(item.encoding = e.encoding);
       }
       r.Expected(p, "one of " + names, v);
     },
     [](const MetadataItem& item) -> Out {
       const char* name = EncodingText(item.encoding);
       return name ? Out(name) : Out();
     }},
    {"text", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, MetadataItem& item) {
       // EncodingText cannot give null here, which matters because its result is appended to a
       // string. The encoding comes from the "form" row or the "encoding" row, and both set values
       // that kEncodingNames lists. A new default in the "form" row needs an entry in that table
       // too.
       if (!EncodeText(r.String(v, p), item.encoding, &item.value))
         r.Expected(p, std::string("text that ") + EncodingText(item.encoding) + " can hold", v);
     },
     [](const MetadataItem& item) -> Out {
       std::string text;
       return TextOf(item, &text) ? Out(text) : Out();
     }},
    {"hex", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, MetadataItem& item) { item.value = r.Hex(v, p); },
     [](const MetadataItem& item) -> Out {
       // This asks the same question as the "text" row and answers it the other way round, so a
       // saved annotation has exactly one of the two keys, as kAnnotation's check demands. A
       // change to the test in one writer must be made in the other as well.
       std::string text;
       return TextOf(item, &text) ? Out() : Out(HexText(item.value));
     }},
};
const ObjectKind<MetadataItem> kAnnotation{
    kAnnotationFields, [](const R& r, const Json& v, const std::string& p) {
      if (!v.contains("text") == !v.contains("hex")) r.Fail(p, "expected exactly one of \"text\" and \"hex\"");
    }};

std::vector<MetadataItem> ReadAnnotations(const R& r, const Json& v, const std::string& p) {
  return ReadList(r, kAnnotation, v, p, "an array of annotations");
}
Out AnnotationsJson(const std::vector<MetadataItem>& items) {
  return items.empty() ? Out() : WriteList(kAnnotation, items);
}

// ---- data references -------------------------------------------------------------------------

const Field<DataReference> kDataReferenceFields[] = {
    {"name", P::kRequired,
     [](const R& r, const Json& v, const std::string& p, DataReference& d) { d.name = r.Text(v, p); },
     [](const DataReference& d) -> Out { return d.name; }},
    {"path", P::kRequired,
     [](const R& r, const Json& v, const std::string& p, DataReference& d) { d.path = r.Text(v, p); },
     [](const DataReference& d) -> Out { return d.path; }},
    {"missing", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, DataReference& d) { d.missing = r.Boolean(v, p); },
     [](const DataReference& d) -> Out { return d.missing ? Out(true) : Out(); }},
};
const ObjectKind<DataReference> kDataReference{kDataReferenceFields};

// ---- streaming -------------------------------------------------------------------------------

const Field<StreamSecond::Stream> kStreamFields[] = {
    {"buffered", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, StreamSecond::Stream& s) {
       s.bufferedMilliseconds = int32_t(r.Integer(v, p, kInt32Min, kInt32Max));
     },
     [](const StreamSecond::Stream& s) -> Out { return s.bufferedMilliseconds; }},
    {"missing", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, StreamSecond::Stream& s) {
       // Just these two codes are accepted. A stream that lacks nothing has the value 0, which no
       // document can spell here; the writer expresses it by leaving the key out.
       if (v == "qudr") s.missing = plugin_abi::FourCC4("qudr");
       else if (v == "data") s.missing = plugin_abi::FourCC4("data");
       else r.Expected(p, "\"qudr\" or \"data\"", v);
     },
     [](const StreamSecond::Stream& s) -> Out { return s.missing ? Out(CodeText(s.missing)) : Out(); }},
};
const ObjectKind<StreamSecond::Stream> kStream{kStreamFields};

// Each of the three measures may be absent, and absent differs from zero or empty. A "dataRate" of
// 0 is stored as a present value and written back as 0, an empty "streams" comes back as [], and a
// missing key stays missing.
const Field<StreamSecond> kStreamSecondFields[] = {
    {"dataRate", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, StreamSecond& s) {
       s.dataRate = int32_t(r.Integer(v, p, kInt32Min, kInt32Max));
     },
     [](const StreamSecond& s) -> Out { return s.dataRate ? Out(*s.dataRate) : Out(); }},
    {"loss", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, StreamSecond& s) {
       const char* range = "a number from -32768 to 32767.99998 (16.16)";
       if (!v.is_number()) r.Expected(p, range, v);
       // Rounds to the nearest 1/65536 first and tests the range afterwards, so the conversion to
       // a 32-bit value cannot overflow. 0.5 becomes 32768; 32767.99998 becomes 2147483646.69,
       // rounds to 2147483647 and is accepted; 32768 becomes 2147483648 and is refused.
       double fixed = std::nearbyint(v.get<double>() * 65536.0);
       if (!(fixed >= -2147483648.0 && fixed <= 2147483647.0)) r.Expected(p, range, v);
       s.loss = plugin_abi::Fixed(fixed);
     },
     [](const StreamSecond& s) -> Out { return s.loss ? Out(FixedJson(*s.loss)) : Out(); }},
    {"streams", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, StreamSecond& s) {
       // The count is checked before any stream is read, so an oversized list fails at once. A
       // value that is not an array passes this line and is reported by ReadList.
       if (v.is_array() && v.size() > 32767) r.Expected(p, "at most 32767 streams", v);
       s.streams = ReadList(r, kStream, v, p, "an array of streams");
     },
     [](const StreamSecond& s) -> Out { return s.streams ? Out(WriteList(kStream, *s.streams)) : Out(); }},
};
const ObjectKind<StreamSecond> kStreamSecond{kStreamSecondFields};

// A streaming track's scripted measures: {"seconds": [{"dataRate", "loss", "streams"}, ...]}.
const Field<std::vector<StreamSecond>> kStreamingFields[] = {
    {"seconds", P::kRequired,
     [](const R& r, const Json& v, const std::string& p, std::vector<StreamSecond>& script) {
       script = ReadList(r, kStreamSecond, v, p, "an array of seconds");
     },
     [](const std::vector<StreamSecond>& script) -> Out { return WriteList(kStreamSecond, script); }},
};
// The C++ side is the bare vector, while the document wraps it in an object with one key. The
// object that the row functions receive is therefore the vector itself.
const ObjectKind<std::vector<StreamSecond>> kStreaming{kStreamingFields};

// ---- transfer mode, references, controllers --------------------------------------------------

const Field<TransferMode> kTransferModeFields[] = {
    {"mode", P::kRequired,
     [](const R& r, const Json& v, const std::string& p, TransferMode& m) { m.mode = uint32_t(r.Integer(v, p, 0, 0xFFFFFFFFll)); },
     [](const TransferMode& m) -> Out { return m.mode; }},
    {"color", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, TransferMode& m) {
       // The shape is checked before v[0] to v[2] are touched. A component out of range is
       // reported at its own place, such as "color[1]".
       if (!v.is_array() || v.size() != 3) r.Expected(p, "an array of 3 integers from 0 to 65535 (red, green, blue)", v);
       m.red = uint16_t(r.Integer(v[0], Index(p, 0), 0, 65535));
       m.green = uint16_t(r.Integer(v[1], Index(p, 1), 0, 65535));
       m.blue = uint16_t(r.Integer(v[2], Index(p, 2), 0, 65535));
     },
     [](const TransferMode& m) -> Out { return Json::array({m.red, m.green, m.blue}); }},
};
const ObjectKind<TransferMode> kTransferMode{kTransferModeFields};

// The lower bound of 1 is all that can be checked here. Whether the track exists is settled in
// ReadTracks, once the whole list is known, since a reference may point to a track further down.
const Field<TrackReference> kReferenceFields[] = {
    {"type", P::kRequired,
     [](const R& r, const Json& v, const std::string& p, TrackReference& t) { t.type = r.Code(v, p); },
     [](const TrackReference& t) -> Out { return CodeText(t.type); }},
    {"trackId", P::kRequired,
     [](const R& r, const Json& v, const std::string& p, TrackReference& t) {
       t.trackId = int32_t(r.Integer(v, p, 1, kInt32Max));
     },
     [](const TrackReference& t) -> Out { return t.trackId; }},
};
const ObjectKind<TrackReference> kReference{kReferenceFields};

const Field<ControllerInfo> kControllerFields[] = {
    {"type", P::kRequired,
     [](const R& r, const Json& v, const std::string& p, ControllerInfo& c) { c.type = r.Code(v, p); },
     [](const ControllerInfo& c) -> Out { return CodeText(c.type); }},
};
const ObjectKind<ControllerInfo> kController{kControllerFields};

// ---- sound -----------------------------------------------------------------------------------

// A stored channel layout: its tag, bitmap and labels when its bytes read as a layout, else its
// bytes as they are ("hex").
struct StoredLayout {
  // Holds the layout's parts while raw is false; when raw is true the writers ignore it.
  ChannelLayout layout;
  Bytes bytes;       // read from "hex", or to be written as it
  // Kept as a flag of its own because empty bytes are possible in the raw form too and would not
  // tell the two forms apart.
  bool raw = false;  // the layout is its bytes
};

// The flag raw chooses between two sets of keys when writing: "hex" alone, or "tag", "bitmap" and
// "labels" together. That matches the check in kChannelLayout, which refuses a mixture of the two.
const Field<StoredLayout> kChannelLayoutFields[] = {
    {"tag", P::kOptional,  // required unless "hex" is given
     [](const R& r, const Json& v, const std::string& p, StoredLayout& s) { s.layout.tag = r.Word(v, p); },
     [](const StoredLayout& s) -> Out { return s.raw ? Out() : Out(WordText(s.layout.tag)); }},
    {"bitmap", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, StoredLayout& s) { s.layout.bitmap = r.Word(v, p); },
     [](const StoredLayout& s) -> Out { return s.raw ? Out() : Out(WordText(s.layout.bitmap)); }},
    {"labels", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, StoredLayout& s) {
       if (!v.is_array()) r.Expected(p, "an array of channel labels", v);
       // Labels are appended to what is there, so the layout must start out empty. The
       // "channelLayout" row sees to that by reading into a new StoredLayout.
       for (size_t i = 0; i < v.size(); ++i) s.layout.labels.push_back(uint32_t(r.Integer(v[i], Index(p, i), 0, kUint32Max)));
     },
     [](const StoredLayout& s) -> Out { return s.raw ? Out() : Out(s.layout.labels); }},
    {"hex", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, StoredLayout& s) {
       s.bytes = r.Hex(v, p);
       s.raw = true;
     },
     [](const StoredLayout& s) -> Out { return s.raw ? Out(HexText(s.bytes)) : Out(); }},
};
const ObjectKind<StoredLayout> kChannelLayout{
    kChannelLayoutFields,
    [](const R& r, const Json& v, const std::string& p) {
      // "hex" has to be the object's sole key, because the bytes already include everything the
      // other keys would say. Without it "tag" is needed, though its row says optional; Required
      // is called for the error it throws, and its result is not used.
      if (v.contains("hex")) {
        if (v.size() != 1) r.Fail(p, "expected \"hex\" alone, or \"tag\", \"bitmap\" and \"labels\"");
      } else {
        r.Required(v, p, "tag");
      }
    },
    [](const R&, const Json&, const std::string&, StoredLayout& s) {
      // Encodes the parts once the rows have filled them in, so that bytes holds the stored form
      // whichever way the layout was written. The "channelLayout" row relies on this: it takes the
      // bytes and drops the rest.
      if (!s.raw) s.bytes = EncodeLayout(s.layout);
    }};

const Field<SoundInfo> kSoundFields[] = {
    {"channels", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, SoundInfo& s) { s.channels = uint32_t(r.Integer(v, p, 0, kUint32Max)); },
     [](const SoundInfo& s) -> Out { return s.channels; }},
    {"muted", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, SoundInfo& s) { s.muted = r.Boolean(v, p); },
     [](const SoundInfo& s) -> Out { return s.muted ? Out(true) : Out(); }},
    {"channelLayout", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, SoundInfo& s) {
       // SoundInfo keeps a layout as encoded bytes, so the document's form is read into a
       // temporary and only its bytes are moved out. If the reading fails, the exception leaves s
       // without a layout and with hasLayout unchanged.
       StoredLayout stored;
       ReadObject(r, kChannelLayout, v, p, stored);
       s.layout = std::move(stored.bytes);
       s.hasLayout = true;
     },
     [](const SoundInfo& s) -> Out {
       // hasLayout decides, not the size of the bytes, so a layout that is stored but empty is
       // still written.
       if (!s.hasLayout) return {};
       StoredLayout stored;
       // Bytes that DecodeLayout cannot take apart are not lost: raw becomes true and the "hex"
       // row writes them as they are. For a layout that decodes, the copy in bytes goes unused.
       stored.raw = !DecodeLayout(s.layout, &stored.layout);
       stored.bytes = s.layout;
       return WriteObject(kChannelLayout, stored);
     }},
};
const ObjectKind<SoundInfo> kSound{kSoundFields};

// ---- tracks ----------------------------------------------------------------------------------

// A union of rectangles [top, left, bottom, right]; [] is a mask that shows nothing. The size of
// the region's data is checked as each rectangle is added, so that the one that passes the limit
// is named and no more time is spent on a mask that cannot be held.
PixelSet ReadClipRegion(const R& r, const Json& v, const std::string& path) {
  if (!v.is_array()) r.Expected(path, "an array of rectangles [top, left, bottom, right]", v);
  RegionBuilder region;
  for (size_t i = 0; i < v.size(); ++i) {
    std::string p = Index(path, i);
    const Json& rect = v[i];
    const char* what = "a rectangle [top, left, bottom, right] of integers from -32768 to 32767 "
                       "with top < bottom and left < right";
    if (!rect.is_array() || rect.size() != 4) r.Expected(p, what, rect);
    // Edges in the document's order: e[0] top, e[1] left, e[2] bottom, e[3] right.
    int16_t e[4];
    for (size_t k = 0; k < 4; ++k) {
      if (!rect[k].is_number_integer()) r.Expected(p, what, rect);
      // The library converts a large unsigned number by wrapping it: 18446744073709551615 would
      // arrive as -1 and pass the signed test. The next condition therefore compares the unsigned
      // value by itself.
      int64_t n = rect[k].get<int64_t>();
      if (n < -32768 || n > 32767 || (rect[k].is_number_unsigned() && rect[k].get<uint64_t>() > 32767))
        r.Expected(p, what, rect);
      e[k] = int16_t(n);
    }
    // Equal edges are refused too: [0, 0, 0, 10] has no height and covers no pixel. A mask that
    // shows nothing is written as an empty array.
    if (e[0] >= e[2] || e[1] >= e[3]) r.Expected(p, what, rect);
    region.Add({e[0], e[1], e[2], e[3]});
    if (region.DataBytes() > kMaxRegionBytes)
      r.Fail(p, "with this rectangle the mask's region data would take more than " + std::to_string(kMaxRegionBytes) +
                    " bytes (" + std::to_string(region.DataBytes()) + ")");
  }
  return region.Take();
}

// The mask as rectangles, band by band from the top, each band's spans from the left.
Json ClipRegionJson(const PixelSet& set) {
  // An empty set gives [], which ReadClipRegion reads back as an empty mask. The list is built
  // from bands and spans, so its rectangles need not be the ones the document was read with.
  Json list = Json::array();
  for (const Band& band : set.bands())
    for (const Span& s : band.spans) list.push_back({band.top, s.left, band.bottom, s.right});
  return list;
}

// Later rows look at what earlier ones stored. "type" must be read before "streaming" and "sound",
// and "hasMedia" before "dataReferences", "transferMode" and "streaming"; a row moved above the
// one it depends on would test the track's default value.
const Field<TrackInfo> kTrackFields[] = {
    {"id", P::kRequired,
     [](const R& r, const Json& v, const std::string& p, TrackInfo& t) { t.id = int32_t(r.Integer(v, p, 1, kInt32Max)); },
     [](const TrackInfo& t) -> Out { return t.id; }},
    {"name", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, TrackInfo& t) { t.name = r.String(v, p); },
     [](const TrackInfo& t) -> Out { return t.name; }},
    {"type", P::kRequired,
     [](const R& r, const Json& v, const std::string& p, TrackInfo& t) { t.type = r.Code(v, p); },
     [](const TrackInfo& t) -> Out { return CodeText(t.type); }},
    {"enabled", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, TrackInfo& t) { t.enabled = r.Boolean(v, p); },
     [](const TrackInfo& t) -> Out { return t.enabled; }},
    {"duration", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, TrackInfo& t) { t.duration = int32_t(r.Integer(v, p, 0, kInt32Max)); },
     [](const TrackInfo& t) -> Out { return t.duration; }},
    {"area", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, TrackInfo& t) { ReadArea(r, v, p, &t.area); },
     [](const TrackInfo& t) -> Out { return AreaJson(t.area); }},
    {"userData", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, TrackInfo& t) { t.userData = ReadUserData(r, v, p); },
     [](const TrackInfo& t) -> Out { return UserDataJson(t.userData); }},
    {"annotations", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, TrackInfo& t) { t.metadata = ReadAnnotations(r, v, p); },
     [](const TrackInfo& t) -> Out { return AnnotationsJson(t.metadata); }},
    {"hasMedia", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, TrackInfo& t) { t.hasMedia = r.Boolean(v, p); },
     [](const TrackInfo& t) -> Out { return t.hasMedia ? Out() : Out(false); }},
    {"dataReferences", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, TrackInfo& t) {
       t.dataReferences = ReadList(r, kDataReference, v, p, "an array of data references");
       if (t.dataReferences.size() > 32767) r.Expected(p, "at most 32767 data references", v);
       // An empty array is let through for a track without media, as it says the same as no key.
       if (!t.hasMedia && !t.dataReferences.empty()) r.Fail(p, "a track without media has no data references");
     },
     [](const TrackInfo& t) -> Out {
       return t.dataReferences.empty() ? Out() : Out(WriteList(kDataReference, t.dataReferences));
     }},
    {"clipRegion", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, TrackInfo& t) {
       // hasClip separates a track without a mask from one whose mask is empty. Without the flag,
       // "clipRegion": [] would be dropped on saving, and a track that shows nothing would come
       // back unmasked.
       t.clip = ReadClipRegion(r, v, p);
       t.hasClip = true;
     },
     [](const TrackInfo& t) -> Out { return t.hasClip ? Out(ClipRegionJson(t.clip)) : Out(); }},
    {"transferMode", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, TrackInfo& t) {
       if (!t.hasMedia) r.Fail(p, "a track without media has no transfer mode");
       ReadObject(r, kTransferMode, v, p, t.transfer);
     },
     [](const TrackInfo& t) -> Out {
       // A transfer mode equal to the default is left out whole. Any other is written with both
       // "mode" and "color", even if only one of them differs.
       return t.transfer == TransferMode{} ? Out() : Out(WriteObject(kTransferMode, t.transfer));
     }},
    {"alternateGroup", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, TrackInfo& t) {
       // Zero means that the track is in no group. The document says so by leaving the key out,
       // and a written 0 is refused.
       t.alternateGroup = int32_t(r.Integer(v, p, 1, 32767));
     },
     [](const TrackInfo& t) -> Out { return t.alternateGroup != 0 ? Out(t.alternateGroup) : Out(); }},
    {"references", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, TrackInfo& t) {
       t.references = ReadList(r, kReference, v, p, "an array of track references");
     },
     [](const TrackInfo& t) -> Out { return t.references.empty() ? Out() : Out(WriteList(kReference, t.references)); }},
    {"streaming", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, TrackInfo& t) {
       // The script is read before the two rules below are applied, so a mistake inside it is
       // reported ahead of a wrong track type. An empty "seconds" is the same as no script, and
       // the writer then leaves "streaming" out.
       ReadObject(r, kStreaming, v, p, t.streaming);
       if (t.type != plugin_abi::FourCC4("strm")) r.Fail(p, "only a track of type \"strm\" has a streaming script");
       if (!t.hasMedia) r.Fail(p, "a track without media has no streaming script");
     },
     [](const TrackInfo& t) -> Out { return t.streaming.empty() ? Out() : Out(WriteObject(kStreaming, t.streaming)); }},
    {"sound", P::kOptional,  // saved for every sound track
     [](const R& r, const Json& v, const std::string& p, TrackInfo& t) {
       // Tests the type before reading, so the message names the real problem and not some key
       // inside the object.
       if (t.type != plugin_abi::FourCC4("soun")) r.Fail(p, "only a sound track (type soun) has sound");
       ReadObject(r, kSound, v, p, t.sound);
     },
     [](const TrackInfo& t) -> Out {
       // Depends on the type alone, so a sound track with default values still gets its "sound"
       // object.
       return t.type == plugin_abi::FourCC4("soun") ? Out(WriteObject(kSound, t.sound)) : Out();
     }},
};
const ObjectKind<TrackInfo> kTrack{kTrackFields};

// ---- the movie -------------------------------------------------------------------------------

plugin_abi::FourCC ReadVisualMode(const R& r, const Json& v, const std::string& path) {
  plugin_abi::FourCC mode = r.Code(v, path);
  // Code has already refused anything but four characters; this narrows them to the known modes.
  // FourCC4 is handed five characters, the closing zero included, as a string literal would have,
  // because the loop variable is a pointer and no longer an array.
  for (const char* known : {"clas", "clea", "prod", "enco"})
    if (mode == plugin_abi::FourCC4({known[0], known[1], known[2], known[3], '\0'})) return mode;
  r.Expected(path, "a visual mode: \"clas\", \"clea\", \"prod\" or \"enco\"", v);
}

// The tracks, each with an id that no other track has; a reference names another track of this
// movie.
void ReadTracks(const R& r, const Json& v, const std::string& path, MovieDocument& d) {
  if (!v.is_array()) r.Expected(path, "an array of tracks", v);
  // Serves both loops: the first finds repeated ids with it, the second looks up the targets of
  // references.
  std::unordered_map<int32_t, size_t> trackWithId;  // the index of the track with each id
  for (size_t i = 0; i < v.size(); ++i) {
    std::string p = Index(path, i);
    TrackInfo track;
    ReadObject(r, kTrack, v[i], p, track);
    d.tracks.push_back(std::move(track));
    // emplace keeps the entry that is there when the id is taken, so earlier points to the first
    // track that used it. With ids 1, 2, 1 the third track fails at tracks[2].id, and the message
    // names tracks[0]. d.tracks[i] is the track just added as long as d.tracks was empty at the
    // start.
    auto [earlier, added] = trackWithId.emplace(d.tracks[i].id, i);
    if (!added)
      r.Fail(Member(p, "id"), "expected an id that no other track has; tracks[" + std::to_string(earlier->second) +
                                  "] has " + std::to_string(d.tracks[i].id));
  }
  // A second pass, because a reference may name a track that comes later in the list; checking
  // while reading would refuse it.
  for (size_t i = 0; i < d.tracks.size(); ++i) {
    for (size_t k = 0; k < d.tracks[i].references.size(); ++k) {
      auto other = trackWithId.find(d.tracks[i].references[k].trackId);
      // A track that refers to itself is refused like an unknown id. The lookup in v for the
      // message is sure to find the keys, since this reference was read from that very place.
      if (other == trackWithId.end() || other->second == i)
        r.Expected(Member(Index(Member(Index(path, i), "references"), k), "trackId"),
                   "the id of another track of this movie", v[i]["references"][k]["trackId"]);
    }
  }
}

// A movie without a duration lasts as long as its longest track.
void FinishMovie(const R&, const Json& v, const std::string&, MovieDocument& d) {
  // Asks whether the key is there and not whether the duration is zero, so an explicit 0 stands
  // even when tracks are longer. Without the key, tracks of 600 and 900 give 900; with no tracks
  // the movie keeps its initial duration.
  if (!v.contains("duration"))
    for (const auto& t : d.tracks) d.movie.duration = std::max(d.movie.duration, t.duration);
}

const Field<MovieDocument> kMovieFields[] = {
    // Format and version first: a newer file is reported as such, not by its first new key.
    {"format", P::kFirst,
     [](const R& r, const Json& v, const std::string& p, MovieDocument&) {
       // The type is tested first because get_ref throws the library's own exception on a value
       // that is not a string, and not a FormatError that names the place.
       if (!v.is_string() || v.get_ref<const std::string&>() != kFormatName)
         r.Expected(p, std::string("\"") + kFormatName + "\"", v);
     },
     [](const MovieDocument&) -> Out { return kFormatName; }},
    {"version", P::kFirst,
     [](const R& r, const Json& v, const std::string& p, MovieDocument&) {
       // The number must be an integer in the document: 1 is accepted, 1.0 is not.
       if (!v.is_number_integer() || v.get<int64_t>() != kFormatVersion)
         r.Expected(p, std::to_string(kFormatVersion) + " (the version this reader knows)", v);
     },
     [](const MovieDocument&) -> Out { return kFormatVersion; }},
    {"name", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, MovieDocument& d) { d.movie.name = r.String(v, p); },
     [](const MovieDocument& d) -> Out { return d.movie.name; }},
    {"timeScale", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, MovieDocument& d) {
       // Starts at 1, so a movie that was read has no time scale of zero.
       d.movie.timeScale = int32_t(r.Integer(v, p, 1, kInt32Max));
     },
     [](const MovieDocument& d) -> Out { return d.movie.timeScale; }},
    {"duration", P::kLast,  // without it: the longest track's (FinishMovie)
     [](const R& r, const Json& v, const std::string& p, MovieDocument& d) {
       d.movie.duration = int32_t(r.Integer(v, p, 0, kInt32Max));
     },
     [](const MovieDocument& d) -> Out { return d.movie.duration; }},
    {"modified", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, MovieDocument& d) { d.movie.modified = r.Boolean(v, p); },
     [](const MovieDocument& d) -> Out { return d.movie.modified; }},
    {"area", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, MovieDocument& d) { ReadArea(r, v, p, &d.movie.area); },
     [](const MovieDocument& d) -> Out { return AreaJson(d.movie.area); }},
    {"userData", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, MovieDocument& d) { d.movie.userData = ReadUserData(r, v, p); },
     [](const MovieDocument& d) -> Out { return UserDataJson(d.movie.userData); }},
    {"annotations", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, MovieDocument& d) { d.movie.metadata = ReadAnnotations(r, v, p); },
     [](const MovieDocument& d) -> Out { return AnnotationsJson(d.movie.metadata); }},
    {"controllers", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, MovieDocument& d) {
       d.movie.controllers = ReadList(r, kController, v, p, "an array of controllers");
     },
     [](const MovieDocument& d) -> Out {
       return d.movie.controllers.empty() ? Out() : Out(WriteList(kController, d.movie.controllers));
     }},
    {"conform", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, MovieDocument& d) { d.movie.conform = r.Boolean(v, p); },
     [](const MovieDocument& d) -> Out { return d.movie.conform ? Out(true) : Out(); }},
    {"visualMode", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, MovieDocument& d) { d.movie.visualMode = ReadVisualMode(r, v, p); },
     [](const MovieDocument& d) -> Out {
       // Compares with a newly made MovieInfo instead of a constant repeated here, so the value
       // that is left out stays the one the movie has when the key is missing, even if that
       // default changes. "deviceChannels" does the same.
       return d.movie.visualMode != MovieInfo{}.visualMode ? Out(CodeText(d.movie.visualMode)) : Out();
     }},
    {"deviceChannels", P::kOptional,
     [](const R& r, const Json& v, const std::string& p, MovieDocument& d) {
       d.movie.deviceChannels = uint32_t(r.Integer(v, p, 0, kUint32Max));
     },
     [](const MovieDocument& d) -> Out {
       return d.movie.deviceChannels != MovieInfo{}.deviceChannels ? Out(d.movie.deviceChannels) : Out();
     }},
    {"tracks", P::kRequired, &ReadTracks,
     [](const MovieDocument& d) -> Out { return WriteList(kTrack, d.tracks); }},
};
// The null is the place of the check on the keys, which the movie does not need. FinishMovie is
// the closing step and depends on the tracks having been read.
const ObjectKind<MovieDocument> kMovie{kMovieFields, nullptr, &FinishMovie};

}  // namespace

// The empty path stands for the document itself: errors there say "top level", and keys below it
// appear without a leading dot. On malformed input a FormatError leaves this function, and the
// half-filled document goes with it.
MovieDocument ReadMovie(const ValueReader& reader, const Json& document) {
  MovieDocument d;
  ReadObject(reader, kMovie, document, "", d);
  return d;
}

// Works from the same table as ReadMovie, so a new key needs both its read and its write function
// in one row to survive a save and a load.
Json MovieJson(const MovieDocument& document) { return WriteObject(kMovie, document); }

}  // namespace kt::movie_file
