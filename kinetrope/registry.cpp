#include "kinetrope/registry.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "kinetrope/ledger.h"

namespace kt {
namespace {

constexpr int kCount = plugin_abi::kSelectorOperationCount;

// Selectors in ascending order with their handlers; filled by the registrars during static
// initialisation, read-only afterwards.
struct Table {
  std::array<uint32_t, kCount> selectors{};
  std::array<void*, kCount> handlers{};
  std::array<std::atomic<int32_t>, kCount> calls{};  // dispatches per operation, for tests
  Table() {
    int n = 0;
    for (const auto& op : plugin_abi::kOperations)
      if (op.form != plugin_abi::OpForm::WithStorage) selectors[n++] = op.selector;
    std::sort(selectors.begin(), selectors.end());
  }
  int IndexOf(uint32_t selector) const {
    auto it = std::lower_bound(selectors.begin(), selectors.end(), selector);
    return (it != selectors.end() && *it == selector) ? int(it - selectors.begin()) : -1;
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
void* Dispatched(uint32_t selector) {
  Table& table = TheTable();
  int index = table.IndexOf(selector);
  if (index < 0) return nullptr;
  table.calls[size_t(index)].fetch_add(1, std::memory_order_relaxed);
  return table.handlers[size_t(index)];
}
}  // namespace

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
