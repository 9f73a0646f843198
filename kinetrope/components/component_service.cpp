#include "kinetrope/components/component_service.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "abi/components.h"
#include "abi/dynamic_library.h"
#include "abi/host_operations.h"
#include "kinetrope/control/control_export.h"
#include "kinetrope/core/ledger.h"
#include "kinetrope/movie/properties.h"
#include "kinetrope/core/registry.h"
#include "kinetrope/core/statuses.h"

using namespace plugin_abi;

struct plugin_abi::ComponentInstanceRecord {
  FourCC type = 0;
  FourCC subtype = 0;
  ComponentEntry entry = nullptr;
  void* storage = nullptr;
};

namespace kt {
namespace {

struct BaseProperty {
  FourCC propertyClass;  // 0 = any class
  FourCC id;
  FourCC type;
  uint32_t size;
  uint32_t flags;
};

struct ComponentInfo {
  ComponentEntry entry;
  std::string origin;
};

struct Service {
  std::recursive_mutex mutex;
  std::map<std::pair<FourCC, FourCC>, ComponentInfo> components;
  // Loaded by LoadComponentLibrary, with their paths; kept loaded until released.
  std::vector<std::pair<std::string, hostutil::DynamicLibrary*>> libraries;
  int32_t baseCanDoAnswer = -1;
  std::vector<BaseProperty> addedBaseProperties;  // AddBaseProperty, searched first
  std::set<ComponentInstance> owned;  // NewOwnedInstance
};

Service& S() {
  static Service* service = new Service;  // never destroyed
  return *service;
}

void LogCall(ComponentInstance instance, const ParameterBlock* block) {
  LogRecord record{};
  record.kind = kLogComponentCall;
  record.selector = uint32_t(uint16_t(block->selector));
  record.value = block->selector;
  record.a = instance->type;
  record.b = instance->subtype;
  for (size_t i = 0; i < std::size(record.args); ++i) record.args[i] = int64_t(block->params[i]);
  Log(record);
}

// ---- the base helper (brnd/base) ---------------------------------------------------------------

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
    for (const auto& p : S().addedBaseProperties)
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
      if (S().baseCanDoAnswer >= 0) return S().baseCanDoAnswer;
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

// ---- component service operations -------------------------------------------------------------

Status16 OpOpenDefaultComponent(FourCC type, FourCC subtype, ComponentInstance* out) {
  return Status16(OpenComponent(type, subtype, out));
}
Status16 OpCloseComponent(ComponentInstance instance) { return Status16(CloseComponent(instance)); }
void OpSetInstanceStorage(ComponentInstance instance, void* storage) {
  SetInstanceStorage(instance, storage);
}
Status OpCallComponent(ComponentInstance instance, ParameterBlock* block) {
  return CallComponent(instance, block);
}
Status OpDelegateCall(ParameterBlock* block, ComponentInstance instance) {
  return CallComponent(instance, block);
}

KT_HANDLER(HostOpenDefaultComponent, &OpOpenDefaultComponent);
KT_HANDLER(HostCloseComponent, &OpCloseComponent);
KT_HANDLER(HostSetInstanceStorage, &OpSetInstanceStorage);
KT_HANDLER(HostCallComponent, &OpCallComponent);
KT_HANDLER(HostDelegateCall, &OpDelegateCall);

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

bool RegisterComponent(FourCC type, FourCC subtype, ComponentEntry entry, const std::string& origin) {
  std::lock_guard lock(S().mutex);
  return S().components.emplace(std::make_pair(type, subtype), ComponentInfo{entry, origin}).second;
}

Status OpenComponent(FourCC type, FourCC subtype, ComponentInstance* out) {
  if (!out) return kParamErr;
  *out = nullptr;
  ComponentEntry entry;
  {
    std::lock_guard lock(S().mutex);
    auto it = S().components.find({type, subtype});
    if (it == S().components.end()) return kComponentNotFound;
    entry = it->second.entry;
  }
  if (AllocationFails()) return kMemFullErr;
  auto* instance = new ComponentInstanceRecord;
  instance->type = type;
  instance->subtype = subtype;
  instance->entry = entry;
  LedgerAdd(kLiveInstance, instance);
  ParameterBlock block{};
  block.selector = kSelectorOpen;
  block.paramBytes = sizeof(uintptr_t);
  block.params[0] = reinterpret_cast<uintptr_t>(instance);
  LogCall(instance, &block);
  Status status = entry(&block, instance->storage);
  if (status != kNoErr) {
    CloseComponent(instance);
    return status;
  }
  *out = instance;
  return kNoErr;
}

Status CloseComponent(ComponentInstance instance) {
  if (!IsOpenInstance(instance)) return kBadComponentInstance;
  {
    std::lock_guard lock(S().mutex);
    if (S().owned.count(instance)) {
      LogMisuse(sel::HostCloseComponent, "a component instance that belongs to the framework was closed");
      return kBadComponentInstance;
    }
  }
  ParameterBlock block{};
  block.selector = kSelectorClose;
  block.paramBytes = sizeof(uintptr_t);
  block.params[0] = reinterpret_cast<uintptr_t>(instance);
  LogCall(instance, &block);
  Status status = instance->entry(&block, instance->storage);
  LedgerRemove(kLiveInstance, instance);
  // A record still attached after Close was not released by the component: keep it in the
  // ledger so that the leak shows.
  if (instance->storage) LedgerAdd(kLiveInstance, instance->storage);
  delete instance;
  return status;
}

Status CallComponent(ComponentInstance instance, ParameterBlock* block) {
  if (!block) return kParamErr;
  if (!IsOpenInstance(instance)) {
    if (instance) LogMisuse(sel::HostCallComponent, "a call to an instance that is not open");
    return kBadComponentInstance;
  }
  LogCall(instance, block);
  return instance->entry(block, instance->storage);
}

bool IsOpenInstance(ComponentInstance instance) {
  if (!instance) return false;
  if (LedgerContains(kLiveInstance, instance)) return true;
  std::lock_guard lock(S().mutex);
  return S().owned.count(instance) != 0;
}

void SetInstanceStorage(ComponentInstance instance, void* storage) {
  if (IsOpenInstance(instance)) instance->storage = storage;
}

ComponentInstance NewOwnedInstance(FourCC type, FourCC subtype, ComponentEntry entry, void* storage) {
  auto instance = std::make_unique<ComponentInstanceRecord>();
  instance->type = type;
  instance->subtype = subtype;
  instance->entry = entry;
  instance->storage = storage;
  std::lock_guard lock(S().mutex);
  S().owned.insert(instance.get());
  return instance.release();
}

void DisposeOwnedInstance(ComponentInstance instance) {
  {
    std::lock_guard lock(S().mutex);
    if (!S().owned.erase(instance)) return;
  }
  delete instance;
}

void* InstanceStorage(ComponentInstance instance) {
  return IsOpenInstance(instance) ? instance->storage : nullptr;
}

FourCC InstanceSubtype(ComponentInstance instance) {
  return IsOpenInstance(instance) ? instance->subtype : 0;
}

Token BaseHelperToken(ComponentInstance instance, bool* isBaseHelper) {
  *isBaseHelper = IsOpenInstance(instance) && instance->entry == &BaseHelperDispatch &&
                  instance->storage;
  return *isBaseHelper ? static_cast<BaseHelperState*>(instance->storage)->token : -1;
}

void SetBaseCanDoAnswer(int32_t answer) { S().baseCanDoAnswer = answer; }

void AddBaseProperty(FourCC propertyClass, FourCC id, FourCC type, uint32_t size, uint32_t flags) {
  std::lock_guard lock(S().mutex);
  S().addedBaseProperties.push_back({propertyClass, id, type, size, flags});
}

void ClearBaseProperties() {
  std::lock_guard lock(S().mutex);
  S().addedBaseProperties.clear();
}

}  // namespace kt

// ---- the framework's exports ------------------------------------------------------------------

// Runs a component routine with the storage followed by the block's parameter words.
extern "C" KT_EXPORT Status _CallComponentFunctionWithStorage(void* storage, ParameterBlock* block,
                                                              ComponentRoutine routine) {
  if (!block || !routine) return kt::kSelectorNotImplemented;
  using R0 = Status (*)(void*);
  using R1 = Status (*)(void*, uintptr_t);
  using R2 = Status (*)(void*, uintptr_t, uintptr_t);
  using R3 = Status (*)(void*, uintptr_t, uintptr_t, uintptr_t);
  using R4 = Status (*)(void*, uintptr_t, uintptr_t, uintptr_t, uintptr_t);
  using R5 = Status (*)(void*, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t);
  using R6 = Status (*)(void*, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t);
  const uintptr_t* p = block->params;
  switch (block->paramBytes / sizeof(uintptr_t)) {
    case 0: return reinterpret_cast<R0>(routine)(storage);
    case 1: return reinterpret_cast<R1>(routine)(storage, p[0]);
    case 2: return reinterpret_cast<R2>(routine)(storage, p[0], p[1]);
    case 3: return reinterpret_cast<R3>(routine)(storage, p[0], p[1], p[2]);
    case 4: return reinterpret_cast<R4>(routine)(storage, p[0], p[1], p[2], p[3]);
    case 5: return reinterpret_cast<R5>(routine)(storage, p[0], p[1], p[2], p[3], p[4]);
    default: return reinterpret_cast<R6>(routine)(storage, p[0], p[1], p[2], p[3], p[4], p[5]);
  }
}

extern "C" KT_EXPORT Status _CallComponent(ComponentInstance instance, ParameterBlock* block) {
  return kt::CallComponent(instance, block);
}

// ---- control interface: component service ------------------------------------------------------

namespace {
void CopyError(char* error, int32_t size, const std::string& text) {
  if (!error || size <= 0) return;
  size_t n = std::min(text.size(), size_t(size - 1));
  std::memcpy(error, text.data(), n);
  error[n] = '\0';
}
}  // namespace

int32_t Kinetrope_LoadComponentLibrary(const char* fullPath, char* error, int32_t errorSize) {
  if (!fullPath) {
    CopyError(error, errorSize, "no library path");
    return kParamErr;
  }
  auto* library = new hostutil::DynamicLibrary;
  if (!library->Open(fullPath)) {
    CopyError(error, errorSize, library->error());
    delete library;
    return kt::kComponentNotFound;
  }
  int32_t registered = 0;
  for (const ComponentName& component : kComponents) {
    if (auto entry = reinterpret_cast<ComponentEntry>(library->Symbol(component.entryPoint)))
      registered += kt::RegisterComponent(FourCC4("brnd"), FourCC4(component.subtype), entry, fullPath);
  }
  std::lock_guard lock(kt::S().mutex);
  kt::S().libraries.emplace_back(fullPath, library);
  if (registered == 0) CopyError(error, errorSize, std::string(fullPath) + ": no component entry points");
  return registered;
}

int32_t Kinetrope_ReleaseComponentLibrary(const char* fullPath) {
  if (!fullPath) return kParamErr;
  std::lock_guard lock(kt::S().mutex);
  auto& libraries = kt::S().libraries;
  auto it = std::find_if(libraries.begin(), libraries.end(),
                         [&](const auto& entry) { return entry.first == fullPath; });
  if (it == libraries.end()) return kt::kComponentNotFound;
  int32_t removed = 0;
  for (auto c = kt::S().components.begin(); c != kt::S().components.end();) {
    if (c->second.origin == fullPath) {
      c = kt::S().components.erase(c);
      ++removed;
    } else {
      ++c;
    }
  }
  it->second->Close();
  delete it->second;
  libraries.erase(it);
  return removed;
}

Status Kinetrope_OpenComponent(FourCC type, FourCC subtype, ComponentInstance* out) {
  return kt::OpenComponent(type, subtype, out);
}
Status Kinetrope_CloseComponent(ComponentInstance instance) { return kt::CloseComponent(instance); }
Status Kinetrope_CallComponent(ComponentInstance instance, ParameterBlock* block) {
  return kt::CallComponent(instance, block);
}
void* Kinetrope_InstanceStorage(ComponentInstance instance) { return kt::InstanceStorage(instance); }
void Kinetrope_SetBaseCanDoAnswer(int32_t answer) { kt::SetBaseCanDoAnswer(answer); }
void Kinetrope_AddBaseProperty(FourCC propertyClass, FourCC id, FourCC type, uint32_t size,
                               uint32_t flags) {
  kt::AddBaseProperty(propertyClass, id, type, size, flags);
}
void* Kinetrope_LookupOperation(uint32_t selector) { return kt::FindOperation(selector); }
int32_t Kinetrope_OperationCalls(uint32_t selector) { return kt::OperationCalls(selector); }
