// Types and codes that the plug-in library and the framework share. This header includes nothing of
// either side: it is the one place where a shared layout, a status or a call selector is written.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace plugin_abi {

// A four-character code, most significant byte first: FourCC("cust") == 0x63757374.
using FourCC = uint32_t;
constexpr FourCC FourCC4(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
         (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

using Status = int32_t;  // 0 success, negative framework error otherwise
using Status16 = int16_t;  // the framework's narrow statuses, widened with their sign by callers
using Fixed = int32_t;   // signed 16.16
using Token = int32_t;   // names a movie, track or other framework object for typed properties

// Statuses, from the one list in abi/statuses.def.
enum : Status {
#define PELLOQUIN_STATUS(name, value) name = value,
#include "abi/statuses.def"
};

// Opaque framework objects; the library never looks inside them.
using ComponentInstance = struct ComponentInstanceRecord*;
using ObjectRef = const struct ObjectRecord*;
using Handle = char**;  // relocatable memory block
using Movie = struct MovieRecord*;
using Track = struct TrackRecord*;
using Media = struct MediaRecord*;
using UserData = struct UserDataRecord*;
using ItemContainer = struct ItemContainerRecord*;
using ItemId = int32_t;
using OffscreenWorld = struct OffscreenRecord*;
using Port = void*;

// Called by ObDictApply for each entry of a dictionary.
using ObDictApplier = void (*)(const void* key, const void* value, void* context);

// The layout of the object library's element callbacks records (the constants
// "kOBTypeArrayCallBacks", "kOBTypeDictionaryKeyCallBacks", "kOBTypeDictionaryValueCallBacks"): a
// version and the element functions. A container made with a null or an all-zero record has no
// callbacks: it keeps raw pointers and no references. The library passes these records by address
// and reads them only to tell that case.
struct ObCallbacks {
  int32_t version;
  const void* (*retain)(ObjectRef allocator, const void* value);
  void (*release)(ObjectRef allocator, const void* value);
  ObjectRef (*copyDescription)(const void* value);
  uint8_t (*equal)(const void* a, const void* b);
  uint32_t (*hash)(const void* value);
};

// Rectangle "qdrt": top, left, bottom, right.
struct Rect16 {
  int16_t top, left, bottom, right;
};
static_assert(sizeof(Rect16) == 8 && offsetof(Rect16, bottom) == 4);

// Matrix "matr": three rows of three; columns 0 and 1 are 16.16, column 2 is 2.30.
struct Matrix {
  int32_t m[3][3];
};
static_assert(sizeof(Matrix) == 36);
constexpr Matrix kIdentityMatrix = {{{0x00010000, 0, 0}, {0, 0x00010000, 0}, {0, 0, 0x40000000}}};

struct RGBColor16 {
  uint16_t red, green, blue;
};
static_assert(sizeof(RGBColor16) == 6);

// The eight colours of the drawing service's colour model, by their indices (HostSetForeColor,
// HostSetBackColor).
enum : int32_t {
  kColorBlack = 33,
  kColorYellow = 69,
  kColorMagenta = 137,
  kColorRed = 205,
  kColorCyan = 273,
  kColorGreen = 341,
  kColorBlue = 409,
  kColorWhite = 30,
};

// The request a streaming media handler fills for its information code "stat": the kind of
// statistics asked for ('qudr') and the item container that receives them; the last two words
// are reserved and 0. Four 32-bit words in the 32-bit library.
struct StreamStatisticsRequest {
  uint32_t kind;
  struct ItemContainerRecord* container;
  uint32_t reserved1;
  uint32_t reserved2;
};
#if defined(__i386__)
static_assert(sizeof(StreamStatisticsRequest) == 16);
#endif

// A string range for ObStringGetBytes, passed as a two-field record.
struct ObRange {
  int32_t location, length;
};

// One attribute of a metadata write or removal.
struct MetadataAttribute {
  FourCC id;
  FourCC type;
  uint32_t size;
  uint32_t reserved;
  const void* value;
};
static_assert(offsetof(MetadataAttribute, value) == 16);

// A channel layout, as the track's `audi`/`tlay` property and the audio-format service hold it:
// this head, then `descriptionCount` descriptions of 20 bytes, 12 + 20 n bytes in all. The tag
// names a predefined layout (kind in the high 16 bits, channel count in the low 16), or is 0 (the
// descriptions are the layout) or 0x00010000 (the bitmap is).
struct ChannelLayoutHead {
  uint32_t tag;
  uint32_t bitmap;
  uint32_t descriptionCount;
};
struct ChannelDescription {
  uint32_t label;
  uint32_t reserved[4];  // zero
};
static_assert(sizeof(ChannelLayoutHead) == 12 && sizeof(ChannelDescription) == 20);
constexpr uint32_t kLayoutTagDescriptions = 0;
constexpr uint32_t kLayoutTagBitmap = 0x00010000;

// An audio stream description (a sound description's `sdes`/`asbd`, a movie's `audi`/`dasd`) is
// 40 bytes; its channel count is the 32-bit word at byte 28.
constexpr uint32_t kStreamDescriptionSize = 40;
constexpr uint32_t kStreamChannelsOffset = 28;

// The block with which the framework calls a component and a component calls another. The
// parameters are pointer-sized words in the order of the routine's parameters after the storage.
constexpr int kMaxBlockParams = 8;
struct ParameterBlock {
  uint8_t flags;
  uint8_t paramBytes;
  int16_t selector;
  uintptr_t params[kMaxBlockParams];
};
static_assert(offsetof(ParameterBlock, selector) == 2);
static_assert(offsetof(ParameterBlock, params) == sizeof(void*));

// Component entry: `Brindle_<subtype>_ComponentDispatch`(block, storage).
using ComponentEntry = Status (*)(ParameterBlock* block, void* storage);

// A component routine run by CallComponentFunctionWithStorage: storage first, then the words of the
// block. Declared without parameters; the framework calls it with the routine's own arity.
using ComponentRoutine = void (*)();

// Selectors of the calls every component answers.
enum : int16_t {
  kSelectorOpen = -1,
  kSelectorClose = -2,
  kSelectorCanDo = -3,
  kSelectorVersion = -4,
  kSelectorTarget = -6,
  kSelectorGetPropertyInfo = -11,
  kSelectorGetProperty = -12,
  kSelectorSetProperty = -13,
  kSelectorBaseNotify = 2,
  // Calls on image importers and media handlers.
  kSelectorImporterDraw = 15,
  kSelectorImporterSetOffscreen = 16,
  kSelectorImporterSetBounds = 20,
  kSelectorImporterSetQuality = 25,
  kSelectorStreamGetInfo = 0x0101,
  kSelectorMediaSetTransferMode = 0x511,
  kSelectorMediaGetTransferMode = 0x512,
};

constexpr int32_t kComponentVersion = 0x00010001;

// Property flag bits, and the flag words that property tables use.
enum : uint32_t {
  kPropertySettable = 0x02,
  kPropertyGettable = 0x08,
  kPropertyIsObject = 0x40,  // the value is an object reference; reported, never tested
  kFlagsGetSet = kPropertyGettable | kPropertySettable,                     // 0x0A
  kFlagsGet = kPropertyGettable,                                            // 0x08
  kFlagsSet = kPropertySettable,                                            // 0x02
  kFlagsObjectGet = kPropertyIsObject | kPropertyGettable,                  // 0x48
  kFlagsObjectSet = kPropertyIsObject | kPropertySettable,                  // 0x42
  kFlagsObjectGetSet = kPropertyIsObject | kPropertyGettable | kPropertySettable,  // 0x4A
};

// The size of a property whose value is a pointer (a picture, an object reference): one word,
// 4 bytes in the 32-bit library.
inline constexpr uint32_t kPointerSize = uint32_t(sizeof(void*));

// Object library number types.
enum : int32_t {
  kNumberSInt32 = 3,
  kNumberLong = 10,
};

// Object library text encodings.
enum : uint32_t {
  kEncodingClassicRoman = 0,
  kEncodingUTF16 = 0x0100,
  kEncodingWindowsLatin1 = 0x0500,
  kEncodingASCII = 0x0600,
  kEncodingUTF8 = 0x08000100,
};

}  // namespace plugin_abi
