// The base helper, brnd/base: the component every panel opens and makes its own target. It keeps
// the target token that ttkn sets and a few plain values of its own, answers CanDo from the
// model (or as a test says), posts notifications into the call log with the control code of the
// panel it acts for, and reaches that token's typed properties for HostGetObjectProperty and
// HostSetObjectProperty.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "abi/host_operations.h"
#include "kinetrope/components/base_helper.h"
#include "kinetrope/components/component_service.h"
#include "kinetrope/core/ledger.h"
#include "kinetrope/core/registry.h"
#include "kinetrope/core/statuses.h"
#include "kinetrope/movie/properties.h"

using namespace plugin_abi;

namespace kt {
namespace {

struct BaseProperty {
  FourCC propertyClass;  // 0 = any class
  FourCC id;
  FourCC type;
  uint32_t size;
  uint32_t flags;
};

struct Settings {
  std::mutex mutex;
  std::atomic<int32_t> canDoAnswer{-1};
  std::vector<BaseProperty> added;  // AddBaseProperty, searched first
};

Settings& S() {
  static Settings* settings = new Settings;  // never destroyed
  return *settings;
}


struct BaseHelperState {
  ComponentInstance self = nullptr;
  ComponentInstance target = nullptr;  // the panel instance it acts for
  Token token = -1;                    // what ttkn set
  uint32_t echo = 0;                   // base/echo: a plain value of the helper's own
  uint32_t test = 0;                   // test/test
  std::map<std::pair<FourCC, FourCC>, uint32_t> added;  // values of the added properties
};

const BaseProperty kBaseProperties[] = {
    {0, FourCC4("ttkn"), FourCC4("ui32"), 4, kFlagsGetSet},
    {FourCC4("pcmd"), FourCC4("cler"), FourCC4("bool"), 1, kFlagsSet},
    {FourCC4("base"), FourCC4("echo"), FourCC4("ui32"), 4, kFlagsGetSet},
    // A plain test value of the helper's own, as the window's test panel offers it.
    {FourCC4("test"), FourCC4("test"), FourCC4("ui32"), 4, kFlagsGetSet},
};

bool Matches(const BaseProperty& p, FourCC propertyClass, FourCC id) {
  return (p.propertyClass == 0 || p.propertyClass == propertyClass) && p.id == id;
}

// The row for a class and id: an added one first, then the helper's own. `added` tells which.
bool FindBaseProperty(FourCC propertyClass, FourCC id, BaseProperty* row, bool* added) {
  {
    std::lock_guard lock(S().mutex);
    for (const auto& p : S().added)
      if (Matches(p, propertyClass, id)) {
        *row = p;
        *added = true;
        return true;
      }
  }
  for (const auto& p : kBaseProperties)
    if (Matches(p, propertyClass, id)) {
      *row = p;
      *added = false;
      return true;
    }
  return false;
}

// Where the helper keeps a property's value.
uint32_t* ValueSlot(BaseHelperState* state, const BaseProperty& row, bool added,
                    FourCC propertyClass) {
  if (added) return &state->added[{propertyClass, row.id}];
  if (row.id == FourCC4("ttkn")) return reinterpret_cast<uint32_t*>(&state->token);
  if (row.id == FourCC4("test")) return &state->test;
  return &state->echo;
}

// The control code of the panel the helper acts for, read as the window would.
uint32_t PanelControlCode(BaseHelperState* state) {
  if (!state->target || !IsOpenInstance(state->target)) return 0;
  uint32_t code = 0, used = 0;
  ParameterBlock block{};
  block.selector = kSelectorGetProperty;
  block.paramBytes = 5 * sizeof(uintptr_t);
  block.params[0] = FourCC4("pprp");
  block.params[1] = FourCC4("ctrl");
  block.params[2] = sizeof code;
  block.params[3] = reinterpret_cast<uintptr_t>(&code);
  block.params[4] = reinterpret_cast<uintptr_t>(&used);
  ComponentInstance target = state->target;
  if (target->entry(&block, target->storage) != kNoErr) return 0;
  return code;
}

bool BaseCanDoModel(int16_t selector) {
  switch (selector) {
    case kSelectorOpen: case kSelectorClose: case kSelectorCanDo: case kSelectorVersion:
    case kSelectorTarget: case kSelectorGetPropertyInfo: case kSelectorGetProperty:
    case kSelectorSetProperty: case kSelectorBaseNotify:
      return true;
    default:
      return false;
  }
}

Status BaseHelperDispatch(ParameterBlock* block, void* storage) {
  auto* state = static_cast<BaseHelperState*>(storage);
  const uintptr_t* p = block->params;
  // A configured failure of a property call can name the class and id it fails.
  const bool isPropertyCall =
      block->selector <= kSelectorGetPropertyInfo && block->selector >= kSelectorSetProperty;
  if (Status failure = CheckFailure(BaseHelperCallSelector(block->selector),
                                    isPropertyCall ? FourCC(p[0]) : 0,
                                    isPropertyCall ? FourCC(p[1]) : 0))
    return failure;
  switch (block->selector) {
    case kSelectorOpen: {
      auto self = reinterpret_cast<ComponentInstance>(p[0]);
      if (AllocationFails()) return kMemFullErr;
      auto* fresh = new BaseHelperState;
      fresh->self = self;
      self->storage = fresh;
      return kNoErr;
    }
    case kSelectorClose: {
      auto self = reinterpret_cast<ComponentInstance>(p[0]);
      delete state;
      self->storage = nullptr;
      return kNoErr;
    }
    case kSelectorCanDo: {
      int16_t selector = int16_t(p[0]);
      if (S().canDoAnswer >= 0) return S().canDoAnswer;
      return BaseCanDoModel(selector) ? 1 : 0;
    }
    case kSelectorVersion:
      return 0x00070002;
    case kSelectorTarget:
      if (!state) return kBadComponentInstance;
      state->target = reinterpret_cast<ComponentInstance>(p[0]);
      return kNoErr;
    case kSelectorGetPropertyInfo: {
      BaseProperty row{};
      bool added = false;
      if (!FindBaseProperty(FourCC(p[0]), FourCC(p[1]), &row, &added)) return kPropertyNotSupported;
      if (auto* type = reinterpret_cast<FourCC*>(p[2])) *type = row.type;
      if (auto* size = reinterpret_cast<uint32_t*>(p[3])) *size = row.size;
      if (auto* flags = reinterpret_cast<uint32_t*>(p[4])) *flags = row.flags;
      return kNoErr;
    }
    case kSelectorGetProperty: {
      if (!state) return kBadComponentInstance;
      BaseProperty row{};
      bool added = false;
      if (!FindBaseProperty(FourCC(p[0]), FourCC(p[1]), &row, &added)) return kPropertyNotSupported;
      if (!(row.flags & kPropertyGettable)) return kParamErr;
      if (uint32_t(p[2]) < row.size) return kSizeErr;
      auto* buffer = reinterpret_cast<void*>(p[3]);
      if (!buffer) return kParamErr;
      // No more than the row's size: a row may be narrower than the word the value is kept in.
      uint32_t value = *ValueSlot(state, row, added, FourCC(p[0]));
      std::memcpy(buffer, &value, std::min<uint32_t>(row.size, sizeof value));
      if (auto* used = reinterpret_cast<uint32_t*>(p[4])) *used = row.size;
      return kNoErr;
    }
    case kSelectorSetProperty: {
      if (!state) return kBadComponentInstance;
      BaseProperty row{};
      bool added = false;
      if (!FindBaseProperty(FourCC(p[0]), FourCC(p[1]), &row, &added)) return kPropertyNotSupported;
      if (!(row.flags & kPropertySettable)) return kNotSettableErr;
      if (uint32_t(p[2]) < row.size) return kSizeErr;
      auto* value = reinterpret_cast<const void*>(p[3]);
      if (!value) return kParamErr;
      if (!added && row.id == FourCC4("cler")) return kNoErr;  // nothing of the helper's own to empty
      uint32_t word = 0;
      std::memcpy(&word, value, std::min<uint32_t>(row.size, sizeof word));
      *ValueSlot(state, row, added, FourCC(p[0])) = word;
      return kNoErr;
    }
    case kSelectorBaseNotify: {
      if (!state) return kBadComponentInstance;
      LogRecord record{};
      record.kind = kLogNotification;
      record.a = FourCC(p[0]);
      record.b = FourCC(p[1]);
      record.value = int32_t(p[2]);
      record.controlCode = PanelControlCode(state);
      Log(record);
      return kNoErr;
    }
    default:
      return kSelectorNotImplemented;
  }
}

// HostGetObjectProperty / HostSetObjectProperty: a typed property of the base helper's target.
// Both are recorded with their reserved arguments (kLogHostCall), the first of them in args[0].
Status OpGetObjectProperty(ComponentInstance instance, int32_t reserved, FourCC propertyClass,
                           FourCC id, FourCC type, uint32_t size, void* value, int32_t reserved1,
                           int32_t reserved2, int32_t reserved3) {
  LogHostCall(sel::HostGetObjectProperty, {reserved, reserved1, reserved2, reserved3},
              propertyClass, id, type);
  bool isBase = false;
  Token token = BaseHelperToken(instance, &isBase);
  if (!isBase) return kBadComponentInstance;
  return GetTypedProperty(token, propertyClass, id, type, value, size, sel::HostGetObjectProperty);
}
Status OpSetObjectProperty(ComponentInstance instance, int32_t reserved, FourCC propertyClass,
                           FourCC id, FourCC type, uint32_t size, const void* value,
                           int32_t reserved1) {
  LogHostCall(sel::HostSetObjectProperty, {reserved, reserved1}, propertyClass, id, type);
  bool isBase = false;
  Token token = BaseHelperToken(instance, &isBase);
  if (!isBase) return kBadComponentInstance;
  return SetTypedProperty(token, propertyClass, id, type, value, size, 0, nullptr, 0,
                          sel::HostSetObjectProperty);
}
KT_HANDLER(HostGetObjectProperty, &OpGetObjectProperty);
KT_HANDLER(HostSetObjectProperty, &OpSetObjectProperty);

const bool kBaseRegistered =
    RegisterComponent(FourCC4("brnd"), FourCC4("base"), &BaseHelperDispatch, "Kinetrope.kts");

}  // namespace

Token BaseHelperToken(ComponentInstance instance, bool* isBaseHelper) {
  *isBaseHelper = IsOpenInstance(instance) && instance->entry == &BaseHelperDispatch &&
                  instance->storage;
  return *isBaseHelper ? static_cast<BaseHelperState*>(instance->storage)->token : -1;
}

void SetBaseCanDoAnswer(int32_t answer) { S().canDoAnswer = answer; }

void AddBaseProperty(FourCC propertyClass, FourCC id, FourCC type, uint32_t size, uint32_t flags) {
  std::lock_guard lock(S().mutex);
  S().added.push_back({propertyClass, id, type, size, flags});
}

void ClearBaseProperties() {
  std::lock_guard lock(S().mutex);
  S().added.clear();
}

}  // namespace kt
