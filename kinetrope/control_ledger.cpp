// Control interface: accounting, failures and the call log.
#include <cstring>

#include "kinetrope/components.h"
#include "kinetrope/control_export.h"
#include "kinetrope/ledger.h"
#include "kinetrope/media_handlers.h"
#include "kinetrope/objects.h"

// The object library counts its own live objects; the ledger counts everything else.
int32_t Kinetrope_LiveCount(int32_t kind) {
  if (kind == kLiveObject) return kt::LiveObjectCount();
  // The ledger indexes its array of kinds unchecked, so the range test must stay here: a kind of
  // -1 or 9 answers 0 instead of reaching outside the array.
  return (kind >= 0 && kind < kLiveKindCount) ? kt::LedgerCount(LiveKind(kind)) : 0;
}
int32_t Kinetrope_LiveTotal() { return kt::LiveObjectCount() + kt::LedgerTotal(); }
void Kinetrope_FailAllocation(int32_t nth) { kt::FailAllocation(nth); }
int32_t Kinetrope_AllocationsInjected() { return kt::AllocationsInjected(); }

void Kinetrope_AddFailure(uint32_t selector, plugin_abi::FourCC propertyClass, plugin_abi::FourCC propertyId,
                          plugin_abi::Status status, int32_t count) {
  // The fields are filled by position and `count` becomes `remaining`: 2 answers the next two
  // matching calls, -1 all of them, 0 none.
  kt::AddFailure({selector, propertyClass, propertyId, status, count});
}
// Drops the configured read values as well as the failures.
void Kinetrope_ClearFailures() { kt::ClearFailures(); }
void Kinetrope_FailFileWritesAfter(int32_t bytes) { kt::SetFullDiskAfter(bytes); }
void Kinetrope_AddReadValue(plugin_abi::FourCC propertyClass, plugin_abi::FourCC propertyId, const void* value,
                            int32_t size, int32_t count) {
  // A negative size would turn into a huge unsigned one in the cast below. Null with size 0 passes
  // and configures an empty value.
  if (size < 0 || (size > 0 && !value)) return;
  kt::AddReadValue(propertyClass, propertyId, value, uint32_t(size), count);
}

int32_t Kinetrope_LogCount() { return kt::LogSize(); }
int32_t Kinetrope_LogAt(int32_t index, LogRecord* out) {
  if (!out || !kt::LogRecordAt(index, out)) return -1;
  return 0;
}
void Kinetrope_ClearLog() { kt::ClearLog(); }
void Kinetrope_ResetControlState() {
  // Live counts survive this reset; the log is emptied and records again.
  kt::ResetControlState();
  kt::ClearBaseProperties();
  kt::ResetStreamControls();
  kt::ShowHiddenConstants();
}
