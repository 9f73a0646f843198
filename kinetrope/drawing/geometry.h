// The display geometry of a movie or track (its `area` properties) and the framework's 16.16
// fixed-point and 3x3 matrix arithmetic.
//
// Matrices follow the row-vector convention: a point (x, y) maps to (x, y, 1) * M, columns 0 and 1
// are 16.16, column 2 is 2.30, and the translation is in row 2. The display of a target is its
// natural rectangle (0, 0)-(naturalWidth, naturalHeight) mapped through its display matrix.
#pragma once

#include <cstdint>

#include "abi/types.h"

namespace kt {

// ---- Fixed point ---------------------------------------------------------------------------
// All of these saturate: a result above the range is 0x7FFFFFFF (0x7FFF for 16 bits), below it
// 0x80000000 (-0x8000). None of them traps. [any thread]

// a * b in 16.16, rounded to nearest, halves away from zero.
plugin_abi::Fixed FixedMultiply(plugin_abi::Fixed a, plugin_abi::Fixed b);
// a / b in 16.16, rounded to nearest, halves away from zero. b == 0 answers 0x7FFFFFFF when
// a >= 0 and 0x80000000 when a < 0.
plugin_abi::Fixed FixedDivide(plugin_abi::Fixed a, plugin_abi::Fixed b);
// The nearest whole number, halves away from zero (2.5 -> 3, -2.5 -> -3), saturated to 16 bits.
int16_t FixedRound(plugin_abi::Fixed value);
// value << 16, saturated.
plugin_abi::Fixed IntegerToFixed(int32_t value);

// ---- Matrices --------------------------------------------------------------------------------
// Each step is appended: m := m * step, so that the step acts on the display coordinates that m
// produces. Amounts are 16.16. Results are rounded to nearest and saturated per entry. A null
// matrix is left alone. [any thread]

void MatrixSetIdentity(plugin_abi::Matrix* m);
// Turns clockwise on the display (y grows downward) by `degrees` about (aboutX, aboutY): the point
// (1, 0) turned by +90 about the origin lands on (0, 1). Multiples of 90 degrees are exact.
void MatrixRotate(plugin_abi::Matrix* m, plugin_abi::Fixed degrees, plugin_abi::Fixed aboutX, plugin_abi::Fixed aboutY);
void MatrixScale(plugin_abi::Matrix* m, plugin_abi::Fixed scaleX, plugin_abi::Fixed scaleY, plugin_abi::Fixed aboutX,
                 plugin_abi::Fixed aboutY);
void MatrixTranslate(plugin_abi::Matrix* m, plugin_abi::Fixed deltaX, plugin_abi::Fixed deltaY);

// ---- The `area` model ------------------------------------------------------------------------

// A target's geometry. The display rectangle is never stored: it is derived from the matrix and
// the natural size, so the two can never disagree.
struct Area {
  int32_t naturalWidth = 0;   // 0 ... 32767
  int32_t naturalHeight = 0;  // 0 ... 32767
  plugin_abi::Matrix matrix = plugin_abi::kIdentityMatrix;
  bool hasDefaultMatrix = false;  // without one, `area`/`dmtr` is absent
  plugin_abi::Matrix defaultMatrix = plugin_abi::kIdentityMatrix;

  bool operator==(const Area&) const;
};

// True when `m` maps every corner of the natural rectangle of `width` x `height` to a finite
// point (the homogeneous weight, column 2, stays positive). Only such matrices are accepted.
bool MatrixUsable(const plugin_abi::Matrix& m, int32_t width, int32_t height);

// The display rectangle: the bounding box of the mapped natural rectangle, each edge rounded to
// the nearest whole pixel with halves rounded up (toward +infinity, so that moving a display by
// whole pixels never changes its size), each value clamped to the 16-bit range.
plugin_abi::Rect16 DisplayRect(const Area& area);
// The default rectangle: top 0, left 0, bottom naturalHeight, right naturalWidth.
plugin_abi::Rect16 DefaultRect(const Area& area);

// Sets the display width (or height) to `pixels` by scaling the display horizontally (vertically)
// while its left (top) edge stays where the display rectangle shows it. Answers kParamErr and
// changes nothing when `pixels` is not in 1 ... 32767, when the display has no width (height) to
// scale, or when the result would not show exactly that size.
plugin_abi::Status SetDisplayWidth(Area& area, int32_t pixels);
plugin_abi::Status SetDisplayHeight(Area& area, int32_t pixels);

// Replaces the display matrix; kParamErr (nothing changed) when it is not MatrixUsable.
plugin_abi::Status SetDisplayMatrix(Area& area, const plugin_abi::Matrix& m);

}  // namespace kt
