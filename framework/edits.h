// The steps with which a panel ends an edit of its target: marking the movie modified (the visual
// and the movie settings panels), the reload notice (every panel that keeps a stale list), and the
// tail that follows every change of a visual target's display size or matrix.
#pragma once

#include "abi/types.h"
#include "framework/component.h"

namespace framework {

// Sets `nrml`/`drty` on the movie that holds a track target, reached through the target's parent
// token; a movie target, or a target whose class or parent cannot be read, gets nothing. Nothing
// here fails the caller's edit. [calling thread]
void MarkMovieModified(Token targetToken);

// `*controlCode` := 0 (when the panel keeps one), then BaseNotify(ptel, rlds, 0): the window reads
// again the properties named in the stale list. Its status is not looked at. [calling thread]
void PostReloadNotice(PanelInstance* panel, uint32_t* controlCode);

// After a successful change of the display size or matrix: MarkMovieModified, the four ids the
// window shows for the display's size and offset (sizw, sizh, offh, offv) added to `staleList`
// (borrowed; may be null), and the reload notice. Never fails. [calling thread]
void FinishGeometryEdit(PanelInstance* panel, Token targetToken, ObjectRef staleList,
                        uint32_t* controlCode);

}  // namespace framework
