#include "kinetrope/ledger.h"

#include <cstdio>
#include <mutex>
#include <unordered_set>

namespace kt {
namespace {

struct State {
  std::mutex mutex;
  std::unordered_set<const void*> live[kLiveKindCount];
  int32_t failAt = 0;  // the allocation number that fails; 0 = none
  int32_t counted = 0;
  int32_t injected = 0;
  std::vector<ConfiguredFailure> failures;
  std::vector<LogRecord> log;
};

State& S() {
  static State* state = new State;  // never destroyed: in use until the process ends
  return *state;
}

}  // namespace

void LedgerAdd(LiveKind kind, const void* item) {
  std::lock_guard lock(S().mutex);
  S().live[kind].insert(item);
}

void LedgerRemove(LiveKind kind, const void* item) {
  std::lock_guard lock(S().mutex);
  S().live[kind].erase(item);
}

bool LedgerContains(LiveKind kind, const void* item) {
  std::lock_guard lock(S().mutex);
  return S().live[kind].count(item) != 0;
}

int32_t LedgerCount(LiveKind kind) {
  std::lock_guard lock(S().mutex);
  return int32_t(S().live[kind].size());
}

int32_t LedgerTotal() {
  std::lock_guard lock(S().mutex);
  size_t total = 0;
  for (const auto& kind : S().live) total += kind.size();
  return int32_t(total);
}

bool AllocationFails() {
  std::lock_guard lock(S().mutex);
  if (S().failAt == 0) return false;
  if (++S().counted != S().failAt) return false;
  ++S().injected;
  return true;
}

void FailAllocation(int32_t nth) {
  std::lock_guard lock(S().mutex);
  S().failAt = nth;
  S().counted = 0;
  S().injected = 0;
}

int32_t AllocationsInjected() {
  std::lock_guard lock(S().mutex);
  return S().injected;
}

void AddFailure(const ConfiguredFailure& failure) {
  std::lock_guard lock(S().mutex);
  S().failures.push_back(failure);
}

void ClearFailures() {
  std::lock_guard lock(S().mutex);
  S().failures.clear();
}

abi::Status CheckFailure(uint32_t selector, abi::FourCC propertyClass, abi::FourCC propertyId) {
  std::lock_guard lock(S().mutex);
  for (auto& f : S().failures) {
    if (f.remaining == 0) continue;
    if (f.selector != 0 && f.selector != selector) continue;
    if (f.propertyClass != 0 && f.propertyClass != propertyClass) continue;
    if (f.propertyId != 0 && f.propertyId != propertyId) continue;
    if (f.remaining > 0) --f.remaining;
    return f.status;
  }
  return 0;
}

void Log(const LogRecord& record) {
  std::lock_guard lock(S().mutex);
  S().log.push_back(record);
}

void LogMisuse(uint32_t selector, const char* text) {
  LogRecord record{};
  record.kind = kLogMisuse;
  record.selector = selector;
  std::snprintf(record.text, sizeof record.text, "%s", text);
  Log(record);
}

std::vector<LogRecord> LogSnapshot() {
  std::lock_guard lock(S().mutex);
  return S().log;
}

void ClearLog() {
  std::lock_guard lock(S().mutex);
  S().log.clear();
}

void ResetControlState() {
  std::lock_guard lock(S().mutex);
  S().failAt = 0;
  S().counted = 0;
  S().injected = 0;
  S().failures.clear();
  S().log.clear();
}

}  // namespace kt
