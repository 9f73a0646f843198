// Control interface: accounting, failures, the call log and the debug output.
#include <algorithm>
#include <cstring>

#include "kinetrope/components/base_helper.h"
#include "kinetrope/components/media_handlers.h"
#include "kinetrope/control/control_export.h"
#include "kinetrope/core/debug_capture.h"
#include "kinetrope/core/ledger.h"
#include "kinetrope/files/movie_file.h"
#include "kinetrope/objects/objects.h"

// The object library counts its own live objects; the ledger counts everything else.
int32_t Kinetrope_LiveCount(int32_t kind) {
  if (kind == kLiveObject) return kt::LiveObjectCount();
  return (kind >= 0 && kind < kLiveKindCount) ? kt::LedgerCount(LiveKind(kind)) : 0;
}
int32_t Kinetrope_LiveTotal() { return kt::LiveObjectCount() + kt::LedgerTotal(); }
void Kinetrope_FailAllocation(int32_t nth) { kt::FailAllocation(nth); }
int32_t Kinetrope_AllocationsInjected() { return kt::AllocationsInjected(); }

void Kinetrope_AddFailure(uint32_t selector, plugin_abi::FourCC propertyClass, plugin_abi::FourCC propertyId,
                          plugin_abi::Status status, int32_t count) {
  kt::AddFailure({selector, propertyClass, propertyId, status, count});
}
void Kinetrope_ClearFailures() { kt::ClearFailures(); }
void Kinetrope_FailFileWritesAfter(int32_t bytes) { kt::SetFullDiskAfter(bytes); }
void Kinetrope_AddReadValue(plugin_abi::FourCC propertyClass, plugin_abi::FourCC propertyId, const void* value,
                            int32_t size, int32_t count) {
  if (size < 0 || (size > 0 && !value)) return;
  kt::AddReadValue(propertyClass, propertyId, value, uint32_t(size), count);
}

int32_t Kinetrope_LogCount() { return kt::LogSize(); }
int32_t Kinetrope_LogAt(int32_t index, LogRecord* out) {
  if (!out || !kt::LogRecordAt(index, out)) return -1;
  return 0;
}
void Kinetrope_ClearLog() { kt::ClearLog(); }
void Kinetrope_KeepLog(int32_t keep) { kt::KeepLog(keep != 0); }
void Kinetrope_ResetControlState() {
  kt::ResetControlState();
  kt::ClearBaseProperties();
  kt::ResetStreamControls();
  kt::ShowHiddenConstants();
  kt::SetMovieSizeLimit(0);
}

int32_t Kinetrope_ObjectKind(plugin_abi::ObjectRef object) {
  static_assert(int32_t(kt::ObjectKind::kArray) == kObjectArray &&
                int32_t(kt::ObjectKind::kDictionary) == kObjectDictionary &&
                int32_t(kt::ObjectKind::kString) == kObjectString &&
                int32_t(kt::ObjectKind::kNumber) == kObjectNumber &&
                int32_t(kt::ObjectKind::kAllocator) == kObjectAllocator);
  return int32_t(kt::KindOf(object));
}

int32_t Kinetrope_NumberType(plugin_abi::ObjectRef number) { return kt::NumberType(number); }

void Kinetrope_HideConstant(const char* name) { kt::HideConstant(name); }

int32_t Kinetrope_DebugLineCount() { return int32_t(kt::DebugLines().size()); }

int32_t Kinetrope_DebugLineAt(int32_t index, char* buffer, int32_t bufferSize) {
  auto lines = kt::DebugLines();
  if (index < 0 || size_t(index) >= lines.size()) return -1;
  const std::string& line = lines[size_t(index)];
  if (buffer && bufferSize > 0) {
    size_t n = std::min(line.size(), size_t(bufferSize - 1));
    std::memcpy(buffer, line.data(), n);
    buffer[n] = '\0';
  }
  return int32_t(line.size());
}

void Kinetrope_ClearDebugLines() { kt::ClearDebugLines(); }
