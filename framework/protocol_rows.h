// The rows that the panels with a stale list and a control code share (pprp/stal, pprp/ctrl,
// pcmd/cler), written once for every record that keeps them in fields named `staleList` and
// `controlCode`. A panel's folder only says which of its edits mark which ids.
#pragma once

#include "framework/property.h"
#include "framework/stale_list.h"

namespace framework {

// Get pprp/stal: the list itself, without a new reference (the window reads it and does not
// release it); a record without a list writes nothing and still succeeds.
template <class Record>
Status GetStaleListRow(Record* record, const GetCall& call) {
  if (record->staleList) PutObject(call.buffer, record->staleList);
  return kNoErr;
}

// Get pprp/ctrl: the control the latest notice concerns.
template <class Record>
Status GetControlCodeRow(Record* record, const GetCall& call) {
  PutWord(call.buffer, record->controlCode);
  return kNoErr;
}

// Set pcmd/cler: empties the stale list; the value is not read and the base helper not asked.
template <class Record>
Status ClearStaleListRow(Record* record, const SetCall&) {
  EmptyPanelArray(record->staleList);  // a null list is left alone
  return kNoErr;
}

}  // namespace framework
