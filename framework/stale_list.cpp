/*
 * Keeps a list of property ids as number objects in a host array, and hides from its callers
 * whether that array retains its elements. KeepsReferences decides this from the callbacks record;
 * Append, AppendLent and EmptyPanelArray branch on the answer, so an array must be filled and
 * emptied under the same one. MarkStale builds on Append, while PostNotice stands apart and sends
 * a notification through the base helper.
 */
#include "framework/stale_list.h"

#include "host/operations.h"

namespace framework {

ObjectRef DefaultAllocator() {
  // The lookup answers the address of a variable that holds the allocator, hence the extra
  // dereference.
  auto* slot = static_cast<const ObjectRef*>(host::ObLookupConstant("kOBAllocatorDefault"));
  return slot ? *slot : nullptr;
}
const void* ArrayCallbacks() { return host::ObLookupConstant("kOBTypeArrayCallBacks"); }
const void* DictionaryKeyCallbacks() { return host::ObLookupConstant("kOBTypeDictionaryKeyCallBacks"); }
const void* DictionaryValueCallbacks() {
  return host::ObLookupConstant("kOBTypeDictionaryValueCallBacks");
}

bool KeepsReferences(const void* callbacks) {
  if (!callbacks) return false;
  auto* bytes = static_cast<const unsigned char*>(callbacks);
  for (size_t i = 0; i < sizeof(plugin_abi::ObCallbacks); ++i)
    if (bytes[i]) return true;
  return false;
}

void Append(ObjectRef array, ObjectRef made) {
  if (KeepsReferences(ArrayCallbacks())) {
    host::ObArrayAppend(array, made);
    host::ObRelease(made);  // the array holds its own reference now
    return;
  }
  int32_t before = host::ObArrayCount(array);
  host::ObArrayAppend(array, made);
  if (host::ObArrayCount(array) == before) host::ObRelease(made);  // not taken: not the panel's
}

bool AppendLent(ObjectRef array, ObjectRef lent) {
  if (KeepsReferences(ArrayCallbacks())) {
    host::ObArrayAppend(array, lent);
    return true;
  }
  ObjectRef copy = host::ObStringCopy(DefaultAllocator(), lent);
  if (!copy) return false;
  Append(array, copy);
  return true;
}

void EmptyPanelArray(ObjectRef array) {
  if (!array) return;
  if (!KeepsReferences(ArrayCallbacks())) {
    // Has to run before ObArrayRemoveAll, which would drop the raw pointers without releasing
    // them.
    for (int32_t i = 0, n = host::ObArrayCount(array); i < n; ++i)
      if (auto element = static_cast<ObjectRef>(host::ObArrayAt(array, i))) host::ObRelease(element);
  }
  host::ObArrayRemoveAll(array);
}

void ReleasePanelArray(ObjectRef array) {
  if (!array) return;
  EmptyPanelArray(array);
  host::ObRelease(array);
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
    // The trip through a signed number keeps all 32 bits: id 0x80000001 is stored as -2147483647
    // and compares equal again after the cast.
    if (host::ObNumberGetValue(number, kNumberLong, &value) && uint32_t(value) == id) return;
  }
  int32_t value = int32_t(id);
  ObjectRef number = host::ObNumberCreate(DefaultAllocator(), kNumberLong, &value);
  if (!number) return;
  Append(staleList, number);
}

void PostNotice(PanelInstance* storage, FourCC event) {
  host::BaseNotify(storage->baseHelper, FourCC4("ptel"), event, 0);
}

}  // namespace framework
