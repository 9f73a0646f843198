/*
 * Finishes a panel's edit by flagging the parent movie, listing the stale ids and posting the
 * reload notice, in that order: the ids must be listed before the notice makes the window look for
 * them.
 */
#include "framework/edits.h"

#include <initializer_list>

#include "framework/stale_list.h"
#include "host/operations.h"

namespace framework {

void MarkMovieModified(Token targetToken) {
  uint32_t targetClass = 0;
  if (host::HostGetTypedProperty(targetToken, FourCC4("objt"), FourCC4("clas"), FourCC4("ui32"),
                                 &targetClass, sizeof targetClass, 0, 0, 0) != kNoErr)
    return;
  // Any class other than `moov` goes on to the parent lookup.
  if (targetClass == FourCC4("moov")) return;  // a movie's own edits are not marked
  Token movieToken = -1;
  if (host::HostGetParentToken(&movieToken, targetToken) != kNoErr) return;
  const uint8_t modified = 1;
  // The status is dropped, so the edit stands even when the flag cannot be set.
  host::HostSetTypedProperty(movieToken, FourCC4("nrml"), FourCC4("drty"), FourCC4("bool"),
                             &modified, sizeof modified, 0, nullptr, 0);
}

void PostReloadNotice(PanelInstance* panel, uint32_t* controlCode) {
  if (controlCode) *controlCode = 0;  // the notice concerns no single control
  PostNotice(panel, FourCC4("rlds"));
}

void FinishGeometryEdit(PanelInstance* panel, Token targetToken, ObjectRef staleList,
                        uint32_t* controlCode) {
  MarkMovieModified(targetToken);
  for (FourCC id : {FourCC4("sizw"), FourCC4("sizh"), FourCC4("offh"), FourCC4("offv")})
    MarkStale(staleList, id);
  PostReloadNotice(panel, controlCode);
}

}  // namespace framework
