#include "framework/dictionary_panel.h"

#include "framework/stale_list.h"
#include "host/operations.h"

namespace framework {

abi::ObjectRef CreatePanelDictionary() {
  return host::ObDictCreateMutable(DefaultAllocator(), 0,
                                   DictionaryKeyCallbacks(),
                                   DictionaryValueCallbacks());
}

bool AddPanelArray(abi::ObjectRef dictionary, const char* key) {
  abi::ObjectRef array = host::ObArrayCreateMutable(DefaultAllocator(), 0,
                                                    ArrayCallbacks());
  if (!array) return false;
  host::ObDictSet(dictionary, host::ObStringConstant(key), array);
  host::ObRelease(array);  // the dictionary holds its own reference now
  return true;
}

abi::ObjectRef PanelArray(abi::ObjectRef dictionary, const char* key) {
  return static_cast<abi::ObjectRef>(host::ObDictGet(dictionary, host::ObStringConstant(key)));
}

bool EmptyPanelArrays(abi::ObjectRef dictionary, const char* firstKey, const char* secondKey,
                      abi::ObjectRef* first, abi::ObjectRef* second) {
  *first = PanelArray(dictionary, firstKey);
  *second = PanelArray(dictionary, secondKey);
  if (!*first || !*second) return false;
  host::ObArrayRemoveAll(*first);
  host::ObArrayRemoveAll(*second);
  return true;
}

abi::Status PrepareDictionaryPanel(PanelInstance* storage, const char* firstKey,
                                   const char* secondKey, bool dictionaryOptional) {
  DictionaryPanelInstance* record = DictionaryRecord(storage);
  record->targetToken = -1;
  record->dictionary = CreatePanelDictionary();
  if (!record->dictionary) return dictionaryOptional ? abi::kNoErr : abi::kMemFullErr;
  if (!AddPanelArray(record->dictionary, firstKey)) return abi::kMemFullErr;
  if (!AddPanelArray(record->dictionary, secondKey)) return abi::kMemFullErr;
  return abi::kNoErr;
}

namespace {
void ReleaseDictionary(PanelInstance* storage) {
  DictionaryPanelInstance* record = DictionaryRecord(storage);
  if (record->dictionary) host::ObRelease(record->dictionary);
  record->dictionary = nullptr;
}
}  // namespace

abi::Status CloseDictionaryPanel(PanelInstance* storage, abi::ComponentInstance self) {
  return CloseInstance(storage, self, &ReleaseDictionary);
}

}  // namespace framework
