/*
 * Makes, fills and tears down the dictionary a panel instance keeps: arrays are added under string
 * keys and looked up again by key, object references pass through untyped property buffers, and
 * closing the instance drops the dictionary.
 */
#include "panels/anno/dictionary_panel.h"

#include <cstring>

#include "framework/stale_list.h"
#include "host/operations.h"

namespace panels {

abi::ObjectRef CreatePanelDictionary() {
  return host::ObDictCreateMutable(framework::DefaultAllocator(), 0,
                                   framework::DictionaryKeyCallbacks(),
                                   framework::DictionaryValueCallbacks());
}

// False means the array could not be made, and the dictionary is then left as it was.
bool AddPanelArray(abi::ObjectRef dictionary, const char* key) {
  abi::ObjectRef array = host::ObArrayCreateMutable(framework::DefaultAllocator(), 0,
                                                    framework::ArrayCallbacks());
  if (!array) return false;
  host::ObDictSet(dictionary, host::ObStringConstant(key), array);
  host::ObRelease(array);  // the dictionary holds its own reference now
  return true;
}

// Takes no reference: the array is kept alive by the dictionary, so the caller must not release
// it.
abi::ObjectRef PanelArray(abi::ObjectRef dictionary, const char* key) {
  return static_cast<abi::ObjectRef>(host::ObDictGet(dictionary, host::ObStringConstant(key)));
}

namespace {
void ReleaseDictionary(framework::PanelInstance* storage) {
  DictionaryPanelInstance* record = DictionaryRecord(storage);
  // The dictionary may be null here, and clearing the field keeps a repeated call from releasing
  // it twice.
  if (record->dictionary) host::ObRelease(record->dictionary);
  record->dictionary = nullptr;
}
}  // namespace

abi::Status CloseDictionaryPanel(framework::PanelInstance* storage, abi::ComponentInstance self) {
  return framework::CloseInstance(storage, self, &ReleaseDictionary);
}

// Copies the pointer's bytes, not the object, so `slot` needs no particular alignment and the
// reference count stays unchanged.
void PutObject(void* slot, abi::ObjectRef object) { std::memcpy(slot, &object, sizeof object); }

abi::ObjectRef ReadObject(const void* slot) {
  abi::ObjectRef object;
  std::memcpy(&object, slot, sizeof object);
  return object;
}

}  // namespace panels
