// The metadata service: the annotations of movies and tracks in their two stored forms, reached
// as typed properties of class `meta` and removed with the `rmta` object command; and `objt`/`drty`,
// with which an editor marks the object that it changed.
//
// Stored forms (docs/movie-format.md, "annotations"):
//   udta  the user-data form, keyed by a user-data type (0xA9 or 0x40 and three letters), its
//         bytes in the encoding that the writer named, with the writer's locale;
//   mdta  the framework's metadata form, keyed by a common key ('albm'), normally in UTF-8.
// The framework knows the ten annotation kinds and pairs each common key with its user-data type,
// so that a store or a read under a common key in the user-data form reaches the paired type.
//
// Properties (on movies and tracks):
//   meta/meta  obdr  read: a new dictionary (+1: caller releases) of every stored item, keyed by a
//                    four-character string of the key's bytes in encoding 0 (so 0xA9 reads as the
//                    sign (c)), with the value as a string; the first item of a key wins.
//   meta/<key> obst  read: the value as a new string (+1: caller releases). Under a common key
//                    the metadata form answers first, then the user-data form of the paired type;
//                    under a user-data type the user-data form. kPropertyNotSupported when
//                    there is none.
//                    write: stores the string in the form that the attributes name (sfmt, loc ,
//                    vcod), replacing an item of the same form, key and locale (or one stored
//                    for every language).
//   objt/drty  bool  read and write: the modified flag of the movie (a track marks its movie).
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#include "abi/protocol.h"
#include "kinetrope/encodings.h"
#include "kinetrope/ledger.h"
#include "kinetrope/movie.h"
#include "kinetrope/metadata_values.h"
#include "kinetrope/properties.h"
#include "kinetrope/registry.h"

namespace kt {
namespace {

using plugin_abi::FourCC;
using plugin_abi::FourCC4;
using plugin_abi::Status;

// The metadata codes of abi/protocol.h, by the short names this file reads them by.
constexpr FourCC kMeta = plugin_abi::kMetadataClass;
constexpr FourCC kUdta = plugin_abi::kUserDataForm;
constexpr FourCC kMdta = plugin_abi::kMetadataItemForm;
constexpr FourCC kComn = plugin_abi::kCommonKeyFormat;

struct KindPair {
  FourCC common;
  FourCC userData;
};
constexpr KindPair kPairs[] = {
#define PELLOQUIN_ANNOTATION_KIND(key, userDataType, displayName) {FourCC4(key), userDataType},
#include "abi/annotation_kinds.def"
};

bool IsUserDataType(FourCC key) { return (key >> 24) == 0xA9 || (key >> 24) == 0x40; }

// The user-data type paired with a common key, or 0.
FourCC PairedUserDataType(FourCC common) {
  for (const KindPair& p : kPairs)
    if (p.common == common) return p.userData;
  return 0;
}

// The key's bytes as text for the call log.
std::string KeyText(FourCC key) { return enc::CodeText(key); }

// The attributes of a store or removal, checked: each known id once with its type and size.
struct Attributes {
  bool hasStorage = false, hasKeyFormat = false, hasLocale = false, hasEncoding = false,
       hasKey = false;
  FourCC storage = 0, keyFormat = 0, key = 0;
  std::string locale;
  uint32_t localeSize = 0;
  uint32_t encoding = 0;
};

bool Read32(const plugin_abi::MetadataAttribute& a, FourCC type, uint32_t* out) {
  if (a.type != type || a.size != 4 || !a.value) return false;
  std::memcpy(out, a.value, 4);
  return true;
}

// False for a malformed list: an attribute without a value, of another type or size, or a locale
// whose size is not its text plus one zero byte (size 0 stands for no locale).
bool ParseAttributes(const plugin_abi::MetadataAttribute* list, int32_t count, Attributes* out) {
  if (count < 0 || (count > 0 && !list)) return false;
  for (int32_t i = 0; i < count; ++i) {
    const plugin_abi::MetadataAttribute& a = list[i];
    switch (a.id) {
      case FourCC4("sfmt"):
        if (!Read32(a, FourCC4("code"), &out->storage)) return false;
        if (out->storage != kUdta && out->storage != kMdta) return false;
        out->hasStorage = true;
        break;
      case FourCC4("keyf"):
        if (!Read32(a, FourCC4("code"), &out->keyFormat)) return false;
        if (out->keyFormat != kUdta && out->keyFormat != kComn) return false;
        out->hasKeyFormat = true;
        break;
      case FourCC4("vcod"):
        if (!Read32(a, FourCC4("ui32"), &out->encoding)) return false;
        if (!enc::IsSupported(out->encoding)) return false;
        out->hasEncoding = true;
        break;
      case FourCC4("key "):
        if (!Read32(a, FourCC4("code"), &out->key)) return false;
        out->hasKey = true;
        break;
      case FourCC4("loc "): {
        if (a.type != FourCC4("cstr") || a.size > 4 || (a.size > 0 && !a.value)) return false;
        const char* text = static_cast<const char*>(a.value);
        if (a.size > 0) {
          if (text[a.size - 1] != 0 || std::strlen(text) != a.size - 1) return false;
          out->locale.assign(text, a.size - 1);
        }
        out->localeSize = a.size;
        out->hasLocale = true;
        break;
      }
      default: return false;
    }
  }
  return true;
}

std::string DescribeAttributes(const char* what, const Attributes& a) {
  std::string s = what;
  if (a.hasStorage) s += " sfmt=" + KeyText(a.storage);
  if (a.hasKeyFormat) s += " keyf=" + KeyText(a.keyFormat);
  if (a.hasLocale) s += " loc=" + a.locale + "/" + std::to_string(a.localeSize);
  if (a.hasEncoding) {
    char e[16];
    std::snprintf(e, sizeof e, "0x%X", unsigned(a.encoding));
    s += std::string(" vcod=") + e;
  }
  if (a.hasKey) s += " key=" + KeyText(a.key);
  return s;
}

void LogText(LogKind kind, uint32_t selector, FourCC a, FourCC b, plugin_abi::Token token,
             const std::string& text) {
  LogRecord record{};
  record.kind = kind;
  record.selector = selector;
  record.a = a;
  record.b = b;
  record.token = token;
  std::snprintf(record.text, sizeof record.text, "%s", text.c_str());
  Log(record);
}

// The key under which an item of `storage` is kept for a request under `key`: a user-data form
// keeps user-data types (a common key goes to its pair; 0 when it has none).
FourCC StoredKey(FourCC storage, FourCC key) {
  if (storage == kUdta && !IsUserDataType(key)) return PairedUserDataType(key);
  return key;
}

const MetadataItem* FindItem(const std::vector<MetadataItem>& items, FourCC storage, FourCC key) {
  if (key == 0) return nullptr;
  for (const MetadataItem& item : items)
    if (item.storage == storage && item.key == key) return &item;
  return nullptr;
}

// ---- meta/meta -------------------------------------------------------------------------------------

Status GetAll(const TokenTarget& t, void* value, uint32_t) {
  metadata::KeyedDictionary dict(TargetMetadata(t).size());
  if (!dict.ok()) return plugin_abi::kMemFullErr;
  for (const MetadataItem& item : TargetMetadata(t)) {
    // The dictionary holds strings: an item whose bytes do not read in its encoding has no
    // string to show and is left out, rather than hiding every other item.
    if (!metadata::Readable(item.value, item.encoding)) continue;
    if (!dict.Add(item.key, item.value, item.encoding)) return plugin_abi::kMemFullErr;
  }
  plugin_abi::ObjectRef result = dict.Finish();
  std::memcpy(value, &result, sizeof result);
  return 0;
}

KT_TYPED_PROPERTY(MetadataDictionary, kOnMovies | kOnTracks, kMeta, kMeta,
                  Reads(FourCC4("obdr"), sizeof(void*), &GetAll));

// ---- meta/<key> ------------------------------------------------------------------------------------

Status GetOne(FourCC key, const TokenTarget& t, void* value) {
  const std::vector<MetadataItem>& items = TargetMetadata(t);
  const MetadataItem* item = IsUserDataType(key)
      ? FindItem(items, kUdta, key)
      : FindItem(items, kMdta, key);
  if (!item) item = IsUserDataType(key) ? FindItem(items, kMdta, key)
                                        : FindItem(items, kUdta, PairedUserDataType(key));
  if (!item) return kPropertyNotSupported;
  plugin_abi::ObjectRef s = metadata::NewString(item->value, item->encoding);
  if (!s) return metadata::Readable(item->value, item->encoding) ? plugin_abi::kMemFullErr : plugin_abi::kParamErr;
  std::memcpy(value, &s, sizeof s);
  return 0;
}

Status SetOne(FourCC key, const TokenTarget& t, const PropertyWrite& w) {
  plugin_abi::ObjectRef string = nullptr;
  std::memcpy(&string, w.value, sizeof string);
  if (!metadata::IsString(string)) return plugin_abi::kParamErr;
  Attributes a;
  if (!ParseAttributes(w.attributes, w.attributeCount, &a) || !a.hasStorage) return plugin_abi::kParamErr;
  FourCC stored = StoredKey(a.storage, key);
  if (stored == 0) return kPropertyNotSupported;  // a common key without a user-data pair
  uint32_t encoding = a.hasEncoding ? a.encoding
                                    : (a.storage == kUdta ? plugin_abi::kEncodingClassicRoman : plugin_abi::kEncodingUTF8);
  MetadataItem item;
  item.storage = a.storage;
  item.key = stored;
  item.locale = a.locale;
  item.encoding = encoding;
  if (!metadata::EncodeExactly(string, encoding, &item.value)) return plugin_abi::kParamErr;
  std::vector<MetadataItem>& items = TargetMetadata(t);
  bool replaced = false;
  for (MetadataItem& old : items) {
    if (old.storage == item.storage && old.key == item.key &&
        (old.locale == item.locale || old.locale.empty())) {
      old = std::move(item);
      replaced = true;
      break;
    }
  }
  if (!replaced) items.push_back(std::move(item));
  return 0;
}

template <FourCC Key>
Status GetKey(const TokenTarget& t, void* value, uint32_t) {
  return GetOne(Key, t, value);
}
template <FourCC Key>
Status SetKey(const TokenTarget& t, const PropertyWrite& w) {
  return SetOne(Key, t, w);
}

// Both keys of every annotation kind: the common key and its user-data type.
template <size_t I>
struct RegisterPair {
  static constexpr FourCC kCommon = kPairs[I].common;
  static constexpr FourCC kUserData = kPairs[I].userData;
  inline static const TypedPropertyRegistrar common{TypedPropertyDef{
      kOnMovies | kOnTracks, kMeta, kCommon, Reads(FourCC4("obst"), sizeof(void*), &GetKey<kCommon>),
      Writes(FourCC4("obst"), sizeof(void*), &SetKey<kCommon>)}};
  inline static const TypedPropertyRegistrar userData{TypedPropertyDef{
      kOnMovies | kOnTracks, kMeta, kUserData, Reads(FourCC4("obst"), sizeof(void*), &GetKey<kUserData>),
      Writes(FourCC4("obst"), sizeof(void*), &SetKey<kUserData>)}};
};

template <size_t... I>
const void* UsePairs(std::index_sequence<I...>) {
  // Naming the registrars makes them part of the program.
  const void* used[] = {(&RegisterPair<I>::common)..., (&RegisterPair<I>::userData)...};
  return used[0];
}
[[maybe_unused]] const void* const kPairsUsed = UsePairs(std::make_index_sequence<std::size(kPairs)>());

// ---- objt/drty -------------------------------------------------------------------------------------

Status GetDirty(const TokenTarget& t, void* value, uint32_t) {
  *static_cast<uint8_t*>(value) = t.movie->info.modified ? 1 : 0;
  return 0;
}
Status SetDirty(const TokenTarget& t, const PropertyWrite& w) {
  t.movie->info.modified = *static_cast<const uint8_t*>(w.value) != 0;
  return 0;
}
KT_TYPED_PROPERTY(ObjectDirty, kOnMovies | kOnTracks, FourCC4("objt"), FourCC4("drty"),
                  Reads(FourCC4("bool"), 1, &GetDirty), Writes(FourCC4("bool"), 1, &SetDirty));

// ---- HostObjectCommand: cmd /rmta ------------------------------------------------------------------

// Removes every item of the named form and key whose locale is the one named (an item stored
// without a locale goes with any). 0 when one went, kPropertyNotSupported when none matched.
Status RemoveMetadata(const TokenTarget& t, const plugin_abi::MetadataAttribute* list, int32_t count) {
  Attributes a;
  if (!ParseAttributes(list, count, &a) || !a.hasStorage || !a.hasKey) return plugin_abi::kParamErr;
  FourCC keyFormat = a.hasKeyFormat ? a.keyFormat : (IsUserDataType(a.key) ? kUdta : kComn);
  if ((keyFormat == kUdta) != IsUserDataType(a.key)) return plugin_abi::kParamErr;
  FourCC stored = StoredKey(a.storage, a.key);
  LogText(kLogObjectCommand, plugin_abi::sel::HostObjectCommand, FourCC4("cmd "), FourCC4("rmta"),
          t.track ? t.track->token : t.movie->token, DescribeAttributes("rmta", a));
  if (stored == 0) return kPropertyNotSupported;
  std::vector<MetadataItem>& items = TargetMetadata(t);
  size_t before = items.size();
  std::erase_if(items, [&](const MetadataItem& item) {
    return item.storage == a.storage && item.key == stored &&
           (item.locale.empty() || !a.hasLocale || item.locale == a.locale);
  });
  return items.size() < before ? 0 : kPropertyNotSupported;
}

Status OpObjectCommand(plugin_abi::Token token, int32_t, int32_t, FourCC commandClass, FourCC command,
                       const plugin_abi::MetadataAttribute* attributes, int32_t attributeCount, int32_t) {
  if (Status injected = CheckFailure(plugin_abi::sel::HostObjectCommand, commandClass, command))
    return injected;
  auto lock = LockMovies();
  TokenTarget t;
  if (!ResolveToken(token, &t)) return kNoSuchObject;
  if (t.kind == TokenKind::Controller) return kPropertyNotSupported;  // keeps no annotations
  if (commandClass == FourCC4("cmd ") && command == FourCC4("rmta"))
    return RemoveMetadata(t, attributes, attributeCount);
  return kPropertyNotSupported;
}

}  // namespace
}  // namespace kt

KT_HANDLER(HostObjectCommand, &kt::OpObjectCommand);
