// Accounting of everything the stand-in hands out, fault injection and the call log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "abi/types.h"
#include "kinetrope/control_types.h"

namespace kt {

// Live-object accounting: every object, block, region, world, container, data reference, picture
// and instance is added when made and removed when freed, so that a test can assert that nothing
// is left alive. [any thread]
void LedgerAdd(LiveKind kind, const void* item);
void LedgerRemove(LiveKind kind, const void* item);
bool LedgerContains(LiveKind kind, const void* item);
int32_t LedgerCount(LiveKind kind);
int32_t LedgerTotal();

// Allocation failure: every allocation the stand-in makes on behalf of a caller asks this first.
// FailAllocation(n) makes the n-th allocation from now fail (n = 0 turns injection off).
// [any thread]
bool AllocationFails();
void FailAllocation(int32_t nth);
int32_t AllocationsInjected();

// Configurable failures of an operation or of one typed property: the next `count` matching calls
// (or all of them, count -1) answer `status` instead of doing their work.
struct ConfiguredFailure {
  uint32_t selector;       // 0 = any selector
  abi::FourCC propertyClass;  // 0 = any (typed-property and base-helper calls)
  abi::FourCC propertyId;     // 0 = any
  abi::Status status;
  int32_t remaining;
};
void AddFailure(const ConfiguredFailure& failure);
void ClearFailures();
// The status to answer instead of running, or 0 to run normally.
abi::Status CheckFailure(uint32_t selector, abi::FourCC propertyClass = 0, abi::FourCC propertyId = 0);

// The call log, in order. [any thread]
void Log(const LogRecord& record);
// Records a call refused as misuse (kLogMisuse) with the operation's selector.
void LogMisuse(uint32_t selector, const char* text);
std::vector<LogRecord> LogSnapshot();
void ClearLog();

// Resets every counter, failure and log entry (movies and objects stay). [test thread]
void ResetControlState();

}  // namespace kt
