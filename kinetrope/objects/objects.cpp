/*
 * Keeps reference-counted allocators, strings, numbers, arrays and dictionaries behind opaque
 * references, where a reference is simply the object's address. One process-wide registry holds
 * the addresses of the live objects, and a reference is looked up there before anything behind it
 * is read, so null, dead and foreign pointers end in a failure answer. Creators check their
 * arguments, ask MayAllocate, fill the object and publish it with a count of one. Retain and
 * Release move that count under the registry mutex, and the last Release removes the address
 * before it destroys the object outside the lock. The mutex guards the registry and the counts but
 * not an object's contents, so a caller must hold its own reference and keep changes to one object
 * apart from other uses of it.
 */
#include "kinetrope/objects/objects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "abi/host_operations.h"
#include "kinetrope/objects/encodings.h"
#include "kinetrope/core/ledger.h"
#include "kinetrope/core/pointer_set.h"
#include "kinetrope/core/trace_hook.h"

namespace kt {
namespace {

// ---- Objects -------------------------------------------------------------------------------------

struct Object {
  explicit Object(ObjectKind k) : kind(k) {}
  // Virtual because Release deletes through an Object pointer, and the container destructors must
  // run to give back their elements.
  virtual ~Object() = default;
  const ObjectKind kind;
  // When set, Retain and Release leave the count alone, so the object is never destroyed.
  bool constant = false;
  int32_t refs = 1;  // guarded by the registry mutex
};

// Carries no allocation behaviour of its own. Two exist, both made by C(), and isNull is what lets
// UsableAllocator turn one of them away.
struct AllocatorObject : Object {
  explicit AllocatorObject(bool null) : Object(ObjectKind::kAllocator), isNull(null) {}
  const bool isNull;
};

// A text in one of three forms. Immutable and mutable strings own their UTF-16 units in `text`; a
// string over a buffer owns nothing and decodes the caller's bytes anew whenever it is read.
struct StringObject : Object {
  enum class Form { kImmutable, kMutable, kOverBuffer };
  explicit StringObject(Form f) : Object(ObjectKind::kString), form(f) {}
  // Fixed at construction, because it also tells which member of the union below may be read.
  const Form form;
  std::u16string text;        // kImmutable, kMutable
  const char* buffer = nullptr;  // kOverBuffer: the caller's zero-terminated bytes
  union {                        // one per form, so that a string takes a few bytes less
    int32_t maxLength = 0;       // kMutable; 0 = no limit
    uint32_t encoding;           // kOverBuffer
  };
  // Answers a copy, so the result stays valid after the string changes or dies.
  std::u16string Text() const;
};

// Stores integers widened to 64 bits and floating-point numbers widened to double, while `type`
// keeps the code the creator passed. `isFloat` tells which union member holds the value.
struct NumberObject : Object {
  NumberObject() : Object(ObjectKind::kNumber) {}
  int32_t type = 0;
  bool isFloat = false;
  union {
    int64_t i = 0;  // integral numbers
    double d;       // floating-point numbers
  };
};

// The items are bare pointers. With `retains` set, each non-null one is a live object on which the
// array holds a reference; without it they are opaque values that are neither counted nor
// dereferenced.
struct ArrayObject : Object {
  ArrayObject() : Object(ObjectKind::kArray) {}
  ~ArrayObject() override;
  bool retains = false;
  // A hard limit enforced by ArrayAppend, not a size hint; 0 means no limit.
  int32_t capacity = 0;
  std::vector<const void*> items;
};

// Keeps its entries in insertion order. As none is ever removed, an entry's position is a stable
// name for it, and the lookup structures store positions instead of pointers.
struct DictObject : Object {
  DictObject() : Object(ObjectKind::kDictionary) {}
  ~DictObject() override;
  // The two retain flags also choose the equality: with retainKeys, keys compare by text or number
  // value, without it by address.
  bool retainKeys = false, retainValues = false, isMutable = true;
  int32_t capacity = 0;
  std::vector<std::pair<const void*, const void*>> entries;
  // Where a lookup finds an entry (entries are never removed): through `index` by the hash of its
  // key when the key's equality cannot change (KeyHash), or in `changeable`, which every lookup
  // goes through, when it can (a mutable string, a string over a buffer, whose text may change
  // after the set).
  struct Slot {
    uint32_t hash;   // the low half of the key's hash: an entry whose key may equal the one looked up
    uint32_t entry;  // kNoEntry: an empty slot
  };
  static constexpr uint32_t kNoEntry = UINT32_MAX;
  std::vector<Slot> index;  // open addressing; a power of two slots, at most half of them used
  // The number of occupied slots. AddEntry uses it to keep the table at most half full, which
  // guarantees the empty slot that ends a probe.
  size_t indexed = 0;
  std::vector<uint32_t> changeable;
  // Multiplies to spread the hash, drops the low 32 bits and masks to the table size, so the size
  // must be a nonzero power of two. With 16 slots, hash 1 gives 0x9E3779B9 after the shift, hence
  // slot 9; hash 2 gives 0x3C6EF372, hence slot 2.
  size_t Home(uint32_t hash) const { return size_t((uint64_t(hash) * 0x9E3779B97F4A7C15ull) >> 32) & (index.size() - 1); }
};

// ---- Registry of live objects ----------------------------------------------------------------------

// The live objects, the constants among them; the live count leaves the constants out.
struct Registry {
  // Not recursive: Find, FindBoth, KindOf, Retain and Release take it themselves and must not be
  // called while it is held.
  std::mutex mutex;
  PointerSet live;
  int32_t constants = 0;  // of `live`; they are never released
  // Keyed by the UTF-8 text, so asking for the same text again yields the same object.
  std::unordered_map<std::string, StringObject*> constantStrings;
};

Registry& R() {
  static Registry* registry = new Registry;  // never destroyed: objects may outlive static teardown
  return *registry;
}

// The address itself is the reference, which is why its validity can be tested by looking it up,
// without reading the memory behind it.
plugin_abi::ObjectRef RefOf(const Object* o) { return reinterpret_cast<plugin_abi::ObjectRef>(o); }

// Tests membership before the pointer is used as an Object. The lock is gone when the pointer is
// returned, so the object stays valid only as long as the caller's reference keeps it alive.
Object* Find(const void* ref) {
  if (!ref) return nullptr;
  std::lock_guard lock(R().mutex);
  return R().live.count(ref) ? const_cast<Object*>(static_cast<const Object*>(ref)) : nullptr;
}

// Both looked up under one lock, as Find would answer each.
std::pair<Object*, Object*> FindBoth(const void* a, const void* b) {
  std::lock_guard lock(R().mutex);
  // Searches the set directly instead of calling Find, which would try to lock the mutex already
  // held here.
  auto find = [](const void* ref) -> Object* {
    return ref && R().live.count(ref) ? const_cast<Object*>(static_cast<const Object*>(ref)) : nullptr;
  };
  return {find(a), find(b)};
}

// The kind tag decides whether the downcast is valid, so an object must be constructed with the
// kind that belongs to its struct.
template <class T>
T* FindAs(const void* ref, ObjectKind kind) {
  Object* o = Find(ref);
  return o && o->kind == kind ? static_cast<T*>(o) : nullptr;
}

StringObject* FindString(const void* ref) { return FindAs<StringObject>(ref, ObjectKind::kString); }
NumberObject* FindNumber(const void* ref) { return FindAs<NumberObject>(ref, ObjectKind::kNumber); }
ArrayObject* FindArray(const void* ref) { return FindAs<ArrayObject>(ref, ObjectKind::kArray); }
DictObject* FindDict(const void* ref) { return FindAs<DictObject>(ref, ObjectKind::kDictionary); }

// Enters a new object in the registry, and so in the ledger; answers its reference (+1).
plugin_abi::ObjectRef Publish(Object* o) {
  {
    std::lock_guard lock(R().mutex);
    // From here other threads can find the object, so its creator has to finish filling it before
    // calling Publish.
    R().live.insert(o);
  }
  return RefOf(o);
}

// Enters a constant in the registry only. Caller holds the registry mutex.
void PublishConstantLocked(Object* o) {
  o->constant = true;
  // Counted only on a real insertion, so that LiveObjectCount can subtract exactly the constants
  // in the set.
  if (R().live.insert(o)) ++R().constants;
}

// An uncounted creation does not consult AllocationFails at all. Creators ask this after their
// argument checks, so a refused argument does not consult it either.
bool MayAllocate(bool counted) { return !counted || !AllocationFails(); }

// ---- Constants ---------------------------------------------------------------------------------------

// The standard callbacks, laid out as the framework's callback records are (plugin_abi::ObCallbacks).
using CallbacksRecord = plugin_abi::ObCallbacks;

// Answers the value unchanged, as a container stores what its retain callback returns.
const void* CallbackRetain(plugin_abi::ObjectRef, const void* value) {
  Retain(static_cast<plugin_abi::ObjectRef>(value));
  return value;
}
void CallbackRelease(plugin_abi::ObjectRef, const void* value) { Release(static_cast<plugin_abi::ObjectRef>(value)); }
// Declared ahead because the callback records below need it, while its definition needs the
// container helpers further down.
bool KeysEqual(const void* a, const void* b);
uint8_t CallbackEqual(const void* a, const void* b) { return KeysEqual(a, b) ? 1 : 0; }
// Serves callers that use the record's hash callback; the dictionaries here index by KeyHash
// instead. Strings hash their UTF-16 units in FNV-1a style, so the same text hashes alike in any
// of the three forms.
uint32_t CallbackHash(const void* value) {
  std::u16string text;
  if (StringToUtf16(static_cast<plugin_abi::ObjectRef>(value), &text)) {
    uint32_t h = 2166136261u;
    for (char16_t c : text) h = (h ^ c) * 16777619u;
    return h;
  }
  int64_t n;
  // Folds the upper half into the lower: 5 gives 5, and -1 gives 0xFFFFFFFF ^ 0xFFFFFFFF = 0. A
  // floating-point 5.0 converts exactly and also gives 5.
  if (NumberValue(static_cast<plugin_abi::ObjectRef>(value), &n)) return uint32_t(n) ^ uint32_t(n >> 32);
  return uint32_t(reinterpret_cast<uintptr_t>(value) >> 3);
}

// The address of a record is its identity. This one and the value record hold equal fields, yet
// KindOfCallbacks accepts each only in the role whose address it matches.
const CallbacksRecord kArrayCallbacks = {0, CallbackRetain, CallbackRelease, nullptr, CallbackEqual, nullptr};
const CallbacksRecord kKeyCallbacks = {0, CallbackRetain, CallbackRelease, nullptr, CallbackEqual, CallbackHash};
const CallbacksRecord kValueCallbacks = {0, CallbackRetain, CallbackRelease, nullptr, CallbackEqual, nullptr};

struct Constants {
  AllocatorObject* defaultAllocator;
  AllocatorObject* nullAllocator;
  plugin_abi::ObjectRef defaultSlot;  // what ObLookupConstant("kOBAllocatorDefault") points at
  plugin_abi::ObjectRef nullSlot;     // what ObLookupConstant("kOBAllocatorNull") points at
};

// Built once, on first use. The initializer locks the registry mutex, so a first call must not
// come from code that already holds it.
Constants& C() {
  static Constants* constants = [] {
    auto* c = new Constants;  // never destroyed
    c->defaultAllocator = new AllocatorObject(false);
    c->nullAllocator = new AllocatorObject(true);
    {
      std::lock_guard lock(R().mutex);
      PublishConstantLocked(c->defaultAllocator);
      PublishConstantLocked(c->nullAllocator);
    }
    // The slots hold references so that a lookup by name can answer the address of a variable,
    // which the caller then reads to get the allocator.
    c->defaultSlot = RefOf(c->defaultAllocator);
    c->nullSlot = RefOf(c->nullAllocator);
    return c;
  }();
  return *constants;
}

// ---- Strings -----------------------------------------------------------------------------------------

// Decodes as much as is valid; each malformed byte (or odd trailing byte) becomes U+FFFD.
std::u16string DecodeLossy(uint32_t encoding, const uint8_t* bytes, size_t count) {
  std::u16string out;
  // The strict decoder gets the first try, and well-formed text never reaches the piecemeal pass
  // below.
  if (enc::Decode(encoding, bytes, count, false, &out)) return out;
  out.clear();
  if (encoding == plugin_abi::kEncodingUTF8) {
    size_t i = 0;
    while (i < count) {
      uint8_t b = bytes[i];
      // The length that the lead byte announces. A stray continuation byte, 0x80 to 0xBF, is given
      // 2 here and is then refused by the decoder.
      size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      // A failed or cut-off sequence costs one byte, and decoding resumes at the next. For 41 E2
      // 82 the result is "A" and two U+FFFD: E2 wants three bytes where two remain, then 82 wants
      // two where one remains.
      if (i + n > count || !enc::Decode(encoding, bytes + i, n, false, &out)) {
        out.push_back(u'\uFFFD');
        n = 1;
      }
      i += n;
    }
  } else {
    for (size_t i = 0; i < count; ++i) {
      // A negative answer means that the byte has no character in this encoding.
      int32_t u = enc::ByteToUnicode(encoding, bytes[i]);
      out.push_back(u < 0 ? u'\uFFFD' : char16_t(u));
    }
  }
  return out;
}

// Reads the caller's buffer on each call, so the bytes must still be there and still be terminated
// whenever the string is used.
std::u16string StringObject::Text() const {
  if (form != Form::kOverBuffer) return text;
  size_t n = enc::TerminatedLength(encoding, buffer);
  return DecodeLossy(encoding, reinterpret_cast<const uint8_t*>(buffer), n);
}

// The string's text, read in place where the string holds it; a string over a buffer decodes the
// buffer as it is now into `scratch`.
std::u16string_view TextOf(const StringObject& s, std::u16string* scratch) {
  // The view points into the string or into `scratch`: it is good until the string changes or
  // dies, or until the scratch changes or goes out of scope.
  if (s.form != StringObject::Form::kOverBuffer) return s.text;
  *scratch = s.Text();
  return *scratch;
}

// The common last step of the creators that have decoded, copied or formatted a text. They pass
// `text` by move, so it is not copied again.
plugin_abi::ObjectRef NewImmutableString(std::u16string text, bool counted) {
  if (!MayAllocate(counted)) return nullptr;
  auto* s = new StringObject(StringObject::Form::kImmutable);
  s->text = std::move(text);
  return Publish(s);
}

// Folds A to Z alone; accented and other letters keep their case and compare by code unit.
char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

// ---- Numbers -----------------------------------------------------------------------------------------

struct NumberShape {
  int bytes;  // 0 = not a number type
  bool isFloat;
};

// Several codes share a shape: 3, 9 and 10 are all 4-byte integers. Codes without a case, 14 and
// 15 among them, get 0 bytes, which NewNumber and NumberGetValue refuse.
NumberShape ShapeOf(int32_t type) {
  switch (type) {
    case 1: case 7: return {1, false};
    case 2: case 8: return {2, false};
    case 3: case 9: case 10: return {4, false};
    case 4: case 11: return {8, false};
    case 5: case 12: return {4, true};
    case 6: case 13: case 16: return {8, true};
    default: return {0, false};
  }
}

// Writes the nearest value that T can hold and answers whether it is the exact number. For int8_t,
// 300 writes 127 and answers false.
template <class T>
bool ToInteger(const NumberObject& n, T* out) {
  constexpr int64_t lo = int64_t(std::numeric_limits<T>::min());
  constexpr int64_t hi = int64_t(std::numeric_limits<T>::max());
  if (!n.isFloat) {
    *out = T(n.i < lo ? lo : n.i > hi ? hi : n.i);
    return n.i >= lo && n.i <= hi;
  }
  if (std::isnan(n.d)) {
    *out = 0;
    return false;
  }
  // Truncates toward zero: 2.9 writes 2 and answers false because the fraction is lost, while 2.0
  // answers true.
  double t = std::trunc(n.d);
  if (t < double(lo)) { *out = T(lo); return false; }
  // The bound is not `hi`, because the largest int64_t rounds up to 2^63 as a double; a test
  // against it with > would let 2^63 through to a cast that overflows.
  if (t >= -double(lo)) { *out = T(hi); return false; }  // -lo is 2^(bits-1), exactly representable
  *out = T(int64_t(t));
  return t == n.d && int64_t(t) >= lo && int64_t(t) <= hi;
}

// Answers whether the conversion kept the value. As a float, 0.5 is exact and 0.1 is not; NaN
// counts as exact although it equals nothing, itself included.
template <class T>
bool ToFloat(const NumberObject& n, T* out) {
  if (n.isFloat) {
    *out = T(n.d);
    return std::isnan(n.d) || double(*out) == n.d;
  }
  *out = T(n.i);
  // Compared in floating point rather than cast back to int64_t: the largest int64_t rounds up to
  // 2^63, and that cast would overflow. The integer 16777217 becomes 16777216 as a float and
  // answers false.
  long double back = (long double)(*out);
  return back == (long double)(n.i);
}

long double AsLongDouble(const NumberObject& n) { return n.isFloat ? (long double)n.d : (long double)n.i; }

// Calls `fn` with a zero of the C type that a number of this shape holds (int8_t ... int64_t,
// float, double) and answers what it answers.
template <class Fn>
auto WithShapeType(NumberShape shape, Fn fn) {
  // The sign separates the two families of equal width, so a 4-byte float is -4. A shape of 0
  // bytes would fall into the default and act as a double, so callers reject it first.
  switch (shape.bytes * (shape.isFloat ? -1 : 1)) {
    case 1: return fn(int8_t{});
    case 2: return fn(int16_t{});
    case 4: return fn(int32_t{});
    case 8: return fn(int64_t{});
    case -4: return fn(float{});
    default: return fn(double{});
  }
}

// ---- Containers --------------------------------------------------------------------------------------

ArrayObject::~ArrayObject() {
  // Runs from Release after the registry lock is dropped, so releasing elements can take the lock
  // again and nested containers can unwind. Null items are ignored by Release.
  if (retains)
    for (const void* v : items) Release(static_cast<plugin_abi::ObjectRef>(v));
}

DictObject::~DictObject() {
  for (auto& [k, v] : entries) {
    if (retainKeys) Release(static_cast<plugin_abi::ObjectRef>(k));
    if (retainValues) Release(static_cast<plugin_abi::ObjectRef>(v));
  }
}

// A value that a retaining container accepts: null or a live object.
bool StorableInRetaining(const void* value) { return !value || Find(value) != nullptr; }

int32_t CompareNumbers(const NumberObject& a, const NumberObject& b);

// Key equality of dictionaries with key callbacks: identical, or two strings of the same text, or
// two numbers of the same value. Neither pointer is dereferenced unless it is a live object.
bool KeysEqual(const void* a, const void* b) {
  // Comes before the registry lookup, so a key whose object has died still equals itself.
  if (a == b) return true;
  auto [oa, ob] = FindBoth(a, b);
  // Numbers and strings never equal one another, and a pointer that is not a live object equals
  // nothing but itself.
  if (!oa || !ob || oa->kind != ob->kind) return false;
  if (oa->kind == ObjectKind::kString) {
    // The scratch strings must outlive the comparison, since the views may point into them.
    std::u16string scratchA, scratchB;
    return TextOf(*static_cast<StringObject*>(oa), &scratchA) == TextOf(*static_cast<StringObject*>(ob), &scratchB);
  }
  if (oa->kind == ObjectKind::kNumber)
    return CompareNumbers(*static_cast<NumberObject*>(oa), *static_cast<NumberObject*>(ob)) == 0;
  // Arrays, dictionaries and allocators are equal only when they are the same object.
  return false;
}

// A hash of the key that keys equal to it share (KeysEqual with key callbacks, identity without):
// a string's text, a number's value as a double (which equal values round to alike; zero of either
// sign and every NaN alike), any other key its address. `changeable` is set when the key's
// equality may change later: a string whose text is not its own to keep.
size_t KeyHash(const DictObject& d, const void* key, bool* changeable) {
  *changeable = false;
  // Without key callbacks the key is an opaque value and is hashed by its address even if it
  // happens to be a live object, which matches how FindEntry then compares.
  Object* o = d.retainKeys ? Find(key) : nullptr;
  if (o && o->kind == ObjectKind::kString) {
    auto* s = static_cast<StringObject*>(o);
    *changeable = s->form != StringObject::Form::kImmutable;
    std::u16string scratch;
    return std::hash<std::u16string_view>()(TextOf(*s, &scratch));
  }
  if (o && o->kind == ObjectKind::kNumber) {
    auto* n = static_cast<NumberObject*>(o);
    // Different large integers may round to one double, such as 2^53 and 2^53 + 1. They merely
    // share a hash; FindEntry still tells them apart through KeysEqual.
    double value = n->isFloat ? n->d : double(n->i);
    if (std::isnan(value)) return 0x7FF8;
    return std::hash<double>()(value == 0 ? 0.0 : value);
  }
  return std::hash<const void*>()(key);
}

// Index of the first entry with this key, or -1.
ptrdiff_t FindEntry(const DictObject& d, const void* key) {
  ptrdiff_t found = -1;
  auto consider = [&](uint32_t i) {
    // The search goes on after a hit and keeps the lowest position. A changeable key may have come
    // to equal another key since it was set, and the earliest entry has to win whichever structure
    // finds it.
    if (found >= 0 && ptrdiff_t(i) > found) return;
    const void* k = d.entries[i].first;
    if (k == key || (d.retainKeys && KeysEqual(k, key))) found = ptrdiff_t(i);
  };
  // An empty table has no slot for Home to mask to, which is the case while the dictionary has no
  // entries or only changeable keys.
  if (!d.index.empty()) {
    bool unused;
    // Whether the sought key may change later does not matter here: its present text is hashed and
    // compared with the stored keys.
    auto hash = uint32_t(KeyHash(d, key, &unused));
    // Linear probing stops at the first empty slot. That is sound because entries never leave, so
    // no gap can open between an entry and its home.
    for (size_t i = d.Home(hash); d.index[i].entry != DictObject::kNoEntry; i = (i + 1) & (d.index.size() - 1))
      if (d.index[i].hash == hash) consider(d.index[i].entry);
  }
  // Changeable keys have no dependable hash, so they are compared one by one, and a lookup costs
  // time in proportion to their number.
  for (uint32_t i : d.changeable) consider(i);
  return found;
}

// Needs a free slot in the table and does not look for duplicates; its callers ensure both. Hash 1
// in 16 slots goes to slot 9, or to 10 if 9 is taken, and the search wraps from 15 to 0.
void PlaceInIndex(DictObject& d, uint32_t hash, uint32_t entry) {
  size_t i = d.Home(hash);
  while (d.index[i].entry != DictObject::kNoEntry) i = (i + 1) & (d.index.size() - 1);
  d.index[i] = {hash, entry};
}

// Makes the index hold at least `entries` entries at most half full. Throws std::bad_alloc with
// nothing changed.
void GrowIndex(DictObject& d, size_t entries) {
  // Starts at 16 slots and doubles until twice the entries fit: 8 entries stay at 16, while 9 need
  // 18 and get 32.
  size_t size = d.index.empty() ? 16 : d.index.size();
  while (size < 2 * entries) size *= 2;
  if (size == d.index.size()) return;
  // The only step that can throw comes before the swap, so a failure leaves the old table in use.
  std::vector<DictObject::Slot> old(size, {0, DictObject::kNoEntry});
  old.swap(d.index);
  // The stored hashes are enough to place the slots again, so no key is read or looked up while
  // growing.
  for (const DictObject::Slot& slot : old)
    if (slot.entry != DictObject::kNoEntry) PlaceInIndex(d, slot.hash, slot.entry);
}

// Appends an entry with a key that no entry has yet. Throws std::bad_alloc with nothing changed.
void AddEntry(DictObject& d, const void* key, const void* value) {
  bool changeable;
  size_t hash = KeyHash(d, key, &changeable);
  auto index = uint32_t(d.entries.size());
  // Room for the entry is made before either lookup structure mentions its position. Otherwise a
  // failed allocation at the end would leave a position with no entry behind it.
  if (d.entries.size() == d.entries.capacity()) d.entries.reserve(std::max<size_t>(8, 2 * d.entries.size()));
  if (changeable) {
    d.changeable.push_back(index);
  } else {
    // Counts the new entry in: with 8 used of 16 slots, 2 * 9 = 18 exceeds 16 and the table grows
    // to 32. The first indexed entry creates the table this way.
    if (2 * (d.indexed + 1) > d.index.size()) GrowIndex(d, d.indexed + 1);
    // Cut to the low 32 bits, as FindEntry cuts the hash it looks for.
    PlaceInIndex(d, uint32_t(hash), index);
    ++d.indexed;
  }
  d.entries.emplace_back(key, value);  // no reallocation: cannot throw
}

// Zero is excluded because strchr would find the set's own terminator. The upper bound keeps a
// wide unit from matching by its low byte, as U+0125 would match '%'.
bool InSet(char16_t c, const char* set) { return c != 0 && c < 0x80 && std::strchr(set, char(c)); }

void AppendAscii(const char* s, std::u16string* out) {
  // Goes through uint8_t so that a byte above 0x7F is not sign-extended into a different unit.
  for (; *s; ++s) out->push_back(char16_t(uint8_t(*s)));
}

}  // namespace

// ---- Any object --------------------------------------------------------------------------------------

int32_t LiveObjectCount() {
  std::lock_guard lock(R().mutex);
  return int32_t(R().live.size()) - R().constants;
}

// Gives kNone for null, for a dead object and for a pointer that never was one, so callers can
// pass it an unchecked value.
ObjectKind KindOf(plugin_abi::ObjectRef ref) {
  Object* o = Find(ref);
  return o ? o->kind : ObjectKind::kNone;
}

void Retain(plugin_abi::ObjectRef ref) {
  if (!ref) return;
  std::lock_guard lock(R().mutex);
  // A dead reference is ignored without a record, unlike in Release. The test and the increment
  // share one lock, so the object cannot die in between.
  if (!R().live.count(ref)) return;
  auto* o = const_cast<Object*>(reinterpret_cast<const Object*>(ref));
  if (!o->constant) ++o->refs;
}

void Release(plugin_abi::ObjectRef ref) {
  if (!ref) return;
  Object* dead = nullptr;
  {
    std::lock_guard lock(R().mutex);
    if (R().live.count(ref)) {
      auto* o = const_cast<Object*>(reinterpret_cast<const Object*>(ref));
      if (o->constant) return;
      if (--o->refs == 0) {
        // Removed under the same lock as the last decrement, so no other thread can find the
        // object once its destruction has begun.
        R().live.erase(ref);
        dead = o;
      }
    } else {
      // Reported with the registry mutex held, so LogMisuse must not call back into functions that
      // take it.
      LogMisuse(plugin_abi::sel::ObRelease, "ObRelease of a dead object");
      return;
    }
  }
  if (dead) {
    // Noted while the memory is still allocated, so no new object can have taken this address yet.
    NoteDeath(ref);
    delete dead;  // a container releases its elements here, outside the registry lock
  }
}

// ---- Named constants ---------------------------------------------------------------------------------

const void* LookupConstant(const char* name) {
  if (!name) return nullptr;
  std::string_view n(name);
  if (n == "kOBAllocatorDefault") return &C().defaultSlot;
  if (n == "kOBAllocatorNull") return &C().nullSlot;
  if (n == "kOBTypeArrayCallBacks") return &kArrayCallbacks;
  if (n == "kOBTypeDictionaryKeyCallBacks") return &kKeyCallbacks;
  if (n == "kOBTypeDictionaryValueCallBacks") return &kValueCallbacks;
  return nullptr;
}

plugin_abi::ObjectRef DefaultAllocator() { return C().defaultSlot; }
plugin_abi::ObjectRef NullAllocator() { return C().nullSlot; }
const void* ArrayCallbacks() { return &kArrayCallbacks; }
const void* DictionaryKeyCallbacks() { return &kKeyCallbacks; }
const void* DictionaryValueCallbacks() { return &kValueCallbacks; }

// Recognizes a record by address, not by content: a caller's own copy of a standard record is
// refused.
CallbacksKind KindOfCallbacks(const void* callbacks, const void* standard) {
  if (!callbacks) return CallbacksKind::kNone;
  if (callbacks == standard) return CallbacksKind::kStandard;
  // An object is no record; and neither is another name's record.
  if (Find(callbacks) || callbacks == &kArrayCallbacks || callbacks == &kKeyCallbacks ||
      callbacks == &kValueCallbacks)
    return CallbacksKind::kRefused;
  // An all-zero record means no callbacks, the same as null. The comparison reads a whole record,
  // so any pointer that gets this far must be readable for that size.
  static const CallbacksRecord kZero{};
  return std::memcmp(callbacks, &kZero, sizeof kZero) == 0 ? CallbacksKind::kNone
                                                           : CallbacksKind::kRefused;
}

// Null stands for the default allocator. The null allocator is refused as a creator's allocator,
// since nothing can be allocated with it.
bool UsableAllocator(plugin_abi::ObjectRef allocator) {
  if (!allocator) return true;
  auto* a = FindAs<AllocatorObject>(allocator, ObjectKind::kAllocator);
  return a && !a->isNull;
}

// ---- Strings -----------------------------------------------------------------------------------------

plugin_abi::ObjectRef NewStringFromUtf8(std::string_view text, bool counted) {
  std::u16string units;
  if (!enc::Utf8ToUtf16(text, &units)) return nullptr;
  return NewImmutableString(std::move(units), counted);
}

plugin_abi::ObjectRef NewStringWithBytes(const uint8_t* bytes, int32_t count, uint32_t encoding,
                                  bool isExternal, bool counted) {
  // A null pointer is acceptable when the count is 0.
  if (count < 0 || (count > 0 && !bytes)) return nullptr;
  std::u16string units;
  if (!enc::Decode(encoding, bytes, size_t(count), isExternal, &units)) return nullptr;
  return NewImmutableString(std::move(units), counted);
}

plugin_abi::ObjectRef NewStringOverBuffer(const char* bytes, uint32_t encoding, bool counted) {
  if (!bytes || !enc::IsSupported(encoding)) return nullptr;
  std::u16string check;
  size_t n = enc::TerminatedLength(encoding, bytes);
  // Decoded only to refuse malformed bytes at creation; the result is dropped because reads decode
  // the buffer again.
  if (!enc::Decode(encoding, reinterpret_cast<const uint8_t*>(bytes), n, false, &check)) return nullptr;
  if (!MayAllocate(counted)) return nullptr;
  auto* s = new StringObject(StringObject::Form::kOverBuffer);
  // The pointer is kept and the bytes are not copied, so the caller has to keep them alive as long
  // as the string is used. Nothing here frees them.
  s->buffer = bytes;
  // This assignment makes `encoding` the active union member in place of the default-initialized
  // `maxLength`.
  s->encoding = encoding;
  return Publish(s);
}

plugin_abi::ObjectRef NewMutableString(int32_t maxLength, bool counted) {
  if (maxLength < 0 || !MayAllocate(counted)) return nullptr;
  auto* s = new StringObject(StringObject::Form::kMutable);
  s->maxLength = maxLength;
  return Publish(s);
}

plugin_abi::ObjectRef NewStringCopy(plugin_abi::ObjectRef string, bool counted) {
  StringObject* s = FindString(string);
  if (!s) return nullptr;
  // Makes a new object even from an immutable string. For a mutable string or one over a buffer it
  // fixes the text as it is now.
  return NewImmutableString(s->Text(), counted);
}

plugin_abi::ObjectRef ConstantString(std::string_view utf8) {
  std::u16string units;
  // Decoded before the lock is taken and before the map is touched, so malformed text leaves no
  // empty map entry behind.
  if (!enc::Utf8ToUtf16(utf8, &units)) return nullptr;
  std::lock_guard lock(R().mutex);
  auto [it, inserted] = R().constantStrings.try_emplace(std::string(utf8), nullptr);
  if (inserted) {
    it->second = new StringObject(StringObject::Form::kImmutable);  // never freed
    it->second->text = std::move(units);
    // The Locked form is needed because the mutex is already held. The answered reference is not
    // counted, so releasing it changes nothing.
    PublishConstantLocked(it->second);
  }
  return RefOf(it->second);
}

bool StringToUtf16(plugin_abi::ObjectRef string, std::u16string* out) {
  StringObject* s = FindString(string);
  if (!s || !out) return false;
  *out = s->Text();
  return true;
}

bool StringToUtf8(plugin_abi::ObjectRef string, std::string* out) {
  StringObject* s = FindString(string);
  if (!s || !out) return false;
  *out = enc::Utf16ToUtf8(s->Text());
  return true;
}

// Counts UTF-16 units, not characters: one outside the basic plane counts as 2.
int32_t StringLength(plugin_abi::ObjectRef string) {
  StringObject* s = FindString(string);
  if (!s) return 0;
  if (s->form != StringObject::Form::kOverBuffer) return int32_t(s->text.size());
  return int32_t(s->Text().size());
}

bool MutableStringAppend(plugin_abi::ObjectRef string, plugin_abi::ObjectRef appended) {
  StringObject* s = FindString(string);
  StringObject* a = FindString(appended);
  if (!s || !a || s->form != StringObject::Form::kMutable) return false;
  std::u16string scratch;
  // A copy when `appended` is `string` itself, whose text the append changes.
  std::u16string_view more = a == s ? std::u16string_view(scratch = s->text) : TextOf(*a, &scratch);
  // All or nothing: with a limit of 5, appending 3 units to 3 leaves the string at 3 and answers
  // false.
  if (s->maxLength > 0 && s->text.size() + more.size() > size_t(s->maxLength)) return false;
  s->text += more;
  return true;
}

int32_t StringCompare(plugin_abi::ObjectRef a, plugin_abi::ObjectRef b, uint32_t options) {
  auto [oa, ob] = FindBoth(a, b);
  // The failure answer is the same -1 as "less", so a caller that must tell them apart checks the
  // kinds first.
  if (!oa || !ob || oa->kind != ObjectKind::kString || ob->kind != ObjectKind::kString) return -1;
  std::u16string scratchA, scratchB;
  std::u16string_view ta = TextOf(*static_cast<StringObject*>(oa), &scratchA);
  std::u16string_view tb = TextOf(*static_cast<StringObject*>(ob), &scratchB);
  // Only the lowest bit of `options` is read; it selects the comparison that ignores ASCII case.
  // With it, "ABC" equals "abc" and sorts before "abd".
  if ((options & 1) == 0) {  // code unit order, then the shorter first
    int c = ta.compare(tb);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  size_t n = std::min(ta.size(), tb.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = FoldAscii(ta[i]);
    char16_t y = FoldAscii(tb[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return ta.size() == tb.size() ? 0 : ta.size() < tb.size() ? -1 : 1;
}

int32_t StringGetBytes(plugin_abi::ObjectRef string, plugin_abi::ObRange range, uint32_t encoding,
                       uint8_t lossByte, bool isExternal, uint8_t* buffer, int32_t bufferSize,
                       int32_t* usedBytesOut) {
  // Cleared before any check, so a refused call reports 0 bytes instead of leaving the caller's
  // old value.
  if (usedBytesOut) *usedBytesOut = 0;
  StringObject* s = FindString(string);
  if (!s || !enc::IsSupported(encoding)) return 0;
  std::u16string scratch;
  std::u16string_view text = TextOf(*s, &scratch);
  int64_t length = int64_t(text.size());
  // Subtracts instead of adding location and length, so large values cannot overflow. In a text of
  // 5 units, location 3 with length 3 is refused because only 2 remain.
  if (range.location < 0 || range.length < 0 || range.location > length ||
      range.length > length - range.location)
    return 0;
  // A null buffer asks for a measurement: the room is unlimited, nothing is written, and the used
  // count tells the size needed. A real buffer with a negative size has no room.
  int64_t room = buffer ? (bufferSize > 0 ? bufferSize : 0) : std::numeric_limits<int64_t>::max();
  int64_t used = 0;
  // The mark counts toward the used bytes but not toward the converted units. If it does not fit,
  // nothing is converted.
  if (isExternal && encoding == plugin_abi::kEncodingUTF16) {  // a byte order mark first
    if (room < 2) return 0;
    if (buffer) {
      const uint16_t bom = 0xFEFF;
      std::memcpy(buffer, &bom, 2);
    }
    used = 2;
  }
  size_t pos = size_t(range.location);
  size_t end = pos + size_t(range.length);
  int32_t converted = 0;
  while (pos < end) {
    char32_t c = text[pos];
    size_t units = 1;
    // Joins a surrogate pair that lies wholly inside the range; a half cut off by the range's end
    // goes to the encoder alone. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600 and takes 2
    // units.
    if (c >= 0xD800 && c <= 0xDBFF && pos + 1 < end && text[pos + 1] >= 0xDC00 && text[pos + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[pos + 1] - 0xDC00);
      units = 2;
    }
    uint8_t bytes[4];
    int k = enc::EncodeCharacter(encoding, c, bytes);
    // The encoding lacks the character. A loss byte of 0 ends the conversion there, and the answer
    // tells how many units came before; any other value replaces the whole character, a pair
    // included, with that one byte.
    if (k == 0) {
      if (lossByte == 0) break;
      bytes[0] = lossByte;
      k = 1;
    }
    // Checked before writing, so a character is written whole or not at all.
    if (used + k > room) break;
    if (buffer) std::memcpy(buffer + used, bytes, size_t(k));
    used += k;
    converted += int32_t(units);
    pos += units;
  }
  if (usedBytesOut) *usedBytesOut = int32_t(used);
  return converted;
}

plugin_abi::ObjectRef NewStringWithFormat(plugin_abi::ObjectRef format, va_list arguments, bool counted) {
  StringObject* f = FindString(format);
  if (!f) return nullptr;
  std::u16string formatText = f->Text();
  // The one argument every caller passes, read once whatever the conversions ask for.
  va_list ap;
  // Reads from a copy, so the caller's argument list is not advanced. The list must hold at least
  // one 32-bit integer, even for a format without conversions.
  va_copy(ap, arguments);
  const int32_t value = va_arg(ap, int32_t);
  va_end(ap);
  std::u16string out;
  size_t i = 0;
  while (i < formatText.size()) {
    char16_t ch = formatText[i];
    if (ch != u'%') {
      out.push_back(ch);
      ++i;
      continue;
    }
    // Remembers the percent sign, so an unfinished or unknown sequence can be copied verbatim from
    // there.
    size_t start = i++;
    std::string flags;
    while (i < formatText.size() && InSet(formatText[i], "-+ #0")) flags += char(formatText[i++]);
    // -1 means "not given", which differs from 0: a precision of 0 is a valid request and is what
    // a lone '.' asks for.
    int width = -1, precision = -1;
    if (i < formatText.size() && formatText[i] == u'*') {
      ++i;  // a width argument is not passed: none
    } else {
      // Capped after each digit, which keeps the arithmetic from overflowing and the result within
      // the local buffer further down.
      while (i < formatText.size() && formatText[i] >= u'0' && formatText[i] <= u'9')
        width = (width < 0 ? 0 : width) * 10 + (formatText[i++] - u'0'), width = std::min(width, 4096);
    }
    if (i < formatText.size() && formatText[i] == u'.') {
      ++i;
      precision = 0;
      if (i < formatText.size() && formatText[i] == u'*') {
        precision = -1;  // nor a precision argument
        ++i;
      } else {
        while (i < formatText.size() && formatText[i] >= u'0' && formatText[i] <= u'9')
          precision = precision * 10 + (formatText[i++] - u'0'), precision = std::min(precision, 4096);
      }
    }
    // Length modifiers change nothing: the argument is the one 32-bit integer.
    while (i < formatText.size() && InSet(formatText[i], "hlqjzLt")) ++i;
    if (i >= formatText.size()) {  // a format cut short: copied as it is
      out.append(formatText, start, std::u16string::npos);
      break;
    }
    char16_t conv = formatText[i++];
    if (conv == u'%') {
      out.push_back(u'%');
      continue;
    }
    bool unsignedConversion = conv == u'u' || conv == u'x' || conv == u'X' || conv == u'o';
    // The C library leaves '#' undefined for decimal conversions, and other letters also print as
    // decimals below.
    if (!unsignedConversion) std::erase(flags, '#');  // no alternative form of a decimal
    // The specification for snprintf is rebuilt from the parsed parts, without length modifiers or
    // stars. For "%05ld" and 42 the flags are "0", the width is 5 and the modifier is skipped, so
    // "%05d" prints 00042.
    std::string cspec = "%" + flags;
    if (width >= 0) cspec += std::to_string(width);
    // Width and precision stop at 4096, so the widest field fits with its sign, prefix and
    // terminator.
    char buffer[4200 + 64];
    if (unsignedConversion) {
      if (precision >= 0) cspec += "." + std::to_string(precision);
      // Reinterpreted as 32 unsigned bits: -1 under %x prints ffffffff.
      std::snprintf(buffer, sizeof buffer, (cspec + char(conv)).c_str(), unsigned(uint32_t(value)));
    } else if (conv == u'd' || conv == u'i') {
      if (precision >= 0) cspec += "." + std::to_string(precision);
      std::snprintf(buffer, sizeof buffer, (cspec + "d").c_str(), int(value));
    } else if (InSet(conv, "cCsS@peEfFgGaA")) {
      // Any other conversion prints the integer too: nothing else was passed to read.
      std::snprintf(buffer, sizeof buffer, (cspec + "d").c_str(), int(value));
    } else {  // not a conversion: copied as it is
      out.append(formatText, start, i - start);
      continue;
    }
    AppendAscii(buffer, &out);
  }
  return NewImmutableString(std::move(out), counted);
}

// ---- Numbers -----------------------------------------------------------------------------------------

plugin_abi::ObjectRef NewNumber(int32_t type, const void* value, bool counted) {
  NumberShape shape = ShapeOf(type);
  if (!shape.bytes || !value || !MayAllocate(counted)) return nullptr;
  auto* n = new NumberObject;
  n->type = type;
  n->isFloat = shape.isFloat;
  // The type code fixes how many bytes are read from `value`, and memcpy spares it any alignment
  // need. Type 1 with the byte 0xFF reads an int8_t of -1 and stores it widened to 64 bits.
  WithShapeType(shape, [&](auto v) {
    std::memcpy(&v, value, sizeof v);
    if constexpr (std::is_floating_point_v<decltype(v)>) n->d = v;
    else n->i = v;
  });
  return Publish(n);
}

bool NumberGetValue(plugin_abi::ObjectRef number, int32_t type, void* out) {
  NumberObject* n = FindNumber(number);
  NumberShape shape = ShapeOf(type);
  if (!n || !shape.bytes || !out) return false;
  // The converted value is written even when it is inexact, so false may mean a clamped or rounded
  // result: 300 read as type 1 writes 127. Only refused arguments leave `out` untouched.
  return WithShapeType(shape, [&](auto v) {
    bool exact;
    if constexpr (std::is_floating_point_v<decltype(v)>) exact = ToFloat(*n, &v);
    else exact = ToInteger(*n, &v);
    std::memcpy(out, &v, sizeof v);
    return exact;
  });
}

int32_t NumberType(plugin_abi::ObjectRef number) {
  NumberObject* n = FindNumber(number);
  return n ? n->type : 0;
}

bool NumberValue(plugin_abi::ObjectRef number, int64_t* out) {
  NumberObject* n = FindNumber(number);
  if (!n || !out) return false;
  // Converted into a local first, so unlike NumberGetValue this leaves `out` alone when the number
  // is not exactly an int64_t.
  int64_t v;
  if (!ToInteger(*n, &v)) return false;
  *out = v;
  return true;
}

int32_t NumberCompare(plugin_abi::ObjectRef a, plugin_abi::ObjectRef b) {
  auto [oa, ob] = FindBoth(a, b);
  // As with StringCompare, -1 stands both for "less" and for an argument that is not a live
  // number.
  if (!oa || !ob || oa->kind != ObjectKind::kNumber || ob->kind != ObjectKind::kNumber) return -1;
  return CompareNumbers(*static_cast<NumberObject*>(oa), *static_cast<NumberObject*>(ob));
}

namespace {
int32_t CompareNumbers(const NumberObject& a, const NumberObject& b) {
  const NumberObject* na = &a;
  const NumberObject* nb = &b;
  // Two integers are compared as integers, so neighbours beyond the precision of a floating-point
  // type stay distinct. A mixed pair goes through long double, where 3 equals 3.0.
  if (!na->isFloat && !nb->isFloat) return na->i == nb->i ? 0 : na->i < nb->i ? -1 : 1;
  long double x = AsLongDouble(*na), y = AsLongDouble(*nb);
  bool xn = std::isnan(x), yn = std::isnan(y);
  if (xn || yn) return xn && yn ? 0 : xn ? -1 : 1;  // NaN equals NaN and sorts first
  return x == y ? 0 : x < y ? -1 : 1;
}
}  // namespace

// ---- Arrays ------------------------------------------------------------------------------------------

plugin_abi::ObjectRef NewMutableArray(bool standardCallbacks, int32_t capacity, bool counted) {
  if (capacity < 0 || !MayAllocate(counted)) return nullptr;
  auto* a = new ArrayObject;
  a->retains = standardCallbacks;
  a->capacity = capacity;
  return Publish(a);
}

bool ArrayAppend(plugin_abi::ObjectRef array, const void* value) {
  ArrayObject* a = FindArray(array);
  if (!a) return false;
  if (a->capacity > 0 && a->items.size() >= size_t(a->capacity)) return false;
  if (a->retains) {
    // Checked before Retain, which ignores a dead reference silently; the destructor would later
    // release something the array never held.
    if (!StorableInRetaining(value)) return false;
    Retain(static_cast<plugin_abi::ObjectRef>(value));
  }
  a->items.push_back(value);
  return true;
}

int32_t ArrayCount(plugin_abi::ObjectRef array) {
  ArrayObject* a = FindArray(array);
  return a ? int32_t(a->items.size()) : 0;
}

// The answer is borrowed: no reference is added, and it may die when the array drops it. Null
// means either a bad index or a stored null.
const void* ArrayAt(plugin_abi::ObjectRef array, int32_t index) {
  ArrayObject* a = FindArray(array);
  if (!a || index < 0 || size_t(index) >= a->items.size()) return nullptr;
  return a->items[size_t(index)];
}

bool ArrayRemoveAll(plugin_abi::ObjectRef array) {
  ArrayObject* a = FindArray(array);
  if (!a) return false;
  std::vector<const void*> gone;
  // The array is already empty when the releases run, so no released element can be reached
  // through it.
  gone.swap(a->items);
  if (a->retains)
    for (const void* v : gone) Release(static_cast<plugin_abi::ObjectRef>(v));
  return true;
}

// ---- Dictionaries ------------------------------------------------------------------------------------

plugin_abi::ObjectRef NewMutableDictionary(bool standardCallbacks, int32_t capacity, bool counted) {
  return NewDictionary(nullptr, nullptr, 0, standardCallbacks, standardCallbacks, true, capacity, counted);
}

plugin_abi::ObjectRef NewDictionary(const void* const* keys, const void* const* values, int32_t count,
                             bool keyCallbacks, bool valueCallbacks, bool isMutable,
                             int32_t capacity, bool counted) {
  if (count < 0 || capacity < 0 || (count > 0 && (!keys || !values))) return nullptr;
  // Compares the raw count, before duplicate keys collapse: two equal keys with a capacity of 1
  // are refused.
  if (capacity > 0 && count > capacity) return nullptr;
  // All pairs are checked before anything is allocated or retained, so a refusal has nothing to
  // undo.
  for (int32_t i = 0; i < count; ++i) {
    if (keyCallbacks && !Find(keys[i])) return nullptr;
    if (valueCallbacks && !StorableInRetaining(values[i])) return nullptr;
  }
  if (!MayAllocate(counted)) return nullptr;
  auto* d = new DictObject;
  d->retainKeys = keyCallbacks;
  d->retainValues = valueCallbacks;
  d->capacity = capacity;
  for (int32_t i = 0; i < count; ++i) {
    if (!keys[i]) continue;  // a null key is never stored (with key callbacks it was refused above)
    if (keyCallbacks) Retain(static_cast<plugin_abi::ObjectRef>(keys[i]));
    // Taken before a duplicate's old value is released below; otherwise a value given twice for
    // one key could lose its last reference in between.
    if (valueCallbacks) Retain(static_cast<plugin_abi::ObjectRef>(values[i]));
    ptrdiff_t at = FindEntry(*d, keys[i]);
    if (at < 0) {
      AddEntry(*d, keys[i], values[i]);
      continue;
    }
    // A repeated key keeps its first position and key object but takes the latest value: keys a,
    // b, a with values 1, 2, 3 give a = 3, b = 2.
    if (keyCallbacks) Release(static_cast<plugin_abi::ObjectRef>(keys[i]));  // the first key stays
    if (valueCallbacks) Release(static_cast<plugin_abi::ObjectRef>(d->entries[size_t(at)].second));
    d->entries[size_t(at)].second = values[i];
  }
  d->isMutable = isMutable;
  return Publish(d);
}

bool DictSet(plugin_abi::ObjectRef dict, const void* key, const void* value) {
  DictObject* d = FindDict(dict);
  if (!d || !d->isMutable || !key) return false;
  if (d->retainKeys && !Find(key)) return false;
  if (d->retainValues && !StorableInRetaining(value)) return false;
  ptrdiff_t at = FindEntry(*d, key);
  if (at < 0) {
    // Capacity limits new keys only; replacing the value of an existing key works in a full
    // dictionary.
    if (d->capacity > 0 && d->entries.size() >= size_t(d->capacity)) return false;
    // Comes before the two retains, so that an allocation failure thrown here leaves the reference
    // counts as they were.
    AddEntry(*d, key, value);
    if (d->retainKeys) Retain(static_cast<plugin_abi::ObjectRef>(key));
    if (d->retainValues) Retain(static_cast<plugin_abi::ObjectRef>(value));
    return true;
  }
  // The new value is retained before the old one is released, since they may be the same object
  // with a single reference.
  if (d->retainValues) Retain(static_cast<plugin_abi::ObjectRef>(value));
  const void* old = d->entries[size_t(at)].second;
  d->entries[size_t(at)].second = value;
  // Last, after the entry points at the new value, so the entry never refers to a destroyed
  // object.
  if (d->retainValues) Release(static_cast<plugin_abi::ObjectRef>(old));
  return true;
}

void DictReserve(plugin_abi::ObjectRef dict, int32_t count) {
  DictObject* d = FindDict(dict);
  if (!d || count <= 0) return;
  try {
    d->entries.reserve(size_t(count));
    // Sizes the table for the whole count at once: 100 entries need 200 slots and get 256. The
    // dictionary's capacity limit is not changed by this.
    GrowIndex(*d, size_t(count));
  } catch (const std::bad_alloc&) {
    // Only room made ahead: the entries still go in one by one.
  }
}

// The answer is borrowed, with no reference added. Null stands for a missing key as well as for a
// stored null value.
const void* DictGet(plugin_abi::ObjectRef dict, const void* key) {
  DictObject* d = FindDict(dict);
  if (!d || !key) return nullptr;
  ptrdiff_t at = FindEntry(*d, key);
  return at < 0 ? nullptr : d->entries[size_t(at)].second;
}

bool DictForEach(plugin_abi::ObjectRef dict, const std::function<void(const void*, const void*)>& fn) {
  DictObject* d = FindDict(dict);
  if (!d) return false;
  // fn may change or release the dictionary: the snapshot holds its own references meanwhile.
  auto snapshot = d->entries;
  // Copied because the dictionary may be gone by the time the snapshot's references are given
  // back; `d` is not touched after this.
  bool keys = d->retainKeys, values = d->retainValues;
  for (auto& [k, v] : snapshot) {
    if (keys) Retain(static_cast<plugin_abi::ObjectRef>(k));
    if (values) Retain(static_cast<plugin_abi::ObjectRef>(v));
  }
  // Runs without the registry lock, so `fn` may call any function here. It sees the entries as
  // they were at the start, in insertion order, and changes it makes do not affect the walk.
  for (auto& [k, v] : snapshot) fn(k, v);
  for (auto& [k, v] : snapshot) {
    if (keys) Release(static_cast<plugin_abi::ObjectRef>(k));
    if (values) Release(static_cast<plugin_abi::ObjectRef>(v));
  }
  return true;
}

}  // namespace kt
