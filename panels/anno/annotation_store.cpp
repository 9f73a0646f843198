#include "panels/anno/annotation_store.h"

#include <cstdint>

#include "abi/protocol.h"
#include "framework/allocator/allocator.h"
#include "framework/stale_list.h"
#include "host/operations.h"

namespace panels::anno {
namespace {

using plugin_abi::FourCC;
using plugin_abi::FourCC4;
using plugin_abi::MetadataAttribute;
using plugin_abi::Status;

using plugin_abi::kCommonKeyFormat;
using plugin_abi::kMetadataClass;
using plugin_abi::kMetadataItemForm;
using plugin_abi::kUserDataForm;
constexpr uint32_t kStoreFlags = 0x60;
constexpr int32_t kConversionBufferSize = 1024;

// Zero-initialised: no code runs at load time for either.
AnnotationLanguage gLanguage;
alignas(4) uint8_t gConversionBuffer[kConversionBufferSize];  // in use during one write only

MetadataAttribute Attribute(FourCC id, FourCC type, uint32_t size, const void* value) {
  return {id, type, size, 0, value};
}

// The framework's null allocator: as a deallocator, "never free".
plugin_abi::ObjectRef NullAllocator() {
  auto* slot = static_cast<const plugin_abi::ObjectRef*>(host::ObLookupConstant("kOBAllocatorNull"));
  return slot ? *slot : nullptr;
}

// The text of `value` in `encoding` in a zero-terminated buffer: the shared one when it fits,
// else one of its own. Empty (no buffer) when nothing converts.
class Converted {
 public:
  Converted(plugin_abi::ObjectRef value, uint32_t encoding) {
    plugin_abi::ObRange range{0, host::ObStringLength(value)};
    int32_t bytes = 0;
    if (host::ObStringGetBytes(value, range, encoding, 0, 0, nullptr, 0, &bytes) == 0) return;
    // UTF-16 ends with a zero unit, every other encoding with a zero byte.
    int32_t terminator = encoding == plugin_abi::kEncodingUTF16 ? 2 : 1;
    if (bytes < 0 || bytes > INT32_MAX - terminator) return;
    uint8_t* buffer = gConversionBuffer;
    if (bytes + terminator > kConversionBufferSize) {
      buffer = static_cast<uint8_t*>(framework::AllocateZeroed(size_t(bytes + terminator)));
      if (!buffer) return;
    }
    int32_t used = 0;
    if (host::ObStringGetBytes(value, range, encoding, 0, 0, buffer, bytes, &used) == 0 ||
        used <= 0) {
      if (buffer != gConversionBuffer) framework::FreeMemory(buffer);
      return;
    }
    for (int32_t i = 0; i < terminator; ++i) buffer[used + i] = 0;
    buffer_ = buffer;
    size_ = used;
  }
  ~Converted() {
    if (buffer_ && buffer_ != gConversionBuffer) framework::FreeMemory(buffer_);
  }
  Converted(const Converted&) = delete;
  Converted& operator=(const Converted&) = delete;

  const uint8_t* bytes() const { return buffer_; }
  int32_t size() const { return size_; }

 private:
  uint8_t* buffer_ = nullptr;
  int32_t size_ = 0;
};

Status Store(plugin_abi::Token target, FourCC key, plugin_abi::ObjectRef string, FourCC storage,
             uint32_t encoding) {
  const AnnotationLanguage& l = gLanguage;
  MetadataAttribute attributes[3] = {
      Attribute(FourCC4("sfmt"), FourCC4("code"), 4, &storage),
      Attribute(FourCC4("loc "), FourCC4("cstr"), l.textLength, l.text),
      Attribute(FourCC4("vcod"), FourCC4("ui32"), 4, &encoding),
  };
  return host::HostSetTypedProperty(target, kMetadataClass, key, FourCC4("obst"), &string, sizeof string,
                                    kStoreFlags, attributes, 3);
}

// The user-data form, in the language's encoding, over the converted bytes without copying them.
void StoreUserDataForm(plugin_abi::ObjectRef value, FourCC key, plugin_abi::Token target) {
  uint32_t encoding = gLanguage.textEncoding;
  Converted text(value, encoding);
  if (!text.bytes()) return;
  // Wrapped without a copy, with the null allocator as deallocator so that the framework never
  // frees the panel's buffer. Where the framework does not name that allocator (an older one),
  // a null deallocator would mean "free with the default allocator": the bytes are copied instead.
  plugin_abi::ObjectRef neverFree = NullAllocator();
  plugin_abi::ObjectRef string =
      neverFree ? host::ObStringCreateOverBuffer(framework::DefaultAllocator(),
                                                 reinterpret_cast<const char*>(text.bytes()),
                                                 encoding, neverFree)
                : host::ObStringCreateWithBytes(framework::DefaultAllocator(), text.bytes(),
                                                int32_t(text.size()), encoding, 0);
  if (!string) return;
  Store(target, key, string, kUserDataForm, encoding);  // its status is not kept
  host::ObRelease(string);
}

// The framework metadata form, in UTF-8, as a copy. Answers the store's status, or 0 when the
// form was not stored.
Status StoreMetadataForm(plugin_abi::ObjectRef value, FourCC key, plugin_abi::Token target) {
  Converted text(value, plugin_abi::kEncodingUTF8);
  if (!text.bytes()) return plugin_abi::kNoErr;
  plugin_abi::ObjectRef string = host::ObStringCreateWithBytes(framework::DefaultAllocator(), text.bytes(),
                                                        text.size(), plugin_abi::kEncodingUTF8, 0);
  if (!string) return plugin_abi::kNoErr;
  Status status = Store(target, key, string, kMetadataItemForm, plugin_abi::kEncodingUTF8);
  host::ObRelease(string);
  return status;
}

void Remove(plugin_abi::Token target, FourCC storage, FourCC keyFormat, FourCC key) {
  const AnnotationLanguage& l = gLanguage;
  MetadataAttribute attributes[4] = {
      Attribute(FourCC4("sfmt"), FourCC4("code"), 4, &storage),
      Attribute(FourCC4("keyf"), FourCC4("code"), 4, &keyFormat),
      Attribute(FourCC4("loc "), FourCC4("cstr"), l.textLength, l.text),
      Attribute(FourCC4("key "), FourCC4("code"), 4, &key),
  };
  host::HostObjectCommand(target, 0, 0, FourCC4("cmd "), FourCC4("rmta"), attributes, 4, 0);
}

}  // namespace

const AnnotationLanguage& SetUpAnnotationLanguage() {
  AnnotationLanguage& l = gLanguage;
  if (l.setUp) return l;

  l.language = 0x7FFF;
  plugin_abi::ItemContainer preferences = nullptr;
  if (host::HostGetPreferenceItems(FourCC4("lang"), 0, &preferences) == 0) {
    plugin_abi::ItemId item = host::HostFindChildItemById(preferences, 0, FourCC4("lang"), 1, nullptr);
    uint16_t language = 0;
    if (item && host::HostCopyItemData(preferences, item, 0, 2, &language, nullptr) == 0)
      l.language = language;
  }
  if (preferences) host::HostDisposeItemContainer(preferences);

  uint32_t encoding = 0xFFFF;
  host::HostTextEncodingForLanguage(l.language, 0, &encoding, nullptr);
  l.textEncoding = encoding == 0xFFFF ? plugin_abi::kEncodingWindowsLatin1 : encoding;

  uint32_t three = 0, two = 0;
  if (l.language == 0x7FFF ||
      host::HostLanguageCodeText(l.language, 6, &three, &two, nullptr, nullptr, nullptr) != 0) {
    l.text[0] = 'e', l.text[1] = 'n', l.text[2] = 0;
    l.textLength = 3;
  } else if (two & 0xFFFF) {
    l.text[0] = char(two >> 8), l.text[1] = char(two), l.text[2] = 0;
    l.textLength = 3;
  } else if (three) {
    l.text[0] = char(three >> 24), l.text[1] = char(three >> 16), l.text[2] = char(three >> 8);
    l.text[3] = 0;
    l.textLength = 4;
  } else {
    l.text[0] = 0;
    l.textLength = 0;
  }
  l.setUp = true;
  return l;
}

void RemoveAnnotation(plugin_abi::Token target, const AnnotationKind& kind) {
  SetUpAnnotationLanguage();
  Remove(target, kUserDataForm, kUserDataForm, kind.userDataType);
  Remove(target, kMetadataItemForm, kCommonKeyFormat, kind.key);
}

Status WriteAnnotation(plugin_abi::ObjectRef value, FourCC key, plugin_abi::Token target) {
  SetUpAnnotationLanguage();
  uint8_t first = uint8_t(key >> 24);
  bool userDataKey = first == 0x40 || first == 0xA9;
  Status status = plugin_abi::kNoErr;
  StoreUserDataForm(value, key, target);
  if (!userDataKey) status = StoreMetadataForm(value, key, target);
  uint8_t modified = 1;
  host::HostSetTypedProperty(target, FourCC4("objt"), FourCC4("drty"), FourCC4("bool"), &modified,
                             1, 0, nullptr, 0);
  return status;
}

}  // namespace panels::anno
