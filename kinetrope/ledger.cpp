/*
 * Holds the process-wide bookkeeping for tests and control: which items are live, which
 * allocations and operations are to fail, which values reads are to return, and a log of calls. It
 * all sits in one State behind one mutex. Three atomic flags let AllocationFails, CheckFailure and
 * CheckReadValue return without the lock while nothing is set up. Live objects are the exception:
 * their count comes from the object library.
 */
#include "kinetrope/ledger.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <type_traits>

#include "kinetrope/objects.h"
#include "kinetrope/pointer_set.h"

namespace kt {
namespace {

// A record as the log keeps it: its fields around the text, and the text apart (few records carry
// one), so that a log of many calls takes a fifth of the memory that whole records would.
constexpr size_t kTextAt = offsetof(LogRecord, text);
constexpr size_t kAfterText = kTextAt + sizeof(LogRecord::text);
// Records are split and rebuilt with memcpy, which needs a trivially copyable type; some bytes
// must follow the text, or the second array would have no size.
static_assert(std::is_trivially_copyable_v<LogRecord> && kAfterText < sizeof(LogRecord));
// If text began at offset 40 and took 256 of 320 bytes, before would hold 40 bytes and after 24.
struct LoggedRecord {
  unsigned char before[kTextAt];
  unsigned char after[sizeof(LogRecord) - kAfterText];
  int32_t text;  // index in State::logTexts; -1: an empty text
};

struct State {
  std::mutex mutex;
  PointerSet live[kLiveKindCount];
  int32_t failAt = 0;  // the allocation number that fails; 0 = none
  bool failLater = false;  // every allocation after failAt fails too
  // Allocations asked about since the last FailAllocation; injected counts those among them that
  // were made to fail.
  int32_t counted = 0;
  int32_t injected = 0;
  std::vector<ConfiguredFailure> failures;
  int32_t fullDiskAfter = -1;  // the limit set through the control interface; -1 = none
  struct ReadValue {
    plugin_abi::FourCC propertyClass, propertyId;
    std::vector<uint8_t> bytes;
    // Uses left: 0 is spent, a negative number never runs out.
    int32_t remaining;
  };
  std::vector<ReadValue> readValues;
  // Entries hold indexes into logTexts, so the two must be cleared together.
  std::vector<LoggedRecord> log;
  std::vector<std::string> logTexts;
  // Whether any allocation failure, configured failure or read value is set: the calls that ask
  // (every allocation, every operation) need not take the lock while none is. Written under the
  // lock.
  std::atomic<bool> failing{false}, anyFailures{false}, anyReadValues{false};
};

State& S() {
  static State* state = new State;  // never destroyed: in use until the process ends
  return *state;
}

}  // namespace

// Objects are the object library's to count: its registry of live objects is their entry here.
void LedgerAdd(LiveKind kind, const void* item) {
  if (kind == kLiveObject) return;
  std::lock_guard lock(S().mutex);
  S().live[kind].insert(item);
}

void LedgerRemove(LiveKind kind, const void* item) {
  if (kind == kLiveObject) return;
  std::lock_guard lock(S().mutex);
  S().live[kind].erase(item);
}

bool LedgerContains(LiveKind kind, const void* item) {
  if (kind == kLiveObject) return IsLiveObject(item);
  std::lock_guard lock(S().mutex);
  return S().live[kind].count(item) != 0;
}

int32_t LedgerCount(LiveKind kind) {
  if (kind == kLiveObject) return LiveObjectCount();
  std::lock_guard lock(S().mutex);
  return int32_t(S().live[kind].size());
}

int32_t LedgerTotal() {
  // Asked before the lock is taken, so this mutex is not held during the call into the object
  // library. The two parts of the sum may thus come from slightly different moments.
  size_t total = size_t(LiveObjectCount());
  std::lock_guard lock(S().mutex);
  for (int kind = 0; kind < kLiveKindCount; ++kind)
    if (kind != kLiveObject) total += S().live[kind].size();
  return int32_t(total);
}

bool AllocationFails() {
  if (!S().failing.load(std::memory_order_acquire)) return false;
  std::lock_guard lock(S().mutex);
  // Tested again under the lock, since a reset may have come between the flag and here.
  if (S().failAt == 0) return false;
  ++S().counted;
  // With failAt 3, calls 1 and 2 pass and call 3 fails; call 4 passes unless failLater is set.
  if (S().counted < S().failAt || (S().counted > S().failAt && !S().failLater)) return false;
  ++S().injected;
  return true;
}

// The sign picks the mode: 3 fails the third allocation alone, -3 the third and all after it, 0
// turns failing off. Counting starts afresh each time.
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

// Drops the read values too, but leaves the allocation failure, the disk limit and the log as they
// are.
void ClearFailures() {
  std::lock_guard lock(S().mutex);
  S().failures.clear();
  S().readValues.clear();
  S().anyFailures.store(false, std::memory_order_release);
  S().anyReadValues.store(false, std::memory_order_release);
}

// The first entry that matches and is not spent decides. A zero selector, class or id in an entry
// matches anything.
plugin_abi::Status CheckFailure(uint32_t selector, plugin_abi::FourCC propertyClass, plugin_abi::FourCC propertyId) {
  if (!S().anyFailures.load(std::memory_order_acquire)) return 0;
  std::lock_guard lock(S().mutex);
  for (auto& f : S().failures) {
    if (f.remaining == 0) continue;
    if (f.selector != 0 && f.selector != selector) continue;
    if (f.propertyClass != 0 && f.propertyClass != propertyClass) continue;
    if (f.propertyId != 0 && f.propertyId != propertyId) continue;
    // An entry with 2 left fails two calls and is then passed over; a negative one is not counted
    // down.
    if (f.remaining > 0) --f.remaining;
    return f.status;
  }
  return 0;
}

void SetFullDiskAfter(int32_t bytes) {
  std::lock_guard lock(S().mutex);
  // Any negative becomes -1, while 0 remains a real limit: no bytes at all.
  S().fullDiskAfter = bytes < 0 ? -1 : bytes;
}

int64_t FullDiskAfter() {
  {
    std::lock_guard lock(S().mutex);
    // A limit set by call wins over the environment variable, which is read anew on each call
    // without one.
    if (S().fullDiskAfter >= 0) return S().fullDiskAfter;
  }
  const char* text = std::getenv("KINETROPE_FULL_DISK_AFTER");
  if (!text || !*text) return -1;
  char* end = nullptr;
  errno = 0;
  long long bytes = std::strtoll(text, &end, 10);
  // The whole text must be a number: "4096" gives 4096, while "4k" stops at the k and gives -1.
  if (*end || errno != 0 || bytes < 0) return -1;  // not a number of bytes: no limit
  return int64_t(bytes);
}

void AddReadValue(plugin_abi::FourCC propertyClass, plugin_abi::FourCC propertyId, const void* value,
                  uint32_t size, int32_t count) {
  std::lock_guard lock(S().mutex);
  const auto* bytes = static_cast<const uint8_t*>(value);
  S().anyReadValues.store(true, std::memory_order_release);
  // The bytes are copied, so the caller's buffer need not outlive the call. A null value is stored
  // as empty, whatever the size.
  S().readValues.push_back({propertyClass, propertyId,
                            bytes ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>(),
                            count});
}

bool CheckReadValue(plugin_abi::FourCC propertyClass, plugin_abi::FourCC propertyId, void* value, uint32_t size) {
  if (!S().anyReadValues.load(std::memory_order_acquire)) return false;
  std::lock_guard lock(S().mutex);
  for (auto& r : S().readValues) {
    if (r.remaining == 0 || r.propertyClass != propertyClass || r.propertyId != propertyId) continue;
    // A value too long for the caller's buffer is passed over without using up a count, and a
    // later entry may still match.
    if (r.bytes.size() > size) continue;
    if (r.remaining > 0) --r.remaining;
    // A shorter value overwrites just the first bytes of the buffer; an empty one writes nothing,
    // yet the call still returns true.
    if (!r.bytes.empty()) std::memcpy(value, r.bytes.data(), r.bytes.size());
    return true;
  }
  return false;
}

void Log(const LogRecord& record) {
  LoggedRecord logged;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  std::memcpy(logged.before, bytes, sizeof logged.before);
  std::memcpy(logged.after, bytes + kAfterText, sizeof logged.after);
  std::lock_guard lock(S().mutex);
  logged.text = -1;
  if (record.text[0]) {
    logged.text = int32_t(S().logTexts.size());
    // strnlen stops at the field's end, so a text that fills it without a terminator is still read
    // within bounds.
    S().logTexts.emplace_back(record.text, strnlen(record.text, sizeof record.text));
  }
  S().log.push_back(logged);
}

void LogMisuse(uint32_t selector, const char* text) {
  LogRecord record{};
  record.kind = kLogMisuse;
  record.selector = selector;
  // Through "%s", percent signs in the text stay plain characters, and a long text is cut to fit
  // the field.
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

int32_t LogCount() {
  std::lock_guard lock(S().mutex);
  return int32_t(S().log.size());
}

bool LogAt(int32_t index, LogRecord* out) {
  std::lock_guard lock(S().mutex);
  if (index < 0 || size_t(index) >= S().log.size() || !out) return false;
  const LoggedRecord& logged = S().log[size_t(index)];
  // Zeroed first, so the bytes after a short text are 0 and end it.
  LogRecord record{};
  auto* bytes = reinterpret_cast<unsigned char*>(&record);
  std::memcpy(bytes, logged.before, sizeof logged.before);
  std::memcpy(bytes + kAfterText, logged.after, sizeof logged.after);
  if (logged.text >= 0) {
    const std::string& text = S().logTexts[size_t(logged.text)];
    std::memcpy(record.text, text.data(), text.size());
  }
  *out = record;
  return true;
}

void ClearLog() {
  std::lock_guard lock(S().mutex);
  S().log.clear();
  S().logTexts.clear();
}

// Live items are not touched, so what is still held keeps being counted. failLater may keep its
// old value: it has no effect while failAt is 0, and FailAllocation sets both.
void ResetControlState() {
  std::lock_guard lock(S().mutex);
  S().failAt = 0;
  S().counted = 0;
  S().injected = 0;
  S().failures.clear();
  S().fullDiskAfter = -1;
  S().readValues.clear();
  S().log.clear();
  S().logTexts.clear();
  S().failing.store(false, std::memory_order_release);
  S().anyFailures.store(false, std::memory_order_release);
  S().anyReadValues.store(false, std::memory_order_release);
}

}  // namespace kt
