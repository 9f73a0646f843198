#include "kinetrope/core/registry.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "kinetrope/core/ledger.h"
#include "kinetrope/core/trace_hook.h"

namespace kt {
namespace {

constexpr int kCount = plugin_abi::kSelectorOperationCount;

// Selectors in ascending order with their handlers; filled by the registrars during static
// initialisation, read-only afterwards.
struct Table {
  std::array<uint32_t, kCount> selectors{};
  std::array<void*, kCount> handlers{};
  std::array<std::atomic<int32_t>, kCount> calls{};  // dispatches per operation, for tests
  std::array<void*, kCount> traced{};  // the recording wrappers, used while tracing is on
  // Where each selector is in the arrays above, by a hash of the selector (1 + its index; 0 for
  // an empty slot): the lookup of every dispatch reads a slot or two instead of searching.
  static constexpr int kSlotBits = [] {
    int bits = 4;
    while ((1 << bits) < 4 * kCount) ++bits;
    return bits;
  }();
  std::array<uint16_t, size_t(1) << kSlotBits> slots{};
  static size_t Home(uint32_t selector) { return size_t((selector * 0x9E3779B1u) >> (32 - kSlotBits)); }
  Table() {
    int n = 0;
    for (const auto& op : plugin_abi::kOperations)
      if (op.form != plugin_abi::OpForm::WithStorage) selectors[n++] = op.selector;
    std::sort(selectors.begin(), selectors.end());
    for (int i = 0; i < kCount; ++i) {
      size_t slot = Home(selectors[size_t(i)]);
      while (slots[slot]) slot = (slot + 1) & (slots.size() - 1);
      slots[slot] = uint16_t(i + 1);
    }
  }
  int IndexOf(uint32_t selector) const {
    for (size_t slot = Home(selector); slots[slot]; slot = (slot + 1) & (slots.size() - 1))
      if (selectors[slots[slot] - 1u] == selector) return slots[slot] - 1;
    return -1;
  }
};

Table& TheTable() {
  static Table table;
  return table;
}

plugin_abi::Status NotModelled() { return plugin_abi::kUnimplementedErr; }

const char* OperationName(uint32_t selector) {
  for (const auto& op : plugin_abi::kOperations)
    if (op.selector == selector) return op.name;
  return "unknown";
}

}  // namespace

OperationRegistrar::OperationRegistrar(uint32_t selector, void* handler) {
  int index = TheTable().IndexOf(selector);
  if (index >= 0) TheTable().handlers[size_t(index)] = handler;
}

void* FindOperation(uint32_t selector) {
  int index = TheTable().IndexOf(selector);
  return index >= 0 ? TheTable().handlers[size_t(index)] : nullptr;
}

int32_t OperationCalls(uint32_t selector) {
  int index = TheTable().IndexOf(selector);
  return index >= 0 ? TheTable().calls[size_t(index)].load(std::memory_order_relaxed) : 0;
}

namespace {
std::atomic<bool> tracing{false};

void* Dispatched(uint32_t selector) {
  Table& table = TheTable();
  int index = table.IndexOf(selector);
  if (index < 0) return nullptr;
  table.calls[size_t(index)].fetch_add(1, std::memory_order_relaxed);
  void* handler = table.handlers[size_t(index)];
  // An unmodelled operation is not traced: it continues in NotModelled, as untraced.
  if (tracing.load(std::memory_order_relaxed) && handler && table.traced[size_t(index)])
    return table.traced[size_t(index)];
  return handler;
}
}  // namespace

void RegisterTracedOperation(uint32_t selector, void* wrapper) {
  int index = TheTable().IndexOf(selector);
  if (index >= 0) TheTable().traced[size_t(index)] = wrapper;
}

void SetTracing(bool on) { tracing.store(on, std::memory_order_relaxed); }
bool Tracing() { return tracing.load(std::memory_order_relaxed); }

}  // namespace kt

#if defined(_WIN32)
#define KT_LOOKUP_ATTRIBUTES __attribute__((used))
#else
#define KT_LOOKUP_ATTRIBUTES __attribute__((visibility("hidden"), used))
#endif

// Called by the dispatcher with the selector it found in EAX; answers the handler to continue in.
// An operation without a handler continues in one that answers kUnimplementedErr.
extern "C" KT_LOOKUP_ATTRIBUTES void* KinetropeLookupOperation(uint32_t selector) {
  if (void* handler = kt::Dispatched(selector)) return handler;
  LogRecord record{};
  record.kind = kLogUnmodelled;
  record.selector = selector;
  std::snprintf(record.text, sizeof record.text, "%s", kt::OperationName(selector));
  kt::Log(record);
  return reinterpret_cast<void*>(&kt::NotModelled);
}
