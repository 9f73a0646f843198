// The visual settings panel's instance record and its row handlers. The handlers are split by
// subject: size.cpp (display size, unit), orientation.cpp (turns, mirrors, reset), mask.cpp (the
// track's mask), transfer.cpp (transfer mode and level), visl_component.cpp (record, Open and
// Close, the aspect lock and test value, the tables). The mask and the transfer mode live in the
// track and its media handler: the record keeps nothing of them.
#pragma once

#include <cstddef>
#include <type_traits>

#include "abi/protocol.h"
#include "abi/types.h"
#include "framework/component.h"
#include "framework/property.h"

namespace panels::visl {

using namespace plugin_abi;
using framework::GetCall;
using framework::SetCall;

// Allocated zero-filled by Open, owned by the instance, freed by Close.
struct VisualPanelInstance {
  framework::PanelInstance head;
  int32_t targetToken;   // set through ttkn; -1 at Open; passed to every call made by token
  uint32_t testValue;    // the value of id test under the classes that reach it; 0 at Open
  uint8_t aspectLock;    // cust/paro: nonzero keeps the default rectangle's ratio; 1 at Open
  ObjectRef staleList;   // mutable array of ids (number type 10); owned until Close
  FourCC sizeUnit;       // cust/unit: pcnt = percent of the default size, anything else pixels
  FourCC controlCode;    // pprp/ctrl: the control the latest notice concerns; 0 for rlds
};

// The framework hands back the record as its head: the head must come first.
static_assert(std::is_standard_layout_v<VisualPanelInstance> &&
              offsetof(VisualPanelInstance, head) == 0);

inline constexpr FourCC kArea = FourCC4("area");
inline constexpr Fixed kFixedOne = 0x00010000;
inline constexpr Fixed kFixedHundred = 100 * kFixedOne;

// The target's `area` properties through the base helper: 0, or the host's status unchanged.
Status ReadArea(VisualPanelInstance* panel, FourCC id, FourCC type, void* value, uint32_t size);
Status WriteArea(VisualPanelInstance* panel, FourCC id, FourCC type, const void* value,
                 uint32_t size);

// Width and height of a rectangle, computed in 32 bits.
inline int32_t RectWidth(const Rect16& r) { return int32_t(r.right) - int32_t(r.left); }
inline int32_t RectHeight(const Rect16& r) { return int32_t(r.bottom) - int32_t(r.top); }

// The geometry tail: the movie marked modified, sizw/sizh/offh/offv marked stale, the reload
// notice posted. Run after every successful change of the display size or matrix.
void FinishGeometryEdit(VisualPanelInstance* panel);

// size.cpp: cust/aszw, aszh (get); cust/widt, hght (get, and set from the 16.16 value); cust/unit.
Status GetDefaultSize(VisualPanelInstance* panel, const GetCall& call);
Status GetDisplaySize(VisualPanelInstance* panel, const GetCall& call);
Status SetDisplaySize(VisualPanelInstance* panel, const SetCall& call);
Status GetSizeUnit(VisualPanelInstance* panel, const GetCall& call);
Status SetSizeUnit(VisualPanelInstance* panel, const SetCall& call);

// orientation.cpp: cust/roCW, roCC, flpH, flpV, rset. The value is not read.
Status TurnClockwise(VisualPanelInstance* panel, const SetCall& call);
Status TurnCounterClockwise(VisualPanelInstance* panel, const SetCall& call);
Status MirrorHorizontally(VisualPanelInstance* panel, const SetCall& call);
Status MirrorVertically(VisualPanelInstance* panel, const SetCall& call);
Status ResetOrientation(VisualPanelInstance* panel, const SetCall& call);

// mask.cpp: cust/mask (get: a new picture, +1 for the caller, or null for a track without a
// mask); cust/mskf (set: an image file's path, a string); cust/mski, mskx (set; the value is not
// read). The edits act on track targets only.
Status GetMask(VisualPanelInstance* panel, const GetCall& call);
Status SetMaskFromFile(VisualPanelInstance* panel, const SetCall& call);
Status InvertMask(VisualPanelInstance* panel, const SetCall& call);
Status RemoveMask(VisualPanelInstance* panel, const SetCall& call);

// transfer.cpp: cust/trns (the mode, 32 bits) and cust/trnl (the level, 16 bits), get and set, on
// track targets.
Status GetTransferMode(VisualPanelInstance* panel, const GetCall& call);
Status SetTransferMode(VisualPanelInstance* panel, const SetCall& call);
Status GetTransferLevel(VisualPanelInstance* panel, const GetCall& call);
Status SetTransferLevel(VisualPanelInstance* panel, const SetCall& call);

}  // namespace panels::visl
