// The visual settings panel's mirrors on a display far from the origin, where the sum of the two
// edges is beyond the range of a 16.16 number: the panel still asks for one move by that sum, and
// what the conversion makes of it is the host's.
#include <cstdio>
#include <cstring>

#include "tests/support/expect.h"
#include "tests/support/panel_fixture.h"

namespace testhost {
namespace {

// A movie with one video track of `width` x `height`, shown moved by (dx, dy).
std::string MovedTrack(int width, int height, int dx, int dy) {
  char text[1024];
  std::snprintf(text, sizeof text, R"({
    "format": "kinetrope-movie", "version": 1, "name": "far",
    "tracks": [{"id": 1, "name": "video", "type": "vide",
                "area": {"naturalWidth": %d, "naturalHeight": %d,
                         "matrix": [[1, 0, 0], [0, 1, 0], [%d, %d, 1]]}}]})",
                width, height, dx, dy);
  return text;
}

class VisualFarDisplayTest : public PanelTest {
 protected:
  // The conversions and matrix steps the panel asked the host for, in order.
  std::vector<LogRecord> MatrixCalls() {
    std::vector<LogRecord> out;
    for (const LogRecord& r : LogOf(kLogHostCall))
      if (r.selector == plugin_abi::sel::HostIntegerToFixed || r.selector == plugin_abi::sel::HostMatrixScale ||
          r.selector == plugin_abi::sel::HostMatrixTranslate || r.selector == plugin_abi::sel::HostMatrixRotate)
        out.push_back(r);
    return out;
  }
};

// Each edge and the mirrored matrix are well inside the range; only the sum of the edges is not
// (more than 32767 or less than -32768).
TEST_F(VisualFarDisplayTest, MirrorsOfAFarDisplayMoveOnceByTheSumOfItsEdges) {
  struct Case {
    const char* what;
    const char* id;
    int dx, dy;
    int32_t sum;  // left + right, or top + bottom
  };
  const Case cases[] = {
      {"left to right, edges 20000 and 20100", "flpH", 20000, 0, 40100},
      {"top to bottom, edges 20000 and 20100", "flpV", 0, 20000, 40100},
      {"left to right, edges -20000 and -19900", "flpH", -20000, 0, -39900},
      {"top to bottom, edges -20000 and -19900", "flpV", 0, -20000, -39900},
  };
  auto toFixed = host->Op<plugin_abi::sig::HostIntegerToFixed>(plugin_abi::sel::HostIntegerToFixed);
  auto scale = host->Op<plugin_abi::sig::HostMatrixScale>(plugin_abi::sel::HostMatrixScale);
  auto translate = host->Op<plugin_abi::sig::HostMatrixTranslate>(plugin_abi::sel::HostMatrixTranslate);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool horizontal = std::strcmp(c.id, "flpH") == 0;
    plugin_abi::Token movie = LoadMovie(MovedTrack(100, 100, c.dx, c.dy));
    plugin_abi::Token track = Track(movie, 1);
    plugin_abi::ComponentInstance instance = Open("visl");
    ASSERT_EQ(SetTarget(instance, track), 0);
    plugin_abi::Matrix expected{};
    ASSERT_EQ(ReadTyped(track, "area", "mtrx", "matr", &expected, sizeof expected), 0);
    // What the host answers for the sum, and the matrix its two steps make.
    const plugin_abi::Fixed move = toFixed(c.sum);
    const plugin_abi::Fixed minusOne = -65536;
    if (horizontal) {
      scale(&expected, minusOne, 65536, 0, 0);
      translate(&expected, move, 0);
    } else {
      scale(&expected, 65536, minusOne, 0, 0);
      translate(&expected, 0, move);
    }
    kt->ClearLog();
    uint32_t unread = 0;
    ASSERT_EQ(Set(instance, Code("cust"), Code(c.id), sizeof unread, &unread), 0);

    // -1 made whole, the scale, the sum made whole, and one move by it.
    std::vector<LogRecord> calls = MatrixCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].selector, plugin_abi::sel::HostIntegerToFixed);
    EXPECT_EQ(calls[0].args[0], -1);
    EXPECT_EQ(calls[1].selector, plugin_abi::sel::HostMatrixScale);
    EXPECT_EQ(calls[1].args[0], horizontal ? minusOne : 65536);
    EXPECT_EQ(calls[1].args[1], horizontal ? 65536 : minusOne);
    EXPECT_EQ(calls[1].args[2], 0);
    EXPECT_EQ(calls[1].args[3], 0);
    EXPECT_EQ(calls[2].selector, plugin_abi::sel::HostIntegerToFixed);
    EXPECT_EQ(calls[2].args[0], c.sum);
    EXPECT_EQ(calls[3].selector, plugin_abi::sel::HostMatrixTranslate);
    EXPECT_EQ(calls[3].args[0], horizontal ? move : 0);
    EXPECT_EQ(calls[3].args[1], horizontal ? 0 : move);

    plugin_abi::Matrix m{};
    ASSERT_EQ(ReadTyped(track, "area", "mtrx", "matr", &m, sizeof m), 0);
    EXPECT_EQ(std::memcmp(&m, &expected, sizeof m), 0)
        << "translation " << m.m[2][0] << ", " << m.m[2][1] << " instead of " << expected.m[2][0]
        << ", " << expected.m[2][1];
    Close(instance);
  }
}

}  // namespace
}  // namespace testhost
