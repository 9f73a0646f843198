// A component whose panel behaviour is still to come: it opens and closes like every panel, keeps
// its target token, serves info from its own table, and answers 0x80008002 for a get or set of its
// own rows; everything else goes to the base helper.
#pragma once

#include <cstddef>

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
Outcome GetPendingRow(PanelInstance* storage, FourCC propertyClass, FourCC id, uint32_t bufferSize,
                      void* buffer);
// `table` is consulted to tell the panel's own rows from the base helper's.
Outcome SetPendingRow(const PropertyTable& table, PanelInstance* storage, FourCC propertyClass,
                      FourCC id, uint32_t size, const void* value);

}  // namespace framework

#define PELLOQUIN_PENDING_PANEL(subtype, rows)                                                    \
  namespace {                                                                                     \
  const ::framework::PropertyTable k_##subtype##_Table = {rows, int(std::size(rows))};            \
  ::framework::Outcome subtype##_Get(::framework::PanelInstance* s, ::abi::FourCC c,              \
                                     ::abi::FourCC id, uint32_t size, void* buffer) {             \
    if (!::framework::FindProperty(k_##subtype##_Table, c, id)) return ::framework::NotMine();    \
    return ::framework::GetPendingRow(s, c, id, size, buffer);                                    \
  }                                                                                               \
  ::framework::Outcome subtype##_Set(::framework::PanelInstance* s, ::abi::FourCC c,              \
                                     ::abi::FourCC id, uint32_t size, const void* value) {        \
    return ::framework::SetPendingRow(k_##subtype##_Table, s, c, id, size, value);                \
  }                                                                                               \
  const ::framework::PanelProperties k_##subtype##_Properties = {                                 \
      &k_##subtype##_Table, nullptr, &subtype##_Get, &subtype##_Set};                             \
  }                                                                                               \
  PELLOQUIN_COMPONENT(subtype, &::framework::OpenPendingPanel, &::framework::ClosePendingPanel,   \
                      &::framework::InfoRoutine<k_##subtype##_Properties>,                        \
                      &::framework::GetRoutine<k_##subtype##_Properties>,                         \
                      &::framework::SetRoutine<k_##subtype##_Properties>,                         \
                      PELLOQUIN_FORWARD_MARK, PELLOQUIN_FORWARD_MARK)
