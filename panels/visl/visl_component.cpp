// The visual settings panel: display size and aspect lock, size unit, the stale list and its
// control code, the orientation commands, the track's mask, its transfer mode and level, and a
// plain test value; every other property is the base helper's.
#include <iterator>

#include "framework/entry.h"
#include "framework/property.h"
#include "framework/protocol_rows.h"
#include "framework/stale_list.h"
#include "host/operations.h"
#include "panels/visl/instance.h"

namespace panels::visl {
namespace {

using framework::ClearStaleListRow;
using framework::GetControlCodeRow;
using framework::GetStaleListRow;
using framework::kForward;
using framework::PanelInstance;

Status GetAspectLock(VisualPanelInstance* panel, const GetCall& call) {
  *static_cast<uint8_t*>(call.buffer) = panel->aspectLock;
  return kNoErr;
}
Status SetAspectLock(VisualPanelInstance* panel, const SetCall& call) {
  panel->aspectLock = *static_cast<const uint8_t*>(call.value);
  return kNoErr;
}

Status GetTestValue(VisualPanelInstance* panel, const GetCall& call) {
  return framework::AnswerWord(call, panel->testValue);
}
Status SetTestValue(VisualPanelInstance* panel, const SetCall& call) {
  return framework::KeepWord(call, &panel->testValue);
}
// Any command of class pcmd that the base helper's info lets through is accepted and does
// nothing; cler is the table's.
Status AcceptCommand(VisualPanelInstance*, const SetCall&) { return kNoErr; }

constexpr framework::PropertyRow kRows[] = {
#include "panels/visl/properties.def"
};

const framework::OffTableHandler kOffTable[] = {
    {framework::OnlyClass(FourCC4("pcmd")), 0, 0, nullptr, framework::Set<&AcceptCommand>()},
    // test is the panel's own value outside cust (where the table hands it to the base helper)
    // and pprp.
    {framework::AnyClassExcept(FourCC4("cust"), FourCC4("pprp")), FourCC4("test"), 4,
     framework::Get<&GetTestValue>(), framework::Set<&SetTestValue>()},
};

Status Prepare(PanelInstance* record) {
  auto* panel = reinterpret_cast<VisualPanelInstance*>(record);
  panel->targetToken = -1;
  panel->aspectLock = 1;
  panel->staleList = framework::CreateStaleList();
  return panel->staleList ? kNoErr : kMemFullErr;  // the record stays attached for Close
}

void Release(PanelInstance* record) {
  auto* panel = reinterpret_cast<VisualPanelInstance*>(record);
  framework::ReleasePanelArray(panel->staleList);
  panel->staleList = nullptr;
}

Status Open(PanelInstance*, ComponentInstance self) {
  return framework::OpenInstance(self, sizeof(VisualPanelInstance), &Prepare);
}

Status Close(PanelInstance* storage, ComponentInstance self) {
  return framework::CloseInstance(storage, self, &Release);
}

}  // namespace

// The target token is kept outside the classes cust and pcmd.
const framework::PanelProperties kProperties = {
    framework::RowsOf<kRows>(), kOffTable, int(std::size(kOffTable)),
    {offsetof(VisualPanelInstance, targetToken),
     framework::AnyClassExcept(FourCC4("cust"), FourCC4("pcmd")), nullptr},
    nullptr};

}  // namespace panels::visl

PELLOQUIN_COMPONENT(visl, &panels::visl::Open, &panels::visl::Close, panels::visl::kProperties,
                    PELLOQUIN_FORWARD_MARK, PELLOQUIN_FORWARD_MARK)
