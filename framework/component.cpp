/*
 * Carries a component instance from Open to Close and answers the calls whose selector row names
 * no routine. Open attaches a zero-filled record as the instance storage, and the routines here
 * work on that record, checking for null where a call may come before it exists. What a panel does
 * not serve itself goes to the base helper held in the record.
 */
#include "framework/component.h"

#include "framework/allocator/allocator.h"
#include "host/operations.h"

namespace framework {

Status DispatchMark(const DispatchEntry* row, ParameterBlock* block, void* storage) {
  if (!row || row->routine == PELLOQUIN_FORWARD_MARK) {
    // Before Open has attached a record there is no base helper to hand the call to.
    auto* instance = static_cast<PanelInstance*>(storage);
    return host::HostDelegateCall(block, instance ? instance->baseHelper : nullptr);
  }
  if (row->routine == PELLOQUIN_ANSWER_ZERO_MARK) return kNoErr;
  return kSelectorNotImplemented;  // the unimplemented mark, or a row without its layout
}

Status Version(void*) { return kComponentVersion; }

Status Target(PanelInstance* storage, ComponentInstance target) {
  if (!storage) return kParamErr;  // no record attached yet
  storage->target = target;
  return host::BaseSetTarget(storage->baseHelper, target);
}

Status CanDo(const SelectorTable& table, PanelInstance* storage, int16_t selector) {
  // The answer-zero mark passes this test too, so such a selector counts as supported.
  const DispatchEntry* row = LookUpSelector(table, selector);
  if (row && row->routine != PELLOQUIN_FORWARD_MARK && row->routine != PELLOQUIN_UNIMPLEMENTED_MARK)
    return 1;
  if (storage && storage->baseHelper) return host::BaseCanDo(storage->baseHelper, selector);
  return 0;
}

Status OpenInstance(ComponentInstance self, size_t recordSize,
                    Status (*prepare)(PanelInstance* record)) {
  auto* record = static_cast<PanelInstance*>(AllocateZeroed(recordSize));
  if (!record) return kMemFullErr;
  // Attached before the steps that can fail: the error returns below free nothing and leave the
  // record to CloseInstance.
  host::HostSetInstanceStorage(self, record);
  record->self = self;
  record->target = self;
  if (prepare) {
    if (Status status = prepare(record)) return status;
  }
  Status status = host::HostOpenDefaultComponent(FourCC4("brnd"), FourCC4("base"), &record->baseHelper);
  if (status != kNoErr) {
    record->baseHelper = nullptr;  // whatever the framework left there is no open instance
    return status;
  }
  record->target = self;
  host::BaseSetTarget(record->baseHelper, self);
  return kNoErr;
}

Status CloseInstance(PanelInstance* storage, ComponentInstance self,
                     void (*release)(PanelInstance* record)) {
  if (storage) {
    if (storage->baseHelper) host::HostCloseComponent(storage->baseHelper);
    // Must run before FreeMemory, since it reads the record, and must accept fields still zero
    // where `prepare` stopped early.
    if (release) release(storage);
    FreeMemory(storage);
  }
  host::HostSetInstanceStorage(self, nullptr);
  return kNoErr;
}

}  // namespace framework
