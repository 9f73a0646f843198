/*
 * Makes small image files in memory, BMP and GIF byte by byte and PNG through stb, and puts
 * contents into temporary files. It also reads PNG files, regions and pictures back as one byte
 * per pixel, rows from the top. Expected builds the same layout from a predicate, so Difference
 * can compare the two index by index. The stb code is compiled in here as static, which keeps its
 * symbols out of other translation units.
 */
#include "tests/support/images.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

#include "tests/support/host.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

namespace testhost {
namespace {

void Append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

// Low byte first, as BMP and GIF store their numbers, whatever the machine's own order: 0x1234 is
// appended as 34 12.
void Put16(std::string* s, uint32_t v) { s->append({char(v & 0xFF), char((v >> 8) & 0xFF)}); }
void Put32(std::string* s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// The process number keeps test processes running at the same time apart. Within one process the
// same name gives the same path, so files alive together need different names.
std::string Unique(const std::string& name) {
#if defined(_WIN32)
  int process = _getpid();
#else
  int process = int(getpid());
#endif
  return testing::TempDir() + "pelloquin-" + std::to_string(process) + "-" + name;
}

}  // namespace

std::string PngFile(int width, int height, int channels, const PixelAt& pixel) {
  std::vector<uint8_t> bytes;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      Rgba c = pixel(x, y);
      // A grey image takes its level from red; green and blue are ignored.
      if (channels == 1) bytes.push_back(c.r);
      else bytes.insert(bytes.end(), {c.r, c.g, c.b});
      if (channels == 4) bytes.push_back(c.a);
    }
  std::string out;
  stbi_write_png_to_func(&Append, &out, width, height, channels, bytes.data(), width * channels);
  return out;
}

std::string BmpFile(int width, int height, const PixelAt& pixel) {
  // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes, and (15 + 3) & ~3
  // gives 16.
  const uint32_t rowBytes = (uint32_t(width) * 3 + 3) & ~3u;
  std::string s = "BM";
  // The pixels start after 54 bytes of headers, 14 for the file and 40 for the image, so a 5 x 2
  // image makes a file of 54 + 32 = 86 bytes.
  Put32(&s, 54 + rowBytes * uint32_t(height));
  Put32(&s, 0);
  Put32(&s, 54);
  Put32(&s, 40);
  Put32(&s, uint32_t(width));
  // A positive height tells readers that the bottom row comes first, which the loop below must
  // match.
  Put32(&s, uint32_t(height));
  Put16(&s, 1);
  Put16(&s, 24);
  // Six zero words complete the 40-byte header: no compression, and sizes, resolutions and palette
  // counts left unspecified.
  for (int i = 0; i < 6; ++i) Put32(&s, 0);
  for (int y = height - 1; y >= 0; --y) {  // rows from the bottom
    std::string row;
    for (int x = 0; x < width; ++x) {
      Rgba c = pixel(x, y);
      row += {char(c.b), char(c.g), char(c.r)};
    }
    row.resize(rowBytes, '\0');
    s += row;
  }
  return s;
}

// Codes of 3 bits, a clear code before every second pixel, so that the code size never grows.
std::string GifFile(int width, int height, Rgba color0, Rgba color1,
                    const std::function<int(int x, int y)>& index) {
  std::string s = "GIF89a";
  Put16(&s, uint32_t(width));
  Put16(&s, uint32_t(height));
  s += {char(0x80), 0, 0};  // a global table of 2 colours
  s += {char(color0.r), char(color0.g), char(color0.b), char(color1.r), char(color1.g), char(color1.b)};
  s += ',';
  Put16(&s, 0);
  Put16(&s, 0);
  Put16(&s, uint32_t(width));
  Put16(&s, uint32_t(height));
  s += char(0);
  s += char(2);  // the least code size
  std::vector<int> codes;
  int n = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // A least code size of 2 makes 4 the clear code and 5 the end code. Four pixels a b c d
      // become 4 a b 4 c d 5. The palette has two entries, so index must answer 0 or 1.
      if (n++ % 2 == 0) codes.push_back(4);
      codes.push_back(index(x, y));
    }
  codes.push_back(5);
  std::string data;
  uint32_t bits = 0;
  int count = 0;
  for (int code : codes) {
    // Codes are packed from the low bit up. The codes 4, 0, 1 make 4 + (1 << 6) = 0x44 as the
    // first byte, with one bit carried over to the next.
    bits |= uint32_t(code) << count;
    count += 3;
    while (count >= 8) {
      data += char(bits & 0xFF);
      bits >>= 8;
      count -= 8;
    }
  }
  if (count > 0) data += char(bits & 0xFF);
  // A block's length is a single byte, so 300 bytes of data go out as blocks of 255 and 45. The
  // zero length after the loop ends the list.
  for (size_t at = 0; at < data.size(); at += 255) {
    std::string block = data.substr(at, 255);
    s += char(block.size());
    s += block;
  }
  s += char(0);
  s += ';';
  return s;
}

std::vector<uint8_t> ReadPngGray(const std::string& path, int* width, int* height) {
  int channels = 0;
  // The last argument asks for one channel, so a colour file is converted to grey too.
  unsigned char* pixels = stbi_load(path.c_str(), width, height, &channels, 1);
  if (!pixels) return {};
  std::vector<uint8_t> out(pixels, pixels + size_t(*width) * size_t(*height));
  stbi_image_free(pixels);
  return out;
}

TempFile::TempFile(const std::string& name, const std::string& contents) : path_(Unique(name)) {
  // The stream is a temporary, flushed and closed at the end of this statement, so the file is
  // complete once the constructor returns. Binary mode keeps Windows from changing newline bytes.
  std::ofstream(path_, std::ios::binary) << contents;
}
TempFile::~TempFile() { std::remove(path_.c_str()); }

std::string MissingPath(const std::string& name) {
  std::string path = Unique(name);
  // Clears away a file left under this name; having nothing to remove is the normal case.
  std::remove(path.c_str());
  return path;
}

std::vector<uint8_t> RegionPixels(plugin_abi::Handle region, const plugin_abi::Rect16& area) {
  KinetropeControl& kt = Host::Get().kt;
  std::vector<uint8_t> pixels(size_t(area.right - area.left) * size_t(area.bottom - area.top));
  EXPECT_EQ(kt.RegionPixels(region, &area, pixels.data(), int32_t(pixels.size())), int32_t(pixels.size()));
  return pixels;
}

std::vector<uint8_t> PicturePixels(plugin_abi::Handle picture, plugin_abi::Rect16* frame) {
  KinetropeControl& kt = Host::Get().kt;
  // The first call passes no buffer and gives the size needed; the second fills the pixels. A
  // negative answer fails the test and yields an empty result.
  int32_t n = kt.RasterizePicture(picture, frame, nullptr, 0);
  EXPECT_GE(n, 0) << "not a picture the stand-in can draw";
  std::vector<uint8_t> pixels(size_t(n > 0 ? n : 0));
  if (n > 0) kt.RasterizePicture(picture, frame, pixels.data(), n);
  for (auto& p : pixels) p = p == 0 ? 1 : 0;
  return pixels;
}

std::vector<uint8_t> Expected(const plugin_abi::Rect16& area, const std::function<bool(int x, int y)>& inside) {
  std::vector<uint8_t> pixels;
  // Right and bottom are excluded, so the size matches what RegionPixels allocates for the same
  // area.
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) pixels.push_back(inside(x, y) ? 1 : 0);
  return pixels;
}

std::string Difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& expected,
                       const plugin_abi::Rect16& area) {
  if (got.size() != expected.size())
    return std::to_string(got.size()) + " pixels, expected " + std::to_string(expected.size());
  size_t differ = 0, first = 0;
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != expected[i] && differ++ == 0) first = i;
  if (differ == 0) return "";
  int width = area.right - area.left;
  // Turns the index back into coordinates: in an area 10 wide from (5, 2), index 23 is column 3 of
  // row 2, reported as (8, 4).
  return std::to_string(differ) + " pixels differ, the first at (" +
         std::to_string(area.left + int(first) % width) + ", " + std::to_string(area.top + int(first) / width) +
         "): got " + std::to_string(got[first]) + ", expected " + std::to_string(expected[first]);
}

}  // namespace testhost
