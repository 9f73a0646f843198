// The host operations of group 0x0032, the object library: each checks its arguments against the
// registry of live objects (kinetrope/objects/objects.h) and answers its failure value for anything else.
// A failure configured with the control API (AddFailure, for the operation's selector) makes a
// creating or looking-up operation answer null / 0 without doing its work.
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "kinetrope/core/ledger.h"
#include "kinetrope/objects/objects.h"
#include "kinetrope/core/registry.h"

namespace kt {
namespace {

using plugin_abi::ObjectRef;

bool Configured(uint32_t selector) { return CheckFailure(selector) != 0; }

void ObjRelease(ObjectRef object) { Release(object); }

ObjectRef ArrayCreateMutable(ObjectRef allocator, int32_t capacity, const void* callbacks) {
  if (Configured(plugin_abi::sel::ObArrayCreateMutable) || !UsableAllocator(allocator)) return nullptr;
  CallbacksKind kind = KindOfCallbacks(callbacks, ArrayCallbacks());
  if (kind == CallbacksKind::kRefused) return nullptr;
  return NewMutableArray(kind == CallbacksKind::kStandard, capacity);
}

int32_t ArrayCountOp(ObjectRef array) { return ArrayCount(array); }
// An index outside a live array is a caller's fault the framework would not forgive: null, and
// recorded as misuse, so that a test sees a loop that runs one element too far.
const void* ArrayAtOp(ObjectRef array, int32_t index) {
  int32_t count = ArrayCount(array);
  if (KindOf(array) == ObjectKind::kArray && (index < 0 || index >= count))
    LogMisuse(plugin_abi::sel::ObArrayAt, "ObArrayAt with an index outside the array");
  return ArrayAt(array, index);
}
void ArrayAppendOp(ObjectRef array, const void* value) { ArrayAppend(array, value); }
void ArrayRemoveAllOp(ObjectRef array) { ArrayRemoveAll(array); }

// The dictionary's two callbacks records as NewDictionary takes them; false when one is refused.
bool DictionaryCallbacks(const void* keyCallbacks, const void* valueCallbacks, bool* retainKeys,
                         bool* retainValues) {
  CallbacksKind keys = KindOfCallbacks(keyCallbacks, DictionaryKeyCallbacks());
  CallbacksKind values = KindOfCallbacks(valueCallbacks, DictionaryValueCallbacks());
  *retainKeys = keys == CallbacksKind::kStandard;
  *retainValues = values == CallbacksKind::kStandard;
  return keys != CallbacksKind::kRefused && values != CallbacksKind::kRefused;
}

ObjectRef DictCreate(ObjectRef allocator, const void** keys, const void** values, int32_t count,
                     const void* keyCallbacks, const void* valueCallbacks) {
  if (Configured(plugin_abi::sel::ObDictCreate) || !UsableAllocator(allocator)) return nullptr;
  bool retainKeys, retainValues;
  if (!DictionaryCallbacks(keyCallbacks, valueCallbacks, &retainKeys, &retainValues)) return nullptr;
  return NewDictionary(keys, values, count, retainKeys, retainValues, false, 0);
}

ObjectRef DictCreateMutable(ObjectRef allocator, int32_t capacity, const void* keyCallbacks,
                            const void* valueCallbacks) {
  if (Configured(plugin_abi::sel::ObDictCreateMutable) || !UsableAllocator(allocator)) return nullptr;
  bool retainKeys, retainValues;
  if (!DictionaryCallbacks(keyCallbacks, valueCallbacks, &retainKeys, &retainValues)) return nullptr;
  return NewDictionary(nullptr, nullptr, 0, retainKeys, retainValues, true, capacity);
}

const void* DictGetOp(ObjectRef dict, const void* key) { return DictGet(dict, key); }

void DictApply(ObjectRef dict, plugin_abi::ObDictApplier applier, void* context) {
  if (!applier) return;
  DictForEach(dict, [&](const void* k, const void* v) { applier(k, v, context); });
}

void DictSetOp(ObjectRef dict, const void* key, const void* value) { DictSet(dict, key, value); }

ObjectRef NumberCreate(ObjectRef allocator, int32_t type, const void* value) {
  if (Configured(plugin_abi::sel::ObNumberCreate) || !UsableAllocator(allocator)) return nullptr;
  return NewNumber(type, value);
}

uint8_t NumberGetValueOp(ObjectRef number, int32_t type, void* out) {
  return NumberGetValue(number, type, out) ? 1 : 0;
}

int32_t NumberCompareOp(ObjectRef a, ObjectRef b, void*) { return NumberCompare(a, b); }

ObjectRef StringFromPascalBytes(ObjectRef allocator, const uint8_t* pascal, uint32_t encoding) {
  if (Configured(plugin_abi::sel::ObStringFromPascalBytes) || !UsableAllocator(allocator) || !pascal)
    return nullptr;
  return NewStringWithBytes(pascal + 1, pascal[0], encoding, false);
}

ObjectRef StringCreateOverBuffer(ObjectRef allocator, const char* bytes, uint32_t encoding,
                                 ObjectRef deallocator) {
  if (Configured(plugin_abi::sel::ObStringCreateOverBuffer) || !UsableAllocator(allocator)) return nullptr;
  if (deallocator && KindOf(deallocator) != ObjectKind::kAllocator) return nullptr;
  ObjectRef s = NewStringOverBuffer(bytes, encoding);
  // The framework would free the buffer with such a deallocator when the string goes; the model
  // never frees a caller's buffer and notes that the caller handed it over.
  if (s && deallocator != NullAllocator())
    LogMisuse(plugin_abi::sel::ObStringCreateOverBuffer,
                 "ObStringCreateOverBuffer with a deallocator other than kOBAllocatorNull");
  return s;
}

ObjectRef StringCopy(ObjectRef allocator, ObjectRef string) {
  if (Configured(plugin_abi::sel::ObStringCopy) || !UsableAllocator(allocator)) return nullptr;
  return NewStringCopy(string);
}

ObjectRef StringCreateWithFormatList(ObjectRef allocator, ObjectRef options, ObjectRef format,
                                     va_list arguments) {
  if (Configured(plugin_abi::sel::ObStringCreateWithFormatList) || !UsableAllocator(allocator))
    return nullptr;
  if (options && KindOf(options) != ObjectKind::kDictionary) return nullptr;
  return NewStringWithFormat(format, arguments);
}

ObjectRef MutableStringCreate(ObjectRef allocator, int32_t maxLength) {
  if (Configured(plugin_abi::sel::ObMutableStringCreate) || !UsableAllocator(allocator)) return nullptr;
  return NewMutableString(maxLength);
}

int32_t StringLengthOp(ObjectRef string) { return StringLength(string); }

// The two string conversions record the arguments that shape their bytes (kLogHostCall): the
// loss byte and whether an external representation is asked for, which change nothing for most
// texts and encodings.
int32_t StringGetBytesOp(ObjectRef string, plugin_abi::ObRange range, uint32_t encoding, uint8_t lossByte,
                         uint8_t isExternal, uint8_t* buffer, int32_t bufferSize,
                         int32_t* usedBytesOut) {
  LogHostCall(plugin_abi::sel::ObStringGetBytes, {lossByte, isExternal, encoding, bufferSize});
  return StringGetBytes(string, range, encoding, lossByte, isExternal != 0, buffer, bufferSize,
                        usedBytesOut);
}

ObjectRef StringCreateWithBytes(ObjectRef allocator, const uint8_t* bytes, int32_t count,
                                uint32_t encoding, uint8_t isExternal) {
  LogHostCall(plugin_abi::sel::ObStringCreateWithBytes, {count, encoding, isExternal});
  if (Configured(plugin_abi::sel::ObStringCreateWithBytes) || !UsableAllocator(allocator)) return nullptr;
  return NewStringWithBytes(bytes, count, encoding, isExternal != 0);
}

int32_t StringCompareOp(ObjectRef a, ObjectRef b, uint32_t options) { return StringCompare(a, b, options); }

void MutableStringAppendOp(ObjectRef string, ObjectRef appended) { MutableStringAppend(string, appended); }

ObjectRef StringConstant(const char* text) {
  if (Configured(plugin_abi::sel::ObStringConstant) || !text) return nullptr;
  return ConstantString(text);
}

// The names HideConstant took out, as an older framework lacks them [any thread].
std::mutex gHiddenMutex;
std::set<std::string> gHidden;

bool Hidden(const char* name) {
  std::lock_guard lock(gHiddenMutex);
  return name && gHidden.count(name) != 0;
}

const void* LookupConstantOp(const char* name) {
  if (Configured(plugin_abi::sel::ObLookupConstant) || Hidden(name)) return nullptr;
  return LookupConstant(name);
}

}  // namespace

KT_HANDLER(ObRelease, &ObjRelease);
KT_HANDLER(ObArrayCreateMutable, &ArrayCreateMutable);
KT_HANDLER(ObArrayCount, &ArrayCountOp);
KT_HANDLER(ObArrayAt, &ArrayAtOp);
KT_HANDLER(ObArrayAppend, &ArrayAppendOp);
KT_HANDLER(ObArrayRemoveAll, &ArrayRemoveAllOp);
KT_HANDLER(ObDictCreate, &DictCreate);
KT_HANDLER(ObDictCreateMutable, &DictCreateMutable);
KT_HANDLER(ObDictGet, &DictGetOp);
KT_HANDLER(ObDictApply, &DictApply);
KT_HANDLER(ObDictSet, &DictSetOp);
KT_HANDLER(ObNumberCreate, &NumberCreate);
KT_HANDLER(ObNumberGetValue, &NumberGetValueOp);
KT_HANDLER(ObNumberCompare, &NumberCompareOp);
KT_HANDLER(ObStringFromPascalBytes, &StringFromPascalBytes);
KT_HANDLER(ObStringCreateOverBuffer, &StringCreateOverBuffer);
KT_HANDLER(ObStringCopy, &StringCopy);
KT_HANDLER(ObStringCreateWithFormatList, &StringCreateWithFormatList);
KT_HANDLER(ObMutableStringCreate, &MutableStringCreate);
KT_HANDLER(ObStringLength, &StringLengthOp);
KT_HANDLER(ObStringGetBytes, &StringGetBytesOp);
KT_HANDLER(ObStringCreateWithBytes, &StringCreateWithBytes);
KT_HANDLER(ObStringCompare, &StringCompareOp);
KT_HANDLER(ObMutableStringAppend, &MutableStringAppendOp);
KT_HANDLER(ObStringConstant, &StringConstant);
KT_HANDLER(ObLookupConstant, &LookupConstantOp);

void HideConstant(const char* name) {
  std::lock_guard lock(gHiddenMutex);
  if (name) gHidden.insert(name);
}

void ShowHiddenConstants() {
  std::lock_guard lock(gHiddenMutex);
  gHidden.clear();
}

}  // namespace kt
