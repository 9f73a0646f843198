#include "kinetrope/drawing/geometry.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "kinetrope/core/ledger.h"
#include "kinetrope/core/registry.h"

namespace kt {
namespace {

constexpr double kOne16 = 65536.0;        // 1.0 in 16.16
constexpr double kOne30 = 1073741824.0;   // 1.0 in 2.30

int32_t Saturate32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

// n / d for n >= 0, d > 0, rounded to nearest with halves up.
int64_t DivideRounded(int64_t n, int64_t d) { return (n + d / 2) / d; }

// ---- Matrices as reals -----------------------------------------------------------------------

struct Real3 {
  double v[3][3];
};

double ColumnScale(int column) { return column == 2 ? kOne30 : kOne16; }

Real3 ToReal(const plugin_abi::Matrix& m) {
  Real3 r;
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 3; ++c) r.v[row][c] = m.m[row][c] / ColumnScale(c);
  return r;
}

// A real value back to the fixed-point format of `column`: nearest, halves away from zero,
// saturated.
int32_t FromReal(double x, int column) {
  double scaled = x * ColumnScale(column);
  if (std::isnan(scaled)) return 0;
  if (scaled >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (scaled <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return int32_t(std::llround(scaled));
}

// m := m * step, rounding each entry once.
void Append(plugin_abi::Matrix* m, const Real3& step) {
  if (!m) return;
  Real3 a = ToReal(*m);
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 3; ++c) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += a.v[row][k] * step.v[k][c];
      m->m[row][c] = FromReal(sum, c);
    }
}

// The display point of natural point (x, y); false when it lies at infinity or behind.
bool MapPoint(const Real3& m, double x, double y, double* outX, double* outY) {
  double w = x * m.v[0][2] + y * m.v[1][2] + m.v[2][2];
  if (!(w > 0)) return false;
  *outX = (x * m.v[0][0] + y * m.v[1][0] + m.v[2][0]) / w;
  *outY = (x * m.v[0][1] + y * m.v[1][1] + m.v[2][1]) / w;
  return true;
}

// The exact bounding box of the mapped natural rectangle. For an affine matrix (the usual case)
// every product and sum here is exact in double: 15-bit sizes times 31-bit entries.
struct Bounds {
  double left, top, right, bottom;
};
bool DisplayBounds(const Area& area, Bounds* out) {
  Real3 m = ToReal(area.matrix);
  const double w = area.naturalWidth, h = area.naturalHeight;
  const double xs[4] = {0, w, 0, w}, ys[4] = {0, 0, h, h};
  Bounds b{};
  for (int i = 0; i < 4; ++i) {
    double x, y;
    if (!MapPoint(m, xs[i], ys[i], &x, &y)) return false;
    if (i == 0 || x < b.left) b.left = x;
    if (i == 0 || x > b.right) b.right = x;
    if (i == 0 || y < b.top) b.top = y;
    if (i == 0 || y > b.bottom) b.bottom = y;
  }
  *out = b;
  return true;
}

int16_t Pixel(double edge) {
  double p = std::floor(edge + 0.5);
  if (p > 32767) return 32767;
  if (p < -32768) return -32768;
  return int16_t(p);
}

}  // namespace

// ---- Fixed point -------------------------------------------------------------------------------

plugin_abi::Fixed FixedMultiply(plugin_abi::Fixed a, plugin_abi::Fixed b) {
  int64_t p = int64_t(a) * int64_t(b);  // at most 2^62 in magnitude
  int64_t q = p >= 0 ? (p + 0x8000) >> 16 : -((-p + 0x8000) >> 16);
  return Saturate32(q);
}

plugin_abi::Fixed FixedDivide(plugin_abi::Fixed a, plugin_abi::Fixed b) {
  if (b == 0) return a >= 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
  int64_t n = (a < 0 ? -int64_t(a) : int64_t(a)) * 65536;  // at most 2^47
  int64_t d = b < 0 ? -int64_t(b) : int64_t(b);
  int64_t q = DivideRounded(n, d);
  return Saturate32(((a < 0) != (b < 0)) ? -q : q);
}

int16_t FixedRound(plugin_abi::Fixed value) {
  int64_t v = value;
  int64_t r = v >= 0 ? (v + 0x8000) >> 16 : -((-v + 0x8000) >> 16);
  if (r > 32767) return 32767;
  if (r < -32768) return -32768;
  return int16_t(r);
}

plugin_abi::Fixed IntegerToFixed(int32_t value) { return Saturate32(int64_t(value) * 65536); }

// ---- Matrices ----------------------------------------------------------------------------------

void MatrixSetIdentity(plugin_abi::Matrix* m) {
  if (m) *m = plugin_abi::kIdentityMatrix;
}

void MatrixRotate(plugin_abi::Matrix* m, plugin_abi::Fixed degrees, plugin_abi::Fixed aboutX, plugin_abi::Fixed aboutY) {
  if (!m) return;
  double c, s;
  constexpr int32_t kQuarter = 90 * 65536;
  if (degrees % kQuarter == 0) {
    // Exact for quarter turns, so that turning four times gives back the same matrix.
    static const double kCos[4] = {1, 0, -1, 0}, kSin[4] = {0, 1, 0, -1};
    int k = ((degrees / kQuarter) % 4 + 4) % 4;
    c = kCos[k];
    s = kSin[k];
  } else {
    double radians = std::fmod(degrees / kOne16, 360.0) * (std::numbers::pi / 180.0);
    c = std::cos(radians);
    s = std::sin(radians);
  }
  // Clockwise with y growing downward: (x, y) -> (x c - y s, x s + y c), about the pivot.
  double px = aboutX / kOne16, py = aboutY / kOne16;
  Real3 step = {{{c, s, 0}, {-s, c, 0}, {px - (px * c - py * s), py - (px * s + py * c), 1}}};
  Append(m, step);
}

void MatrixScale(plugin_abi::Matrix* m, plugin_abi::Fixed scaleX, plugin_abi::Fixed scaleY, plugin_abi::Fixed aboutX,
                 plugin_abi::Fixed aboutY) {
  double sx = scaleX / kOne16, sy = scaleY / kOne16;
  double ax = aboutX / kOne16, ay = aboutY / kOne16;
  Real3 step = {{{sx, 0, 0}, {0, sy, 0}, {ax - ax * sx, ay - ay * sy, 1}}};
  Append(m, step);
}

void MatrixTranslate(plugin_abi::Matrix* m, plugin_abi::Fixed deltaX, plugin_abi::Fixed deltaY) {
  Real3 step = {{{1, 0, 0}, {0, 1, 0}, {deltaX / kOne16, deltaY / kOne16, 1}}};
  Append(m, step);
}

// ---- The `area` model --------------------------------------------------------------------------

bool Area::operator==(const Area& o) const {
  return naturalWidth == o.naturalWidth && naturalHeight == o.naturalHeight &&
         std::memcmp(&matrix, &o.matrix, sizeof matrix) == 0 &&
         hasDefaultMatrix == o.hasDefaultMatrix &&
         (!hasDefaultMatrix || std::memcmp(&defaultMatrix, &o.defaultMatrix, sizeof matrix) == 0);
}

bool MatrixUsable(const plugin_abi::Matrix& m, int32_t width, int32_t height) {
  Area a;
  a.naturalWidth = width;
  a.naturalHeight = height;
  a.matrix = m;
  Bounds b;
  return DisplayBounds(a, &b);
}

plugin_abi::Rect16 DisplayRect(const Area& area) {
  Bounds b;
  if (!DisplayBounds(area, &b)) return {0, 0, 0, 0};  // never for a matrix the setters accept
  return {Pixel(b.top), Pixel(b.left), Pixel(b.bottom), Pixel(b.right)};
}

plugin_abi::Rect16 DefaultRect(const Area& area) {
  return {0, 0, int16_t(area.naturalHeight), int16_t(area.naturalWidth)};
}

namespace {

// Scales the display along x (axis 0) or y (axis 1) so that its extent becomes `pixels`, with
// the near edge pinned to where the display rectangle shows it: the step maps display coordinate
// u to edge + (u - exactEdge) * s, which also puts the far edge on a whole pixel.
plugin_abi::Status SetDisplayExtent(Area& area, int32_t pixels, int axis) {
  if (pixels < 1 || pixels > 32767) return plugin_abi::kParamErr;
  Bounds b;
  if (!DisplayBounds(area, &b)) return plugin_abi::kParamErr;
  double nearEdge = axis == 0 ? b.left : b.top;
  double extent = axis == 0 ? b.right - b.left : b.bottom - b.top;
  if (!(extent > 0)) return plugin_abi::kParamErr;  // nothing to scale: no natural size, or collapsed
  plugin_abi::Rect16 before = DisplayRect(area);
  int32_t pinned = axis == 0 ? before.left : before.top;
  double s = pixels / extent;
  Real3 step = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  step.v[axis][axis] = s;
  step.v[2][axis] = pinned - nearEdge * s;
  Area candidate = area;
  Append(&candidate.matrix, step);
  plugin_abi::Rect16 after = DisplayRect(candidate);
  bool exact = axis == 0 ? (after.left == pinned && after.right - after.left == pixels &&
                            after.top == before.top && after.bottom == before.bottom)
                         : (after.top == pinned && after.bottom - after.top == pixels &&
                            after.left == before.left && after.right == before.right);
  if (!exact || !MatrixUsable(candidate.matrix, area.naturalWidth, area.naturalHeight))
    return plugin_abi::kParamErr;  // out of the matrix's range: refuse rather than show another size
  area.matrix = candidate.matrix;
  return 0;
}

}  // namespace

plugin_abi::Status SetDisplayWidth(Area& area, int32_t pixels) { return SetDisplayExtent(area, pixels, 0); }
plugin_abi::Status SetDisplayHeight(Area& area, int32_t pixels) { return SetDisplayExtent(area, pixels, 1); }

plugin_abi::Status SetDisplayMatrix(Area& area, const plugin_abi::Matrix& m) {
  if (!MatrixUsable(m, area.naturalWidth, area.naturalHeight)) return plugin_abi::kParamErr;
  area.matrix = m;
  return 0;
}

}  // namespace kt

// ---- Host operations -----------------------------------------------------------------------------

// The conversion of whole numbers and the matrix steps are recorded in the call log with their
// amounts (not the matrix), so that a test can check what a panel asked for, and in what order.
namespace kt {
namespace {

plugin_abi::Fixed OpIntegerToFixed(int32_t value) {
  LogHostCall(plugin_abi::sel::HostIntegerToFixed, {value});
  return IntegerToFixed(value);
}
void OpMatrixRotate(plugin_abi::Matrix* m, plugin_abi::Fixed degrees, plugin_abi::Fixed aboutX, plugin_abi::Fixed aboutY) {
  LogHostCall(plugin_abi::sel::HostMatrixRotate, {degrees, aboutX, aboutY});
  MatrixRotate(m, degrees, aboutX, aboutY);
}
void OpMatrixScale(plugin_abi::Matrix* m, plugin_abi::Fixed scaleX, plugin_abi::Fixed scaleY, plugin_abi::Fixed aboutX,
                   plugin_abi::Fixed aboutY) {
  LogHostCall(plugin_abi::sel::HostMatrixScale, {scaleX, scaleY, aboutX, aboutY});
  MatrixScale(m, scaleX, scaleY, aboutX, aboutY);
}
void OpMatrixTranslate(plugin_abi::Matrix* m, plugin_abi::Fixed deltaX, plugin_abi::Fixed deltaY) {
  LogHostCall(plugin_abi::sel::HostMatrixTranslate, {deltaX, deltaY});
  MatrixTranslate(m, deltaX, deltaY);
}

}  // namespace
}  // namespace kt

KT_HANDLER(HostFixedMultiply, &kt::FixedMultiply);
KT_HANDLER(HostFixedDivide, &kt::FixedDivide);
KT_HANDLER(HostFixedRound, &kt::FixedRound);
KT_HANDLER(HostIntegerToFixed, &kt::OpIntegerToFixed);
KT_HANDLER(HostMatrixSetIdentity, &kt::MatrixSetIdentity);
KT_HANDLER(HostMatrixRotate, &kt::OpMatrixRotate);
KT_HANDLER(HostMatrixScale, &kt::OpMatrixScale);
KT_HANDLER(HostMatrixTranslate, &kt::OpMatrixTranslate);
