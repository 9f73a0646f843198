// A component whose panel behaviour is still to come: it opens and closes like every panel, keeps
// its target token, serves info from its own table, and answers 0x80008002 for a get or set of its
// own rows (their handlers are the not-implemented mark); everything else goes to the base helper.
#pragma once

#include <cstddef>
#include <iterator>

#include "framework/entry.h"
#include "framework/property.h"

namespace framework {

struct PendingPanelRecord {
  PanelInstance head;
  int32_t targetToken;  // set through ttkn; -1 at Open
};
static_assert(offsetof(PendingPanelRecord, head) == 0);

Status OpenPendingPanel(PanelInstance* storage, ComponentInstance self);
Status ClosePendingPanel(PanelInstance* storage, ComponentInstance self);

// The property behaviour of a pending panel with these rows.
constexpr PanelProperties PendingPanelProperties(const PropertyRow* rows, int rowCount) {
  return {rows, rowCount, nullptr, 0,
          {offsetof(PendingPanelRecord, targetToken), AnyClass(), nullptr}, nullptr};
}

}  // namespace framework

// Defines the component `subtype` as a pending panel; its table's lines come between the two:
//   PELLOQUIN_PENDING_PANEL_BEGIN(taud)
//   #include "panels/taud/properties.def"
//   PELLOQUIN_PENDING_PANEL_END(taud)
#define PELLOQUIN_PENDING_PANEL_BEGIN(subtype)                                                   \
  namespace panels::subtype {                                                                    \
  namespace {                                                                                    \
  using namespace ::abi;                                                                         \
  using ::framework::kForward;                                                                   \
  using ::framework::kNotImplemented;                                                            \
  const ::framework::PropertyRow kRows[] = {

#define PELLOQUIN_PENDING_PANEL_END(subtype)                                                     \
  };                                                                                             \
  const ::framework::PanelProperties kProperties =                                               \
      ::framework::PendingPanelProperties(kRows, int(std::size(kRows)));                         \
  }                                                                                              \
  }                                                                                              \
  PELLOQUIN_COMPONENT(subtype, &::framework::OpenPendingPanel, &::framework::ClosePendingPanel,  \
                      ::panels::subtype::kProperties, PELLOQUIN_FORWARD_MARK,                    \
                      PELLOQUIN_FORWARD_MARK)
