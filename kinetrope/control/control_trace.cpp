// The trace of host operations (trace.h): a recording wrapper for every operation of the list,
// made from its signature, the decoding of each argument by its type and name, the names of
// objects, and the control functions that hand the trace to hosts.
#include "kinetrope/control/trace.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "abi/host_operations.h"
#include "abi/protocol.h"
#include "kinetrope/control/control_export.h"
#include "kinetrope/core/ledger.h"
#include "kinetrope/core/registry.h"
#include "kinetrope/core/trace_hook.h"
#include "kinetrope/objects/objects.h"

using namespace plugin_abi;
using Json = nlohmann::ordered_json;

namespace kt {
namespace {

// ---- the operations' signatures, as written in the list -------------------------------------------

struct Parameter {
  std::string type;  // "const Rect16*", "FourCC"
  std::string name;  // "bounds", "typeOut"
  bool IsOutput() const {
    return name.size() > 3 && name.compare(name.size() - 3, 3, "Out") == 0 && type.back() == '*';
  }
};

struct Operation {
  const char* name = "";
  uint32_t selector = 0;
  Ownership ownership = Ownership::None;
  std::string result;
  std::vector<Parameter> parameters;
  int released = -1;  // the parameter a release operation releases
  int Find(std::string_view parameterName) const {
    for (size_t i = 0; i < parameters.size(); ++i)
      if (parameters[i].name == parameterName) return int(i);
    return -1;
  }
};

std::string Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

std::vector<Parameter> ParseParameters(std::string_view text) {
  std::vector<Parameter> parameters;
  while (!Trimmed(text).empty()) {
    size_t comma = text.find(',');
    std::string piece = Trimmed(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    size_t split = piece.find_last_of(" *");
    Parameter p;
    p.name = piece.substr(split + 1);
    p.type = Trimmed(std::string_view(piece).substr(0, split + 1));
    // "const void* * x" never occurs; "T *x" and "T* x" read alike
    std::string compact;
    for (char c : p.type)
      if (!(c == ' ' && !compact.empty() && (compact.back() == ' ' || compact.back() == '*'))) compact += c;
    while (!compact.empty() && compact.back() == ' ') compact.pop_back();
    for (size_t at; (at = compact.find(" *")) != std::string::npos;) compact.erase(at, 1);
    p.type = compact;
    parameters.push_back(p);
  }
  return parameters;
}

const std::vector<Operation>& Operations() {
  static const std::vector<Operation> operations = [] {
    std::vector<Operation> list;
    size_t i = 0;
    for (const auto& info : kOperations) {
      Operation op;
      op.name = info.name;
      op.selector = info.selector;
      op.ownership = info.ownership;
      op.result = kOperationSignatures[i].result;
      op.parameters = ParseParameters(kOperationSignatures[i].parameters);
      for (const auto& release : kReleaseOperations)
        if (release.selector == info.selector && info.form != OpForm::WithStorage) op.released = release.parameter;
      list.push_back(std::move(op));
      ++i;
    }
    return list;
  }();
  return operations;
}

// ---- text of plain values ---------------------------------------------------------------------------

std::string CodeText(uint32_t code) {
  std::string text = "'";
  for (int shift = 24; shift >= 0; shift -= 8) {
    unsigned char c = (unsigned char)(code >> shift);
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '\'') {
      text += char(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(c));
      text += escaped;
    }
  }
  return text + "'";
}

// A fixed-point number in decimal, exactly enough to tell two apart, with integer arithmetic alone
// (so that every build writes the same digits).
std::string ScaledText(int64_t value, int fractionBits, int digits) {
  bool negative = value < 0;
  uint64_t magnitude = negative ? uint64_t(-value) : uint64_t(value);
  uint64_t whole = magnitude >> fractionBits, fraction = magnitude & ((uint64_t(1) << fractionBits) - 1);
  uint64_t scale = 1;
  for (int i = 0; i < digits; ++i) scale *= 10;
  uint64_t decimals = (fraction * scale + (uint64_t(1) << (fractionBits - 1))) >> fractionBits;
  if (decimals >= scale) {
    ++whole;
    decimals -= scale;
  }
  std::string text = (negative ? "-" : "") + std::to_string(whole);
  if (decimals) {
    std::string d = std::to_string(decimals);
    d.insert(0, size_t(digits) - d.size(), '0');
    while (d.back() == '0') d.pop_back();
    text += "." + d;
  }
  return text;
}
std::string FixedText(int32_t value) { return ScaledText(value, 16, 5); }

// A number that holds four printable characters is shown as the code it is (a stale list's ids, an
// object's class); any other as a number.
std::string NumberOrCodeText(int64_t n) {
  bool code = n >= 0x20202020 && n <= 0x7E7E7E7E;
  for (int shift = 0; shift < 32 && code; shift += 8) code = ((n >> shift) & 0xFF) >= 0x20 && ((n >> shift) & 0xFF) < 0x7F;
  return code ? CodeText(uint32_t(n)) : std::to_string(n);
}

// The length of the well-formed UTF-8 sequence of two to four bytes at `i`, or 0.
size_t Utf8SequenceAt(std::string_view bytes, size_t i) {
  auto c = (unsigned char)bytes[i];
  size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
  if (c >= 0xF5) n = 0;
  if (!n || i + n > bytes.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if (((unsigned char)bytes[i + k] & 0xC0) != 0x80) return 0;
  return n;
}

std::string QuotedText(std::string_view bytes, size_t limit = 200) {
  std::string text = "\"";
  for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
    unsigned char c = (unsigned char)bytes[i];
    if (c == '"' || c == '\\') {
      text += '\\';
      text += char(c);
    } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && !Utf8SequenceAt(bytes, i))) {
      // Control characters and bytes that are not UTF-8 (a Mac Roman ©) as their number.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(c));
      text += escaped;
    } else if (c >= 0x80) {
      size_t n = Utf8SequenceAt(bytes, i);
      text += bytes.substr(i, n);
      i += n - 1;
    } else {
      text += char(c);
    }
  }
  if (bytes.size() > limit) text += "...";
  return text + "\"";
}

std::string HexText(const void* bytes, size_t size) {
  constexpr size_t kShown = 64;
  std::string text;
  const auto* b = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < size && i < kShown; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", unsigned(b[i]));
    text += hex;
  }
  if (size > kShown) text += "... (" + std::to_string(size) + " bytes)";
  return text.empty() ? "(0 bytes)" : text;
}

std::string RectText(const Rect16* r) {
  if (!r) return "null";
  return "{top " + std::to_string(r->top) + ", left " + std::to_string(r->left) + ", bottom " +
         std::to_string(r->bottom) + ", right " + std::to_string(r->right) + "}";
}

std::string MatrixText(const Matrix* m) {
  if (!m) return "null";
  std::string text = "[";
  for (int row = 0; row < 3; ++row) {
    text += row ? " [" : "[";
    for (int col = 0; col < 3; ++col)
      text += (col ? " " : "") + (col < 2 ? FixedText(m->m[row][col]) : ScaledText(m->m[row][col], 30, 9));
    text += "]";
  }
  return text + "]";
}

// ---- names ----------------------------------------------------------------------------------------

// The state of the trace: its records and the names it gave.
struct TraceEntry {
  int thread = 0, depth = 0;
  bool host = false;
  std::string op;
  Json args = Json::object(), out = Json::object();
  bool hasStatus = false, done = false;
  int64_t status = 0;
  std::string answer;
  std::vector<std::string> created, released;
};

struct Created {
  std::string name;
  const void* item;
  int32_t at;
  bool alive = true;
};

struct ThreadState {
  uint64_t generation = 0;
  int thread = -1;
  int depth = 0;
};

struct TraceState {
  std::mutex mutex;  // guards everything below; nothing is called while it is held
  uint64_t generation = 0;
  std::vector<TraceEntry> entries;
  std::unordered_map<const void*, std::string> names;  // live items' names
  std::map<int32_t, std::string> tokens;
  std::vector<std::map<std::string, int>> counters;  // per thread, per kind
  std::vector<Created> created;
  int threads = 0;
  std::map<std::thread::id, ThreadState> perThread;
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> infoTypes;  // the type the last info of a property answered
};

TraceState& T() {
  static TraceState* state = new TraceState;  // never destroyed: threads may record at exit
  return *state;
}

// The calling thread's place in the trace (under the mutex): its number and how deep in nested
// component calls it is. Kept in a table by thread, not in thread-local storage: the sanitizers'
// leak check trips over thread-local storage of a library loaded at run time.
ThreadState& Me(TraceState& s) {
  ThreadState& me = s.perThread[std::this_thread::get_id()];
  if (me.generation != s.generation) {
    me.generation = s.generation;
    me.thread = s.threads++;
    me.depth = 0;
    if (s.counters.size() < size_t(s.threads)) s.counters.resize(size_t(s.threads));
  }
  return me;
}
int ThreadNumber(TraceState& s) { return Me(s).thread; }

// One level deeper (+1) or back (-1) in nested component calls, for the calling thread.
void Deeper(int step) {
  TraceState& s = T();
  std::lock_guard lock(s.mutex);
  ThreadState& me = Me(s);
  me.depth = std::max(0, me.depth + step);
}

std::string NewName(TraceState& s, int thread, const std::string& kind) {
  int n = ++s.counters[size_t(thread)][kind];
  return (thread ? "t" + std::to_string(thread) + "." : std::string()) + kind + "#" + std::to_string(n);
}

// What a trace calls an item of this kind (under the mutex): a new name when `made`, else the one it
// has, or a new one at first sight.
std::string NameLocked(TraceState& s, const std::string& kind, const void* item, bool made, int32_t at) {
  if (!item) return "null";
  int thread = ThreadNumber(s);
  // A name the item has already is its own: it was seen before its maker answered (a component's
  // Open uses its instance before the Open that made it returns). An item freed lost its name.
  auto it = s.names.find(item);
  std::string name = it != s.names.end() ? it->second : NewName(s, thread, kind);
  s.names[item] = name;
  if (made) s.created.push_back({name, item, at});
  return name;
}

void ForgetDeadItem(const void* item) {
  TraceState& s = T();
  std::lock_guard lock(s.mutex);
  s.names.erase(item);
  for (auto& c : s.created)
    if (c.item == item && c.alive) c.alive = false;
}

// ---- decoding -------------------------------------------------------------------------------------

// An argument as passed: an integer, a pointer (function pointers too) or a two-field range.
struct Raw {
  int64_t n = 0;
  const void* p = nullptr;
  ObRange range{};
};

template <class T>
Raw ToRaw(T value) {
  Raw raw;
  if constexpr (std::is_same_v<T, ObRange>) raw.range = value;
  else if constexpr (std::is_pointer_v<T>) raw.p = reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(value));
  else if constexpr (std::is_integral_v<T>) raw.n = int64_t(value);
  else static_assert(!sizeof(T), "a parameter type the trace cannot decode");
  return raw;
}

// The kind of item a value of this type is, and whether it is one at all. Object-library references
// ask the object library, blocks the ledger (outside the trace's mutex).
std::string ItemKind(const std::string& type, const void* p) {
  if (type == "ObjectRef" || type == "const void*") {
    switch (KindOf(static_cast<ObjectRef>(p))) {
      case ObjectKind::kArray: return "array";
      case ObjectKind::kDictionary: return "dict";
      case ObjectKind::kString: return "string";
      case ObjectKind::kNumber: return "number";
      case ObjectKind::kAllocator: return "allocator";
      case ObjectKind::kNone: break;
    }
    return type == "ObjectRef" ? "object" : "";
  }
  if (type == "Handle") {
    if (LedgerContains(kLiveRegion, p)) return "region";
    if (LedgerContains(kLivePicture, p)) return "picture";
    if (LedgerContains(kLiveDataRef, p)) return "dataref";
    return "handle";
  }
  static const std::map<std::string, std::string> kinds = {
      {"ComponentInstance", "instance"}, {"Movie", "movie"}, {"Track", "track"}, {"Media", "media"},
      {"UserData", "userdata"}, {"ItemContainer", "container"}, {"OffscreenWorld", "world"}, {"Port", "port"}};
  auto it = kinds.find(type);
  return it == kinds.end() ? "" : it->second;
}

// A name for an item (the object library's strings and numbers with their value), or an empty text
// when the value is not an item of its type.
bool IsItemType(const std::string& type) {
  static const char* const kTypes[] = {"ObjectRef", "const void*", "Handle", "ComponentInstance", "Movie", "Track",
                                       "Media", "UserData", "ItemContainer", "OffscreenWorld", "Port"};
  for (const char* t : kTypes)
    if (type == t) return true;
  return false;
}

std::string ItemText(const std::string& type, const void* p, bool made, int32_t at) {
  if (!IsItemType(type)) return "";
  if (!p) return "null";
  std::string kind = ItemKind(type, p);
  if (kind.empty()) return "";
  std::string value;
  if (kind == "string") {
    std::string utf8;
    if (StringToUtf8(static_cast<ObjectRef>(p), &utf8)) value = "=" + QuotedText(utf8, 60);
  } else if (kind == "number") {
    int64_t n = 0;
    if (NumberValue(static_cast<ObjectRef>(p), &n)) {
      value = "=" + NumberOrCodeText(n);
    }
  }
  TraceState& s = T();
  std::lock_guard lock(s.mutex);
  return NameLocked(s, kind, p, made, at) + value;
}

std::string TokenText(int32_t token) {
  TraceState& s = T();
  std::lock_guard lock(s.mutex);
  auto it = s.tokens.find(token);
  if (it != s.tokens.end()) return it->second;
  std::string name = NewName(s, ThreadNumber(s), "token");
  s.tokens[token] = name;
  return name;
}

// A pointer that a trace cannot follow: never its address, which differs from run to run.
std::string PointerText(const void* p) {
  if (!p) return "null";
  std::string item = ItemText("const void*", p, false, -1);
  return item.empty() ? "ptr" : item;
}

// A block word of no known meaning: an item's name, a small integer, a code, or "ptr".
std::string WordText(uintptr_t word) {
  if (!word) return "0";
  std::string item = ItemText("const void*", reinterpret_cast<const void*>(word), false, -1);
  if (!item.empty()) return item;
  auto n = intptr_t(word);
  if (n > -0x10000 && n < 0x10000) return std::to_string(n);
  if (uint64_t(word) >> 16 >> 16 == 0) {  // a 32-bit value (two shifts: the word may be 32 bits wide)
    bool printable = true;
    for (int shift = 0; shift < 32; shift += 8) {
      unsigned char c = (unsigned char)(word >> shift);
      printable = printable && c >= 0x20 && c < 0x7F;
    }
    if (printable) return CodeText(uint32_t(word));
  }
  return "ptr";
}

const char* SelectorName(int16_t selector) {
  switch (selector) {
    case kSelectorOpen: return "Open";
    case kSelectorClose: return "Close";
    case kSelectorCanDo: return "CanDo";
    case kSelectorVersion: return "Version";
    case kSelectorTarget: return "Target";
    case kSelectorGetPropertyInfo: return "GetPropertyInfo";
    case kSelectorGetProperty: return "GetProperty";
    case kSelectorSetProperty: return "SetProperty";
    case kSelectorBaseNotify: return "BaseNotify";
    case kSelectorImporterDraw: return "ImporterDraw";
    case kSelectorImporterSetOffscreen: return "ImporterSetOffscreen";
    case kSelectorImporterSetBounds: return "ImporterSetBounds";
    case kSelectorImporterSetQuality: return "ImporterSetQuality";
    case kSelectorStreamGetInfo: return "StreamGetInfo";
    case kSelectorMediaSetTransferMode: return "MediaSetTransferMode";
    case kSelectorMediaGetTransferMode: return "MediaGetTransferMode";
    default: return nullptr;
  }
}

// A value of a property type as numbers when the type says how to read it and the size fits, else
// an empty text.
std::string TypedText(uint32_t type, const void* value, uint64_t size) {
  if (!value) return "";
  auto read = [&](auto v) {
    std::memcpy(&v, value, sizeof v);
    return v;
  };
  switch (type) {
    case FourCC4("qdrt"):
      if (size == sizeof(Rect16)) return RectText(static_cast<const Rect16*>(value));
      break;
    case FourCC4("matr"):
      if (size == sizeof(Matrix)) return MatrixText(static_cast<const Matrix*>(value));
      break;
    case FourCC4("fixd"):
      if (size == 4) return FixedText(read(int32_t()));
      break;
    case FourCC4("ui32"):
      if (size == 4) return NumberOrCodeText(read(uint32_t()));
      break;
    case FourCC4("si32"):
    case FourCC4("long"):
      if (size == 4) return std::to_string(read(int32_t()));
      break;
    case FourCC4("ui16"):
      if (size == 2) return std::to_string(read(uint16_t()));
      break;
    case FourCC4("bool"):
      if (size == 1) return read(uint8_t()) ? "true" : "false";
      break;
    case FourCC4("code"):
      if (size == 4) return CodeText(read(uint32_t()));
      break;
    default:
      break;
  }
  return "";
}

// The name of whatever the stand-in handed out at this address (an object, a block, a world, a
// container, an instance, a movie), or an empty text.
std::string WordItemText(const void* word) {
  if (!word) return "";
  std::string item = ItemText("const void*", word, false, -1);
  if (!item.empty()) return item;
  static const std::pair<LiveKind, const char*> kKinds[] = {
      {kLiveRegion, "region"}, {kLivePicture, "picture"},     {kLiveDataRef, "dataref"}, {kLiveHandle, "handle"},
      {kLiveWorld, "world"},   {kLiveContainer, "container"}, {kLiveInstance, "instance"}, {kLiveMovie, "movie"}};
  for (const auto& [kind, name] : kKinds)
    if (LedgerContains(kind, word)) {
      TraceState& s = T();
      std::lock_guard lock(s.mutex);
      return NameLocked(s, name, word, false, -1);
    }
  return "";
}

// Property types whose value is a pointer (a track's record, an object, a picture).
bool IsPointerType(uint32_t type) {
  switch (type) {
    case FourCC4("opaq"): case FourCC4("obst"): case FourCC4("obdr"): case FourCC4("obmd"):
    case FourCC4("obma"): case FourCC4("pict"):
      return true;
    default:
      return false;
  }
}

// What a value of `size` bytes holds: an item when it is one word that names one, else its bytes. A
// pointer of a pointer type that names nothing the stand-in counts (a track's record) gets a name of
// its own, never its address, which differs from run to run.
std::string BufferText(const void* value, uint64_t size, uint32_t type = 0) {
  if (!value) return "null";
  if (size == sizeof(void*)) {
    const void* word;
    std::memcpy(&word, value, sizeof word);
    if (!word && IsPointerType(type)) return "null";
    std::string item = WordItemText(word);
    if (!item.empty()) return item;
    if (IsPointerType(type)) {
      TraceState& s = T();
      std::lock_guard lock(s.mutex);
      return NameLocked(s, "opaque", word, false, -1);
    }
  }
  return HexText(value, size_t(size));
}

// A property's value in a block, read by the type its last info answered.
std::string BlockValueText(uint32_t propertyClass, uint32_t id, const void* value, uint64_t size) {
  uint32_t type = 0;
  {
    TraceState& s = T();
    std::lock_guard lock(s.mutex);
    auto it = s.infoTypes.find({propertyClass, id});
    if (it != s.infoTypes.end()) type = it->second;
  }
  std::string text = TypedText(type, value, size);
  return text.empty() ? BufferText(value, size, type) : text;
}

void NoteInfoType(uint32_t propertyClass, uint32_t id, uint32_t type) {
  TraceState& s = T();
  std::lock_guard lock(s.mutex);
  s.infoTypes[{propertyClass, id}] = type;
}

int BlockWords(const ParameterBlock* block) {
  return std::min<int>(block->paramBytes / int(sizeof(uintptr_t)), kMaxBlockParams);
}

// A parameter block as the call's arguments: its selector and words, by the selector's layout.
void DecodeBlockIn(const ParameterBlock* block, Json* args) {
  if (!block) {
    (*args)["block"] = "null";
    return;
  }
  const char* name = SelectorName(block->selector);
  (*args)["selector"] = name ? std::to_string(block->selector) + " " + name : std::to_string(block->selector);
  int words = BlockWords(block);
  const uintptr_t* w = block->params;
  switch (block->selector) {
    case kSelectorGetPropertyInfo:
    case kSelectorGetProperty:
    case kSelectorSetProperty:
      if (words >= 2) {
        (*args)["class"] = CodeText(uint32_t(w[0]));
        (*args)["id"] = CodeText(uint32_t(w[1]));
      }
      if (block->selector != kSelectorGetPropertyInfo && words >= 3) (*args)["size"] = std::to_string(uint32_t(w[2]));
      if (block->selector == kSelectorSetProperty && words >= 4) {
        const void* value = reinterpret_cast<const void*>(w[3]);
        // The target token is a name of the movie model, not bytes.
        if (uint32_t(w[0]) == kTargetTokenClass && uint32_t(w[1]) == kTargetTokenId && uint32_t(w[2]) == 4 && value) {
          int32_t token;
          std::memcpy(&token, value, sizeof token);
          (*args)["value"] = TokenText(token);
        } else {
          (*args)["value"] = BlockValueText(uint32_t(w[0]), uint32_t(w[1]), value, uint32_t(w[2]));
        }
      }
      return;
    case kSelectorTarget:
      if (words >= 1) (*args)["target"] = ItemText("ComponentInstance", reinterpret_cast<const void*>(w[0]), false, -1);
      return;
    case kSelectorOpen:
    case kSelectorClose:
      return;  // the instance itself
    case kSelectorCanDo:
      if (words >= 1) (*args)["asked"] = std::to_string(int16_t(w[0]));
      return;
    default:
      for (int i = 0; i < words; ++i) (*args)["word" + std::to_string(i)] = WordText(w[i]);
  }
}

// What a call wrote through the block's pointers, once it answered 0.
void DecodeBlockOut(const ParameterBlock* block, Json* out) {
  if (!block) return;
  int words = BlockWords(block);
  const uintptr_t* w = block->params;
  if (block->selector == kSelectorGetPropertyInfo && words >= 5) {
    if (w[2]) {
      (*out)["type"] = CodeText(*reinterpret_cast<const uint32_t*>(w[2]));
      NoteInfoType(uint32_t(w[0]), uint32_t(w[1]), *reinterpret_cast<const uint32_t*>(w[2]));
    }
    if (w[3]) (*out)["size"] = std::to_string(*reinterpret_cast<const uint32_t*>(w[3]));
    if (w[4]) {
      char flags[16];
      std::snprintf(flags, sizeof flags, "0x%02X", unsigned(*reinterpret_cast<const uint32_t*>(w[4])));
      (*out)["flags"] = flags;
    }
  } else if (block->selector == kSelectorGetProperty && words >= 4) {
    // The value is shown only when the call said how much of the buffer it wrote: the rest of the
    // buffer is the caller's, whatever it held before.
    if (words >= 5 && w[4]) {
      uint32_t used = *reinterpret_cast<const uint32_t*>(w[4]);
      (*out)["sizeUsed"] = std::to_string(used);
      if (w[3])
        (*out)["value"] = BlockValueText(uint32_t(w[0]), uint32_t(w[1]), reinterpret_cast<const void*>(w[3]),
                                         std::min(uint32_t(w[2]), used));
    }
  }
}

bool IsStatusType(const std::string& type) { return type == "Status" || type == "Status16"; }

// Decodes the arguments before the call (inputs) or after it (what it wrote, once it succeeded).
class Decoder {
 public:
  Decoder(const Operation& op, std::vector<Raw> raws) : op_(op), raws_(std::move(raws)) {}

  Json Inputs() {
    Json args = Json::object();
    for (size_t i = 0; i < op_.parameters.size(); ++i) {
      const Parameter& p = op_.parameters[i];
      if (p.IsOutput()) continue;
      if (p.type == "Rect16*") continue;  // filled in by the call
      if (p.type == "ParameterBlock*") {
        DecodeBlockIn(static_cast<const ParameterBlock*>(raws_[i].p), &args);
        continue;
      }
      args[p.name] = InputText(i);
    }
    return args;
  }

  // After the call: what it wrote, and the items it created (`created` gets their names).
  Json Outputs(bool succeeded, int32_t at, std::vector<std::string>* created) {
    Json out = Json::object();
    for (size_t i = 0; i < op_.parameters.size(); ++i) {
      const Parameter& p = op_.parameters[i];
      const void* ptr = raws_[i].p;
      if (p.type == "ParameterBlock*") {
        if (succeeded) DecodeBlockOut(static_cast<const ParameterBlock*>(ptr), &out);
        continue;
      }
      if (p.type == "Matrix*" || p.type == "Rect16*") {
        if (!ptr) continue;
        out[p.name] = p.type == "Matrix*" ? MatrixText(static_cast<const Matrix*>(ptr))
                                          : RectText(static_cast<const Rect16*>(ptr));
        continue;
      }
      if (p.name == "ioSize" && ptr) {
        out[p.name] = std::to_string(*static_cast<const uint32_t*>(ptr));
        continue;
      }
      if (p.type == "void*" && p.name == "value" && succeeded && ptr) {
        int size = op_.Find("size"), sizeOut = op_.Find("sizeOut");
        if (size < 0) continue;
        uint64_t n = uint32_t(raws_[size_t(size)].n);
        if (sizeOut >= 0 && raws_[size_t(sizeOut)].p) n = std::min<uint64_t>(n, *static_cast<const uint32_t*>(raws_[size_t(sizeOut)].p));
        out[p.name] = ValueText(ptr, n);
        continue;
      }
      if (!p.IsOutput() || !ptr || !succeeded) continue;
      std::string pointee = p.type.substr(0, p.type.size() - 1);
      std::string text;
      if (pointee == "FourCC") text = CodeText(*static_cast<const uint32_t*>(ptr));
      else if (pointee == "int32_t") text = std::to_string(*static_cast<const int32_t*>(ptr));
      else if (pointee == "uint32_t") text = std::to_string(*static_cast<const uint32_t*>(ptr));
      else if (pointee == "int16_t") text = std::to_string(*static_cast<const int16_t*>(ptr));
      else if (pointee == "Token") text = TokenText(*static_cast<const int32_t*>(ptr));
      else if (!ItemKindKnown(pointee)) continue;  // a buffer the trace does not read
      else {
        const void* item = *static_cast<const void* const*>(ptr);
        bool made = op_.ownership == Ownership::Created && item;
        text = ItemText(pointee, item, made, at);
        if (text.empty()) text = "ptr";
        if (made) created->push_back(text.substr(0, text.find('=')));
      }
      out[p.name] = text;
    }
    return out;
  }

  // The name of the item the call releases, taken before the call (it may go with it).
  std::string Released() {
    if (op_.released < 0 || size_t(op_.released) >= raws_.size() || !raws_[size_t(op_.released)].p) return "";
    std::string text = ItemText(op_.parameters[size_t(op_.released)].type, raws_[size_t(op_.released)].p, false, -1);
    return text.substr(0, text.find('='));
  }

 private:
  static bool ItemKindKnown(const std::string& type) { return IsItemType(type) && type != "const void*"; }

  // A property value: read by the call's type parameter when it has one, else as bytes.
  std::string ValueText(const void* value, uint64_t size) {
    int type = op_.Find("type");
    uint32_t code = type >= 0 && op_.parameters[size_t(type)].type == "FourCC" ? uint32_t(raws_[size_t(type)].n) : 0;
    std::string text = TypedText(code, value, size);
    return text.empty() ? BufferText(value, size, code) : text;
  }

  std::string InputText(size_t i) {
    const Parameter& p = op_.parameters[i];
    const Raw& raw = raws_[i];
    const std::string& t = p.type;
    if (t == "FourCC") return CodeText(uint32_t(raw.n));
    if (t == "Fixed") return FixedText(int32_t(raw.n));
    if (t == "Token") return TokenText(int32_t(raw.n));
    if (t == "ObRange") return "{location " + std::to_string(raw.range.location) + ", length " + std::to_string(raw.range.length) + "}";
    if (t == "va_list") return "va_list";
    if (t == "ObDictApplier" || t == "ComponentRoutine") return raw.p ? "function" : "null";
    if (t == "const Rect16*") return RectText(static_cast<const Rect16*>(raw.p));
    if (t == "Matrix*") return MatrixText(static_cast<const Matrix*>(raw.p));
    if (t == "const char*") return raw.p ? QuotedText(static_cast<const char*>(raw.p)) : "null";
    if (t == "const uint8_t*" && raw.p) {
      const auto* bytes = static_cast<const uint8_t*>(raw.p);
      if (p.name == "pascalBytes") return QuotedText(std::string_view(reinterpret_cast<const char*>(bytes + 1), bytes[0]));
      int count = op_.Find("count");
      if (count >= 0 && raws_[size_t(count)].n >= 0)
        return QuotedText(std::string_view(reinterpret_cast<const char*>(bytes), size_t(raws_[size_t(count)].n)));
      return "ptr";
    }
    if (t == "const void**" && raw.p) {
      int count = op_.Find("count");
      if (count < 0 || raws_[size_t(count)].n < 0 || raws_[size_t(count)].n > 64) return "ptr";
      std::string list = "[";
      const void* const* items = static_cast<const void* const*>(raw.p);
      for (int64_t k = 0; k < raws_[size_t(count)].n; ++k) list += (k ? ", " : "") + PointerText(items[k]);
      return list + "]";
    }
    if (t == "const MetadataAttribute*" && raw.p) {
      int count = op_.Find("attributeCount");
      if (count < 0 || raws_[size_t(count)].n < 0 || raws_[size_t(count)].n > 16) return "ptr";
      std::string list = "[";
      const auto* a = static_cast<const MetadataAttribute*>(raw.p);
      for (int64_t k = 0; k < raws_[size_t(count)].n; ++k)
        list += (k ? ", " : "") + std::string("{") + CodeText(a[k].id) + " " + CodeText(a[k].type) + " " +
                BufferText(a[k].value, a[k].size) + "}";
      return list + "]";
    }
    if (t == "const void*" && p.name == "value") {
      int size = op_.Find("size");
      if (size >= 0) return ValueText(raw.p, uint32_t(raws_[size_t(size)].n));
    }
    if (t == "const void*" && raw.p) {
      TraceState& s = T();
      {
        std::lock_guard lock(s.mutex);
        auto it = s.names.find(raw.p);
        if (it != s.names.end()) return it->second;  // a named constant
      }
      return PointerText(raw.p);
    }
    std::string item = ItemText(t, raw.p, false, -1);
    if (!item.empty()) return item;
    if (t.back() == '*') return raw.p ? "ptr" : "null";
    return std::to_string(raw.n);
  }

  const Operation& op_;
  std::vector<Raw> raws_;
};

// The answer of a call by its result type.
template <class R>
void Answer(const Operation& op, R result, TraceEntry* e, int32_t at, const char* constantName) {
  if constexpr (std::is_pointer_v<R>) {
    const void* p = reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(result));
    bool made = op.ownership == Ownership::Created && p;
    if (constantName && p) {
      TraceState& s = T();
      std::lock_guard lock(s.mutex);
      s.names[p] = constantName;
      e->answer = constantName;
      return;
    }
    std::string text = op.result == "const void*" ? (made ? ItemText(op.result, p, true, at) : PointerText(p))
                                                  : ItemText(op.result, p, made, at);
    if (text.empty()) text = p ? "ptr" : "null";
    e->answer = text;
    if (made) e->created.push_back(text.substr(0, text.find('=')));
  } else {
    if (IsStatusType(op.result)) {
      e->hasStatus = true;
      e->status = int64_t(result);
    } else if (op.result == "Fixed") {
      e->answer = FixedText(int32_t(result));
    } else {
      e->answer = std::to_string(int64_t(result));
    }
  }
}

// Appends a record for a call as it begins; its index (under the mutex).
int32_t Begin(TraceEntry entry, uint64_t* generation) {
  TraceState& s = T();
  std::lock_guard lock(s.mutex);
  ThreadState& me = Me(s);
  entry.thread = me.thread;
  entry.depth = me.depth;
  s.entries.push_back(std::move(entry));
  *generation = s.generation;
  return int32_t(s.entries.size() - 1);
}

// Completes record `index` with what the call answered, unless another trace began meanwhile.
template <class Fill>
void Finish(int32_t index, uint64_t generation, Fill&& fill) {
  TraceState& s = T();
  std::lock_guard lock(s.mutex);
  if (s.generation != generation || index < 0 || size_t(index) >= s.entries.size()) return;
  fill(s.entries[size_t(index)]);
  s.entries[size_t(index)].done = true;
}

// Calls that run another component's code: what it calls is one level deeper.
bool EntersComponent(uint32_t selector) {
  return selector == sel::HostCallComponent || selector == sel::HostDelegateCall ||
         selector == sel::HostOpenDefaultComponent || selector == sel::HostCloseComponent;
}

template <size_t Index, class Signature>
struct Traced;
template <size_t Index, class R, class... A>
struct Traced<Index, R(A...)> {
  static R Call(A... args) {
    const Operation& op = Operations()[Index];
    auto handler = reinterpret_cast<R (*)(A...)>(FindOperation(op.selector));
    Decoder decoder(op, std::vector<Raw>{ToRaw(args)...});
    TraceEntry entry;
    entry.op = op.name;
    entry.args = decoder.Inputs();
    std::string released = decoder.Released();
    if (!released.empty()) entry.released.push_back(released);
    const char* constantName = nullptr;
    if constexpr (sizeof...(A) == 1 && std::is_pointer_v<R>)
      if (op.selector == sel::ObLookupConstant) constantName = reinterpret_cast<const char*>(ToRaw(args...).p);
    uint64_t generation = 0;
    int32_t at = Begin(std::move(entry), &generation);
    bool enters = EntersComponent(op.selector);
    if (enters) Deeper(+1);
    auto finish = [&](auto&&... result) {
      if (enters) Deeper(-1);
      TraceEntry done;
      bool succeeded = true;
      if constexpr (sizeof...(result) == 1) {
        (Answer(op, result, &done, at, constantName), ...);
        if (done.hasStatus) succeeded = done.status == 0;
      }
      done.out = decoder.Outputs(succeeded, at, &done.created);
      Finish(at, generation, [&](TraceEntry& e) {
        e.hasStatus = done.hasStatus;
        e.status = done.status;
        e.answer = done.answer;
        e.out = std::move(done.out);
        e.created.insert(e.created.end(), done.created.begin(), done.created.end());
      });
    };
    if constexpr (std::is_void_v<R>) {
      handler(args...);
      finish();
    } else {
      R result = handler(args...);
      finish(result);
      return result;
    }
  }
};

// The wrappers, registered with the dispatcher's table during static initialisation.
constexpr size_t OperationIndex(std::string_view name) {
  for (size_t i = 0; i < std::size(kOperations); ++i)
    if (name == kOperations[i].name) return i;
  return 0;
}

struct Registration {
  Registration() {
#define PELLOQUIN_HOST_OPERATION(name, selector, form, ownership, result, ...) \
  if (OpForm::form != OpForm::WithStorage)                                     \
    RegisterTracedOperation(selector, reinterpret_cast<void*>(&Traced<OperationIndex(#name), sig::name>::Call));
#include "abi/host_operations.def"
#undef PELLOQUIN_HOST_OPERATION
  }
};
const Registration registration;

Json EntryJson(const TraceEntry& e) {
  Json j = Json::object();
  j["thread"] = e.thread;
  j["depth"] = e.depth;
  if (e.host) j["host"] = true;
  j["op"] = e.op;
  j["args"] = e.args;
  if (e.hasStatus) j["status"] = e.status;
  else if (!e.answer.empty()) j["answer"] = e.answer;
  if (!e.out.empty()) j["out"] = e.out;
  if (!e.created.empty()) j["created"] = e.created;
  if (!e.released.empty()) j["released"] = e.released;
  if (!e.done) j["unfinished"] = true;
  return j;
}

}  // namespace

void StartTrace() {
  TraceState& s = T();
  {
    std::lock_guard lock(s.mutex);
    ++s.generation;
    s.entries.clear();
    s.names.clear();
    s.tokens.clear();
    s.counters.clear();
    s.created.clear();
    s.infoTypes.clear();
    s.threads = 0;
    s.perThread.clear();
    ThreadNumber(s);  // the host's thread is thread 0
  }
  SetDeathObserver(&ForgetDeadItem);
  SetTracing(true);
}

void StopTrace() {
  SetTracing(false);
  // The observer stays: what the host frees after the trace still counts against what it holds.
}

int32_t TraceCount() {
  TraceState& s = T();
  std::lock_guard lock(s.mutex);
  return int32_t(s.entries.size());
}

bool TraceRecordJson(int32_t index, std::string* out) {
  TraceState& s = T();
  std::lock_guard lock(s.mutex);
  if (index < 0 || size_t(index) >= s.entries.size()) return false;
  *out = EntryJson(s.entries[size_t(index)]).dump(-1, ' ', false, Json::error_handler_t::replace);
  return true;
}

std::string TraceHeldJson() {
  TraceState& s = T();
  std::lock_guard lock(s.mutex);
  Json held = Json::array();
  for (const auto& c : s.created)
    if (c.alive) held.push_back({{"name", c.name}, {"at", c.at}});
  return held.dump();
}

HostCallScope::HostCallScope(const char* what, ComponentInstance instance, ParameterBlock* block, FourCC type,
                             FourCC subtype) {
  if (!Tracing()) return;
  TraceEntry entry;
  entry.host = true;
  entry.op = what;
  if (block && block->selector == kSelectorOpen) entry.op = "Open";
  if (type || subtype) {
    entry.args["type"] = CodeText(type);
    entry.args["subtype"] = CodeText(subtype);
    open_ = true;
  }
  if (instance) entry.args["instance"] = ItemText("ComponentInstance", instance, false, -1);
  if (block) {
    const char* name = SelectorName(block->selector);
    DecodeBlockIn(block, &entry.args);
    if (name) entry.op = name;
    entry.args.erase("selector");
    if (!name) entry.args["selector"] = std::to_string(block->selector);
  }
  if (std::string(what) == "Close" && instance) entry.released.push_back(entry.args["instance"].get<std::string>());
  block_ = block;
  index_ = Begin(std::move(entry), &generation_);
  Deeper(+1);
}

void HostCallScope::Answer(Status status, ComponentInstance opened) {
  if (index_ < 0) return;
  Json out = Json::object();
  std::vector<std::string> created;
  if (status == 0 && block_) DecodeBlockOut(block_, &out);
  if (status == 0 && open_ && opened) {
    std::string name = ItemText("ComponentInstance", opened, true, index_);
    out["instance"] = name;
    created.push_back(name);
  }
  Finish(index_, generation_, [&](TraceEntry& e) {
    e.hasStatus = true;
    e.status = status;
    e.out = std::move(out);
    e.created = std::move(created);
  });
  Deeper(-1);
  index_ = -1;
}

HostCallScope::~HostCallScope() {
  if (index_ >= 0) Deeper(-1);
}

}  // namespace kt

// ---- the control functions ------------------------------------------------------------------------

namespace {
int32_t CopyText(const std::string& text, char* buffer, int32_t bufferSize) {
  if (buffer && bufferSize > 0) {
    size_t n = std::min(text.size(), size_t(bufferSize - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return int32_t(text.size());
}
}  // namespace

void Kinetrope_StartTrace() { kt::StartTrace(); }
void Kinetrope_StopTrace() { kt::StopTrace(); }
int32_t Kinetrope_TraceCount() { return kt::TraceCount(); }
int32_t Kinetrope_TraceAt(int32_t index, char* buffer, int32_t bufferSize) {
  std::string text;
  if (!kt::TraceRecordJson(index, &text)) return -1;
  return CopyText(text, buffer, bufferSize);
}
int32_t Kinetrope_TraceHeld(char* buffer, int32_t bufferSize) { return CopyText(kt::TraceHeldJson(), buffer, bufferSize); }
