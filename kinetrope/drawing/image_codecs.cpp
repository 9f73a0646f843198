// The image file formats of the stand-in's importer, through the stb single-file libraries, which
// are compiled into this file alone.
#include "kinetrope/drawing/image_codecs.h"

#include <cstring>
#include <new>

#include "kinetrope/core/ledger.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
// No thread-local failure text: the stand-in never reads it, and a thread-local variable in a
// library that hosts load at run time makes LeakSanitizer's exit scan crash on this glibc (seen in
// the ASan runs of the importer's failure cases).
#define STBI_NO_THREAD_LOCALS
#define STBI_NO_FAILURE_STRINGS
#include <stb/stb_image.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace kt::codecs {

namespace {
constexpr int32_t kMaxSide = 32767;
constexpr int64_t kMaxPixels = 64 << 20;
}  // namespace

ImageFormat Sniff(const uint8_t* data, size_t size) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return ImageFormat::kPng;
  if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0))
    return ImageFormat::kGif;
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return ImageFormat::kBmp;
  return ImageFormat::kNone;
}

plugin_abi::Status DecodeGray(const uint8_t* data, size_t size, GrayImage* out) {
  if (size > size_t(0x7FFFFFFF)) return plugin_abi::kMemFullErr;
  int width = 0, height = 0, components = 0;
  if (!stbi_info_from_memory(data, int(size), &width, &height, &components)) return kImageDataErr;
  if (width <= 0 || height <= 0) return kImageDataErr;
  if (width > kMaxSide || height > kMaxSide || int64_t(width) * height > kMaxPixels)
    return plugin_abi::kMemFullErr;
  if (AllocationFails()) return plugin_abi::kMemFullErr;
  // Grey and alpha: stb_image reduces colour to its luminance.
  stbi_uc* pixels = stbi_load_from_memory(data, int(size), &width, &height, &components, 2);
  if (!pixels) return kImageDataErr;
  GrayImage image;
  try {
    image.levels.resize(size_t(width) * size_t(height));
  } catch (const std::bad_alloc&) {
    stbi_image_free(pixels);
    return plugin_abi::kMemFullErr;
  }
  image.width = width;
  image.height = height;
  for (size_t i = 0; i < image.levels.size(); ++i) {
    unsigned grey = pixels[2 * i], alpha = pixels[2 * i + 1];
    image.levels[i] = uint8_t((grey * alpha + 255u * (255u - alpha) + 127u) / 255u);
  }
  stbi_image_free(pixels);
  *out = std::move(image);
  return 0;
}

namespace {
void Append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}
}  // namespace

bool EncodePng(const uint8_t* pixels, int32_t width, int32_t height, int32_t channels, std::string* out) {
  out->clear();
  try {
    return stbi_write_png_to_func(&Append, out, width, height, channels, pixels, width * channels) != 0;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace kt::codecs
