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

// Whether a container made with this callbacks record keeps its own reference to what is put into
// it. A null or all-zero record names no callbacks (a framework older than the version gate
// answers such a record for every constant): the container then holds raw pointers, and the panel
// stays the owner of each object it made and put there, and puts nothing there that it only
// borrowed. The one place where the library tells the two cases apart.
bool KeepsReferences(const void* callbacks);

// Arrays made with the standard array callbacks (ArrayCallbacks), holding objects of the panel:
// - Append(array, made): `made` (+1) is the panel's to hand over. When the array keeps references
//   the panel's own goes; otherwise the panel stays its owner until Empty/ReleasePanelArray. A
//   `made` that the array did not take is released.
// - AppendLent(array, lent): a string the panel only borrowed (from a container or a read). As it
//   is when the array keeps references; otherwise a copy that the panel owns, since the array
//   would not keep the lender's alive. False (nothing appended) when the copy cannot be made.
// - EmptyPanelArray: removes every element, releasing the panel's when the array keeps no
//   references. ReleasePanelArray: the same, then the array goes.
void Append(ObjectRef array, ObjectRef made);
bool AppendLent(ObjectRef array, ObjectRef lent);
void EmptyPanelArray(ObjectRef array);
void ReleasePanelArray(ObjectRef array);

// A new, empty stale list: a mutable array made with the default allocator and the standard
// array callbacks. Emptying or releasing it (EmptyPanelArray, ReleasePanelArray) frees its
// numbers. Null when it cannot be made. +1: owned until Close.
ObjectRef CreateStaleList();

// Adds `id` unless the list holds it already. The number it appends is the list's alone (see
// Append). A number that cannot be made is not appended; nothing here fails the caller's edit.
void MarkStale(ObjectRef staleList, FourCC id);


// Posts BaseNotify(ptel, event, 0); its status is not looked at.
void PostNotice(PanelInstance* storage, FourCC event);

}  // namespace framework
