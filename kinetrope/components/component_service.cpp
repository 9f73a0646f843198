// The component service: components registered by type and subtype (the stand-in's own and
// those of the libraries it loads), open instances with their storage, calls by parameter block,
// and the framework's exports that run a component routine.
#include "kinetrope/components/component_service.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "abi/components.h"
#include "abi/dynamic_library.h"
#include "abi/host_operations.h"
#include "kinetrope/core/export.h"
#include "kinetrope/core/ledger.h"
#include "kinetrope/core/registry.h"
#include "kinetrope/core/statuses.h"

using namespace plugin_abi;

namespace kt {
namespace {

// Maps a type and subtype to a component's entry routine, and turns opens, calls and closes into
// parameter blocks handed to that routine together with the instance's storage. OpenComponent
// copies the registered entry into a new instance and lists it in the ledger; CallComponent and
// CloseComponent accept an instance only while IsOpenInstance finds it there or in the owned set.
// Owned instances take calls like the others but get no open or close block. One mutex guards the
// component map, the library list and the owned set, and it is released before an entry routine
// runs.
struct ComponentInfo {
  ComponentEntry entry;
  std::string origin;
};

struct Service {
  // Recursive, so a thread that already holds it can lock it again without blocking itself.
  std::recursive_mutex mutex;
  std::map<std::pair<FourCC, FourCC>, ComponentInfo> components;
  // Loaded by LoadComponentLibrary, with their paths; kept loaded until released.
  std::vector<std::pair<std::string, hostutil::DynamicLibrary*>> libraries;
  std::set<ComponentInstance> owned;  // NewOwnedInstance
};

// Built on first use because other source files register their components from static
// initializers, which may run before this file's own statics exist.
Service& S() {
  static Service* service = new Service;  // never destroyed
  return *service;
}

void LogCall(ComponentInstance instance, const ParameterBlock* block) {
  LogRecord record{};
  record.kind = kLogComponentCall;
  // Going through uint16_t keeps a negative selector within 16 bits: -1 is logged here as 65535,
  // not 4294967295.
  record.selector = uint32_t(uint16_t(block->selector));
  record.value = block->selector;
  record.a = instance->type;
  record.b = instance->subtype;
  // The number of words copied is set by the record's size, not by paramBytes, so words beyond
  // those the call uses are logged too.
  for (size_t i = 0; i < std::size(record.args); ++i) record.args[i] = int64_t(block->params[i]);
  Log(record);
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
// Takes the block first and the instance second, the reverse of OpCallComponent; the call itself
// is the same.
Status OpDelegateCall(ParameterBlock* block, ComponentInstance instance) {
  return CallComponent(instance, block);
}

KT_HANDLER(HostOpenDefaultComponent, &OpOpenDefaultComponent);
KT_HANDLER(HostCloseComponent, &OpCloseComponent);
KT_HANDLER(HostSetInstanceStorage, &OpSetInstanceStorage);
KT_HANDLER(HostCallComponent, &OpCallComponent);
KT_HANDLER(HostDelegateCall, &OpDelegateCall);


}  // namespace

bool RegisterComponent(FourCC type, FourCC subtype, ComponentEntry entry, const std::string& origin) {
  std::lock_guard lock(S().mutex);
  // emplace leaves an existing entry alone, so the first registration of a type and subtype wins
  // and a later one gets false.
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
    // The entry is copied out under the lock so that the component's Open runs without it.
    entry = it->second.entry;
  }
  // Checked before anything is made, so there is nothing to undo on this path.
  if (AllocationFails()) return kMemFullErr;
  auto* instance = new ComponentInstanceRecord;
  instance->type = type;
  instance->subtype = subtype;
  instance->entry = entry;
  // Has to come before the Open call: SetInstanceStorage ignores an instance that is not in the
  // ledger or the owned set, so a component attaching its storage from Open would lose it.
  LedgerAdd(kLiveInstance, instance);
  ParameterBlock block{};
  block.selector = kSelectorOpen;
  block.paramBytes = sizeof(uintptr_t);
  block.params[0] = reinterpret_cast<uintptr_t>(instance);
  LogCall(instance, &block);
  Status status = entry(&block, instance->storage);
  if (status != kNoErr) {
    // Close lets the component free whatever its Open had attached. The caller gets the status of
    // Open, the one from Close is dropped, and *out stays null.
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
    // IsOpenInstance also accepts owned instances, so they need this separate test; deleting one
    // here would leave its owner with a dangling pointer.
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
  // Removed only after the Close call, so that the component can still clear its storage through
  // SetInstanceStorage while closing.
  LedgerRemove(kLiveInstance, instance);
  // A record still attached after Close was not released by the component: keep it in the
  // ledger so that the leak shows.
  if (instance->storage) LedgerAdd(kLiveInstance, instance->storage);
  delete instance;
  // The instance is gone whatever this status says; a failing Close does not keep it open.
  return status;
}

Status CallComponent(ComponentInstance instance, ParameterBlock* block) {
  if (!block) return kParamErr;
  if (!IsOpenInstance(instance)) {
    // A null instance is refused without a log entry; only a non-null one that is not open counts
    // as misuse.
    if (instance) LogMisuse(sel::HostCallComponent, "a call to an instance that is not open");
    return kBadComponentInstance;
  }
  LogCall(instance, block);
  return instance->entry(block, instance->storage);
}

// Compares the pointer with the ledger and the owned set without reading through it, so a pointer
// to a deleted instance can be tested too.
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
  // Ownership leaves the unique_ptr only after the insert has succeeded, so a throwing insert
  // frees the record.
  return instance.release();
}

void DisposeOwnedInstance(ComponentInstance instance) {
  {
    std::lock_guard lock(S().mutex);
    // Erasing first makes a second dispose, or one of a pointer that was never owned, return
    // without deleting.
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

int32_t LoadComponentLibrary(const char* fullPath, std::string* error) {
  error->clear();
  if (!fullPath) {
    *error = "no library path";
    return kParamErr;
  }
  auto library = std::make_unique<hostutil::DynamicLibrary>();
  if (!library->Open(fullPath)) {
    *error = library->error();
    return kComponentNotFound;
  }
  int32_t registered = 0;
  for (const ComponentName& component : kComponents) {
    // A library may export just some of the entry points; a missing symbol is skipped.
    // RegisterComponent's bool is added to the count, so a component whose type and subtype are
    // already taken adds 0.
    if (auto entry = reinterpret_cast<ComponentEntry>(library->Symbol(component.entryPoint)))
      registered += RegisterComponent(FourCC4("brnd"), FourCC4(component.subtype), entry, fullPath);
  }
  std::lock_guard lock(S().mutex);
  // Kept even when nothing was registered, so a later release by this path finds the library and
  // answers 0.
  S().libraries.emplace_back(fullPath, library.release());
  if (registered == 0) *error = std::string(fullPath) + ": no component entry points";
  return registered;
}

int32_t ReleaseComponentLibrary(const char* fullPath) {
  if (!fullPath) return kParamErr;
  std::lock_guard lock(S().mutex);
  auto& libraries = S().libraries;
  auto it = std::find_if(libraries.begin(), libraries.end(),
                         [&](const auto& entry) { return entry.first == fullPath; });
  if (it == libraries.end()) return kComponentNotFound;
  int32_t removed = 0;
  for (auto c = S().components.begin(); c != S().components.end();) {
    if (c->second.origin == fullPath) {
      // erase returns the next iterator, which is why only the other branch advances.
      c = S().components.erase(c);
      ++removed;
    } else {
      ++c;
    }
  }
  // The components were unregistered above under the same lock, so no new open can pick up an
  // entry from the library once it is closed.
  it->second->Close();
  delete it->second;
  libraries.erase(it);
  return removed;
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
  // The word count picks a function type with that many parameters, since the routine must be
  // called with its own signature. With 8-byte words, paramBytes 16 gives 2, so the routine
  // receives the storage, p[0] and p[1].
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

// Goes through the service, so the instance is checked and the call logged, unlike the routine
// call above.
extern "C" KT_EXPORT Status _CallComponent(ComponentInstance instance, ParameterBlock* block) {
  return kt::CallComponent(instance, block);
}
