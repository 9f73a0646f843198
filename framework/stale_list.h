// The stale list (the ids of properties whose values an edit changed as a side effect, for the
// window to read again), the panel notifications, and the object-library constants panels use.
#pragma once

#include "abi/types.h"
#include "framework/component.h"

namespace framework {

// The allocator and element callbacks the object library names; looked up on every use.
ObjectRef DefaultAllocator();
const void* ArrayCallbacks();
const void* DictionaryKeyCallbacks();
const void* DictionaryValueCallbacks();

// A new, empty stale list: a mutable array made with the default allocator and the standard
// array callbacks, so that emptying or releasing it frees its numbers. Null when it cannot be
// made. +1: owned until Close.
ObjectRef CreateStaleList();

// Adds `id` unless the list holds it already. The list keeps the only reference to the number it
// appends. A number that cannot be made is not appended; nothing here fails the caller's edit.
void MarkStale(ObjectRef staleList, FourCC id);

// Empties the list (a null list is left alone).
void ClearStaleList(ObjectRef staleList);
// Releases the list and what it holds (a null list is left alone).
void ReleaseStaleList(ObjectRef staleList);

// Posts BaseNotify(ptel, event, 0); its status is not looked at.
void PostNotice(PanelInstance* storage, FourCC event);

}  // namespace framework
