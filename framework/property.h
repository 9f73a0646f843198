// The property protocol all panels share: the constant property tables, and the frame around each
// panel's own property code (table search, fall-back to the base helper, size and flag checks in
// their fixed order).
#pragma once

#include <cstdint>

#include "abi/types.h"
#include "framework/component.h"

namespace framework {

struct PropertyDescriptor {
  FourCC propertyClass;
  FourCC id;
  FourCC type;
  uint32_t size;
  uint32_t flags;
};

struct PropertyTable {
  const PropertyDescriptor* rows;
  int count;
};

// The first row with this class and id, or null.
const PropertyDescriptor* FindProperty(const PropertyTable& table, FourCC propertyClass, FourCC id);

// What a panel's own get or set code answers: that the property is not the panel's (the frame
// hands it to the base helper), or the status of the panel's handling.
struct Outcome {
  bool handled;
  Status status;
};
constexpr Outcome NotMine() { return {false, kNoErr}; }
constexpr Outcome Handled(Status status) { return {true, status}; }

// One panel's property behaviour, given to the frame.
struct PanelProperties {
  const PropertyTable* table;
  // Runs before every info call (the transform panel's debug line); may be null.
  void (*beforeInfo)(FourCC propertyClass, FourCC id);
  // The panel's own value for a get that passed the checks; writes into buffer, which holds
  // bufferSize bytes.
  Outcome (*get)(PanelInstance* storage, FourCC propertyClass, FourCC id, uint32_t bufferSize,
                 void* buffer);
  // The panel's own handling of a set that passed the checks.
  Outcome (*set)(PanelInstance* storage, FourCC propertyClass, FourCC id, uint32_t size,
                 const void* value);
};

Status GetPropertyInfo(const PanelProperties& panel, PanelInstance* storage, FourCC propertyClass,
                       FourCC id, FourCC* typeOut, uint32_t* sizeOut, uint32_t* flagsOut);
Status GetProperty(const PanelProperties& panel, PanelInstance* storage, FourCC propertyClass,
                   FourCC id, uint32_t bufferSize, void* buffer, uint32_t* sizeUsedOut);
Status SetProperty(const PanelProperties& panel, PanelInstance* storage, FourCC propertyClass,
                   FourCC id, uint32_t size, const void* value);

// The three property routines of a component's selector table, for one panel's properties.
template <const PanelProperties& Panel>
Status InfoRoutine(PanelInstance* storage, FourCC propertyClass, FourCC id, FourCC* typeOut,
                   uint32_t* sizeOut, uint32_t* flagsOut) {
  return GetPropertyInfo(Panel, storage, propertyClass, id, typeOut, sizeOut, flagsOut);
}
template <const PanelProperties& Panel>
Status GetRoutine(PanelInstance* storage, FourCC propertyClass, FourCC id, uint32_t bufferSize,
                  void* buffer, uint32_t* sizeUsedOut) {
  return GetProperty(Panel, storage, propertyClass, id, bufferSize, buffer, sizeUsedOut);
}
template <const PanelProperties& Panel>
Status SetRoutine(PanelInstance* storage, FourCC propertyClass, FourCC id, uint32_t size,
                  const void* value) {
  return SetProperty(Panel, storage, propertyClass, id, size, value);
}

// The first 32-bit word of a value, read without alignment assumptions.
uint32_t FirstWord(const void* value);

// A row that a panel matches outside its table (by id under any class) has passed the frame's
// size check against the base helper's size, which may be smaller than what the row reads or
// writes. One rule for every such row: a size (of the buffer on get, of the value on set) below
// the `needed` bytes answers -210, and nothing is read or written.
constexpr Status CheckValueSize(uint32_t size, uint32_t needed) {
  return size < needed ? kSizeErr : kNoErr;
}

// A get of a row whose value is one 32-bit number: -210 for a buffer below a word, -50 for a
// null buffer, else the number written.
Outcome AnswerWord(uint32_t bufferSize, void* buffer, uint32_t value);

// Keeps the first 32-bit word of a set's value as the target token. A value shorter than a word
// (possible only where the base helper reports a smaller size for ttkn) leaves the token as it
// was rather than reading past the value.
void StoreTargetToken(int32_t* token, uint32_t size, const void* value);

}  // namespace framework
