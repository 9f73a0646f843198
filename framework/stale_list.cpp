#include "framework/stale_list.h"

#include "host/operations.h"

namespace framework {

ObjectRef DefaultAllocator() {
  auto* slot = static_cast<const ObjectRef*>(host::ObLookupConstant("kOBAllocatorDefault"));
  return slot ? *slot : nullptr;
}
const void* ArrayCallbacks() { return host::ObLookupConstant("kOBTypeArrayCallBacks"); }
const void* DictionaryKeyCallbacks() { return host::ObLookupConstant("kOBTypeDictionaryKeyCallBacks"); }
const void* DictionaryValueCallbacks() {
  return host::ObLookupConstant("kOBTypeDictionaryValueCallBacks");
}

ObjectRef CreateStaleList() {
  return host::ObArrayCreateMutable(DefaultAllocator(), 0, ArrayCallbacks());
}

void MarkStale(ObjectRef staleList, FourCC id) {
  if (!staleList) return;
  int32_t count = host::ObArrayCount(staleList);
  for (int32_t i = 0; i < count; ++i) {
    int32_t value = 0;
    auto number = static_cast<ObjectRef>(host::ObArrayAt(staleList, i));
    if (host::ObNumberGetValue(number, kNumberLong, &value) && uint32_t(value) == id) return;
  }
  int32_t value = int32_t(id);
  ObjectRef number = host::ObNumberCreate(DefaultAllocator(), kNumberLong, &value);
  if (!number) return;
  host::ObArrayAppend(staleList, number);
  host::ObRelease(number);  // the list holds its own reference now
}

void ClearStaleList(ObjectRef staleList) {
  if (staleList) host::ObArrayRemoveAll(staleList);
}

void ReleaseStaleList(ObjectRef staleList) {
  if (staleList) host::ObRelease(staleList);
}

void PostNotice(PanelInstance* storage, FourCC event) {
  host::BaseNotify(storage->baseHelper, FourCC4("ptel"), event, 0);
}

}  // namespace framework
