#include "framework/pending_panel.h"

namespace framework {

namespace {
Status PreparePendingPanel(PanelInstance* record) {
  reinterpret_cast<PendingPanelRecord*>(record)->targetToken = -1;
  return kNoErr;
}
}  // namespace

Status OpenPendingPanel(PanelInstance*, ComponentInstance self) {
  return OpenInstance(self, sizeof(PendingPanelRecord), &PreparePendingPanel);
}

Status ClosePendingPanel(PanelInstance* storage, ComponentInstance self) {
  return CloseInstance(storage, self, nullptr);
}

Outcome GetPendingRow(PanelInstance*, FourCC, FourCC, uint32_t, void*) {
  return Handled(kSelectorNotImplemented);
}

Outcome SetPendingRow(const PropertyTable& table, PanelInstance* storage, FourCC propertyClass,
                      FourCC id, uint32_t size, const void* value) {
  if (FindProperty(table, propertyClass, id)) return Handled(kSelectorNotImplemented);
  if (id == FourCC4("ttkn"))
    StoreTargetToken(&reinterpret_cast<PendingPanelRecord*>(storage)->targetToken, size, value);
  return NotMine();
}

}  // namespace framework
