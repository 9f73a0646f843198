#include "kinetrope/core/ledger.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>

#include "kinetrope/core/pointer_set.h"
#include "kinetrope/core/trace_hook.h"

namespace kt {
namespace {

// The call log's storage. A record is kept without its text field (72 bytes instead of 320):
// most records carry no text, and the few texts go to an arena of their own. Records and texts
// fill chunks that stay where they are, so that recording copies the one record and never moves
// what was recorded before; a new chunk is one allocation per kRecordsPerChunk records (or
// kTextBytes of text) at most, and a clear keeps the chunks for the records that follow.
class LogStore {
 public:
  void Add(const LogRecord& r) {
    size_t chunk = size_ / kRecordsPerChunk;
    if (chunk == records_.size()) records_.emplace_back(new Stored[kRecordsPerChunk]);
    Stored& s = records_[chunk][size_ % kRecordsPerChunk];
    s.kind = r.kind;
    s.selector = r.selector;
    s.a = r.a;
    s.b = r.b;
    s.c = r.c;
    s.token = r.token;
    s.value = r.value;
    s.controlCode = r.controlCode;
    s.text = r.text[0] ? KeepText(r.text) : nullptr;
    std::memcpy(s.args, r.args, sizeof s.args);
    ++size_;
  }

  size_t Size() const { return size_; }

  // The record as it was given (every field that Add saw; a record's unused bytes are zero).
  void Get(size_t i, LogRecord* out) const {
    const Stored& s = records_[i / kRecordsPerChunk][i % kRecordsPerChunk];
    *out = LogRecord{};
    out->kind = s.kind;
    out->selector = s.selector;
    out->a = s.a;
    out->b = s.b;
    out->c = s.c;
    out->token = s.token;
    out->value = s.value;
    out->controlCode = s.controlCode;
    if (s.text) std::memcpy(out->text, s.text, std::strlen(s.text));
    std::memcpy(out->args, s.args, sizeof s.args);
  }

  void Clear() {
    size_ = 0;
    textChunk_ = 0;
    textUsed_ = 0;
  }

 private:
  static constexpr size_t kRecordsPerChunk = 1024;
  static constexpr size_t kTextBytes = 16384;

  struct Stored {
    LogKind kind;
    uint32_t selector;
    plugin_abi::FourCC a, b, c;
    int32_t token;
    int32_t value;
    uint32_t controlCode;
    const char* text;  // in the text arena; null: none
    int64_t args[4];
  };

  // A copy of the text (at most the field's length less its terminator) in the arena.
  const char* KeepText(const char (&text)[sizeof(LogRecord::text)]) {
    size_t n = strnlen(text, sizeof text - 1) + 1;
    if (textChunk_ < texts_.size() && textUsed_ + n > kTextBytes) {
      ++textChunk_;
      textUsed_ = 0;
    }
    if (textChunk_ == texts_.size()) texts_.emplace_back(new char[kTextBytes]);
    char* copy = texts_[textChunk_].get() + textUsed_;
    std::memcpy(copy, text, n - 1);
    copy[n - 1] = 0;
    textUsed_ += n;
    return copy;
  }

  std::vector<std::unique_ptr<Stored[]>> records_;
  size_t size_ = 0;
  std::vector<std::unique_ptr<char[]>> texts_;
  size_t textChunk_ = 0;  // the chunk that texts go to
  size_t textUsed_ = 0;   // bytes used in it
};

struct State {
  std::mutex mutex;
  PointerSet live[kLiveKindCount];  // no allocation per object once each has grown
  int32_t failAt = 0;  // the allocation number that fails; 0 = none
  bool failLater = false;  // every allocation after failAt fails too
  int32_t counted = 0;
  int32_t injected = 0;
  std::vector<ConfiguredFailure> failures;
  int32_t fullDiskAfter = -1;  // the limit set through the control interface; -1 = none
  struct ReadValue {
    plugin_abi::FourCC propertyClass, propertyId;
    std::vector<uint8_t> bytes;
    int32_t remaining;
  };
  std::vector<ReadValue> readValues;
  LogStore log;
  // Whether any allocation failure, configured failure or read value is set: the calls that ask
  // (every allocation, every operation) need not take the lock while none is. Written under the
  // lock.
  std::atomic<bool> failing{false}, anyFailures{false}, anyReadValues{false};
  // Whether Log records (KeepLog); read without the lock.
  std::atomic<bool> logging{true};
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
  {
    std::lock_guard lock(S().mutex);
    S().live[kind].erase(item);
  }
  NoteDeath(item);
}

namespace {
std::atomic<DeathObserver> deathObserver{nullptr};
}

void SetDeathObserver(DeathObserver observer) { deathObserver.store(observer); }

void NoteDeath(const void* item) {
  if (DeathObserver observer = deathObserver.load(std::memory_order_acquire)) observer(item);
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
  for (const PointerSet& kind : S().live) total += kind.size();
  return int32_t(total);
}

bool AllocationFails() {
  if (!S().failing.load(std::memory_order_acquire)) return false;
  std::lock_guard lock(S().mutex);
  if (S().failAt == 0) return false;
  ++S().counted;
  if (S().counted < S().failAt || (S().counted > S().failAt && !S().failLater)) return false;
  ++S().injected;
  return true;
}

void FailAllocation(int32_t nth) {
  std::lock_guard lock(S().mutex);
  S().failLater = nth < 0;
  S().failAt = nth < 0 ? -nth : nth;
  S().failing.store(S().failAt != 0, std::memory_order_release);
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
  S().anyFailures.store(true, std::memory_order_release);
}

void ClearFailures() {
  std::lock_guard lock(S().mutex);
  S().failures.clear();
  S().readValues.clear();
  S().anyFailures.store(false, std::memory_order_release);
  S().anyReadValues.store(false, std::memory_order_release);
}

plugin_abi::Status CheckFailure(uint32_t selector, plugin_abi::FourCC propertyClass, plugin_abi::FourCC propertyId) {
  if (!S().anyFailures.load(std::memory_order_acquire)) return 0;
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

void SetFullDiskAfter(int32_t bytes) {
  std::lock_guard lock(S().mutex);
  S().fullDiskAfter = bytes < 0 ? -1 : bytes;
}

int64_t FullDiskAfter() {
  {
    std::lock_guard lock(S().mutex);
    if (S().fullDiskAfter >= 0) return S().fullDiskAfter;
  }
  const char* text = std::getenv("KINETROPE_FULL_DISK_AFTER");
  if (!text || !*text) return -1;
  char* end = nullptr;
  errno = 0;
  long long bytes = std::strtoll(text, &end, 10);
  if (*end || errno != 0 || bytes < 0) return -1;  // not a number of bytes: no limit
  return int64_t(bytes);
}

void AddReadValue(plugin_abi::FourCC propertyClass, plugin_abi::FourCC propertyId, const void* value,
                  uint32_t size, int32_t count) {
  std::lock_guard lock(S().mutex);
  const auto* bytes = static_cast<const uint8_t*>(value);
  S().anyReadValues.store(true, std::memory_order_release);
  S().readValues.push_back({propertyClass, propertyId,
                            bytes ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>(),
                            count});
}

bool CheckReadValue(plugin_abi::FourCC propertyClass, plugin_abi::FourCC propertyId, void* value, uint32_t size) {
  if (!S().anyReadValues.load(std::memory_order_acquire)) return false;
  std::lock_guard lock(S().mutex);
  for (auto& r : S().readValues) {
    if (r.remaining == 0 || r.propertyClass != propertyClass || r.propertyId != propertyId) continue;
    if (r.bytes.size() > size) continue;
    if (r.remaining > 0) --r.remaining;
    if (!r.bytes.empty()) std::memcpy(value, r.bytes.data(), r.bytes.size());
    return true;
  }
  return false;
}

void Log(const LogRecord& record) {
  if (!S().logging.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(S().mutex);
  S().log.Add(record);
}

void LogMisuse(uint32_t selector, const char* text) {
  LogRecord record{};
  record.kind = kLogMisuse;
  record.selector = selector;
  std::snprintf(record.text, sizeof record.text, "%s", text);
  Log(record);
}

void LogHostCall(uint32_t selector, std::initializer_list<int64_t> args, plugin_abi::FourCC a,
                 plugin_abi::FourCC b, plugin_abi::FourCC c, plugin_abi::Token token) {
  LogRecord record{};
  record.kind = kLogHostCall;
  record.selector = selector;
  record.a = a;
  record.b = b;
  record.c = c;
  record.token = token;
  size_t n = 0;
  for (int64_t arg : args)
    if (n < std::size(record.args)) record.args[n++] = arg;
  Log(record);
}

int32_t LogSize() {
  std::lock_guard lock(S().mutex);
  return int32_t(S().log.Size());
}

bool LogRecordAt(int32_t index, LogRecord* out) {
  std::lock_guard lock(S().mutex);
  if (index < 0 || size_t(index) >= S().log.Size()) return false;
  S().log.Get(size_t(index), out);
  return true;
}

void ClearLog() {
  std::lock_guard lock(S().mutex);
  S().log.Clear();
}

void KeepLog(bool keep) { S().logging.store(keep, std::memory_order_relaxed); }

void ResetControlState() {
  std::lock_guard lock(S().mutex);
  S().failAt = 0;
  S().counted = 0;
  S().injected = 0;
  S().failures.clear();
  S().fullDiskAfter = -1;
  S().readValues.clear();
  S().log.Clear();
  S().logging.store(true, std::memory_order_relaxed);
  S().failing.store(false, std::memory_order_release);
  S().anyFailures.store(false, std::memory_order_release);
  S().anyReadValues.store(false, std::memory_order_release);
}

}  // namespace kt
