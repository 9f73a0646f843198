// The typed-property registry, the checks every get and set runs, the properties that every
// movie and track has (`objt`, `nrml`), and the token operations.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>

#include "kinetrope/core/ledger.h"
#include "kinetrope/movie/movie.h"
#include "kinetrope/movie/properties.h"
#include "kinetrope/core/registry.h"

namespace kt {
namespace {

using plugin_abi::FourCC;
using plugin_abi::FourCC4;
using plugin_abi::Status;
using plugin_abi::Token;

// A definition registered for several kinds of object gets one entry per kind, so the kind is part
// of the order: a lookup for a movie cannot land on an entry made for tracks with the same class
// and id.
struct Key {
  TokenKind kind;
  FourCC propertyClass, id;
  bool operator<(const Key& o) const {
    return std::tie(kind, propertyClass, id) < std::tie(o.kind, o.propertyClass, o.id);
  }
};

// Filled by the registrars during static initialisation, read-only afterwards.
std::map<Key, TypedPropertyDef>& Registry() {
  // Created on first use, because registrars in different source files run in no guaranteed order
  // during static initialisation; whichever comes first finds a constructed map.
  static auto* registry = new std::map<Key, TypedPropertyDef>;  // in use until the process ends
  return *registry;
}

// The highest byte comes first: 0x6E726D6C gives "nrml". A zero byte within the code ends the text
// early.
std::string Text(FourCC code) {
  char s[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
  return s;
}

// Registrars run before main, where there is no caller to take a status, so a bad table entry ends
// the process.
[[noreturn]] void TableFault(const TypedPropertyDef& def, const char* what) {
  std::fprintf(stderr, "Kinetrope.kts: typed property %s/%s: %s\n", Text(def.propertyClass).c_str(),
               Text(def.id).c_str(), what);
  std::abort();
}

// The size a value type has, or 0 for a type of any size.
uint32_t TypeSize(FourCC type) {
  switch (type) {
    case FourCC4("bool"): return 1;
    case FourCC4("ui16"): return 2;
    case FourCC4("ui32"):
    case FourCC4("code"):
    case FourCC4("fixd"):
    case FourCC4("sing"): return 4;
    case FourCC4("qdrt"): return 8;
    case FourCC4("matr"): return 36;
    case FourCC4("opaq"):
    case FourCC4("obst"):
    case FourCC4("obdr"):
    case FourCC4("obmd"):
    // These values are pointers, so their size follows the build's pointer width.
    case FourCC4("obma"): return sizeof(void*);
    default: return 0;
  }
}

// An access without a function is the missing half of a read-only or write-only property and
// passes unchecked.
void CheckAccess(const TypedPropertyDef& def, const PropertyAccess& a) {
  if (!a.get && !a.set) return;
  if (a.type == 0 || a.size == 0) TableFault(def, "no value type or size");
  for (FourCC type : {a.type, a.alternateType}) {
    uint32_t expected = type ? TypeSize(type) : 0;
    // Both type names share one size. 'bool' registered with 4 bytes stops here (1 expected),
    // while a type for which TypeSize gives 0 may have any nonzero size.
    if (expected && expected != a.size) TableFault(def, "size does not fit the value type");
  }
}

// Null when nothing is registered for that kind. The pointer stays valid because map entries do
// not move and none is erased.
const TypedPropertyDef* Find(TokenKind kind, FourCC propertyClass, FourCC id) {
  auto it = Registry().find({kind, propertyClass, id});
  return it == Registry().end() ? nullptr : &it->second;
}

bool Accepts(const PropertyAccess& a, FourCC type) {
  // The test against 0 matters: without it, a caller passing type 0 would match every property
  // that has no alternate type.
  return type == a.type || (a.alternateType != 0 && type == a.alternateType);
}

}  // namespace

TypedPropertyRegistrar::TypedPropertyRegistrar(const TypedPropertyDef& def) {
  if (!def.read.get && !def.write.set) TableFault(def, "neither getter nor setter");
  // The shift leaves only bits beyond the known kinds: with 3 kinds, 0b1000 >> 3 is 1 and is
  // refused. The loop below would never visit such a bit, and the property would silently be
  // missing.
  if (def.kinds == 0 || (def.kinds >> kTokenKindCount) != 0) TableFault(def, "bad object kinds");
  CheckAccess(def, def.read);
  CheckAccess(def, def.write);
  for (int k = 0; k < kTokenKindCount; ++k) {
    if (!(def.kinds & (1u << k))) continue;
    // emplace keeps an existing entry and reports false, so a duplicate is caught instead of
    // replacing the first definition.
    if (!Registry().emplace(Key{TokenKind(k), def.propertyClass, def.id}, def).second)
      TableFault(def, "registered twice for one kind of object");
  }
}

Status GetTypedProperty(Token token, FourCC propertyClass, FourCC id, FourCC type, void* value,
                        uint32_t size, uint32_t selector) {
  // Held until the getter returns, so the pointers that ResolveToken puts in `target` are used
  // under the same lock that resolved them.
  auto lock = LockMovies();
  TokenTarget target;
  if (!ResolveToken(token, &target)) return kNoSuchObject;
  const TypedPropertyDef* def = Find(target.kind, propertyClass, id);
  if (!def || !def->read.get) return kPropertyNotSupported;
  if (!value) return plugin_abi::kParamErr;
  if (!Accepts(def->read, type)) return kPropertyBadType;
  // The registered size is a minimum: a larger buffer is accepted, and the getter receives the
  // caller's size, not the registered one.
  if (size < def->read.size) return kPropertyBadValueSize;
  if (Status injected = CheckFailure(selector, propertyClass, id)) return injected;
  // A true answer ends the get as a success without running the getter.
  if (CheckReadValue(propertyClass, id, value, size)) return 0;
  return def->read.get(target, value, size);
}

Status SetTypedProperty(Token token, FourCC propertyClass, FourCC id, FourCC type,
                        const void* value, uint32_t size, uint32_t flags,
                        const plugin_abi::MetadataAttribute* attributes, int32_t attributeCount,
                        uint32_t selector) {
  auto lock = LockMovies();
  TokenTarget target;
  if (!ResolveToken(token, &target)) return kNoSuchObject;
  const TypedPropertyDef* def = Find(target.kind, propertyClass, id);
  if (!def) return kPropertyNotSupported;
  // Unlike a get, a set tells the two cases apart: 'objt'/'clas' is registered but has no setter,
  // so it ends here and not at the check above.
  if (!def->write.set) return plugin_abi::kNotSettableErr;
  if (!value) return plugin_abi::kParamErr;
  if (!Accepts(def->write, type)) return kPropertyBadType;
  if (size < def->write.size) return kPropertyBadValueSize;
  if (Status injected = CheckFailure(selector, propertyClass, id)) return injected;
  // Pointers are passed on as the caller gave them, so a setter that keeps the value or the
  // attributes must copy them.
  PropertyWrite write{value, size, type, flags, attributes, attributeCount};
  // A refused set returns before the record is made, so the log holds successful writes only.
  if (Status status = def->write.set(target, write)) return status;

  // Zeroed first, because a value under 4 bytes fills only part of the word: a single byte 0x01 is
  // logged as 1 on a little-endian machine. Of an 8-byte value only the first 4 bytes are kept.
  LogRecord record{};
  record.kind = kLogTypedPropertyWrite;
  record.selector = selector;
  record.a = propertyClass;
  record.b = id;
  record.c = type;
  record.token = token;
  std::memcpy(&record.value, value, size < 4 ? size : 4);  // the first word, zero-extended
  Log(record);
  return 0;
}

// ---- Properties of every movie and track ---------------------------------------------------------
namespace {

constexpr FourCC kObjt = FourCC4("objt");
constexpr FourCC kNrml = FourCC4("nrml");

// Copied bytewise because the caller's buffer need not be aligned for a uint32_t.
void Put32(void* value, uint32_t v) { std::memcpy(value, &v, 4); }

// Whatever is neither a track nor a controller answers 'moov', so a further kind registered for
// this getter needs its own case.
Status GetClass(const TokenTarget& t, void* value, uint32_t) {
  Put32(value, t.kind == TokenKind::Track        ? FourCC4("trak")
               : t.kind == TokenKind::Controller ? FourCC4("cntr")
                                                 : FourCC4("moov"));
  return 0;
}
// Relies on `track` being null for a movie's token. A controller would get its movie's handle,
// which is why the property is registered for movies and tracks only.
Status GetSelf(const TokenTarget& t, void* value, uint32_t) {
  void* self = t.track ? static_cast<void*>(Handle(t.track)) : static_cast<void*>(Handle(t.movie));
  std::memcpy(value, &self, sizeof self);
  return 0;
}
// Uses `track` without a null test; the registration for tracks alone is what allows it, here and
// in GetTrackId.
Status GetMediaType(const TokenTarget& t, void* value, uint32_t) {
  Put32(value, t.track->info.type);
  return 0;
}
Status GetTrackId(const TokenTarget& t, void* value, uint32_t) {
  Put32(value, uint32_t(t.track->info.id));
  return 0;
}
// The movie's modified flag; a track answers and marks the movie that holds it.
Status GetModified(const TokenTarget& t, void* value, uint32_t) {
  *static_cast<uint8_t*>(value) = t.movie->info.modified ? 1 : 0;
  return 0;
}
// Only the first byte counts, and it is stored as a truth value: after writing 5, a get answers 1.
Status SetModified(const TokenTarget& t, const PropertyWrite& w) {
  t.movie->info.modified = *static_cast<const uint8_t*>(w.value) != 0;
  return 0;
}

}  // namespace

KT_TYPED_PROPERTY(ObjectClass, kOnMovies | kOnTracks | kOnControllers, kObjt, FourCC4("clas"),
                  Reads(FourCC4("code"), 4, &GetClass, FourCC4("ui32")));
KT_TYPED_PROPERTY(ObjectSelf, kOnMovies | kOnTracks, kObjt, FourCC4("self"),
                  Reads(FourCC4("opaq"), sizeof(void*), &GetSelf));
KT_TYPED_PROPERTY(ObjectMediaType, kOnTracks, kObjt, FourCC4("type"),
                  Reads(FourCC4("code"), 4, &GetMediaType));
KT_TYPED_PROPERTY(TrackId, kOnTracks, kNrml, FourCC4("ID  "), Reads(FourCC4("ui32"), 4, &GetTrackId));
// The macro sorts the two accesses by which function they carry, so their order here does not
// matter.
KT_TYPED_PROPERTY(Modified, kOnMovies | kOnTracks, kNrml, FourCC4("drty"),
                  Reads(FourCC4("bool"), 1, &GetModified), Writes(FourCC4("bool"), 1, &SetModified));

// ---- Host operations: typed properties and tokens --------------------------------------------------
namespace {

constexpr FourCC kTrak = FourCC4("trak");
constexpr FourCC kCntr = FourCC4("cntr");
constexpr FourCC kIndx = FourCC4("indx");

// Both are recorded with their trailing arguments (kLogHostCall), which most callers pass as 0.
Status OpGetTypedProperty(Token token, FourCC propertyClass, FourCC id, FourCC type, void* value,
                          uint32_t size, int32_t reserved1, int32_t reserved2, int32_t reserved3) {
  // Logged before any check, so calls that fail are recorded too.
  LogHostCall(plugin_abi::sel::HostGetTypedProperty, {reserved1, reserved2, reserved3}, propertyClass, id,
              type, token);
  // The configured failure is looked up inside this call, under its default selector, so none is
  // checked here.
  return GetTypedProperty(token, propertyClass, id, type, value, size);
}

Status OpSetTypedProperty(Token token, FourCC propertyClass, FourCC id, FourCC type,
                          const void* value, uint32_t size, uint32_t flags,
                          const plugin_abi::MetadataAttribute* attributes, int32_t attributeCount) {
  // Attributes are logged as present or absent, not by address. A successful set leaves two
  // records: this one and the write record from SetTypedProperty.
  LogHostCall(plugin_abi::sel::HostSetTypedProperty, {flags, attributes ? 1 : 0, attributeCount},
              propertyClass, id, type, token);
  return SetTypedProperty(token, propertyClass, id, type, value, size, flags, attributes,
                          attributeCount);
}

// A track's or a controller's movie. A movie has no parent: kParamErr.
Status OpGetParentToken(Token* out, Token child) {
  // In the token operations a configured failure comes before the argument checks, so it is
  // answered even for a null `out` or a dead token.
  if (Status injected = CheckFailure(plugin_abi::sel::HostGetParentToken)) return injected;
  if (!out) return plugin_abi::kParamErr;
  auto lock = LockMovies();
  TokenTarget t;
  if (!ResolveToken(child, &t)) return kNoSuchObject;
  if (t.kind == TokenKind::Movie) return plugin_abi::kParamErr;
  *out = t.movie->token;
  return 0;
}

// The children of a movie: its tracks (class 'trak') and its controllers ('cntr'). Only a movie
// has children.
int32_t ChildCount(const TokenTarget& t, FourCC childClass) {
  // For a track or controller as parent, counting therefore succeeds with 0, while OpGetChildToken
  // answers kBadIndexErr for every key.
  if (t.kind != TokenKind::Movie) return 0;
  // Any class but 'cntr' counts as tracks here; both callers refuse other classes first.
  return int32_t(childClass == kCntr ? t.movie->controllerTokens.size() : t.movie->tracks.size());
}
// Does no range check: the caller must have compared `index` with ChildCount under the same lock.
Token ChildAt(const TokenTarget& t, FourCC childClass, int32_t index) {  // index from 1
  return childClass == kCntr ? t.movie->controllerTokens[size_t(index) - 1]
                             : t.movie->tracks[size_t(index) - 1]->token;
}

// Children by 'indx' (from 1).
Status OpGetChildToken(Token* out, Token parent, FourCC childClass, int32_t, FourCC keyForm,
                       int32_t key) {
  if (Status injected = CheckFailure(plugin_abi::sel::HostGetChildToken)) return injected;
  if (!out) return plugin_abi::kParamErr;
  auto lock = LockMovies();
  TokenTarget t;
  if (!ResolveToken(parent, &t)) return kNoSuchObject;
  if ((childClass != kTrak && childClass != kCntr) || keyForm != kIndx) return plugin_abi::kParamErr;
  // With two tracks, key 2 reads tracks[1] and key 3 is refused. Zero and negative keys must stop
  // here, before the conversion to size_t in ChildAt.
  if (key < 1 || key > ChildCount(t, childClass)) return plugin_abi::kBadIndexErr;
  *out = ChildAt(t, childClass, key);
  return 0;
}

Status OpCountChildTokens(int32_t* count, Token parent, FourCC childClass, int32_t) {
  if (Status injected = CheckFailure(plugin_abi::sel::HostCountChildTokens)) return injected;
  if (!count) return plugin_abi::kParamErr;
  // The lock covers this call only, so children may come or go before a later OpGetChildToken; a
  // caller looping up to the count must still handle kBadIndexErr.
  auto lock = LockMovies();
  TokenTarget t;
  if (!ResolveToken(parent, &t)) return kNoSuchObject;
  if (childClass != kTrak && childClass != kCntr) return plugin_abi::kParamErr;
  *count = ChildCount(t, childClass);
  return 0;
}

// Hands out the token stored in the movie and makes no new one.
Status OpTokenForMovie(Token* out, plugin_abi::Movie movie) {
  if (Status injected = CheckFailure(plugin_abi::sel::HostTokenForMovie)) return injected;
  if (!out) return plugin_abi::kParamErr;
  auto lock = LockMovies();
  Movie* m = MovieFromHandle(movie);
  if (!m) return kNoSuchObject;
  *out = m->token;
  return 0;
}

}  // namespace
}  // namespace kt

// The handlers sit in an unnamed namespace and can be named only in this source file, so they are
// registered here.
KT_HANDLER(HostGetTypedProperty, &kt::OpGetTypedProperty);
KT_HANDLER(HostSetTypedProperty, &kt::OpSetTypedProperty);
KT_HANDLER(HostGetParentToken, &kt::OpGetParentToken);
KT_HANDLER(HostGetChildToken, &kt::OpGetChildToken);
KT_HANDLER(HostCountChildTokens, &kt::OpCountChildTokens);
KT_HANDLER(HostTokenForMovie, &kt::OpTokenForMovie);
