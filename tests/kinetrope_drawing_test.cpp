// The stand-in's drawing model through its host operations: region data and operations, 1-bit
// worlds and the drawing into them (copies, pen lines, outlines), direct use of unlocked pixels
// refused, pictures recorded and drawn again in grey and in colour, the image importer's own
// calls, and masks and transfer modes in movie files.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "kinetrope/core/statuses.h"
#include "tests/support/images.h"
#include "tests/support/panel_fixture.h"

namespace testhost {
namespace {

using plugin_abi::Handle;
using plugin_abi::Rect16;
namespace sel = plugin_abi::sel;
namespace sig = plugin_abi::sig;

class DrawingTest : public PanelTest {
 protected:
  template <class Sig>
  Sig* Op(uint32_t selector) {
    return host->Op<Sig>(selector);
  }
  Handle RectRegion(const Rect16& r) {
    Handle region = Op<sig::HostNewRegion>(sel::HostNewRegion)();
    EXPECT_NE(region, nullptr);
    Op<sig::HostSetRegionToRect>(sel::HostSetRegionToRect)(region, &r);
    return region;
  }
  void Dispose(Handle region) { Op<sig::HostDisposeRegion>(sel::HostDisposeRegion)(region); }
  // The size and bounding box the region's data begin with.
  int16_t DataSize(Handle region) {
    int16_t size;
    std::memcpy(&size, *region, 2);
    return size;
  }
  Rect16 DataBounds(Handle region) {
    Rect16 r;
    std::memcpy(&r, *region + 2, sizeof r);
    return r;
  }
  std::vector<std::string> Misuse() {
    std::vector<std::string> out;
    for (const auto& r : LogOf(kLogMisuse)) out.push_back(r.text);
    return out;
  }
};

bool Same(const Rect16& a, const Rect16& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(DrawingTest, RegionDataBeginWithTheirSizeAndBoundingBoxAndHoldTheirPixels) {
  Handle a = RectRegion({10, 10, 30, 40});
  EXPECT_EQ(DataSize(a), 10) << "a rectangle is its header alone";
  EXPECT_TRUE(Same(DataBounds(a), {10, 10, 30, 40}));
  Handle b = RectRegion({20, 30, 50, 60});
  Handle x = Op<sig::HostNewRegion>(sel::HostNewRegion)();
  Op<sig::HostXorRegions>(sel::HostXorRegions)(a, b, x);
  EXPECT_TRUE(Same(DataBounds(x), {10, 10, 50, 60}));
  EXPECT_EQ(DataSize(x), Op<sig::HostHandleSize>(sel::HostHandleSize)(x));
  auto inA = [](int px, int py) { return py >= 10 && py < 30 && px >= 10 && px < 40; };
  auto inB = [](int px, int py) { return py >= 20 && py < 50 && px >= 30 && px < 60; };
  const Rect16 area{0, 0, 60, 70};
  EXPECT_EQ(Difference(RegionPixels(x, area), Expected(area, [&](int px, int py) { return inA(px, py) != inB(px, py); }), area), "");
  // The result may be an operand: a ^ x is b.
  Op<sig::HostXorRegions>(sel::HostXorRegions)(a, x, x);
  EXPECT_EQ(Difference(RegionPixels(x, area), RegionPixels(b, area), area), "");
  // The empty region.
  Op<sig::HostXorRegions>(sel::HostXorRegions)(b, b, x);
  EXPECT_TRUE(Same(DataBounds(x), {0, 0, 0, 0}));
  for (Handle h : {a, b, x}) Dispose(h);
  EXPECT_TRUE(Misuse().empty());
  // Something that is not a region is refused, never followed.
  Handle block = Op<sig::HostNewHandle>(sel::HostNewHandle)(16);
  Dispose(block);
  EXPECT_EQ(Misuse().size(), 1u);
  Op<sig::HostDisposeHandle>(sel::HostDisposeHandle)(block);
  kt->FailAllocation(1);
  EXPECT_EQ(Op<sig::HostNewRegion>(sel::HostNewRegion)(), nullptr);
}

// A 2 x 2 checker painted into a world, copied at twice its size into another, read back as a
// region; the copy recorded in a picture draws the same pixels again.
TEST_F(DrawingTest, WorldsDrawCopyWithScalingAndRecordPictures) {
  const Rect16 small{0, 0, 2, 2}, big{10, 20, 14, 24};
  plugin_abi::OffscreenWorld from = nullptr, to = nullptr;
  ASSERT_EQ(Op<sig::HostNewOffscreen>(sel::HostNewOffscreen)(&from, 1, &small, nullptr, nullptr, 0), 0);
  ASSERT_EQ(Op<sig::HostNewOffscreenWithFormat>(sel::HostNewOffscreenWithFormat)(&to, 1, &big, nullptr, nullptr, 0), 0);
  plugin_abi::Port screen = nullptr;
  Op<sig::HostGetPort>(sel::HostGetPort)(&screen);
  Op<sig::HostSetPort>(sel::HostSetPort)(from);
  Op<sig::HostEraseRect>(sel::HostEraseRect)(&small);
  Handle diagonal = RectRegion({0, 0, 1, 1});
  Handle other = RectRegion({1, 1, 2, 2});
  Op<sig::HostXorRegions>(sel::HostXorRegions)(diagonal, other, diagonal);
  Op<sig::HostPaintRegion>(sel::HostPaintRegion)(diagonal);

  Op<sig::HostSetPort>(sel::HostSetPort)(to);
  Handle picture = Op<sig::HostOpenPicture>(sel::HostOpenPicture)(&big);
  ASSERT_NE(picture, nullptr);
  Handle fromPixels = Op<sig::HostOffscreenPixels>(sel::HostOffscreenPixels)(from);
  Handle toPixels = Op<sig::HostOffscreenPixels>(sel::HostOffscreenPixels)(to);
  // Direct use of pixels that are not locked is refused.
  Op<sig::HostCopyBitmap>(sel::HostCopyBitmap)(*fromPixels, *toPixels, &small, &big, 0, nullptr);
  EXPECT_EQ(Misuse().size(), 2u);
  kt->ClearLog();
  EXPECT_EQ(Op<sig::HostLockPixels>(sel::HostLockPixels)(fromPixels), 1);
  EXPECT_EQ(Op<sig::HostLockPixels>(sel::HostLockPixels)(toPixels), 1);
  Op<sig::HostCopyBitmap>(sel::HostCopyBitmap)(*fromPixels, *toPixels, &small, &big, 0, nullptr);
  Op<sig::HostClosePicture>(sel::HostClosePicture)();
  Handle copied = Op<sig::HostNewRegion>(sel::HostNewRegion)();
  EXPECT_EQ(Op<sig::HostRegionFromBitmap>(sel::HostRegionFromBitmap)(copied, *toPixels), 0);
  auto scaled = [&](int x, int y) { return ((x - big.left) / 2 + (y - big.top) / 2) % 2 == 0; };
  EXPECT_EQ(Difference(RegionPixels(copied, big), Expected(big, scaled), big), "");
  Rect16 frame{};
  std::vector<uint8_t> drawn = PicturePixels(picture, &frame);
  EXPECT_TRUE(Same(frame, big));
  EXPECT_EQ(Difference(drawn, Expected(big, scaled), big), "");
  EXPECT_TRUE(Misuse().empty());

  Op<sig::HostUnlockPixels>(sel::HostUnlockPixels)(fromPixels);
  Op<sig::HostUnlockPixels>(sel::HostUnlockPixels)(toPixels);
  // The pixels are not to be read directly once unlocked.
  EXPECT_EQ(Op<sig::HostRegionFromBitmap>(sel::HostRegionFromBitmap)(copied, *toPixels), plugin_abi::kParamErr);
  EXPECT_EQ(Misuse().size(), 1u);
  Op<sig::HostSetPort>(sel::HostSetPort)(screen);
  for (Handle h : {diagonal, other, copied}) Dispose(h);
  Op<sig::HostDisposeOffscreen>(sel::HostDisposeOffscreen)(from);
  Op<sig::HostDisposeOffscreen>(sel::HostDisposeOffscreen)(to);
  EXPECT_EQ(kt->LiveCount(kLiveWorld), 0);
  EXPECT_EQ(kt->LiveCount(kLivePicture), 1) << "the picture is the caller's";
  Op<sig::HostDisposeHandle>(sel::HostDisposeHandle)(picture);
  // Only 1-bit worlds of ordered bounds are made.
  plugin_abi::OffscreenWorld world = nullptr;
  const Rect16 inverted{5, 5, 0, 0};
  EXPECT_EQ(Op<sig::HostNewOffscreen>(sel::HostNewOffscreen)(&world, 8, &small, nullptr, nullptr, 0), plugin_abi::kParamErr);
  EXPECT_EQ(Op<sig::HostNewOffscreen>(sel::HostNewOffscreen)(&world, 1, &inverted, nullptr, nullptr, 0), plugin_abi::kParamErr);
  EXPECT_EQ(world, nullptr);
}

// An outline, a diagonal line and a clipped vertical one, drawn into a world while a picture
// records them: the world, the picture in grey and the picture in colour show the same pixels,
// the colour one in the colours they were drawn in.
TEST_F(DrawingTest, PenLinesAndOutlinesDrawAlikeInAWorldAndInAPictureInGreyAndInColour) {
  Rect16 bounds{};
  Op<sig::HostMakeRect>(sel::HostMakeRect)(&bounds, 0, 0, 10, 8);  // left, top, right, bottom
  ASSERT_TRUE(Same(bounds, {0, 0, 8, 10}));
  plugin_abi::OffscreenWorld world = nullptr;
  ASSERT_EQ(Op<sig::HostNewOffscreen>(sel::HostNewOffscreen)(&world, 1, &bounds, nullptr, nullptr, 0), 0);
  plugin_abi::Port screen = nullptr;
  Op<sig::HostGetPort>(sel::HostGetPort)(&screen);
  Op<sig::HostSetPort>(sel::HostSetPort)(world);
  Op<sig::HostEraseRect>(sel::HostEraseRect)(&bounds);
  Handle picture = Op<sig::HostOpenPicture>(sel::HostOpenPicture)(&bounds);
  ASSERT_NE(picture, nullptr);
  const Rect16 outline{1, 1, 7, 9}, upper{0, 0, 4, 10};
  Op<sig::HostSetForeColor>(sel::HostSetForeColor)(plugin_abi::kColorRed);
  Op<sig::HostOutlineRect>(sel::HostOutlineRect)(&outline);
  Op<sig::HostSetForeColor>(sel::HostSetForeColor)(plugin_abi::kColorGreen);
  Op<sig::HostMovePen>(sel::HostMovePen)(2, 2);
  Op<sig::HostDrawLine>(sel::HostDrawLine)(5, 5);
  Op<sig::HostClipToRect>(sel::HostClipToRect)(&upper);
  Op<sig::HostSetForeColor>(sel::HostSetForeColor)(plugin_abi::kColorBlue);
  Op<sig::HostDrawLine>(sel::HostDrawLine)(5, 1);  // from the pen at (5, 5), clipped to rows 0 to 3
  Op<sig::HostClosePicture>(sel::HostClosePicture)();

  auto onOutline = [](int x, int y) {
    return x >= 1 && x < 9 && y >= 1 && y < 7 && (x == 1 || x == 8 || y == 1 || y == 6);
  };
  auto onDiagonal = [](int x, int y) { return x >= 2 && x <= 5 && x == y; };
  auto onVertical = [](int x, int y) { return x == 5 && y >= 1 && y <= 3; };
  auto black = [&](int x, int y) { return onOutline(x, y) || onDiagonal(x, y) || onVertical(x, y); };
  Handle pixels = Op<sig::HostOffscreenPixels>(sel::HostOffscreenPixels)(world);
  ASSERT_EQ(Op<sig::HostLockPixels>(sel::HostLockPixels)(pixels), 1);
  Handle drawn = Op<sig::HostNewRegion>(sel::HostNewRegion)();
  EXPECT_EQ(Op<sig::HostRegionFromBitmap>(sel::HostRegionFromBitmap)(drawn, *pixels), 0);
  Op<sig::HostUnlockPixels>(sel::HostUnlockPixels)(pixels);
  EXPECT_EQ(Difference(RegionPixels(drawn, bounds), Expected(bounds, black), bounds), "") << "the world";
  Rect16 frame{};
  EXPECT_EQ(Difference(PicturePixels(picture, &frame), Expected(bounds, black), bounds), "") << "grey";
  EXPECT_TRUE(Same(frame, bounds));

  std::vector<uint8_t> rgba(8 * 10 * 4);
  ASSERT_EQ(kt->RasterizePictureRgba(picture, &frame, rgba.data(), int32_t(rgba.size())), int32_t(rgba.size()));
  const uint32_t red = kt->ColourRgba(plugin_abi::kColorRed), green = kt->ColourRgba(plugin_abi::kColorGreen);
  const uint32_t blue = kt->ColourRgba(plugin_abi::kColorBlue), white = kt->ColourRgba(plugin_abi::kColorWhite);
  EXPECT_EQ(white, 0xFFFFFFFFu);
  EXPECT_EQ(kt->ColourRgba(plugin_abi::kColorBlack), 0x000000FFu);
  EXPECT_EQ(kt->ColourRgba(12345), 0x000000FFu) << "an index outside the model is black";
  EXPECT_TRUE(red != green && green != blue && blue != red);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) {
      const uint8_t* p = &rgba[size_t(y * 10 + x) * 4];
      uint32_t got = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
      // The vertical line covers the outline at (5, 1); clipped, it leaves the diagonal's end green.
      uint32_t want = onVertical(x, y) ? blue : onDiagonal(x, y) ? green : onOutline(x, y) ? red : white;
      EXPECT_EQ(got, want) << x << ", " << y;
    }
  EXPECT_TRUE(Misuse().empty());
  // A call without its rectangle is misuse and draws nothing.
  Op<sig::HostOutlineRect>(sel::HostOutlineRect)(nullptr);
  Op<sig::HostMakeRect>(sel::HostMakeRect)(nullptr, 0, 0, 1, 1);
  EXPECT_EQ(Misuse().size(), 2u);
  Op<sig::HostSetPort>(sel::HostSetPort)(screen);
  Dispose(drawn);
  Op<sig::HostDisposeOffscreen>(sel::HostDisposeOffscreen)(world);
  Op<sig::HostDisposeHandle>(sel::HostDisposeHandle)(picture);
}

// A host that serves a picture (propwin serve) and one that saves it (propwin render) share the
// one encoder: the bytes in memory are those of the file, and the same limits refuse a drawing.
TEST_F(DrawingTest, APictureAsPngBytesIsThePngFileAndMeetsTheSameLimits) {
  Rect16 bounds{0, 0, 3, 4};
  Handle picture = Op<sig::HostOpenPicture>(sel::HostOpenPicture)(&bounds);
  ASSERT_NE(picture, nullptr);
  const Rect16 box{1, 1, 2, 3};
  Op<sig::HostSetForeColor>(sel::HostSetForeColor)(plugin_abi::kColorRed);
  Op<sig::HostOutlineRect>(sel::HostOutlineRect)(&box);
  Op<sig::HostClosePicture>(sel::HostClosePicture)();
  const std::string path = MissingPath("encoded.png");
  for (int32_t scale : {1, 3}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    char error[256] = "";
    ASSERT_EQ(kt->SavePicturePng(picture, scale, path.c_str(), error, sizeof error), 0) << error;
    std::ifstream in(path, std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int32_t size = kt->EncodePicturePng(picture, scale, nullptr, 0, error, sizeof error);
    ASSERT_EQ(size, int32_t(file.size())) << error;
    std::string small(4, '\x55');
    EXPECT_EQ(kt->EncodePicturePng(picture, scale, reinterpret_cast<uint8_t*>(small.data()), 4, error, sizeof error),
              size);
    EXPECT_EQ(small, std::string(4, '\x55')) << "a buffer too small is left alone";
    std::string bytes(size_t(size), '\0');
    EXPECT_EQ(kt->EncodePicturePng(picture, scale, reinterpret_cast<uint8_t*>(bytes.data()), size, error, sizeof error),
              size);
    EXPECT_EQ(bytes, file);
  }
  std::remove(path.c_str());
  struct Refused {
    Handle picture;
    int32_t scale;
    plugin_abi::Status status;
    const char* says;
  } refused[] = {
      {picture, 0, plugin_abi::kParamErr, "a scale from 1 to 16"},
      {picture, 17, plugin_abi::kParamErr, "a scale from 1 to 16"},
      {nullptr, 1, plugin_abi::kParamErr, "not a live picture"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(std::string(r.says) + ", scale " + std::to_string(r.scale));
    char encoded[256] = "", saved[256] = "";
    EXPECT_EQ(kt->EncodePicturePng(r.picture, r.scale, nullptr, 0, encoded, sizeof encoded), r.status);
    EXPECT_EQ(kt->SavePicturePng(r.picture, r.scale, path.c_str(), saved, sizeof saved), r.status);
    EXPECT_NE(std::string(encoded).find(r.says), std::string::npos) << encoded;
    EXPECT_STREQ(encoded, saved);
  }
  Op<sig::HostDisposeHandle>(sel::HostDisposeHandle)(picture);
}

TEST_F(DrawingTest, TheImporterAnswersItsCallsAndDrawsAtItsBounds) {
  TempFile png("two.png", PngFile(2, 1, 1, [](int x, int) { return x == 0 ? Rgba{0, 0, 0} : Rgba{255, 255, 255}; }));
  plugin_abi::ObjectRef path = Str(png.path());
  Handle ref = nullptr;
  plugin_abi::FourCC type = 0;
  ASSERT_EQ(Op<sig::HostDataRefFromPath>(sel::HostDataRefFromPath)(path, -1, 0, &ref, &type), 0);
  EXPECT_EQ(kt->LiveCount(kLiveDataRef), 1);
  plugin_abi::ComponentInstance importer = nullptr;
  ASSERT_EQ(Op<sig::HostImporterForDataRef>(sel::HostImporterForDataRef)(ref, type, &importer), 0);
  const Rect16 bounds{0, 0, 2, 4};
  plugin_abi::OffscreenWorld world = nullptr;
  ASSERT_EQ(Op<sig::HostNewOffscreen>(sel::HostNewOffscreen)(&world, 1, &bounds, nullptr, nullptr, 0), 0);
  EXPECT_EQ(Call(importer, plugin_abi::kSelectorImporterSetQuality, {1024}), plugin_abi::kParamErr);
  EXPECT_EQ(Call(importer, plugin_abi::kSelectorImporterSetQuality, {1023}), 0);
  EXPECT_EQ(Call(importer, plugin_abi::kSelectorImporterSetOffscreen, {W(world), 0}), 0);
  EXPECT_EQ(Call(importer, plugin_abi::kSelectorImporterSetBounds, {W(&bounds)}), 0);
  EXPECT_EQ(Call(importer, plugin_abi::kSelectorImporterDraw), 0);
  Handle pixels = Op<sig::HostOffscreenPixels>(sel::HostOffscreenPixels)(world);
  Op<sig::HostLockPixels>(sel::HostLockPixels)(pixels);
  Handle region = Op<sig::HostNewRegion>(sel::HostNewRegion)();
  EXPECT_EQ(Op<sig::HostRegionFromBitmap>(sel::HostRegionFromBitmap)(region, *pixels), 0);
  EXPECT_EQ(Difference(RegionPixels(region, bounds), Expected(bounds, [](int x, int) { return x < 2; }), bounds), "");
  Op<sig::HostUnlockPixels>(sel::HostUnlockPixels)(pixels);
  Dispose(region);
  // The importer does not draw into a world that is gone.
  Op<sig::HostDisposeOffscreen>(sel::HostDisposeOffscreen)(world);
  EXPECT_EQ(Call(importer, plugin_abi::kSelectorImporterDraw), plugin_abi::kParamErr);
  EXPECT_EQ(kt->CloseComponent(importer), 0);
  Op<sig::HostDisposeHandle>(sel::HostDisposeHandle)(ref);
  // Paths and styles that name no file.
  for (const std::string& bad : {std::string("relative/two.png"), std::string()}) {
    plugin_abi::ObjectRef p = Str(bad);
    EXPECT_EQ(Op<sig::HostDataRefFromPath>(sel::HostDataRefFromPath)(p, -1, 0, &ref, &type), plugin_abi::kParamErr);
  }
  EXPECT_EQ(Op<sig::HostDataRefFromPath>(sel::HostDataRefFromPath)(path, 0, 0, &ref, &type), plugin_abi::kParamErr);
}

// The mask and the transfer mode are saved with the track and read back the same.
TEST_F(DrawingTest, MasksAndTransferModesGoThroughMovieFiles) {
  const std::string head = R"({"format": "kinetrope-movie", "version": 1, "tracks": [{"id": 1, "type": "vide", )"
                           R"("area": {"naturalWidth": 100, "naturalHeight": 80}, )";
  plugin_abi::Token movie = LoadMovie(head + R"("clipRegion": [[0, 0, 50, 50], [25, 25, 75, 75]],
    "transferMode": {"mode": 36, "color": [1, 2, 65535]}}]})");
  std::string saved = SavedText(movie);
  plugin_abi::Token again = LoadMovie(saved);
  EXPECT_EQ(SavedText(again), saved);
  plugin_abi::Track track = nullptr;
  ASSERT_EQ(ReadTyped(Track(again, 1), "objt", "self", "opaq", &track, sizeof track), 0);
  Handle clip = Op<sig::HostGetTrackClipRegion>(sel::HostGetTrackClipRegion)(track);
  ASSERT_NE(clip, nullptr);
  const Rect16 area{0, 0, 80, 100};
  EXPECT_EQ(Difference(RegionPixels(clip, area), Expected(area, [](int x, int y) {
    return (x < 50 && y < 50) || (x >= 25 && x < 75 && y >= 25 && y < 75);
  }), area), "");
  Dispose(clip);
  EXPECT_NE(saved.find("\"mode\": 36"), std::string::npos) << saved;

  struct Case {
    std::string track;
    std::string says;
  };
  const Case cases[] = {
      {R"("clipRegion": [[10, 10, 5, 20]]})", "tracks[0].clipRegion[0]: expected a rectangle"},
      {R"("clipRegion": [[0, 0, 40000, 20]]})", "tracks[0].clipRegion[0]: expected a rectangle"},
      {R"("clipRegion": {"rects": []}})", "tracks[0].clipRegion: expected an array of rectangles"},
      {R"("transferMode": {"mode": -1}})", "tracks[0].transferMode.mode: expected an integer"},
      {R"("transferMode": {"mode": 1, "color": [1, 2]}})", "tracks[0].transferMode.color: expected an array of 3"},
      {R"("hasMedia": false, "transferMode": {"mode": 1}})", "tracks[0].transferMode: a track without media"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.track);
    plugin_abi::Token token = -1;
    char error[512] = "";
    EXPECT_EQ(kt->LoadMovieText((head + c.track + "]}").c_str(), "fixture.json", &token, error, sizeof error), -2044);
    EXPECT_NE(std::string(error).find("fixture.json: " + c.says), std::string::npos) << error;
  }
}

// A mask of many rectangles: its region's size is held to the limit as each rectangle is added,
// so that a refusal names the rectangle that passes it, and a load takes time that grows with the
// number of rectangles (16,384 pixels took 15 s, and minutes under ASan, when each rectangle was
// joined to the whole mask so far).
TEST_F(DrawingTest, AMaskOfManyRectanglesLoadsOrIsRefusedAtTheRectangleThatPassesTheLimit) {
  using Rects = std::vector<Rect16>;
  // Rows of separate pixels: row k at y = 2k holds `perRow[k]` pixels at x = 0, 2, 4, ...
  auto pixelRows = [](const std::vector<int>& perRow) {
    Rects rects;
    for (size_t k = 0; k < perRow.size(); ++k)
      for (int j = 0; j < perRow[k]; ++j)
        rects.push_back({int16_t(2 * k), int16_t(2 * j), int16_t(2 * k + 1), int16_t(2 * j + 1)});
    return rects;
  };
  // Region data: 10 bytes of size and bounds, 6 a band and 4 a span, 2 at the end. 62 rows of
  // 128 pixels and one of 158 take 10 + 62 * 518 + 638 + 2 = 32766 bytes, the most there can be.
  std::vector<int> fullest(62, 128);
  fullest.push_back(158);
  std::vector<int> oneMore = fullest;
  ++oneMore.back();
  Rects square;  // 128 x 128 pixels, one at a time: one rectangle in the end
  for (int16_t y = 0; y < 128; ++y)
    for (int16_t x = 0; x < 128; ++x) square.push_back({y, x, int16_t(y + 1), int16_t(x + 1)});
  struct Case {
    const char* what;
    Rects rects;
    int dataSize;      // of the loaded mask's region; 0: refused
    size_t refusedAt;  // the rectangle named by the refusal
  };
  // A 128 x 128 grid of separate pixels passes the limit in row 63, at its 29th pixel: after 63
  // rows, 12 + 63 * 518 = 32646 bytes; the new row's band and 29 spans add 6 + 116.
  const Case cases[] = {
      {"16,384 separate pixels", pixelRows(std::vector<int>(128, 128)), 0, 63 * 128 + 28},
      {"16,384 pixels of a square", square, 10, 0},
      {"the largest region", pixelRows(fullest), 32766, 0},
      {"one pixel more", pixelRows(oneMore), 0, 62 * 128 + 158},
  };
  const std::string head = R"({"format": "kinetrope-movie", "version": 1, "tracks": [{"id": 1, "type": "vide", )"
                           R"("area": {"naturalWidth": 320, "naturalHeight": 240}, "clipRegion": [)";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = head;
    for (size_t i = 0; i < c.rects.size(); ++i) {
      const Rect16& r = c.rects[i];
      text += (i ? ", [" : "[") + std::to_string(r.top) + ", " + std::to_string(r.left) + ", " +
              std::to_string(r.bottom) + ", " + std::to_string(r.right) + "]";
    }
    text += "]}]}";
    plugin_abi::Token movie = -1;
    char error[512] = "";
    auto start = std::chrono::steady_clock::now();
    plugin_abi::Status status = kt->LoadMovieText(text.c_str(), "fixture.json", &movie, error, sizeof error);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Milliseconds natively, well under a second under ASan or Wine.
    EXPECT_LT(seconds, 5.0);
    if (c.dataSize == 0) {
      EXPECT_EQ(status, -2044);
      std::string expected = "fixture.json: tracks[0].clipRegion[" + std::to_string(c.refusedAt) +
                             "]: with this rectangle the mask's region data would take more than 32767 bytes";
      EXPECT_EQ(std::string(error).substr(0, expected.size()), expected) << error;
      continue;
    }
    ASSERT_EQ(status, 0) << error;
    plugin_abi::Track track = nullptr;
    ASSERT_EQ(ReadTyped(Track(movie, 1), "objt", "self", "opaq", &track, sizeof track), 0);
    Handle clip = Op<sig::HostGetTrackClipRegion>(sel::HostGetTrackClipRegion)(track);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(DataSize(clip), c.dataSize);
    Dispose(clip);
    EXPECT_EQ(kt->DisposeMovie(movie), 0);
  }
}

// Rectangles that overlap, touch and nest, in any order: the mask holds exactly the pixels of
// their union.
TEST_F(DrawingTest, AMaskOfOverlappingRectanglesHoldsTheirUnion) {
  const Rect16 area{0, 0, 30, 40};
  std::mt19937 random(2024);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<Rect16> rects;
    std::string list;
    for (int i = 0; i < 1 + round % 12; ++i) {
      int16_t top = int16_t(random() % 29), left = int16_t(random() % 39);
      int16_t bottom = int16_t(top + 1 + random() % (30 - top)), right = int16_t(left + 1 + random() % (40 - left));
      rects.push_back({top, left, bottom, right});
      list += (i ? ", [" : "[") + std::to_string(top) + ", " + std::to_string(left) + ", " + std::to_string(bottom) +
              ", " + std::to_string(right) + "]";
    }
    plugin_abi::Token movie = LoadMovie(R"({"format": "kinetrope-movie", "version": 1, "tracks": [{"id": 1,
        "type": "vide", "area": {"naturalWidth": 40, "naturalHeight": 30}, "clipRegion": [)" + list + "]}]}");
    plugin_abi::Track track = nullptr;
    ASSERT_EQ(ReadTyped(Track(movie, 1), "objt", "self", "opaq", &track, sizeof track), 0);
    Handle clip = Op<sig::HostGetTrackClipRegion>(sel::HostGetTrackClipRegion)(track);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(Difference(RegionPixels(clip, area), Expected(area, [&](int x, int y) {
      for (const Rect16& r : rects)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
      return false;
    }), area), "") << list;
    Dispose(clip);
  }
}

}  // namespace
}  // namespace testhost
