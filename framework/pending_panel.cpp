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

}  // namespace framework
