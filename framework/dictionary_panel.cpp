/*
 * Builds, fills and releases the dictionary of two arrays that a panel keeps in its instance
 * record. Who owns the arrays depends on the callbacks in use: a collection may or may not keep
 * references to what it holds. Setup and release both ask KeepsReferences, so each reference is
 * dropped by exactly one side.
 */
#include "framework/dictionary_panel.h"

#include "framework/stale_list.h"
#include "host/operations.h"

namespace framework {

plugin_abi::ObjectRef CreatePanelDictionary() {
  return host::ObDictCreateMutable(DefaultAllocator(), 0,
                                   DictionaryKeyCallbacks(),
                                   DictionaryValueCallbacks());
}

bool AddPanelArray(plugin_abi::ObjectRef dictionary, const char* key) {
  plugin_abi::ObjectRef array = host::ObArrayCreateMutable(DefaultAllocator(), 0,
                                                    ArrayCallbacks());
  if (!array) return false;
  plugin_abi::ObjectRef keyString = host::ObStringConstant(key);
  // The set reports no status here, so the lookup below is what shows whether the array was taken.
  host::ObDictSet(dictionary, keyString, array);
  // A dictionary that keeps references holds its own now. One that keeps none holds the panel's,
  // which goes at Close; unless it did not take the array (a null key is never stored).
  if (KeepsReferences(DictionaryValueCallbacks()) || host::ObDictGet(dictionary, keyString) != array)
    host::ObRelease(array);
  return true;
}

plugin_abi::ObjectRef PanelArray(plugin_abi::ObjectRef dictionary, const char* key) {
  return static_cast<plugin_abi::ObjectRef>(host::ObDictGet(dictionary, host::ObStringConstant(key)));
}

bool EmptyPanelArrays(plugin_abi::ObjectRef dictionary, const char* firstKey, const char* secondKey,
                      plugin_abi::ObjectRef* first, plugin_abi::ObjectRef* second) {
  *first = PanelArray(dictionary, firstKey);
  *second = PanelArray(dictionary, secondKey);
  // Both arrays are looked up before either is emptied, so a missing one cannot leave the pair
  // with different lengths.
  if (!*first || !*second) return false;
  EmptyPanelArray(*first);
  EmptyPanelArray(*second);
  return true;
}

plugin_abi::Status PrepareDictionaryPanel(PanelInstance* storage, const char* firstKey,
                                   const char* secondKey, bool dictionaryOptional) {
  DictionaryPanelInstance* record = DictionaryRecord(storage);
  record->targetToken = -1;
  record->dictionary = CreatePanelDictionary();
  if (!record->dictionary) return dictionaryOptional ? plugin_abi::kNoErr : plugin_abi::kMemFullErr;
  // On failure the dictionary stays in the record, with the first array if that was added;
  // ReleaseDictionary lets go of both.
  if (!AddPanelArray(record->dictionary, firstKey)) return plugin_abi::kMemFullErr;
  if (!AddPanelArray(record->dictionary, secondKey)) return plugin_abi::kMemFullErr;
  return plugin_abi::kNoErr;
}

namespace {
// Each array under the dictionary: emptied (the panel's elements released, when the arrays keep
// no references) and, when the dictionary keeps no references, released.
void ReleaseArrayOf(const void*, const void* value, void* dictionaryKeepsReferences) {
  auto array = static_cast<plugin_abi::ObjectRef>(value);
  // A dictionary that keeps references drops the array in its own release, so releasing it here as
  // well would be one release too many.
  if (*static_cast<bool*>(dictionaryKeepsReferences)) EmptyPanelArray(array);
  else ReleasePanelArray(array);
}

void ReleaseDictionary(PanelInstance* storage) {
  DictionaryPanelInstance* record = DictionaryRecord(storage);
  ReleasePanelDictionary(record->dictionary);
  record->dictionary = nullptr;
}
}  // namespace

void ReleasePanelDictionary(plugin_abi::ObjectRef dictionary) {
  if (!dictionary) return;
  bool dictionaryKeepsReferences = KeepsReferences(DictionaryValueCallbacks());
  // The walk comes before the dictionary's release, while the arrays can still be reached. It is
  // skipped only when both kinds of collection keep references, as one release then frees
  // everything. If just the arrays keep none, each is emptied; if the dictionary keeps none, each
  // is released too.
  if (!dictionaryKeepsReferences || !KeepsReferences(ArrayCallbacks()))
    host::ObDictApply(dictionary, &ReleaseArrayOf, &dictionaryKeepsReferences);
  host::ObRelease(dictionary);
}

plugin_abi::Status CloseDictionaryPanel(PanelInstance* storage, plugin_abi::ComponentInstance self) {
  return CloseInstance(storage, self, &ReleaseDictionary);
}

}  // namespace framework
