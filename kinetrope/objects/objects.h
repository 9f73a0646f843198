// The object library of the stand-in: reference-counted arrays, dictionaries, strings, numbers and
// allocators, the named constants, and the standard element callbacks. The host operations of group
// 0x0032 (object_operations.cpp) are thin wrappers over this; the rest of the stand-in (movie
// model, base helper, metadata) makes and reads objects through it as well.
//
// Every ObjectRef argument is looked up in the registry of live objects before it is touched: a
// pointer that is not a live object, or an object of another kind, gives the function's failure
// answer (false / 0 / null / nothing done) and is never dereferenced.
//
// Ownership: "+1" results belong to the caller, who releases them (Release / ObRelease);
// "borrowed" results stay owned by the container or the library. Constants (ObStringConstant
// strings, the two allocators) live for the life of the process, are not counted as live, and
// Retain/Release on them do nothing. Every other object counts as live (LiveObjectCount, the
// control interface's kLiveObject) from its creation to its last release.
//
// Allocation failure: every function that makes an object asks kt::AllocationFails() first when
// `counted` is true (the default: the object is made on behalf of a caller) and answers null,
// with nothing allocated, when it says so. Pass counted = false for the model's own state.
//
// Threads: the registry and the reference counts are guarded by one mutex, so that different
// objects may be used from different threads at once. An object's contents are not guarded: one
// object is used by one thread at a time. [any thread] unless noted.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "abi/types.h"

namespace kt {

enum class ObjectKind : int32_t {
  kNone = 0,  // not a live object
  kArray,
  kDictionary,
  kString,
  kNumber,
  kAllocator,
};

// ---- Any object ----------------------------------------------------------------------------------
ObjectKind KindOf(plugin_abi::ObjectRef ref);  // kNone when `ref` is not a live object
// The live objects that are not constants: what the control interface reports as kLiveObject.
int32_t LiveObjectCount();
// +1 on a live, non-constant object; nothing otherwise.
void Retain(plugin_abi::ObjectRef ref);
// -1; the object goes with its last reference. Null, constants: nothing. A pointer that is not a
// live object: nothing, and a kLogMisuse record "ObRelease of a dead object".
void Release(plugin_abi::ObjectRef ref);

// ---- Named constants ---------------------------------------------------------------------------
// The ObLookupConstant answer for a name: the address of the variable holding the allocator
// ("kOBAllocatorDefault", "kOBAllocatorNull") or of a callbacks record ("kOBTypeArrayCallBacks",
// "kOBTypeDictionaryKeyCallBacks", "kOBTypeDictionaryValueCallBacks"); null for any other name.
const void* LookupConstant(const char* name);
plugin_abi::ObjectRef DefaultAllocator();  // borrowed, constant
plugin_abi::ObjectRef NullAllocator();     // borrowed, constant: as a deallocator, "never free"
const void* ArrayCallbacks();
const void* DictionaryKeyCallbacks();
const void* DictionaryValueCallbacks();
// What a creating operation makes of the callbacks record it is given, for a container whose
// standard record is `standard`: that record gives a container that retains what is put into it;
// null or an all-zero record (what a framework older than the gate answers for every constant)
// gives one that keeps raw pointers and no references; anything else is refused. A pointer that is
// not a live object nor one of the standard records is read as a record, as the framework reads
// it: it must point at readable memory of a record's size.
enum class CallbacksKind { kStandard, kNone, kRefused };
CallbacksKind KindOfCallbacks(const void* callbacks, const void* standard);
// True for null, the default allocator, or any live allocator except the null allocator (which
// cannot allocate): the allocators a creating operation accepts.
bool UsableAllocator(plugin_abi::ObjectRef allocator);

// ---- Strings -----------------------------------------------------------------------------------
// Strings keep UTF-16 code units. Encodings: plugin_abi::kEncoding* (kinetrope/objects/encodings.h).
plugin_abi::ObjectRef NewStringFromUtf8(std::string_view text, bool counted = true);  // +1; null if malformed
// +1; null when the bytes are not valid in the encoding or the encoding is unsupported.
plugin_abi::ObjectRef NewStringWithBytes(const uint8_t* bytes, int32_t count, uint32_t encoding,
                                  bool isExternal, bool counted = true);
// +1; a string over the caller's zero-terminated buffer, which is not copied: every read decodes
// the buffer as it is then (malformed bytes read as U+FFFD). The buffer stays the caller's and is
// never freed here. Null when the bytes are not valid in the encoding now.
plugin_abi::ObjectRef NewStringOverBuffer(const char* bytes, uint32_t encoding, bool counted = true);
// +1; an empty mutable string; maxLength 0 = no limit (an append that would pass it does nothing).
plugin_abi::ObjectRef NewMutableString(int32_t maxLength, bool counted = true);
plugin_abi::ObjectRef NewStringCopy(plugin_abi::ObjectRef string, bool counted = true);  // +1 immutable copy; null if not a string
// Borrowed, constant, interned: the same text always gives the same object. Null for malformed UTF-8.
plugin_abi::ObjectRef ConstantString(std::string_view utf8);
// +1; printf-style over exactly one 32-bit integer argument, the one the library passes, read once
// whatever the format holds: %d %i (signed), %u %x %X %o (unsigned) with flags, width and
// precision; every other conversion (%s, %@, %c, %f, ...) prints the integer as %d would; `*`
// reads no argument; length modifiers are ignored; %% is a percent sign. `arguments` is copied
// before it is read.
plugin_abi::ObjectRef NewStringWithFormat(plugin_abi::ObjectRef format, va_list arguments, bool counted = true);

bool StringToUtf16(plugin_abi::ObjectRef string, std::u16string* out);  // false (out untouched) if not a string
bool StringToUtf8(plugin_abi::ObjectRef string, std::string* out);      // false (out untouched) if not a string
int32_t StringLength(plugin_abi::ObjectRef string);                     // UTF-16 units; 0 if not a string
// False (nothing done) when `string` is not mutable, `appended` is not a string, or the limit
// would be passed.
bool MutableStringAppend(plugin_abi::ObjectRef string, plugin_abi::ObjectRef appended);
// 0 when equal, -1 / 1 by UTF-16 code unit order. Option bit 1: ASCII case folded. Any argument
// that is not a string: -1 (never "equal").
int32_t StringCompare(plugin_abi::ObjectRef a, plugin_abi::ObjectRef b, uint32_t options);
// ObStringGetBytes: converts the units of `range` into `encoding`; answers the units converted and
// writes the bytes used (when usedBytesOut is not null). Null buffer: measures only. Loss byte 0:
// a character the encoding lacks ends the conversion; otherwise the loss byte replaces it. Never
// writes past bufferSize: stops at the last whole character that fits. A bad string, range or
// encoding answers 0 with 0 bytes used.
int32_t StringGetBytes(plugin_abi::ObjectRef string, plugin_abi::ObRange range, uint32_t encoding,
                       uint8_t lossByte, bool isExternal, uint8_t* buffer, int32_t bufferSize,
                       int32_t* usedBytesOut);

// ---- Numbers -----------------------------------------------------------------------------------
// Number types: 1/7 8-bit, 2/8 16-bit, 3/9/10 32-bit (10, "long", is 32-bit in the framework on
// every target), 4/11 64-bit signed integers; 5/12 float; 6/13/16 double.
plugin_abi::ObjectRef NewNumber(int32_t type, const void* value, bool counted = true);  // +1; null for a bad type
// Writes the value converted to `type`; answers true when the conversion is exact. A lossy one
// (out of range, a fraction) writes the nearest value and answers false. Not a number or a bad
// type: false, nothing written.
bool NumberGetValue(plugin_abi::ObjectRef number, int32_t type, void* out);
int32_t NumberType(plugin_abi::ObjectRef number);  // as made; 0 for no live number
// Constants a test took out of ObLookupConstant (Kinetrope_HideConstant), and all of them back.
void HideConstant(const char* name);
void ShowHiddenConstants();
bool NumberValue(plugin_abi::ObjectRef number, int64_t* out);  // integral numbers only; false otherwise
// 0 when equal, -1 / 1 otherwise. An argument that is not a number: -1 (never "equal").
int32_t NumberCompare(plugin_abi::ObjectRef a, plugin_abi::ObjectRef b);

// ---- Arrays ------------------------------------------------------------------------------------
// +1. standardCallbacks: retains what is put in and releases it when removed or when the array
// goes; otherwise the elements are raw pointer-sized values. capacity 0 = no limit; < 0: null.
plugin_abi::ObjectRef NewMutableArray(bool standardCallbacks, int32_t capacity = 0, bool counted = true);
// False (nothing done) when not an array, full, or (standard callbacks) the value is neither null
// nor a live object.
bool ArrayAppend(plugin_abi::ObjectRef array, const void* value);
int32_t ArrayCount(plugin_abi::ObjectRef array);                // 0 if not an array
const void* ArrayAt(plugin_abi::ObjectRef array, int32_t index);  // borrowed; null if out of range
bool ArrayRemoveAll(plugin_abi::ObjectRef array);

// ---- Dictionaries ------------------------------------------------------------------------------
// A null key is never stored and never found: DictSet of one does nothing, DictGet of one finds
// nothing, and NewDictionary passes over an entry with one (with key callbacks it refuses it).
// Entries keep the order in which their keys were first set. With key callbacks, keys are
// retained, string keys compare by content and number keys by value; without, keys compare by raw
// value. Value callbacks retain values. An immutable dictionary refuses DictSet.
// +1; capacity 0 = no limit, < 0: null.
plugin_abi::ObjectRef NewMutableDictionary(bool standardCallbacks, int32_t capacity = 0,
                                    bool counted = true);
// +1; ObDictCreate: immutable, `count` entries from the two arrays (a later duplicate key wins).
// Null when count < 0, an array is missing for count > 0, or (with callbacks) an entry is not an
// object.
plugin_abi::ObjectRef NewDictionary(const void* const* keys, const void* const* values, int32_t count,
                             bool keyCallbacks, bool valueCallbacks, bool isMutable,
                             int32_t capacity, bool counted = true);
// False (nothing done) when not a mutable dictionary, full for a new key, or (with callbacks) the
// key or value is not a live object.
bool DictSet(plugin_abi::ObjectRef dict, const void* key, const void* value);
const void* DictGet(plugin_abi::ObjectRef dict, const void* key);  // borrowed; null when absent
// Makes room for `count` entries ahead, for a dictionary about to be filled; what it answers does
// not change (nor does its capacity limit).
void DictReserve(plugin_abi::ObjectRef dict, int32_t count);
// Calls fn(key, value) for each entry in order, over a snapshot taken first (fn may change the
// dictionary or release it). False if not a dictionary.
bool DictForEach(plugin_abi::ObjectRef dict, const std::function<void(const void*, const void*)>& fn);

}  // namespace kt
