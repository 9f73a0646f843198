// Image files for the tests of masks and the image importer, written into the temporary folder,
// and the pixels of regions and pictures as the stand-in gives them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "abi/types.h"

namespace testhost {

// An RGBA colour, 8 bits each.
struct Rgba {
  uint8_t r, g, b, a = 255;
};

// The colour of pixel (x, y) of an image `width` x `height`.
using PixelAt = std::function<Rgba(int x, int y)>;

// The bytes of image files.
std::string PngFile(int width, int height, int channels, const PixelAt& pixel);  // 1 grey, 3 RGB, 4 RGBA
std::string BmpFile(int width, int height, const PixelAt& pixel);                // 24-bit
std::string GifFile(int width, int height, Rgba color0, Rgba color1,
                    const std::function<int(int x, int y)>& index);              // a two-colour palette

// The grey levels of a PNG file (0 black, 255 white), rows from the top; empty when it cannot be
// read.
std::vector<uint8_t> ReadPngGray(const std::string& path, int* width, int* height);

// A file in the temporary folder whose name no other test process uses; removed by the
// destructor.
class TempFile {
 public:
  TempFile(const std::string& name, const std::string& contents);
  ~TempFile();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};
// A path in the temporary folder where nothing is.
std::string MissingPath(const std::string& name);

// Which pixels of `area` a region holds, one byte each (1 in, 0 out), rows from the top.
std::vector<uint8_t> RegionPixels(plugin_abi::Handle region, const plugin_abi::Rect16& area);
// A picture drawn at its frame's size: 1 for black, 0 for white; the frame in *frame.
std::vector<uint8_t> PicturePixels(plugin_abi::Handle picture, plugin_abi::Rect16* frame);
// The pixels of `area` for which `inside`(x, y) holds, as RegionPixels gives them.
std::vector<uint8_t> Expected(const plugin_abi::Rect16& area, const std::function<bool(int x, int y)>& inside);
// "n pixels differ, the first at (x, y)", or empty when the two are the same.
std::string Difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& expected,
                       const plugin_abi::Rect16& area);

}  // namespace testhost
