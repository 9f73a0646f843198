// Image files as the stand-in's image importer reads them (PNG, BMP and GIF, through stb_image)
// and PNG files as it writes them (through stb_image_write).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "abi/types.h"

namespace kt::codecs {

enum class ImageFormat { kNone, kPng, kBmp, kGif };

// The format a file's first bytes announce.
ImageFormat Sniff(const uint8_t* data, size_t size);

enum : plugin_abi::Status {
  kImageDataErr = -8969,  // the file's data do not decode as an image of its format
};

// An image as grey levels, 0 black to 255 white, rows from the top; a colour image is reduced to
// its luminance and a transparent one is seen over white.
struct GrayImage {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> levels;
};

// The most pixels a side and in all of an image that the importer draws: as a drawing, a larger
// one could not be held.
constexpr int32_t kMaxImageSide = 32767;
constexpr int64_t kMaxImagePixels = int64_t(64) << 20;

// Decodes a whole file. 0; kImageDataErr for data that do not decode, that end before the image
// is whole (a GIF or a BMP, which the decoder would fill with zeros), or an image without pixels;
// kMemFullErr for an image wider or taller than kMaxImageSide or of more than kMaxImagePixels, or
// when memory runs out (a counted allocation). On failure *why says what is wrong with the data
// ("the image is 40000 x 1 pixels, too large: ..."), or is empty when memory ran out.
plugin_abi::Status DecodeGray(const uint8_t* data, size_t size, GrayImage* out, std::string* why);

// A PNG file of `channels` bytes a pixel, rows from the top: 1 grey levels, 4 red, green, blue and
// alpha; false when memory runs out.
bool EncodePng(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels, std::string* out);

}  // namespace kt::codecs
