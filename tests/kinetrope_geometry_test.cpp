// The stand-in's fixed-point and matrix arithmetic and the `area` geometry of movies and tracks,
// reached through the host operations and typed properties the panels use.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/expect.h"
#include "tests/support/host.h"

namespace {

using plugin_abi::Fixed;
using plugin_abi::FourCC4;
using plugin_abi::Matrix;
using plugin_abi::Rect16;

// Drives fixed-point, matrix and typed property operations through function pointers fetched by
// selector, and compares their answers with values worked out by hand. The matrix tests apply
// steps to a Matrix and push points through Map, a separate floating-point reading of the matrix
// convention, so an error in the steps is not repeated in the check. The area tests load small
// movies from JSON text, write `mtrx`, `widt` or `hght`, then read back the rectangle, size,
// matrix and log. Movies loaded there must be listed in movies_, because TearDown disposes them
// and then expects nothing left alive.
testhost::Host& H() { return testhost::Host::Get(); }
template <class Sig>
Sig* Op(uint32_t selector) {
  // The check here is EXPECT, since ASSERT cannot be used in a function that returns a value. A
  // missing handler therefore comes back as null, and the tests of arithmetic and matrix steps
  // assert again before they call it.
  Sig* fn = H().Op<Sig>(selector);
  EXPECT_NE(fn, nullptr) << "no handler for selector " << std::hex << selector;
  return fn;
}

constexpr Fixed kOne = 0x10000;
// The product is formed in int, so v has to lie in -32768 to 32767. Fx(32767) is 0x7FFF0000, and
// 32768 would overflow.
constexpr Fixed Fx(int v) { return Fixed(v * 65536); }
constexpr plugin_abi::FourCC kArea = FourCC4("area");

// Packs four characters with the first in the highest byte, so "area" becomes 0x61726561. The
// casts through uint8_t keep a character above 0x7F from spreading its sign over the other bytes.
// The string must hold at least four characters.
plugin_abi::FourCC Code(const char* s) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
         (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// The sample movie of the source tree, found beside this file.
std::string SamplePath() {
  // __FILE__ is the path the compiler was given, so the source tree must still be reachable by
  // that path when the test runs. Cutting at either kind of slash serves Windows and POSIX paths
  // alike.
  std::string here = __FILE__;
  return here.substr(0, here.find_last_of("/\\")) + "/../examples/sample-movie.json";
}

// The matrix convention, written out: (x, y, 1) * m, columns 0 and 1 in 16.16, column 2 in 2.30.
struct Point {
  double x, y;
};
// Takes the point as a row vector, so row 2 holds the translation, and divides by the weight w
// that column 2 yields. With weight 0.5 and a stored x translation of 5, the point (1, 0) gives (1
// + 5) / 0.5 = 12. The weight must not be zero.
Point Map(const Matrix& m, double x, double y) {
  // The divisors are 2^30 for the weight column and 2^16 for the other two. A 32-bit entry fits a
  // double exactly, so scaling it by a power of two loses nothing.
  auto e = [&](int r, int c) { return m.m[r][c] / (c == 2 ? 1073741824.0 : 65536.0); };
  double w = x * e(0, 2) + y * e(1, 2) + e(2, 2);
  return {(x * e(0, 0) + y * e(1, 0) + e(2, 0)) / w, (x * e(0, 1) + y * e(1, 1) + e(2, 1)) / w};
}

std::string RectText(const Rect16& r) {
  return "(top " + std::to_string(r.top) + ", left " + std::to_string(r.left) + ", bottom " +
         std::to_string(r.bottom) + ", right " + std::to_string(r.right) + ")";
}
// Compares the raw bytes with no tolerance, so a matrix that is off by a single unit counts as
// different. This relies on both types being plain integers without padding: the properties carry
// them as 8 and 36 bytes.
bool Same(const Rect16& a, const Rect16& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool Same(const Matrix& a, const Matrix& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---- Fixed point -------------------------------------------------------------------------------

struct FixedCase {
  // The three values are raw 16.16 units, not whole numbers: 1 means 1/65536. The multiply and
  // divide tables share this type.
  Fixed a, b, expected;
};

// The expected value is a * b / 65536 on the raw units, rounded to nearest with halves away from
// zero. For 1 * 0x18000 that is 98304 / 65536 = 1.5, hence 2, and the negated input gives -2.
// Results outside 32 bits stop at INT_MAX or INT_MIN instead of wrapping.
TEST(GeometryFixed, MultiplyRoundsToNearestAndSaturates) {
  auto multiply = Op<plugin_abi::sig::HostFixedMultiply>(plugin_abi::sel::HostFixedMultiply);
  ASSERT_NE(multiply, nullptr);
  const FixedCase cases[] = {
      {kOne, kOne, kOne},
      {0x28000, -Fx(2), -Fx(5)},             // 2.5 * -2
      {Fx(100), 0x8000, Fx(50)},             // 100 * 0.5
      {Fx(3), 0x5555, 0xFFFF},               // exact
      {0x4000, 0x4000, 0x1000},              // 0.25 * 0.25
      {1, 0x18000, 2},                       // 1.5 units: half, away from zero
      {-1, 0x18000, -2},
      {1, 0x14000, 1},                       // 1.25 units
      {0x8000, 1, 1},                        // 0.5 units
      {-0x8000, 1, -1},
      {INT_MAX, INT_MAX, INT_MAX},           // overflow saturates
      {INT_MAX, -INT_MAX, INT_MIN},
      {INT_MIN, kOne, INT_MIN},
      {INT_MIN, -kOne, INT_MAX},             // 32768.0 does not fit
  };
  for (const auto& c : cases) {
    // In hex a negative operand is printed as its two's complement, so -Fx(2) appears as
    // 0xfffe0000.
    SCOPED_TRACE(::testing::Message() << std::hex << "0x" << c.a << " * 0x" << c.b);
    EXPECT_EQ(multiply(c.a, c.b), c.expected);
  }
}

TEST(GeometryFixed, DivideRoundsSaturatesAndNeverTrapsOnZero) {
  auto divide = Op<plugin_abi::sig::HostFixedDivide>(plugin_abi::sel::HostFixedDivide);
  ASSERT_NE(divide, nullptr);
  const FixedCase cases[] = {
      {kOne, Fx(2), 0x8000},
      {-kOne, Fx(2), -0x8000},
      {kOne, Fx(3), 0x5555},                 // 21845.33 rounds down
      {Fx(2), Fx(3), 0xAAAB},                // 43690.67 rounds up
      {-Fx(2), Fx(3), -0xAAAB},
      {Fx(2), -Fx(3), -0xAAAB},
      {1, Fx(2), 1},                         // half a unit, away from zero
      {-1, Fx(2), -1},
      {Fx(160), Fx(320), 0x8000},
      {0, Fx(5), 0},
      {Fx(32767), 0x8000, INT_MAX},          // 65534.0 overflows
      {-Fx(32767), 0x8000, INT_MIN},
      {INT_MIN, -kOne, INT_MAX},             // -32768 / -1
      {INT_MIN, -1, INT_MAX},
      {Fx(100), 0, INT_MAX},                 // by zero: saturated by the sign of a
      {-1, 0, INT_MIN},
      {INT_MIN, 0, INT_MIN},
      {0, 0, INT_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "0x" << c.a << " / 0x" << c.b);
    EXPECT_EQ(divide(c.a, c.b), c.expected);
  }
}

// Rounding goes to the nearest integer with halves away from zero: 0x28000 is 2.5 and gives 3,
// while 0x27FFF lies one unit below and gives 2. The result has 16 bits, so 0x7FFF8000, which
// would round to 32768, stops at 32767.
TEST(GeometryFixed, RoundAndIntegerToFixed) {
  auto round = Op<plugin_abi::sig::HostFixedRound>(plugin_abi::sel::HostFixedRound);
  auto toFixed = Op<plugin_abi::sig::HostIntegerToFixed>(plugin_abi::sel::HostIntegerToFixed);
  ASSERT_NE(round, nullptr);
  ASSERT_NE(toFixed, nullptr);
  const struct {
    Fixed value;
    int16_t expected;
  } rounds[] = {
      {0, 0},        {0x28000, 3},     {-0x28000, -3},    {0x27FFF, 2},      {0x8000, 1},
      {-0x8000, -1}, {0x7FFF, 0},      {-kOne, -1},       {Fx(240), 240},    {0x7FFF7FFF, 32767},
      {0x7FFF8000, 32767} /* 32767.5: saturated */,       {INT_MAX, 32767},  {INT_MIN, -32768},
  };
  for (const auto& c : rounds) {
    SCOPED_TRACE(::testing::Message() << std::hex << "round 0x" << c.value);
    EXPECT_EQ(round(c.value), c.expected);
  }
  // Whole numbers outside 16 bits cannot be held in 16.16 and saturate. 32767 becomes 0x7FFF0000,
  // but 32768 becomes INT_MAX, which is 0x7FFFFFFF; on the negative side -32768 still fits exactly
  // as INT_MIN.
  const struct {
    int32_t value;
    Fixed expected;
  } conversions[] = {
      {5, Fx(5)},        {-1, -kOne},        {32767, 0x7FFF0000}, {-32768, INT_MIN},
      {32768, INT_MAX},  {-32769, INT_MIN},  {INT_MAX, INT_MAX},  {INT_MIN, INT_MIN},
  };
  for (const auto& c : conversions) {
    SCOPED_TRACE(::testing::Message() << "integer " << c.value);
    EXPECT_EQ(toFixed(c.value), c.expected);
  }
}

// ---- Matrix steps --------------------------------------------------------------------------------

struct Steps {
  // The handlers are looked up by these initialisers whenever a Steps is constructed, so a local
  // variable is enough to set up a test.
  plugin_abi::sig::HostMatrixSetIdentity* identity = Op<plugin_abi::sig::HostMatrixSetIdentity>(plugin_abi::sel::HostMatrixSetIdentity);
  plugin_abi::sig::HostMatrixRotate* rotate = Op<plugin_abi::sig::HostMatrixRotate>(plugin_abi::sel::HostMatrixRotate);
  plugin_abi::sig::HostMatrixScale* scale = Op<plugin_abi::sig::HostMatrixScale>(plugin_abi::sel::HostMatrixScale);
  plugin_abi::sig::HostMatrixTranslate* translate = Op<plugin_abi::sig::HostMatrixTranslate>(plugin_abi::sel::HostMatrixTranslate);
  // Must be asserted before the first call, because a failed lookup leaves a null pointer here and
  // the test would otherwise go on to call it.
  bool ok() const { return identity && rotate && scale && translate; }
};

// A step works on what the matrix already shows, so order matters. Rotating (1, 0) by 90 degrees
// gives (0, 1), and moving it by 10 then gives (10, 1); moving first gives (11, 0), which rotates
// to (0, 11). With y growing downwards, (1, 0) to (0, 1) is a clockwise turn.
TEST(GeometryMatrix, StepsAreAppendedAndActOnTheDisplay) {
  Steps s;
  ASSERT_TRUE(s.ok());
  struct Case {
    const char* name;
    // The lambdas capture the Steps object by reference, so it has to outlive the table.
    std::function<void(Matrix*)> steps;
    std::vector<std::pair<Point, Point>> lands;  // natural point -> display point
    double tolerance;
  };
  // The tight tolerance suits cases whose entries are whole numbers in 16.16. The 30 degree turn
  // has entries that cannot be held exactly and needs its own, wider one.
  const double exact = 1e-12, sin30 = 0.5, cos30 = std::sqrt(3.0) / 2;
  // The pivot cases can be checked by hand. For +90 about (160, 120), the corner (0, 0) lies at
  // (-160, -120) from the pivot, turns to (120, -160), and lands at (280, -40). The mirror maps x
  // to 340 - x, so 10 and 330 change places. The 30 degree tolerance is 31 half units, about
  // 0.00024.
  const Case cases[] = {
      {"rotate +90 turns clockwise on the display", [&](Matrix* m) { s.rotate(m, Fx(90), 0, 0); },
       {{{1, 0}, {0, 1}}, {{0, 1}, {-1, 0}}}, exact},
      {"rotate -90", [&](Matrix* m) { s.rotate(m, -Fx(90), 0, 0); }, {{{1, 0}, {0, -1}}}, exact},
      {"rotate +90 about the centre of 320 x 240",
       [&](Matrix* m) { s.rotate(m, Fx(90), Fx(160), Fx(120)); },
       {{{0, 0}, {280, -40}}, {{320, 240}, {40, 280}}, {{160, 120}, {160, 120}}}, exact},
      {"rotate 180 about the centre", [&](Matrix* m) { s.rotate(m, Fx(180), Fx(160), Fx(120)); },
       {{{0, 0}, {320, 240}}}, exact},
      {"rotate then translate", [&](Matrix* m) { s.rotate(m, Fx(90), 0, 0); s.translate(m, Fx(10), 0); },
       {{{1, 0}, {10, 1}}}, exact},
      {"translate then rotate", [&](Matrix* m) { s.translate(m, Fx(10), 0); s.rotate(m, Fx(90), 0, 0); },
       {{{1, 0}, {0, 11}}}, exact},
      {"scale then translate", [&](Matrix* m) { s.scale(m, Fx(2), Fx(2), 0, 0); s.translate(m, Fx(10), 0); },
       {{{1, 0}, {12, 0}}}, exact},
      {"translate then scale", [&](Matrix* m) { s.translate(m, Fx(10), 0); s.scale(m, Fx(2), Fx(2), 0, 0); },
       {{{1, 0}, {22, 0}}}, exact},
      {"scale about a pivot", [&](Matrix* m) { s.scale(m, Fx(2), Fx(3), Fx(10), Fx(20)); },
       {{{11, 21}, {12, 23}}, {{10, 20}, {10, 20}}}, exact},
      {"mirror across a display 10 ... 330 wide",
       [&](Matrix* m) { s.scale(m, -kOne, kOne, 0, 0); s.translate(m, Fx(340), 0); },
       {{{10, 5}, {330, 5}}, {{330, 5}, {10, 5}}}, exact},
      {"rotate 30 about a pivot", [&](Matrix* m) { s.rotate(m, Fx(30), Fx(10), Fx(10)); },
       // each 16.16 entry is off by up to half a unit, times the coordinates
       {{{20, 10}, {10 + 10 * cos30, 10 + 10 * sin30}}}, (20 + 10 + 1) / 131072.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix m;
    // The matrix is declared without a value, so it must be set to identity before steps are
    // appended to it.
    s.identity(&m);
    c.steps(&m);
    for (const auto& [from, to] : c.lands) {
      Point p = Map(m, from.x, from.y);
      EXPECT_NEAR(p.x, to.x, c.tolerance) << "(" << from.x << ", " << from.y << ") x";
      EXPECT_NEAR(p.y, to.y, c.tolerance) << "(" << from.x << ", " << from.y << ") y";
    }
  }
}

// Sines and cosines of quarter turns have to come out as exactly 0, 1 or -1. A rounding error of
// one unit would be multiplied by the pivot's coordinates and would pile up over repeated turns,
// so these checks compare bytes instead of using a tolerance.
TEST(GeometryMatrix, QuarterTurnsAreExact) {
  Steps s;
  ASSERT_TRUE(s.ok());
  Matrix m;
  s.identity(&m);
  s.rotate(&m, Fx(90), Fx(160), Fx(120));
  // Rows 0 and 1 send x to +y and y to -x. Row 2 is where the natural origin lands, (280, -40),
  // and 0x40000000 is a weight of 1.0 in 2.30.
  const Matrix turned = {{{0, kOne, 0}, {-kOne, 0, 0}, {Fx(280), -Fx(40), 0x40000000}}};
  EXPECT_TRUE(Same(m, turned));
  // Four turns about any pivot, and +90 then -450, give back the identity exactly.
  for (int i = 0; i < 3; ++i) s.rotate(&m, Fx(90), Fx(160), Fx(120));
  // The turn made before the loop counts as the first, so the loop's three complete 360 degrees.
  EXPECT_TRUE(Same(m, plugin_abi::kIdentityMatrix));
  s.rotate(&m, Fx(90), Fx(37), Fx(11));
  // 90 - 450 is -360, so this also shows that an angle beyond one full turn is reduced without
  // losing exactness.
  s.rotate(&m, -Fx(450), Fx(37), Fx(11));
  EXPECT_TRUE(Same(m, plugin_abi::kIdentityMatrix));
}

TEST(GeometryMatrix, StepsHonourTheWeightColumn) {
  // A matrix whose weight is 0.5 shows everything twice as large; a step acts on what is shown.
  Steps s;
  ASSERT_TRUE(s.ok());
  Matrix m = plugin_abi::kIdentityMatrix;
  // 0x20000000 is 0.5 in the 2.30 format of the weight column.
  m.m[2][2] = 0x20000000;
  s.translate(&m, Fx(10), 0);
  EXPECT_EQ(m.m[2][0], Fx(5));  // 10 at weight 0.5
  EXPECT_EQ(m.m[2][2], 0x20000000);
  // The display position is (1 + 5) / 0.5 = 12, which is the doubled point 2 moved by 10. Had the
  // step stored an unweighted 10, the point would land at 22.
  Point p = Map(m, 1, 0);
  EXPECT_DOUBLE_EQ(p.x, 12);
  EXPECT_DOUBLE_EQ(p.y, 0);

  m = plugin_abi::kIdentityMatrix;
  m.m[2][2] = 0x20000000;
  // Natural (1, 0) is shown at (2, 0), so it is the pivot and stays put. The origin is shown at
  // (0, 0), which is (-2, 0) from the pivot; the turn makes that (0, -2), and it lands at (2, -2).
  s.rotate(&m, Fx(90), Fx(2), 0);  // about the display point of natural (1, 0)
  p = Map(m, 1, 0);
  EXPECT_DOUBLE_EQ(p.x, 2);
  EXPECT_DOUBLE_EQ(p.y, 0);
  p = Map(m, 0, 0);
  EXPECT_DOUBLE_EQ(p.x, 2);
  EXPECT_DOUBLE_EQ(p.y, -2);
}

// There is no result to compare: the test passes if the four calls return without touching memory
// through the null pointer.
TEST(GeometryMatrix, NullMatrixIsLeftAlone) {
  Steps s;
  ASSERT_TRUE(s.ok());
  s.identity(nullptr);
  s.rotate(nullptr, Fx(90), 0, 0);
  s.scale(nullptr, Fx(2), Fx(2), 0, 0);
  s.translate(nullptr, Fx(1), Fx(1));
  SUCCEED() << "no step followed a null matrix";
}

// ---- The `area` of movies and tracks -------------------------------------------------------------

class GeometryArea : public ::testing::Test {
 protected:
  void SetUp() override { H().kt.ResetControlState(); }
  void TearDown() override {
    // The token of a disposed movie must answer -1 as its track count. The live total is checked
    // after the loop, since objects of a movie still waiting for disposal would count as leaks.
    for (plugin_abi::Token t : movies_) {
      H().kt.DisposeMovie(t);
      EXPECT_EQ(H().kt.MovieTrackCount(t), -1) << "movie still alive";
    }
    EXPECT_EQ(H().kt.LiveTotal(), 0) << testhost::LiveReport();
  }

  // A movie with one track of the given `area` JSON (empty: none); answers the track's token.
  plugin_abi::Token Track(const std::string& area, const char* type = "vide") {
    std::string text = R"({"format": "kinetrope-movie", "version": 1, "timeScale": 600,
        "tracks": [{"id": 1, "type": ")" + std::string(type) + "\"" +
                       (area.empty() ? "" : ", \"area\": " + area) + "}]}";
    plugin_abi::Token movie = -1;
    char error[512] = "";
    EXPECT_EQ(H().kt.LoadMovieText(text.c_str(), "fixture.json", &movie, error, sizeof error), 0) << error;
    // Hands the movie to TearDown, so tests that use this helper need no disposal of their own.
    movies_.push_back(movie);
    return H().kt.MovieTrackToken(movie, 1);
  }

  // Fixes the property class to `area`. The caller has to give a size that suits the type: 8 bytes
  // for `qdrt`, 36 for `matr`, 4 for `fixd` and `ui32`.
  plugin_abi::Status Get(plugin_abi::Token t, const char* id, const char* type, void* value, uint32_t size) {
    return get_(t, kArea, Code(id),
                Code(type), value, size, 0, 0, 0);
  }
  plugin_abi::Status Set(plugin_abi::Token t, const char* id, const char* type, const void* value, uint32_t size) {
    return set_(t, kArea, Code(id),
                Code(type), value, size, 0, nullptr, 0);
  }
  Rect16 RectOf(plugin_abi::Token t) {
    Rect16 r{};
    EXPECT_STATUS(Get(t, "rect", "qdrt", &r, 8), 0);
    return r;
  }
  Matrix MatrixOf(plugin_abi::Token t) {
    Matrix m{};
    EXPECT_STATUS(Get(t, "mtrx", "matr", &m, 36), 0);
    return m;
  }
  // The rectangle that the read matrix gives the natural size, by the convention.
  static Rect16 Expected(const Matrix& m, int w, int h) {
    // The starting bounds lie far outside any 16-bit coordinate, so the first corner replaces all
    // four.
    double l = 1e9, t = 1e9, r = -1e9, b = -1e9;
    // All four corners are mapped because a turn or a mirror changes which of them is leftmost or
    // topmost.
    for (Point c : {Point{0, 0}, Point{double(w), 0}, Point{0, double(h)}, Point{double(w), double(h)}}) {
      Point p = Map(m, c.x, c.y);
      l = std::min(l, p.x), r = std::max(r, p.x), t = std::min(t, p.y), b = std::max(b, p.y);
    }
    // Halves go up here, towards positive infinity: 10.5 becomes 11 and -0.5 becomes 0. That
    // differs from the away-from-zero rule of the fixed-point operations.
    auto px = [](double v) { return int16_t(std::floor(v + 0.5)); };
    return {px(t), px(l), px(b), px(r)};
  }

  plugin_abi::sig::HostGetTypedProperty* get_ = Op<plugin_abi::sig::HostGetTypedProperty>(plugin_abi::sel::HostGetTypedProperty);
  plugin_abi::sig::HostSetTypedProperty* set_ = Op<plugin_abi::sig::HostSetTypedProperty>(plugin_abi::sel::HostSetTypedProperty);
  std::vector<plugin_abi::Token> movies_;
};

TEST_F(GeometryArea, QuarterTurnAndMirrorOfTheDisplay) {
  Steps s;
  ASSERT_TRUE(s.ok());
  plugin_abi::Token t = Track(R"({"naturalWidth": 320, "naturalHeight": 240})");
  Matrix m = MatrixOf(t);
  s.rotate(&m, Fx(90), Fx(160), Fx(120));
  ASSERT_STATUS(Set(t, "mtrx", "matr", &m, 36), 0);
  Rect16 r = RectOf(t);
  // The natural corners (0, 0) and (320, 240) land at (280, -40) and (40, 280), which gives left
  // 40, top -40, right 280 and bottom 280.
  EXPECT_TRUE(Same(r, Rect16{-40, 40, 280, 280})) << RectText(r);
  Fixed w = 0, h = 0;
  EXPECT_STATUS(Get(t, "widt", "fixd", &w, 4), 0);
  EXPECT_STATUS(Get(t, "hght", "fixd", &h, 4), 0);
  // `widt` and `hght` describe the turned display, not the natural size, so 320 x 240 reads as 240
  // x 320.
  EXPECT_EQ(w, Fx(240));
  EXPECT_EQ(h, Fx(320));

  // Mirrored left to right about left + right, the display covers the same rectangle and the
  // natural top-left corner moves from the display's right edge to its left edge.
  m = MatrixOf(t);
  s.scale(&m, -kOne, kOne, 0, 0);
  // After the scale by -1 about x = 0 the picture spans -280 to -40. Adding left + right = 320
  // brings it back to 40 to 280, with the sides exchanged.
  s.translate(&m, Fx(r.left + r.right), 0);
  ASSERT_STATUS(Set(t, "mtrx", "matr", &m, 36), 0);
  Rect16 mirrored = RectOf(t);
  EXPECT_TRUE(Same(mirrored, r)) << RectText(mirrored);
  Point corner = Map(MatrixOf(t), 0, 0);
  EXPECT_DOUBLE_EQ(corner.x, 40);
  EXPECT_DOUBLE_EQ(corner.y, -40);
}

// A size write scales the shown picture about its left or top edge by wanted size over present
// size. The quarter-turned picture is 240 wide from x = 40, so writing 480 doubles it and moves
// the right edge to 520. The mirrored one starts at 20, so a width of 160 ends at 180. At weight
// 0.5 a natural width of 100 shows as 200, and writing 50 scales by a quarter.
TEST_F(GeometryArea, SizeWritesScaleTheMatrixAndPinTheNearEdge) {
  const struct {
    const char* name;
    int w, h;
    const char* matrix;
    const char* id;
    uint32_t pixels;
    Rect16 expected;
  } cases[] = {
      {"identity, width", 320, 240, "[[1,0,0],[0,1,0],[0,0,1]]", "widt", 160, {0, 0, 240, 160}},
      {"identity, height", 320, 240, "[[1,0,0],[0,1,0],[0,0,1]]", "hght", 120, {0, 0, 120, 320}},
      {"identity, width by an inexact factor", 320, 240, "[[1,0,0],[0,1,0],[0,0,1]]", "widt", 333, {0, 0, 240, 333}},
      {"moved, width", 320, 240, "[[1,0,0],[0,1,0],[10,20,1]]", "widt", 640, {20, 10, 260, 650}},
      {"moved, height", 320, 240, "[[1,0,0],[0,1,0],[10,20,1]]", "hght", 60, {20, 10, 80, 330}},
      {"quarter turned, width", 320, 240, "[[0,1,0],[-1,0,0],[280,-40,1]]", "widt", 480, {-40, 40, 280, 520}},
      {"quarter turned, height", 320, 240, "[[0,1,0],[-1,0,0],[280,-40,1]]", "hght", 160, {-40, 40, 120, 280}},
      {"mirrored, width", 320, 240, "[[-1,0,0],[0,1,0],[340,0,1]]", "widt", 160, {0, 20, 240, 180}},
      {"half-pixel offset, width", 320, 240, "[[1,0,0],[0,1,0],[10.5,0,1]]", "widt", 100, {0, 11, 240, 111}},
      {"inexact scale, width", 320, 240, "[[0.3,0,0],[0,1,0],[0,0,1]]", "widt", 200, {0, 0, 240, 200}},
      {"weight 0.5, width", 100, 50, "[[1,0,0],[0,1,0],[0,0,0.5]]", "widt", 50, {0, 0, 100, 50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plugin_abi::Token t = Track("{\"naturalWidth\": " + std::to_string(c.w) + ", \"naturalHeight\": " +
                         std::to_string(c.h) + ", \"matrix\": " + c.matrix + "}");
    // Cleared after the movie is loaded, so the count of write records below covers just the size
    // write.
    H().kt.ClearLog();
    ASSERT_STATUS(Set(t, c.id, "ui32", &c.pixels, 4), 0);
    Rect16 r = RectOf(t);
    EXPECT_TRUE(Same(r, c.expected)) << "got " << RectText(r) << ", expected " << RectText(c.expected);
    // Recomputes the rectangle from the matrix read back, so a write that stored the wanted
    // rectangle without a matching matrix would fail. For 333 the factor 333 / 320 becomes 68198
    // units, which shows about 332.998 pixels and still rounds to 333.
    Rect16 fromMatrix = Expected(MatrixOf(t), c.w, c.h);
    EXPECT_TRUE(Same(r, fromMatrix)) << "rect " << RectText(r) << " but the matrix shows " << RectText(fromMatrix);
    Fixed w = 0, h = 0;
    EXPECT_STATUS(Get(t, "widt", "fixd", &w, 4), 0);
    EXPECT_STATUS(Get(t, "hght", "fixd", &h, 4), 0);
    // The sizes equal the difference of the rounded edges, so they are whole pixels even where the
    // matrix scale is inexact.
    EXPECT_EQ(w, Fx(c.expected.right - c.expected.left));
    EXPECT_EQ(h, Fx(c.expected.bottom - c.expected.top));
    std::vector<LogRecord> writes = testhost::LogOfKind(kLogTypedPropertyWrite);
    // One size write must leave one record, carrying the property, type and pixel count the caller
    // gave and not the matrix change that followed from it.
    ASSERT_EQ(writes.size(), 1u);
    const LogRecord& rec = writes[0];
    EXPECT_EQ(rec.selector, plugin_abi::sel::HostSetTypedProperty);
    EXPECT_EQ(rec.a, kArea);
    EXPECT_EQ(rec.b, Code(c.id));
    EXPECT_EQ(rec.c, FourCC4("ui32"));
    EXPECT_EQ(rec.token, t);
    EXPECT_EQ(rec.value, int32_t(c.pixels));
  }
}

// These sizes cannot be reached by scaling, or do not fit. 0xFFFFFFFF is -1 when read as signed,
// 40000 exceeds the 16-bit edge limit of 32767, and a width that is already zero stays zero
// whatever the factor. The matrix must stay bit for bit as it was, and no write may be logged.
TEST_F(GeometryArea, RefusedSizeWritesChangeNothing) {
  const struct {
    const char* name;
    const char* area;  // empty: a track without geometry
    const char* id;
    uint32_t pixels;
  } cases[] = {
      {"zero width", R"({"naturalWidth": 320, "naturalHeight": 240})", "widt", 0},
      {"zero height", R"({"naturalWidth": 320, "naturalHeight": 240})", "hght", 0},
      {"negative width", R"({"naturalWidth": 320, "naturalHeight": 240})", "widt", 0xFFFFFFFFu},
      {"width beyond 16 bits", R"({"naturalWidth": 320, "naturalHeight": 240})", "widt", 40000},
      {"no natural size", "", "widt", 100},
      {"collapsed matrix", R"({"naturalWidth": 320, "naturalHeight": 240, "matrix": [[0,0,0],[0,1,0],[0,0,1]]})", "widt", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty text gives a sound track without an `area` entry. It still answers `mtrx` with
    // status 0, which is why the before and after comparison also works for that case.
    plugin_abi::Token t = Track(c.area, *c.area ? "vide" : "soun");
    Matrix before = MatrixOf(t);
    H().kt.ClearLog();
    EXPECT_STATUS(Set(t, c.id, "ui32", &c.pixels, 4), plugin_abi::kParamErr);
    EXPECT_TRUE(Same(MatrixOf(t), before));
    EXPECT_TRUE(testhost::LogOfKind(kLogTypedPropertyWrite).empty()) << "a refused write was logged";
  }
}

TEST_F(GeometryArea, DefaultMatrixAndRectangles) {
  plugin_abi::Token movie = -1;
  char error[512] = "";
  ASSERT_EQ(H().kt.LoadMovieFile(SamplePath().c_str(), &movie, error, sizeof error), 0) << error;
  // This movie does not come from Track(), so it must be listed by hand for TearDown to dispose.
  movies_.push_back(movie);
  plugin_abi::Token video = H().kt.MovieTrackToken(movie, 1), inset = H().kt.MovieTrackToken(movie, 2),
             captions = H().kt.MovieTrackToken(movie, 4);

  Matrix m;
  EXPECT_STATUS(Get(video, "dmtr", "matr", &m, 36), 0);
  EXPECT_TRUE(Same(m, plugin_abi::kIdentityMatrix));
  EXPECT_STATUS(Get(captions, "dmtr", "matr", &m, 36), 0);
  EXPECT_EQ(m.m[2][1], Fx(216));
  // Absent: a status, and the buffer left alone.
  for (plugin_abi::Token t : {inset, movie}) {
    // Filling the buffer with a known pattern shows whether a failed read wrote into it; a zeroed
    // buffer could hide a write of zeros.
    m = testhost::Poisoned<Matrix>();
    EXPECT_NE(Get(t, "dmtr", "matr", &m, 36), 0);
    EXPECT_TRUE(testhost::IsPoisoned(m));
  }
  Rect16 r{};
  EXPECT_STATUS(Get(inset, "drct", "qdrt", &r, 8), 0);
  EXPECT_TRUE(Same(r, Rect16{0, 0, 120, 160})) << RectText(r);
  // The current rectangle is the default one moved by 150 across and 110 down, so the two
  // properties can be told apart here.
  r = RectOf(inset);
  EXPECT_TRUE(Same(r, Rect16{110, 150, 230, 310})) << RectText(r);
  // The default rectangle does not follow the matrix.
  uint32_t width = 80;
  ASSERT_STATUS(Set(inset, "widt", "ui32", &width, 4), 0);
  EXPECT_STATUS(Get(inset, "drct", "qdrt", &r, 8), 0);
  EXPECT_TRUE(Same(r, Rect16{0, 0, 120, 160})) << RectText(r);
}

// Writing `mtrx` replaces the stored matrix and does not append to it. This one maps (x, y) to
// (500 - y, 7 + 2x), so the natural 160 x 120 covers 380 to 500 across and 7 to 327 down.
TEST_F(GeometryArea, MatrixWritesReplaceOrAreRefused) {
  plugin_abi::Token t = Track(R"({"naturalWidth": 160, "naturalHeight": 120})");
  Matrix m = {{{0, 2 * kOne, 0}, {-kOne, 0, 0}, {Fx(500), Fx(7), 0x40000000}}};
  ASSERT_STATUS(Set(t, "mtrx", "matr", &m, 36), 0);
  EXPECT_TRUE(Same(MatrixOf(t), m));
  Rect16 r = RectOf(t);
  EXPECT_TRUE(Same(r, Rect16{7, 380, 327, 500})) << RectText(r);
  // A weight of zero would put the display at infinity.
  Matrix flat = plugin_abi::kIdentityMatrix;
  flat.m[2][2] = 0;
  EXPECT_STATUS(Set(t, "mtrx", "matr", &flat, 36), plugin_abi::kParamErr);
  // The earlier matrix must survive the refusal, so the weight has to be checked before anything
  // is stored.
  EXPECT_TRUE(Same(MatrixOf(t), m));
}

}  // namespace
