// The annotations panel: which of the ten annotation kinds the target carries and their values, as
// one dictionary of two parallel arrays ("anno": the kinds' keys as numbers, "valu": the values as
// strings). A get reads them from the target's metadata; a set removes the kinds the user cleared
// and writes the ones the dictionary carries, in both stored forms.
#include <iterator>

#include "framework/entry.h"
#include "framework/property.h"
#include "framework/stale_list.h"
#include "host/operations.h"
#include "panels/anno/annotation_kinds.h"
#include "panels/anno/annotation_store.h"
#include "framework/dictionary_panel.h"

namespace {

using namespace plugin_abi;
using framework::GetCall;
using framework::PanelInstance;
using framework::SetCall;
using framework::DictionaryPanelInstance;
using panels::anno::AnnotationKind;
using panels::anno::AnnotationKindTable;

constexpr const char* kKeysName = "anno";
constexpr const char* kValuesName = "valu";

// A four-character string of the code's bytes, most significant first, in encoding 0 (where
// 0xA9 is the sign (c)). +1: caller releases; null when it cannot be made.
ObjectRef CodeString(FourCC code) {
  const uint8_t bytes[4] = {uint8_t(code >> 24), uint8_t(code >> 16), uint8_t(code >> 8),
                            uint8_t(code)};
  return host::ObStringCreateWithBytes(framework::DefaultAllocator(), bytes, 4,
                                       kEncodingClassicRoman, 0);
}

// Lists each kind found in the metadata dictionary, under its common key when it is there and
// under its user-data type otherwise. Answers 0, or -108 when a key string or a number cannot be
// made (the arrays then hold the kinds found so far).
Status ListKinds(ObjectRef metadata, ObjectRef keys, ObjectRef values) {
  for (const AnnotationKind& kind : AnnotationKindTable) {
    ObjectRef key = CodeString(kind.key);
    if (!key) return kMemFullErr;
    const void* found = host::ObDictGet(metadata, key);
    if (!found) {
      host::ObRelease(key);
      key = CodeString(kind.userDataType);
      if (!key) return kMemFullErr;
      found = host::ObDictGet(metadata, key);
    }
    if (found) {
      int32_t code = int32_t(kind.key);
      ObjectRef number = host::ObNumberCreate(framework::DefaultAllocator(), kNumberLong, &code);
      // The value is the metadata dictionary's, lent until it goes; appending only one of the
      // two would leave the arrays out of step.
      if (!number || !framework::AppendLent(values, static_cast<ObjectRef>(found))) {
        if (number) host::ObRelease(number);
        host::ObRelease(key);
        return kMemFullErr;
      }
      framework::Append(keys, number);  // handed over to the array
    }
    host::ObRelease(key);
  }
  return kNoErr;
}

// Get of anno: empties and refills the instance's arrays and writes the instance's dictionary
// into the value slot, also when the read fails.
Status ReadAnnotations(DictionaryPanelInstance* record, void* slot) {
  if (!record->dictionary) {
    if (slot) framework::PutObject(slot, nullptr);
    return kParamErr;
  }
  if (!slot) return kParamErr;
  framework::PutObject(slot, nullptr);
  ObjectRef keys = framework::PanelArray(record->dictionary, kKeysName);
  ObjectRef values = framework::PanelArray(record->dictionary, kValuesName);
  Status status = kNoErr;
  if (!keys || !values) {
    status = kParamErr;
  } else {
    framework::EmptyPanelArray(keys);
    framework::EmptyPanelArray(values);
    ObjectRef metadata = nullptr;
    status = host::HostGetTypedProperty(record->targetToken, FourCC4("meta"), FourCC4("meta"),
                                        FourCC4("obdr"), &metadata, sizeof metadata, 0, 0, 0);
    if (status == kNoErr) {
      status = ListKinds(metadata, keys, values);
      if (metadata) host::ObRelease(metadata);
    }
  }
  framework::PutObject(slot, record->dictionary);
  return status;
}

// The "anno" element at `index` as a key, when it reads as a number of type 10.
bool KeyAt(ObjectRef keys, int32_t index, FourCC* key) {
  auto element = static_cast<ObjectRef>(host::ObArrayAt(keys, index));
  int32_t value = 0;
  if (!element || !host::ObNumberGetValue(element, kNumberLong, &value)) return false;
  *key = FourCC(value);
  return true;
}

// True when "anno" lists the kind with a value of nonzero length: the user keeps it.
bool Kept(const AnnotationKind& kind, ObjectRef keys, ObjectRef values, int32_t keyCount,
          int32_t valueCount) {
  for (int32_t i = 0; i < keyCount; ++i) {
    FourCC key;
    if (!KeyAt(keys, i, &key) || key != kind.key) continue;
    auto value = i < valueCount ? static_cast<ObjectRef>(host::ObArrayAt(values, i)) : nullptr;
    return value && host::ObStringLength(value) > 0;
  }
  return false;
}

// Set of anno. The removal pass's reads only decide whether a kind goes; the set answers the
// status of the last write, or 0 when nothing was written (a set that only clears annotations
// succeeds once its removals are made).
Status ApplyAnnotations(ObjectRef dictionary, DictionaryPanelInstance* record) {
  if (!dictionary) return kParamErr;
  ObjectRef keys = framework::PanelArray(dictionary, kKeysName);
  ObjectRef values = framework::PanelArray(dictionary, kValuesName);
  if (!keys || !values) return kParamErr;
  int32_t keyCount = host::ObArrayCount(keys);
  int32_t valueCount = host::ObArrayCount(values);
  if (valueCount < keyCount) return kParamErr;

  Token target = record->targetToken;
  for (const AnnotationKind& kind : AnnotationKindTable) {
    ObjectRef current = nullptr;
    Status read = host::HostGetTypedProperty(target, FourCC4("meta"), kind.key, FourCC4("obst"),
                                             &current, sizeof current, 0, 0, 0);
    if (read != kNoErr) continue;  // no such annotation, or it cannot be read: left alone
    if (current) host::ObRelease(current);
    if (Kept(kind, keys, values, keyCount, valueCount)) continue;
    panels::anno::RemoveAnnotation(target, kind);
  }

  Status result = kNoErr;
  for (int32_t i = 0; i < keyCount; ++i) {
    auto key = static_cast<ObjectRef>(host::ObArrayAt(keys, i));
    auto value = static_cast<ObjectRef>(host::ObArrayAt(values, i));
    if (!key || !value || host::ObStringLength(value) == 0) continue;
    FourCC code;
    if (!KeyAt(keys, i, &code)) continue;
    result = panels::anno::WriteAnnotation(value, code, target);
  }
  return result;
}

Status GetAnnotations(DictionaryPanelInstance* record, const GetCall& call) {
  return ReadAnnotations(record, call.buffer);
}

Status SetAnnotations(DictionaryPanelInstance* record, const SetCall& call) {
  return ApplyAnnotations(framework::ReadObject(call.value), record);
}

constexpr framework::PropertyRow kRows[] = {
#include "panels/anno/properties.def"
};

// anno is the panel's under any class; outside the table the value slot must hold a whole
// reference.
const framework::OffTableHandler kOffTable[] = {
    {framework::AnyClass(), FourCC4("anno"), kPointerSize, framework::Get<&GetAnnotations>(),
     framework::Set<&SetAnnotations>()},
};

const framework::PanelProperties kProperties =
    framework::DictionaryPanelProperties(framework::RowsOf<kRows>(), kOffTable, int(std::size(kOffTable)));

// Between the record's attachment and the base helper: the dictionary and its two arrays, all
// of which Open needs.
Status Prepare(PanelInstance* storage) {
  return framework::PrepareDictionaryPanel(storage, kKeysName, kValuesName, false);
}

Status Open(PanelInstance*, ComponentInstance self) {
  return framework::OpenInstance(self, sizeof(DictionaryPanelInstance), &Prepare);
}

}  // namespace

PELLOQUIN_COMPONENT(anno, &Open, &framework::CloseDictionaryPanel, kProperties,
                    PELLOQUIN_FORWARD_MARK, PELLOQUIN_FORWARD_MARK)
