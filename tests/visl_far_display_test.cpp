// The visual settings panel's mirrors on a display far from the origin: mirroring must leave the
// picture on the rectangle it covered, wherever that rectangle lies.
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

class VisualFarDisplayTest : public PanelTest {};

// The two edges of the display add up beyond the 16.16 range (more than 32767 or less than
// -32768) although each edge and the mirrored matrix are well inside it.
TEST_F(VisualFarDisplayTest, MirrorsKeepAFarDisplayOnItsRectangle) {
  struct Case {
    const char* what;
    const char* id;
    int dx, dy;
  };
  const Case cases[] = {
      {"left to right, edges 20000 and 20100", "flpH", 20000, 0},
      {"top to bottom, edges 20000 and 20100", "flpV", 0, 20000},
      {"left to right, edges -20000 and -19900", "flpH", -20000, 0},
      {"top to bottom, edges -20000 and -19900", "flpV", 0, -20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    abi::Token movie = LoadMovie(MovedTrack(100, 100, c.dx, c.dy));
    abi::Token track = Track(movie, 1);
    abi::ComponentInstance instance = Open("visl");
    ASSERT_STATUS(SetTarget(instance, track), 0);
    abi::Rect16 before{}, after{};
    ASSERT_STATUS(ReadTyped(track, "area", "rect", "qdrt", &before, sizeof before), 0);
    uint32_t unread = 0;
    ASSERT_STATUS(Set(instance, Code("cust"), Code(c.id), sizeof unread, &unread), 0);
    ASSERT_STATUS(ReadTyped(track, "area", "rect", "qdrt", &after, sizeof after), 0);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.bottom, before.bottom);
    EXPECT_EQ(after.right, before.right);
    abi::Matrix m{};
    ASSERT_STATUS(ReadTyped(track, "area", "mtrx", "matr", &m, sizeof m), 0);
    bool horizontal = std::strcmp(c.id, "flpH") == 0;
    EXPECT_EQ(m.m[0][0], horizontal ? -65536 : 65536);
    EXPECT_EQ(m.m[1][1], horizontal ? 65536 : -65536);
    // The mirrored picture's natural origin lands on the far edge it mirrors onto.
    EXPECT_EQ(m.m[2][0], (horizontal ? c.dx + 100 : c.dx) * 65536);
    EXPECT_EQ(m.m[2][1], (horizontal ? c.dy : c.dy + 100) * 65536);
    Close(instance);
  }
}

}  // namespace
}  // namespace testhost
