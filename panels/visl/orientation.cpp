// The orientation commands: quarter turns about the display rectangle's centre, mirrors that
// keep the picture on the same rectangle, and the reset to the default matrix.
#include "host/operations.h"
#include "panels/visl/instance.h"

namespace panels::visl {

namespace {

constexpr FourCC kMtrx = FourCC4("mtrx");
constexpr FourCC kMatr = FourCC4("matr");

// Back to the default matrix, through the target token; a target without a readable default
// matrix goes back to the identity.
Status ResetMatrix(VisualPanelInstance* panel) {
  Matrix m;
  if (host::HostGetTypedProperty(panel->targetToken, kArea, FourCC4("dmtr"), kMatr, &m, sizeof m,
                                 0, 0, 0) != kNoErr)
    m = kIdentityMatrix;
  if (Status status = host::HostSetTypedProperty(panel->targetToken, kArea, kMtrx, kMatr, &m,
                                                 sizeof m, 0, nullptr, 0))
    return status;
  FinishGeometryEdit(panel);
  return kNoErr;
}

// Reads the display matrix and rectangle, lets `change` alter the matrix, writes it back and
// ends the edit.
template <class Change>
Status EditMatrix(VisualPanelInstance* panel, Change change) {
  Matrix m;
  if (Status status = ReadArea(panel, kMtrx, kMatr, &m, sizeof m)) return status;
  Rect16 r;
  if (Status status = ReadArea(panel, FourCC4("rect"), FourCC4("qdrt"), &r, sizeof r)) return status;
  change(m, int32_t(r.top), int32_t(r.left), int32_t(r.bottom), int32_t(r.right));
  if (Status status = WriteArea(panel, kMtrx, kMatr, &m, sizeof m)) return status;
  FinishGeometryEdit(panel);
  return kNoErr;
}

// About the centre in whole pixels, the halves truncated toward zero.
Status QuarterTurn(VisualPanelInstance* panel, int32_t degrees) {
  return EditMatrix(panel, [degrees](Matrix& m, int32_t top, int32_t left, int32_t bottom,
                                     int32_t right) {
    int32_t cx = left + (right - left) / 2;
    int32_t cy = top + (bottom - top) / 2;
    host::HostMatrixRotate(&m, host::HostIntegerToFixed(degrees), host::HostIntegerToFixed(cx),
                           host::HostIntegerToFixed(cy));
  });
}

}  // namespace

Status TurnClockwise(VisualPanelInstance* panel, const SetCall&) { return QuarterTurn(panel, 90); }

Status TurnCounterClockwise(VisualPanelInstance* panel, const SetCall&) {
  return QuarterTurn(panel, -90);
}

// x -> -x, then back by left + right in one move: the mirrored picture covers the same
// rectangle. A sum beyond the range of a 16.16 number is the host's to convert.
Status MirrorHorizontally(VisualPanelInstance* panel, const SetCall&) {
  return EditMatrix(panel, [](Matrix& m, int32_t, int32_t left, int32_t, int32_t right) {
    host::HostMatrixScale(&m, host::HostIntegerToFixed(-1), kFixedOne, 0, 0);
    host::HostMatrixTranslate(&m, host::HostIntegerToFixed(left + right), 0);
  });
}

Status MirrorVertically(VisualPanelInstance* panel, const SetCall&) {
  return EditMatrix(panel, [](Matrix& m, int32_t top, int32_t, int32_t bottom, int32_t) {
    host::HostMatrixScale(&m, kFixedOne, host::HostIntegerToFixed(-1), 0, 0);
    host::HostMatrixTranslate(&m, 0, host::HostIntegerToFixed(top + bottom));
  });
}

Status ResetOrientation(VisualPanelInstance* panel, const SetCall&) { return ResetMatrix(panel); }

}  // namespace panels::visl
