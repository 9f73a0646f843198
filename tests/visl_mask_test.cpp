// The visual panel's track mask: a mask made from an image file covers the image's dark pixels
// scaled to the default rectangle, whatever the file's format and colours; inverting twice gives
// the mask back; the picture of the mask stretches its bounding box over the frame; removing;
// the edits' notices; bad files, a movie target and failing host calls answer their status with
// the old mask kept and nothing left alive; and allocation failures over a mask from a file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "kinetrope/core/statuses.h"
#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif
#include "tests/support/allocation_failures.h"
#include "tests/support/images.h"
#include "tests/support/panel_fixture.h"
#include "tests/support/stale_ids.h"

namespace testhost {
namespace {

constexpr plugin_abi::Rect16 kDefault = {0, 0, 240, 320};

// A movie whose first track (video, 320 x 240) has the mask `clip` (JSON rectangles, or none when
// empty); track 2 is a sound track.
std::string MovieWithMask(const std::string& clip) {
  return R"({"format": "kinetrope-movie", "version": 1, "name": "masks",
    "area": {"naturalWidth": 320, "naturalHeight": 240},
    "tracks": [{"id": 1, "name": "video", "type": "vide",
                "area": {"naturalWidth": 320, "naturalHeight": 240})" +
         (clip.empty() ? std::string() : ", \"clipRegion\": " + clip) + R"(},
               {"id": 2, "name": "sound", "type": "soun"}]})";
}

// A 4 x 3 checkerboard, its top-left cell dark: scaled to 320 x 240 each cell is 80 x 80.
bool CheckerDark(int x, int y) { return (x + y) % 2 == 0; }
bool ScaledCheckerDark(int x, int y) { return CheckerDark(x / 80, y / 80); }

// An L inside the default rectangle: its bounding box is (40, 60)-(200, 260).
const char* kL = "[[40, 60, 120, 140], [120, 60, 200, 260]]";
bool InL(int x, int y) {
  return (y >= 40 && y < 120 && x >= 60 && x < 140) || (y >= 120 && y < 200 && x >= 60 && x < 260);
}

class VisualMaskTest : public PanelTest {
 protected:
  plugin_abi::ComponentInstance OpenOn(plugin_abi::Token target) {
    plugin_abi::ComponentInstance instance = Open("visl");
    EXPECT_EQ(SetTarget(instance, target), 0);
    return instance;
  }

  plugin_abi::Status SetPath(plugin_abi::ComponentInstance instance, const std::string& path) {
    plugin_abi::ObjectRef string = Str(path);
    return Set(instance, Code("cust"), Code("mskf"), sizeof string, &string);
  }
  plugin_abi::Status Command(plugin_abi::ComponentInstance instance, const char* id) {
    uint32_t any = 0xDEADBEEF;
    return Set(instance, Code("cust"), Code(id), 4, &any);
  }

  plugin_abi::Track TrackOf(plugin_abi::Token token) {
    plugin_abi::Track track = nullptr;
    EXPECT_EQ(ReadTyped(token, "objt", "self", "opaq", &track, sizeof track), 0);
    return track;
  }
  // The track's mask over `area`, or none.
  std::optional<std::vector<uint8_t>> Mask(plugin_abi::Token track, const plugin_abi::Rect16& area = kDefault) {
    plugin_abi::Handle region = host->Op<plugin_abi::sig::HostGetTrackClipRegion>(plugin_abi::sel::HostGetTrackClipRegion)(TrackOf(track));
    if (!region) return std::nullopt;
    std::vector<uint8_t> pixels = RegionPixels(region, area);
    host->Op<plugin_abi::sig::HostDisposeRegion>(plugin_abi::sel::HostDisposeRegion)(region);
    return pixels;
  }
  void ExpectMask(plugin_abi::Token track, const std::function<bool(int, int)>& inside,
                  const plugin_abi::Rect16& area = kDefault) {
    auto mask = Mask(track, area);
    ASSERT_TRUE(mask) << "the track has no mask";
    EXPECT_EQ(Difference(*mask, Expected(area, inside), area), "");
  }

  std::vector<std::string> Stale(plugin_abi::ComponentInstance instance) { return StaleIds(instance); }
  bool Modified(plugin_abi::Token movie) {
    uint8_t flag = 0xEE;
    EXPECT_EQ(ReadTyped(movie, "nrml", "drty", "bool", &flag, 1), 0);
    return flag != 0;
  }
  // The end of an edit: the movie marked, mask stale, one reload notice with control code 0.
  void ExpectEditFinished(plugin_abi::ComponentInstance instance, plugin_abi::Token movie) {
    EXPECT_TRUE(Modified(movie));
    EXPECT_EQ(Stale(instance), std::vector<std::string>{"mask"});
    auto notices = LogOf(kLogNotification);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].a, Code("ptel"));
    EXPECT_EQ(notices[0].b, Code("rlds"));
    EXPECT_EQ(notices[0].controlCode, 0u);
  }
  void ExpectNothingFinished(plugin_abi::ComponentInstance instance, plugin_abi::Token movie) {
    EXPECT_FALSE(Modified(movie));
    EXPECT_TRUE(Stale(instance).empty());
    EXPECT_TRUE(LogOf(kLogNotification).empty());
  }
  // Nothing of the drawing and import services is left alive.
  void ExpectNoTemporaries() {
    for (LiveKind kind : {kLiveRegion, kLiveWorld, kLivePicture, kLiveDataRef, kLiveHandle})
      EXPECT_EQ(kt->LiveCount(kind), 0) << LiveReport();
  }
  // No misuse of the stand-in's calls (an unlocked image, a port left disposed, ...).
  void ExpectNoMisuse() {
    for (const auto& record : LogOf(kLogMisuse)) ADD_FAILURE() << "misuse: " << record.text;
  }
};

// The same 4 x 3 checkerboard in every format the importer reads and in colours: dark reds,
// blues and greys are black, light ones and transparent pixels white.
TEST_F(VisualMaskTest, AMaskFromAFileCoversItsDarkPixelsScaledToTheDefaultRectangle) {
  auto two = [](Rgba dark, Rgba light) {
    return [=](int x, int y) { return CheckerDark(x, y) ? dark : light; };
  };
  struct Case {
    const char* what;
    std::string file;
  };
  const Case cases[] = {
      {"grey PNG", PngFile(4, 3, 1, two({20, 20, 20}, {235, 235, 235}))},
      {"colour PNG", PngFile(4, 3, 3, two({120, 0, 0}, {255, 255, 0}))},
      {"PNG with alpha", PngFile(4, 3, 4, two({0, 0, 160, 255}, {0, 0, 0, 0}))},
      {"BMP", BmpFile(4, 3, two({0, 90, 0}, {200, 200, 255}))},
      {"GIF", GifFile(4, 3, {10, 10, 60}, {250, 250, 250}, [](int x, int y) { return CheckerDark(x, y) ? 0 : 1; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kt->ClearLog();
    TempFile file(std::string("checker-") + c.what + ".img", c.file);
    plugin_abi::Token movie = LoadMovie(MovieWithMask(""));
    plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
    ASSERT_EQ(SetPath(instance, file.path()), 0);
    ExpectMask(Track(movie, 1), &ScaledCheckerDark);
    ExpectEditFinished(instance, movie);
    ExpectNoMisuse();
    // The importer was asked for the best quality.
    bool quality = false;
    for (const auto& call : LogOf(kLogComponentCall))
      quality |= call.a == Code("grip") && call.value == plugin_abi::kSelectorImporterSetQuality && call.args[0] == 1023;
    EXPECT_TRUE(quality);
    // The world is erased to white over the default rectangle, then handed to the importer (no
    // device) before it draws.
    int offscreen = -1, draw = -1, position = 0;
    for (const auto& call : LogOf(kLogComponentCall)) {
      if (call.a == Code("grip") && call.value == plugin_abi::kSelectorImporterSetOffscreen) {
        offscreen = position;
        EXPECT_NE(call.args[0], 0) << "the world";
        EXPECT_EQ(call.args[1], 0) << "no device";
      }
      if (call.a == Code("grip") && call.value == plugin_abi::kSelectorImporterDraw) draw = position;
      ++position;
    }
    EXPECT_GE(offscreen, 0);
    EXPECT_LT(offscreen, draw);
    int erased = 0;
    for (const auto& call : LogOf(kLogHostCall))
      erased += call.selector == plugin_abi::sel::HostEraseRect && call.args[0] == kDefault.top &&
                call.args[1] == kDefault.left && call.args[2] == kDefault.bottom && call.args[3] == kDefault.right;
    EXPECT_EQ(erased, 1);
    Close(instance);
    ExpectNoTemporaries();
  }
}

TEST_F(VisualMaskTest, InvertingTwiceGivesTheMaskBack) {
  struct Case {
    const char* what;
    std::string clip;
    std::function<bool(int, int)> inside;
  };
  const Case cases[] = {
      {"an L inside the default rectangle", kL, &InL},
      {"a mask reaching out of the default rectangle", "[[-20, -10, 30, 50], [200, 300, 260, 340]]",
       [](int x, int y) { return (y >= -20 && y < 30 && x >= -10 && x < 50) || (y >= 200 && y < 260 && x >= 300 && x < 340); }},
      {"a mask that shows nothing", "[]", [](int, int) { return false; }},
  };
  const plugin_abi::Rect16 wide = {-40, -40, 280, 360};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kt->ClearLog();
    plugin_abi::Token movie = LoadMovie(MovieWithMask(c.clip));
    plugin_abi::Token track = Track(movie, 1);
    plugin_abi::ComponentInstance instance = OpenOn(track);
    ASSERT_EQ(Command(instance, "mski"), 0);
    // Inside the default rectangle what was hidden shows; outside it the old mask stays.
    ExpectMask(track, [&](int x, int y) {
      bool inDefault = x >= 0 && x < 320 && y >= 0 && y < 240;
      return inDefault != c.inside(x, y);
    }, wide);
    ExpectEditFinished(instance, movie);
    ASSERT_EQ(Command(instance, "mski"), 0);
    ExpectMask(track, c.inside, wide);
    ExpectNoMisuse();
  }
}

TEST_F(VisualMaskTest, InvertingOrReadingATrackWithoutAMaskDoesNothing) {
  plugin_abi::Token movie = LoadMovie(MovieWithMask(""));
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  ASSERT_EQ(Command(instance, "mski"), 0);
  EXPECT_FALSE(Mask(Track(movie, 1)));
  ExpectNothingFinished(instance, movie);
  plugin_abi::Handle picture = reinterpret_cast<plugin_abi::Handle>(uintptr_t(0xDEADBEEF));
  ASSERT_EQ(Get(instance, Code("cust"), Code("mask"), sizeof picture, &picture), 0);
  EXPECT_EQ(picture, nullptr);
}

// The bounding box of the L, (40, 60)-(200, 260), stretched over the 320 x 240 frame: its 80 x 80
// square becomes the top-left 128 x 120, its bar the bottom half.
TEST_F(VisualMaskTest, TheMaskPictureStretchesTheMasksBoundingBoxOverTheFrame) {
  plugin_abi::Token movie = LoadMovie(MovieWithMask(kL));
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  plugin_abi::Port before = nullptr, after = nullptr;
  host->Op<plugin_abi::sig::HostGetPort>(plugin_abi::sel::HostGetPort)(&before);
  plugin_abi::Handle picture = nullptr;
  uint32_t used = 0;
  ASSERT_EQ(Get(instance, Code("cust"), Code("mask"), sizeof picture, &picture, &used), 0);
  host->Op<plugin_abi::sig::HostGetPort>(plugin_abi::sel::HostGetPort)(&after);
  EXPECT_EQ(after, before) << "the current port was not restored";
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(used, sizeof picture);
  plugin_abi::Rect16 frame{};
  std::vector<uint8_t> pixels = PicturePixels(picture, &frame);
  EXPECT_EQ(std::memcmp(&frame, &kDefault, sizeof frame), 0);
  EXPECT_EQ(Difference(pixels, Expected(kDefault, [](int x, int y) { return y >= 120 || x < 128; }), kDefault), "");
  // Everything but the picture went; the caller owns that.
  EXPECT_EQ(kt->LiveCount(kLivePicture), 1);
  EXPECT_EQ(kt->LiveCount(kLiveRegion) + kt->LiveCount(kLiveWorld), 0) << LiveReport();
  host->Op<plugin_abi::sig::HostDisposeHandle>(plugin_abi::sel::HostDisposeHandle)(picture);
  ExpectNoMisuse();
}

// A movie's mask is the movie's picture, which the stand-in draws with each track's mask.
TEST_F(VisualMaskTest, OnAMovieTheMaskIsTheMoviePictureAndTheEditsAreRefused) {
  plugin_abi::Token movie = LoadMovie(MovieWithMask(kL));
  plugin_abi::ComponentInstance instance = OpenOn(movie);
  plugin_abi::Handle picture = nullptr;
  ASSERT_EQ(Get(instance, Code("cust"), Code("mask"), sizeof picture, &picture), 0);
  ASSERT_NE(picture, nullptr);
  plugin_abi::Rect16 frame{};
  EXPECT_EQ(Difference(PicturePixels(picture, &frame), Expected(kDefault, &InL), kDefault), "");
  host->Op<plugin_abi::sig::HostDisposeHandle>(plugin_abi::sel::HostDisposeHandle)(picture);
  auto calls = LogOf(kLogHostCall);
  bool atTimeZero = false;
  for (const auto& call : calls) atTimeZero |= call.selector == plugin_abi::sel::HostMoviePicture && call.args[0] == 0;
  EXPECT_TRUE(atTimeZero);

  // A movie picture that cannot be made answers the movie's error, and a default rectangle that
  // cannot be read ends the get before any picture is asked for; either way the picture is null.
  kt->ClearLog();
  kt->AddFailure(plugin_abi::sel::HostMoviePicture, 0, 0, -4321, 1);
  picture = reinterpret_cast<plugin_abi::Handle>(uintptr_t(0xDEADBEEF));
  EXPECT_EQ(Get(instance, Code("cust"), Code("mask"), sizeof picture, &picture), -4321);
  EXPECT_EQ(picture, nullptr);
  kt->AddFailure(plugin_abi::sel::HostGetTypedProperty, Code("area"), Code("drct"), -4322, 1);
  picture = reinterpret_cast<plugin_abi::Handle>(uintptr_t(0xDEADBEEF));
  EXPECT_EQ(Get(instance, Code("cust"), Code("mask"), sizeof picture, &picture), -4322);
  EXPECT_EQ(picture, nullptr);
  int pictures = 0;
  for (const auto& call : LogOf(kLogHostCall)) pictures += call.selector == plugin_abi::sel::HostMoviePicture;
  EXPECT_EQ(pictures, 1) << "only the first get asked for the picture";
  EXPECT_EQ(kt->LiveCount(kLivePicture), 0);

  kt->ClearLog();
  EXPECT_EQ(SetPath(instance, "/any/file.png"), plugin_abi::kParamErr);
  EXPECT_EQ(Command(instance, "mski"), plugin_abi::kParamErr);
  EXPECT_EQ(Command(instance, "mskx"), plugin_abi::kParamErr);
  ExpectMask(Track(movie, 1), &InL);
  ExpectNothingFinished(instance, movie);
}

TEST_F(VisualMaskTest, RemovingTheMaskShowsTheWholeTrackAndIsAnEditEvenWithoutOne) {
  for (const char* clip : {kL, ""}) {
    SCOPED_TRACE(*clip ? "with a mask" : "without one");
    kt->ClearLog();
    plugin_abi::Token movie = LoadMovie(MovieWithMask(clip));
    plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
    ASSERT_EQ(Command(instance, "mskx"), 0);
    EXPECT_FALSE(Mask(Track(movie, 1)));
    ExpectEditFinished(instance, movie);
    EXPECT_EQ(SavedText(movie).find("clipRegion"), std::string::npos);
  }
}

// Each answers its status, and the importer says why it refused the file (what the file is or
// holds and the limit it passes); the old mask stays and nothing is marked, posted or left alive.
// A FIFO used to wait forever for a writer and /dev/zero was read up to the importer's limit; a
// GIF or BMP cut short was drawn with zeros for its missing pixels (a 20-byte GIF as 8192 x 8192).
TEST_F(VisualMaskTest, FilesThatGiveNoMaskAnswerTheirStatusAndSayWhyAndKeepTheOldMask) {
  auto gradient = [](int x, int y) { return Rgba{uint8_t(x * 7 + y), uint8_t(y * 5), uint8_t(x ^ y)}; };
  std::string whole = PngFile(64, 48, 3, gradient);
  std::string huge = PngFile(1, 1, 1, [](int, int) { return Rgba{0, 0, 0}; });
  // The header of a PNG of 20000 x 20000 pixels, with the data of one.
  huge[16] = 0, huge[17] = 0, huge[18] = char(0x4E), huge[19] = char(0x20);
  huge[20] = 0, huge[21] = 0, huge[22] = char(0x4E), huge[23] = char(0x20);
  std::string empty = BmpFile(0, 0, [](int, int) { return Rgba{0, 0, 0}; });
  // A GIF's signature and screen of 8192 x 8192 with a colour table of two, then the start of an
  // image: 20 bytes.
  const std::string gif20("GIF89a\x00\x20\x00\x20\x80\x00\x00\x00\x00\x00\xff\xff\xff\x2c", 20);
  const std::string gif = GifFile(64, 48, Rgba{0, 0, 0}, Rgba{255, 255, 255}, [](int x, int y) { return (x ^ y) & 1; });
  const std::string bmp = BmpFile(64, 48, gradient);
  TempFile truncated("truncated.png", whole.substr(0, whole.size() / 2));
  TempFile hugeFile("huge.png", huge);
  TempFile wideFile("wide.png", PngFile(40000, 1, 1, [](int x, int) { return x % 2 ? Rgba{0, 0, 0} : Rgba{255, 255, 255}; }));
  TempFile emptyFile("empty.bmp", empty);
  TempFile text("notes.txt", "these are not the pixels of any image\n");
  TempFile gif20File("short.gif", gif20);
  TempFile gifCut("cut.gif", gif.substr(0, gif.size() - 3));  // without the last block's end and the trailer
  TempFile bmpCut("cut.bmp", bmp.substr(0, bmp.size() - 64 * 3));  // its last row (the top one) missing
  const std::string missing = MissingPath("no-such-image.png");
#if !defined(_WIN32)
  const std::string fifo = MissingPath("mask.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A file over the importer's limit of 64 MiB: a PNG's signature, the rest a hole.
  TempFile large("large.png", whole.substr(0, 8));
  ASSERT_EQ(truncate(large.path().c_str(), (64 << 20) + 1), 0);
#endif
  const std::string tooLarge = ", too large: the importer takes at most 32767 pixels a side and 67108864 in all";
  struct Case {
    const char* what;
    std::string path;
    plugin_abi::Status status;
    std::string says;  // the importer's refusal
  };
  const Case cases[] = {
      {"a path where nothing is", missing, -43, missing + ": cannot open: No such file or directory"},
      {"a folder", testing::TempDir(), -43, testing::TempDir() + ": not a regular file (a folder)"},
      {"a relative path", "examples/mask.png", plugin_abi::kParamErr, "examples/mask.png: not a full path"},
      {"an empty path", "", plugin_abi::kParamErr, "an empty path names no file"},
      {"a file that is not an image", text.path(), kt::kComponentNotFound,
       text.path() + ": no importer reads it: it is not a PNG, BMP or GIF file"},
      {"a truncated PNG", truncated.path(), -8969, truncated.path() + ": the PNG data do not decode as an image of 64 x 48 pixels"},
      {"an image of 0 x 0 pixels", emptyFile.path(), -8969, emptyFile.path() + ": the image has no pixels (0 x 0 pixels)"},
      {"an image of 20000 x 20000 pixels", hugeFile.path(), plugin_abi::kMemFullErr,
       hugeFile.path() + ": the image is 20000 x 20000 pixels" + tooLarge},
      {"an image of 40000 x 1 pixels", wideFile.path(), plugin_abi::kMemFullErr,
       wideFile.path() + ": the image is 40000 x 1 pixels" + tooLarge},
      {"a GIF of 20 bytes", gif20File.path(), -8969,
       gif20File.path() + ": the GIF data end before the image of 8192 x 8192 pixels is whole (the file has 20 bytes)"},
      {"a GIF cut in its pixels", gifCut.path(), -8969,
       gifCut.path() + ": the GIF data end before the image of 64 x 48 pixels is whole (the file has " +
           std::to_string(gif.size() - 3) + " bytes)"},
      {"a BMP without its last row", bmpCut.path(), -8969,
       bmpCut.path() + ": the BMP data end before the image of 64 x 48 pixels is whole (the file has " +
           std::to_string(bmp.size() - 64 * 3) + " bytes)"},
#if !defined(_WIN32)
      {"a device without end", "/dev/zero", -43, "/dev/zero: not a regular file (a character device)"},
      {"a FIFO without a writer", fifo, -43, fifo + ": not a regular file (a FIFO)"},
      {"a file over 64 MiB", large.path(), plugin_abi::kMemFullErr,
       large.path() + ": too large: 67108865 bytes, more than the limit of 67108864 bytes for an image file"},
#endif
  };
  plugin_abi::Token movie = LoadMovie(MovieWithMask(kL));
  plugin_abi::Token track = Track(movie, 1);
  plugin_abi::ComponentInstance instance = OpenOn(track);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kt->ClearLog();
    plugin_abi::ObjectRef path = Str(c.path);
    const int32_t live = kt->LiveTotal();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Set(instance, Code("cust"), Code("mskf"), sizeof path, &path), c.status);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
    char says[1024] = "poison";
    EXPECT_EQ(kt->FileRefusal(says, sizeof says), int32_t(c.says.size()));
    EXPECT_EQ(std::string(says), c.says);
    EXPECT_EQ(kt->LiveTotal(), live) << LiveReport();
    ExpectMask(track, &InL);
    ExpectNothingFinished(instance, movie);
    ExpectNoMisuse();
  }
#if !defined(_WIN32)
  std::remove(fifo.c_str());
#endif
  // A value that is not a string.
  plugin_abi::ObjectRef number = Num(7);
  EXPECT_EQ(Set(instance, Code("cust"), Code("mskf"), sizeof number, &number), plugin_abi::kParamErr);
  ExpectMask(track, &InL);
  // A file that is taken leaves no refusal.
  TempFile checker("checker.png", PngFile(4, 3, 1, [](int x, int y) {
    return CheckerDark(x, y) ? Rgba{0, 0, 0} : Rgba{255, 255, 255};
  }));
  EXPECT_EQ(SetPath(instance, checker.path()), 0);
  EXPECT_EQ(kt->FileRefusal(nullptr, 0), 0);
}

// A failing host call in the middle of an edit or of the picture: its status (-108 for an object
// that cannot be made), the old mask, nothing alive. A failed draw of the importer and a region
// that cannot be made used to install an empty mask, or none.
TEST_F(VisualMaskTest, FailingHostCallsAnswerTheirStatusAndKeepTheOldMask) {
  TempFile checker("checker.png", PngFile(4, 3, 1, [](int x, int y) {
    return CheckerDark(x, y) ? Rgba{0, 0, 0} : Rgba{255, 255, 255};
  }));
  constexpr plugin_abi::Status kInjected = -5555;
  struct Case {
    const char* what;
    const char* row;
    uint32_t selector;  // 0: the target's class read, 1: its default rectangle's
    plugin_abi::Status injected, expected;
  };
  const Case cases[] = {
      {"the importer's draw", "mskf", kt::ImporterCallSelector(plugin_abi::kSelectorImporterDraw), kInjected, kInjected},
      {"a region for the new mask", "mskf", plugin_abi::sel::HostNewRegion, kInjected, plugin_abi::kMemFullErr},
      {"a region for the inverted mask", "mski", plugin_abi::sel::HostNewRegion, kInjected, plugin_abi::kMemFullErr},
      {"the data reference", "mskf", plugin_abi::sel::HostDataRefFromPath, kInjected, kInjected},
      {"the importer", "mskf", plugin_abi::sel::HostImporterForDataRef, kInjected, kInjected},
      {"the world to draw into", "mskf", plugin_abi::sel::HostNewOffscreen, kInjected, kInjected},
      {"the region from the world", "mskf", plugin_abi::sel::HostRegionFromBitmap, kInjected, kInjected},
      {"the copy of the old mask", "mski", plugin_abi::sel::HostGetTrackClipRegion, plugin_abi::kMemFullErr, plugin_abi::kMemFullErr},
      {"the copy of the mask to draw", "mask", plugin_abi::sel::HostGetTrackClipRegion, plugin_abi::kMemFullErr, plugin_abi::kMemFullErr},
      {"the world of the mask", "mask", plugin_abi::sel::HostNewOffscreenWithFormat, kInjected, kInjected},
      {"the picture", "mask", plugin_abi::sel::HostOpenPicture, kInjected, plugin_abi::kMemFullErr},
      {"the target's class", "mskf", 0, kInjected, kInjected},
      {"the target's default rectangle", "mask", 1, kInjected, kInjected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plugin_abi::Token movie = LoadMovie(MovieWithMask(kL));
    plugin_abi::Token track = Track(movie, 1);
    plugin_abi::ComponentInstance instance = OpenOn(track);
    plugin_abi::ObjectRef path = Str(checker.path());
    kt->ClearLog();
    const int32_t live = kt->LiveTotal();
    if (c.selector == 1) kt->AddFailure(plugin_abi::sel::HostGetTypedProperty, Code("area"), Code("drct"), c.injected, 1);
    else if (c.selector) kt->AddFailure(c.selector, 0, 0, c.injected, 1);
    else kt->AddFailure(plugin_abi::sel::HostGetTypedProperty, Code("objt"), Code("clas"), c.injected, 1);
    plugin_abi::Handle picture = reinterpret_cast<plugin_abi::Handle>(uintptr_t(0xDEADBEEF));
    plugin_abi::Status status = std::string(c.row) == "mskf" ? Set(instance, Code("cust"), Code("mskf"), sizeof path, &path)
                         : std::string(c.row) == "mski" ? Command(instance, "mski")
                                                        : Get(instance, Code("cust"), Code("mask"), sizeof picture, &picture);
    kt->ClearFailures();
    EXPECT_EQ(status, c.expected);
    if (std::string(c.row) == "mask") {
      EXPECT_EQ(picture, nullptr);
    }
    EXPECT_EQ(kt->LiveTotal(), live) << LiveReport();
    ExpectMask(track, &InL);
    ExpectNothingFinished(instance, movie);
    Close(instance);
  }
}

// Each round either makes the whole mask or answers -108 with the track still without one.
TEST_F(VisualMaskTest, AllocationFailuresInAMaskFromAFileLeaveTheTrackAsItWas) {
  TempFile checker("checker.png", PngFile(4, 3, 1, [](int x, int y) {
    return CheckerDark(x, y) ? Rgba{0, 0, 0} : Rgba{255, 255, 255};
  }));
  plugin_abi::Token movie = LoadMovie(MovieWithMask(""));
  plugin_abi::Token track = Track(movie, 1);
  plugin_abi::ComponentInstance instance = OpenOn(track);
  plugin_abi::ObjectRef path = Str(checker.path());
  int failed = 0;
  ForEachAllocationFailure(StandInAllocations(), [&] {
    kt->ClearLog();
    return Set(instance, Code("cust"), Code("mskf"), sizeof path, &path);
  }, [&](const FailureRound& round, plugin_abi::Status status) {
    if (status == 0) {
      ExpectMask(track, &ScaledCheckerDark);
      EXPECT_EQ(LogOf(kLogNotification).size(), 1u);
      host->Op<plugin_abi::sig::HostSetTrackClipRegion>(plugin_abi::sel::HostSetTrackClipRegion)(TrackOf(track), nullptr);
      uint8_t any = 0;
      EXPECT_EQ(Set(instance, Code("pcmd"), Code("cler"), 1, &any), 0);
    } else {
      ++failed;
      EXPECT_TRUE(round.injected);
      EXPECT_EQ(status, plugin_abi::kMemFullErr);
      EXPECT_FALSE(Mask(track));
      EXPECT_TRUE(LogOf(kLogNotification).empty());
    }
    ExpectNoMisuse();
  });
  EXPECT_GT(failed, 3) << "the scenario allocates: the data reference, the importer, its file, the world, the region";
}

TEST_F(VisualMaskTest, AllocationFailuresInTheMaskPictureAnswerNoMemoryAndLeaveNoPicture) {
  plugin_abi::Token movie = LoadMovie(MovieWithMask(kL));
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  ForEachAllocationFailure(StandInAllocations(), [&] {
    plugin_abi::Handle picture = nullptr;
    plugin_abi::Status status = Get(instance, Code("cust"), Code("mask"), sizeof picture, &picture);
    EXPECT_EQ(picture != nullptr, status == 0);
    if (picture) host->Op<plugin_abi::sig::HostDisposeHandle>(plugin_abi::sel::HostDisposeHandle)(picture);
    return status;
  }, [&](const FailureRound& round, plugin_abi::Status status) {
    if (round.injected) EXPECT_EQ(status, plugin_abi::kMemFullErr);
    else EXPECT_EQ(status, 0);
    ExpectNoMisuse();
  });
}

std::string ExampleFile(const char* name) {
  std::string here = __FILE__;
  return here.substr(0, here.find_last_of("/\\")) + "/../examples/" + name;
}

// The sample movie's video track carries the mask made from examples/mask.png.
TEST_F(VisualMaskTest, TheSampleMoviesMaskIsTheOneMadeFromTheExampleImage) {
  std::ifstream in(ExampleFile("sample-movie.json"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  plugin_abi::Token sample = LoadMovie(text.str());
  auto stored = Mask(Track(sample, 1));
  ASSERT_TRUE(stored);
  plugin_abi::Token movie = LoadMovie(MovieWithMask(""));
  plugin_abi::ComponentInstance instance = OpenOn(Track(movie, 1));
  // A copy in the temporary folder, which has a native path also where the source tree's does not
  // (under Wine).
  std::ifstream image(ExampleFile("mask.png"), std::ios::binary);
  std::stringstream bytes;
  bytes << image.rdbuf();
  ASSERT_FALSE(bytes.str().empty());
  TempFile copy("mask.png", bytes.str());
  ASSERT_EQ(SetPath(instance, copy.path()), 0);
  auto made = Mask(Track(movie, 1));
  ASSERT_TRUE(made);
  EXPECT_EQ(Difference(*stored, *made, kDefault), "");
  EXPECT_NE(std::count(made->begin(), made->end(), 0), 0) << "the example hides some of the track";
}

}  // namespace
}  // namespace testhost
