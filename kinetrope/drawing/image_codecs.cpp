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

uint32_t Little16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Little32(const uint8_t* p) { return Little16(p) | Little16(p + 2) << 16; }

// Whether a GIF file holds its first image whole: the screen's colour table, the extensions
// before the image, the image's own colour table and every block of its pixel data up to the
// empty block that ends them. The decoder reads zeros past the end of the data, so that a file cut
// anywhere in there would draw as an image of the screen's size.
bool GifWhole(const uint8_t* data, size_t size) {
  size_t at = 13;  // signature and screen descriptor
  if (size < at) return false;
  auto table = [](uint8_t flags) { return (flags & 0x80) ? size_t(3) << ((flags & 7) + 1) : 0; };
  at += table(data[10]);
  // Blocks of data, each its length and its bytes, up to an empty one.
  auto blocks = [&]() {
    while (at < size) {
      size_t n = data[at++];
      if (n == 0) return true;
      at += n;
    }
    return false;
  };
  while (at < size) {
    uint8_t kind = data[at++];
    if (kind == 0x21) {  // an extension: its label, then its blocks
      if (++at > size || !blocks()) return false;
    } else if (kind == 0x2C) {  // the image: its descriptor, colour table, code size and blocks
      if (at + 9 > size) return false;
      at += 9 + table(data[at + 8]);
      return ++at <= size && blocks();
    } else {
      return false;  // the trailer before any image, or no block at all
    }
  }
  return false;
}

// Whether a BMP file holds every row of its pixels: the decoder, as for a GIF, would take rows
// past the end of the file as zeros. Only uncompressed pixels have rows of a known size; the
// decoder reads no other kind.
bool BmpWhole(const uint8_t* data, size_t size) {
  if (size < 26) return false;
  uint32_t offset = Little32(data + 10), header = Little32(data + 14);
  int64_t width, height, depth, compression = 0;
  if (header == 12) {
    width = Little16(data + 18);
    height = Little16(data + 20);
    depth = Little16(data + 24);
  } else {
    if (size < 34) return false;
    width = int32_t(Little32(data + 18));
    height = int32_t(Little32(data + 22));
    depth = Little16(data + 28);
    compression = Little32(data + 30);
  }
  if (compression != 0 && compression != 3) return true;  // left to the decoder, which refuses it
  if (height < 0) height = -height;
  int64_t rowBytes = (width * depth + 31) / 32 * 4;
  return int64_t(offset) + rowBytes * height <= int64_t(size);
}

const char* FormatName(ImageFormat format) {
  switch (format) {
    case ImageFormat::kPng: return "PNG";
    case ImageFormat::kBmp: return "BMP";
    case ImageFormat::kGif: return "GIF";
    default: return "image";
  }
}

}  // namespace

ImageFormat Sniff(const uint8_t* data, size_t size) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return ImageFormat::kPng;
  if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0))
    return ImageFormat::kGif;
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return ImageFormat::kBmp;
  return ImageFormat::kNone;
}

plugin_abi::Status DecodeGray(const uint8_t* data, size_t size, GrayImage* out, std::string* why) {
  why->clear();
  ImageFormat format = Sniff(data, size);
  const std::string name = FormatName(format);
  if (size > size_t(0x7FFFFFFF)) {
    *why = "the file is too large: " + std::to_string(size) + " bytes";
    return plugin_abi::kMemFullErr;
  }
  int width = 0, height = 0, components = 0;
  if (!stbi_info_from_memory(data, int(size), &width, &height, &components)) {
    *why = "the data do not read as a " + name + " image";
    return kImageDataErr;
  }
  const std::string pixelSize = std::to_string(width) + " x " + std::to_string(height) + " pixels";
  if (width <= 0 || height <= 0) {
    *why = "the image has no pixels (" + pixelSize + ")";
    return kImageDataErr;
  }
  if (width > kMaxImageSide || height > kMaxImageSide || int64_t(width) * height > kMaxImagePixels) {
    *why = "the image is " + pixelSize + ", too large: the importer takes at most " +
           std::to_string(kMaxImageSide) + " pixels a side and " + std::to_string(kMaxImagePixels) + " in all";
    return plugin_abi::kMemFullErr;
  }
  if ((format == ImageFormat::kGif && !GifWhole(data, size)) || (format == ImageFormat::kBmp && !BmpWhole(data, size))) {
    *why = "the " + name + " data end before the image of " + pixelSize + " is whole (the file has " +
           std::to_string(size) + " bytes)";
    return kImageDataErr;
  }
  if (AllocationFails()) return plugin_abi::kMemFullErr;
  // Grey and alpha: stb_image reduces colour to its luminance.
  stbi_uc* pixels = stbi_load_from_memory(data, int(size), &width, &height, &components, 2);
  if (!pixels) {
    *why = "the " + name + " data do not decode as an image of " + pixelSize;
    return kImageDataErr;
  }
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
