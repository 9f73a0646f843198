// The instance record shared by the annotations and resources panels: the head, the target
// token and one dictionary of two parallel arrays; and the Close that both use.
#pragma once

#include <cstddef>
#include <type_traits>

#include "abi/types.h"
#include "framework/component.h"
#include "framework/property.h"

namespace framework {

struct DictionaryPanelInstance {
  PanelInstance head;
  int32_t targetToken;         // set through ttkn; -1 at Open
  plugin_abi::ObjectRef dictionary;   // owned until Close; null when it could not be made
};

// The framework hands back the record as its head: the head must come first.
static_assert(std::is_standard_layout_v<DictionaryPanelInstance> &&
              offsetof(DictionaryPanelInstance, head) == 0);

inline DictionaryPanelInstance* DictionaryRecord(PanelInstance* storage) {
  return reinterpret_cast<DictionaryPanelInstance*>(storage);
}

// Makes a mutable dictionary (standard callbacks) in the record. Null when it cannot be made.
plugin_abi::ObjectRef CreatePanelDictionary();
// Makes a mutable array (standard callbacks) and sets it under `key`; the array is then the
// dictionary's alone (the panel's until Close when the dictionary keeps no references), or gone
// when the dictionary did not take it. False when the array cannot be made. The arrays' elements
// are put and taken with Append, AppendLent and EmptyPanelArray (framework/stale_list.h).
bool AddPanelArray(plugin_abi::ObjectRef dictionary, const char* key);
// The array under `key`, borrowed; null when it is missing.
plugin_abi::ObjectRef PanelArray(plugin_abi::ObjectRef dictionary, const char* key);
// The two arrays under the keys, borrowed and emptied (EmptyPanelArray); false when either is
// missing (both left as they were).
bool EmptyPanelArrays(plugin_abi::ObjectRef dictionary, const char* firstKey, const char* secondKey,
                      plugin_abi::ObjectRef* first, plugin_abi::ObjectRef* second);
// Releases a dictionary made with CreatePanelDictionary and AddPanelArray, and with it the arrays
// and what they hold; null does nothing.
void ReleasePanelDictionary(plugin_abi::ObjectRef dictionary);

// The common Open step between the record's attachment and the base helper: target token -1, the
// dictionary, and an array under each of the two keys. An array that cannot be made is -108; a
// dictionary that cannot be made is -108 too, unless `dictionaryOptional` (the panel then lists
// nothing).
plugin_abi::Status PrepareDictionaryPanel(PanelInstance* storage, const char* firstKey,
                                   const char* secondKey, bool dictionaryOptional);

// The common Close, releasing the dictionary and with it the arrays and what they hold.
plugin_abi::Status CloseDictionaryPanel(PanelInstance* storage, plugin_abi::ComponentInstance self);

// The property behaviour of a dictionary panel with these rows: the target token is kept under
// any class.
constexpr PanelProperties DictionaryPanelProperties(RowLookup rows,
                                                   const OffTableHandler* offTable,
                                                   int offTableCount) {
  return {rows, offTable, offTableCount,
          {offsetof(DictionaryPanelInstance, targetToken), AnyClass(), nullptr}, nullptr};
}

}  // namespace framework
