// What every component shares: the instance record head, the selector tables and their lookup,
// the dispatch of a call, and the routines common to all eight (Version, Target, CanDo, Open and
// Close).
#pragma once

#include <cstdint>

#include "abi/types.h"
#include "host/operations.h"

namespace framework {

using namespace plugin_abi;

// The head of every component's instance record. The record is allocated zero-filled by Open,
// attached as the instance storage, and freed by Close; owned by the instance.
struct PanelInstance {
  ComponentInstance self;        // the instance that was opened
  ComponentInstance target;      // the instance the component and its base helper act for
  ComponentInstance baseHelper;  // the open base helper (brnd/base); null when it could not open
};

// A row of a selector table: a routine with its parameter layout word, or one of three marks.
struct DispatchEntry {
  ComponentRoutine routine;
  uint32_t layout;
};

// Marks in place of a routine.
#define PELLOQUIN_FORWARD_MARK (static_cast<::plugin_abi::ComponentRoutine>(nullptr))
#define PELLOQUIN_UNIMPLEMENTED_MARK (reinterpret_cast<::plugin_abi::ComponentRoutine>(intptr_t(-1)))
#define PELLOQUIN_ANSWER_ZERO_MARK (reinterpret_cast<::plugin_abi::ComponentRoutine>(intptr_t(-2)))

// Parameter layout words: result size, then the size codes of the storage and each parameter.
enum : uint32_t {
  kLayoutVersion = 0xF0,
  kLayoutCanDo = 0x2F0,
  kLayoutOneValue = 0x3F0,        // Open, Close, Target
  kLayoutFourValues = 0xFFF0,     // SetComponentProperty
  kLayoutFiveValues = 0x3FFF0,    // GetComponentPropertyInfo, GetComponentProperty
};

struct SelectorTable {
  uint16_t negativeCount;  // 16: rows for the selectors -16 to -1
  const DispatchEntry* negativeRows;
  uint16_t groupCount;     // rows for the selectors 0 to 127
  const DispatchEntry* groupRows;
};

// The row serving selector s, or null when the table has none.
inline const DispatchEntry* LookUpSelector(const SelectorTable& table, int16_t selector) {
  if (selector < 0) {
    int row = selector + int(table.negativeCount);
    return row < 0 ? nullptr : &table.negativeRows[row];
  }
  if ((selector >> 7) >= 1) return nullptr;
  int row = selector & 0x7F;
  return row < table.groupCount ? &table.groupRows[row] : nullptr;
}

// A row that names a routine, not one of the three marks (0, -1 and -2 as addresses: one
// unsigned comparison), and has its parameter layout.
inline bool CallsRoutine(const DispatchEntry* row) {
  return row && reinterpret_cast<uintptr_t>(row->routine) + 2 > 2 && row->layout != 0;
}

// What the entry point does with a row that calls no routine: the base helper for a forward mark
// or a selector without a row, 0x80008002 for an unimplemented one, 0 for the answer-zero mark.
Status DispatchMark(const DispatchEntry* row, ParameterBlock* block, void* storage);

// The entry point's work: the panel's routine through CallComponentFunctionWithStorage, else the
// row's mark. Inline, so that each component's entry point reads its own constant table.
inline Status Dispatch(const SelectorTable& table, ParameterBlock* block, void* storage) {
  // The negative selectors (Open, Close, the property calls) first: one unsigned comparison.
  unsigned negativeRow = unsigned(int(block->selector) + int(table.negativeCount));
  const DispatchEntry* row = negativeRow < table.negativeCount ? &table.negativeRows[negativeRow]
                                                               : LookUpSelector(table, block->selector);
  if (CallsRoutine(row)) return host::CallComponentFunctionWithStorage(storage, block, row->routine);
  return DispatchMark(row, block, storage);
}

// The shared routines.
Status Version(void* storage);
Status Target(PanelInstance* storage, ComponentInstance target);
Status CanDo(const SelectorTable& table, PanelInstance* storage, int16_t selector);

// The common Open: allocates a zero-filled record of `recordSize` bytes, attaches it, fills the
// head, runs `prepare` (the panel's own fields and lists; a nonzero status ends Open at once,
// before the base helper is opened) and opens the base helper. Answers the status; on success the
// base helper's target is the instance.
Status OpenInstance(ComponentInstance self, size_t recordSize,
                    Status (*prepare)(PanelInstance* record));

// The common Close: closes the base helper, runs `release` for the panel's own lists, frees the
// record, detaches it. Always 0.
Status CloseInstance(PanelInstance* storage, ComponentInstance self,
                     void (*release)(PanelInstance* record));

}  // namespace framework
