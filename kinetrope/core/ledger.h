// Accounting of everything the stand-in hands out, fault injection and the call log.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "abi/types.h"
#include "kinetrope/core/control_types.h"

namespace kt {

// Live accounting: every block, region, world, container, data reference, picture and instance
// is added when made and removed when freed, so that a test can assert that nothing is left
// alive. Objects of the object library are not entered here: its own registry counts them
// (objects.h), and the control interface adds the two. [any thread]
void LedgerAdd(LiveKind kind, const void* item);
void LedgerRemove(LiveKind kind, const void* item);
bool LedgerContains(LiveKind kind, const void* item);
int32_t LedgerCount(LiveKind kind);
int32_t LedgerTotal();

// Allocation failure: every allocation the stand-in makes on behalf of a caller asks this first.
// FailAllocation(n) makes the n-th allocation from now fail; FailAllocation(-n) makes the n-th
// and every later one fail; FailAllocation(0) turns injection off.
// [any thread]
bool AllocationFails();
void FailAllocation(int32_t nth);
int32_t AllocationsInjected();

// Configurable failures of an operation or of one typed property: the next `count` matching calls
// (or all of them, count -1) answer `status` instead of doing their work.
struct ConfiguredFailure {
  uint32_t selector;       // 0 = any selector
  plugin_abi::FourCC propertyClass;  // 0 = any (typed-property and base-helper calls)
  plugin_abi::FourCC propertyId;     // 0 = any
  plugin_abi::Status status;
  int32_t remaining;
};
void AddFailure(const ConfiguredFailure& failure);
void ClearFailures();
// The status to answer instead of running, or 0 to run normally.
plugin_abi::Status CheckFailure(uint32_t selector, plugin_abi::FourCC propertyClass = 0, plugin_abi::FourCC propertyId = 0);

// A full disk: while a limit is in force, each file the stand-in saves (a movie file) may get
// only that many bytes of its new contents before the write fails as on a full disk. The limit
// is the one set here (bytes >= 0; -1 clears it) or, when none is set, the number in the
// environment variable KINETROPE_FULL_DISK_AFTER, read at each save, so that a host run as a
// child process can be given a full disk. FullDiskAfter answers the limit, or -1 for none.
// [any thread]
void SetFullDiskAfter(int32_t bytes);
int64_t FullDiskAfter();
// Configured values of typed-property reads (through a token or through the base helper): the
// next `count` reads of this class and id (all of them, count -1) answer 0 with these bytes in
// place of the target's own value, after the property's checks and configured failures. A read
// with room for fewer bytes does not match. Cleared with the failures. [any thread]
void AddReadValue(plugin_abi::FourCC propertyClass, plugin_abi::FourCC propertyId, const void* value,
                  uint32_t size, int32_t count);
// Copies the configured value into `value` and answers true, or answers false.
bool CheckReadValue(plugin_abi::FourCC propertyClass, plugin_abi::FourCC propertyId, void* value, uint32_t size);

// The call log, in order. A record is copied into the log's own storage, which grows by chunks
// that never move and keeps its room when cleared: recording makes no allocation once the log
// has held as many records, and one per thousand records or so beyond that. [any thread]
void Log(const LogRecord& record);
// Records a call refused as misuse (kLogMisuse) with the operation's selector.
void LogMisuse(uint32_t selector, const char* text);
// Records a host operation with up to four of its arguments (kLogHostCall).
void LogHostCall(uint32_t selector, std::initializer_list<int64_t> args, plugin_abi::FourCC a = 0,
                 plugin_abi::FourCC b = 0, plugin_abi::FourCC c = 0, plugin_abi::Token token = 0);
// The number of records, and one record copied out (false when there is none at that index),
// without copying the rest of the log.
int32_t LogSize();
bool LogRecordAt(int32_t index, LogRecord* out);
void ClearLog();
// Whether the log records from now on (it does at start and after ResetControlState). A host that
// never reads the log turns it off, so that its memory does not grow with every call it makes.
void KeepLog(bool keep);

// Resets every counter, failure and log entry, and the log records again (movies and objects
// stay). [test thread]
void ResetControlState();

}  // namespace kt
