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

}  // namespace

bool IsOrientationCommand(FourCC id) {
  return id == FourCC4("roCW") || id == FourCC4("roCC") || id == FourCC4("flpH") ||
         id == FourCC4("flpV") || id == FourCC4("rset");
}

Status RunOrientationCommand(VisualPanelInstance* panel, FourCC id) {
  if (id == FourCC4("rset")) return ResetMatrix(panel);
  Matrix m;
  if (Status status = ReadArea(panel, kMtrx, kMatr, &m, sizeof m)) return status;
  Rect16 r;
  if (Status status = ReadArea(panel, FourCC4("rect"), FourCC4("qdrt"), &r, sizeof r)) return status;
  const int32_t top = r.top, left = r.left, bottom = r.bottom, right = r.right;
  // x -> -x, then back by left + right in one move: the mirrored picture covers the same
  // rectangle. A sum beyond the range of a 16.16 number is the host's to convert.
  if (id == FourCC4("flpH")) {
    host::HostMatrixScale(&m, host::HostIntegerToFixed(-1), kFixedOne, 0, 0);
    host::HostMatrixTranslate(&m, host::HostIntegerToFixed(left + right), 0);
  } else if (id == FourCC4("flpV")) {
    host::HostMatrixScale(&m, kFixedOne, host::HostIntegerToFixed(-1), 0, 0);
    host::HostMatrixTranslate(&m, 0, host::HostIntegerToFixed(top + bottom));
  } else {
    // About the centre in whole pixels, the halves truncated toward zero.
    int32_t cx = left + (right - left) / 2;
    int32_t cy = top + (bottom - top) / 2;
    int32_t degrees = id == FourCC4("roCW") ? 90 : -90;
    host::HostMatrixRotate(&m, host::HostIntegerToFixed(degrees), host::HostIntegerToFixed(cx),
                           host::HostIntegerToFixed(cy));
  }
  if (Status status = WriteArea(panel, kMtrx, kMatr, &m, sizeof m)) return status;
  FinishGeometryEdit(panel);
  return kNoErr;
}

}  // namespace panels::visl
