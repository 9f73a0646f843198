// Control interface: pictures drawn as pixels or saved as PNG files, and the pixels of a region.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kinetrope/control/control_export.h"
#include "kinetrope/core/statuses.h"
#include "kinetrope/drawing/drawing.h"
#include "kinetrope/drawing/image_codecs.h"
#include "kinetrope/files/file_save.h"

int32_t Kinetrope_RasterizePicture(plugin_abi::Handle picture, plugin_abi::Rect16* frameOut, uint8_t* pixels,
                                   int32_t pixelsSize) {
  std::vector<uint8_t> canvas;
  plugin_abi::Rect16 frame{};
  if (plugin_abi::Status status = kt::RasterizePicture(picture, &frame, &canvas)) return status;
  if (frameOut) *frameOut = frame;
  if (pixels && pixelsSize >= int32_t(canvas.size()))
    std::memcpy(pixels, canvas.data(), canvas.size());
  return int32_t(canvas.size());
}

int32_t Kinetrope_RasterizePictureRgba(plugin_abi::Handle picture, plugin_abi::Rect16* frameOut, uint8_t* rgba,
                                       int32_t rgbaSize) {
  std::vector<uint8_t> canvas;
  plugin_abi::Rect16 frame{};
  if (plugin_abi::Status status = kt::RasterizePictureRgba(picture, &frame, &canvas)) return status;
  if (canvas.size() > size_t(INT32_MAX)) return plugin_abi::kMemFullErr;
  if (frameOut) *frameOut = frame;
  if (rgba && rgbaSize >= int32_t(canvas.size())) std::memcpy(rgba, canvas.data(), canvas.size());
  return int32_t(canvas.size());
}

uint32_t Kinetrope_ColourRgba(int32_t colourIndex) { return kt::ColourRgba(colourIndex); }

namespace {

// The picture drawn as a PNG, each picture pixel `scale` x `scale` pixels; 0, or a status with
// what went wrong in *message.
plugin_abi::Status EncodePicturePng(plugin_abi::Handle picture, int32_t scale, std::string* png, std::string* message) {
  auto fail = [&](plugin_abi::Status status, const std::string& text) {
    *message = text;
    return status;
  };
  if (scale < 1 || scale > 16) return fail(plugin_abi::kParamErr, "a scale from 1 to 16 pixels a picture pixel");
  // The size is checked on the frame before anything is drawn: a picture too large at this
  // scale is refused at once, not after its canvas was drawn.
  plugin_abi::Rect16 frame{};
  if (kt::PictureFrame(picture, &frame) != 0) return fail(plugin_abi::kParamErr, "not a live picture");
  int32_t width = int32_t(frame.right) - frame.left, height = int32_t(frame.bottom) - frame.top;
  if (width == 0 || height == 0) return fail(plugin_abi::kParamErr, "the picture's frame is empty: a PNG has at least one pixel");
  if (int64_t(width) * scale * int64_t(height) * scale > kt::kMaxCanvasPixels)
    return fail(plugin_abi::kMemFullErr, "the picture is too large to draw at that scale");
  std::vector<uint8_t> rgba;
  if (plugin_abi::Status status = kt::RasterizePictureRgba(picture, &frame, &rgba))
    return fail(status, status == plugin_abi::kParamErr ? "not a live picture" : "the picture is too large to draw");
  // Grey levels when every pixel is black or white (as a mask is), colour otherwise.
  bool grey = true;
  for (size_t i = 0; i < rgba.size() && grey; i += 4) {
    uint32_t c = uint32_t(rgba[i]) << 24 | uint32_t(rgba[i + 1]) << 16 | uint32_t(rgba[i + 2]) << 8 | rgba[i + 3];
    grey = c == kt::ColourRgba(plugin_abi::kColorWhite) || c == kt::ColourRgba(plugin_abi::kColorBlack);
  }
  const int32_t channels = grey ? 1 : 4, outWidth = width * scale, outHeight = height * scale;
  std::vector<uint8_t> out;
  try {
    out.resize(size_t(outWidth) * size_t(outHeight) * size_t(channels));
  } catch (const std::bad_alloc&) {
    return fail(plugin_abi::kMemFullErr, "cannot draw the picture");
  }
  for (int32_t y = 0; y < outHeight; ++y)
    for (int32_t x = 0; x < outWidth; ++x) {
      const uint8_t* from = &rgba[(size_t(y / scale) * size_t(width) + size_t(x / scale)) * 4];
      uint8_t* to = &out[(size_t(y) * size_t(outWidth) + size_t(x)) * size_t(channels)];
      if (grey) to[0] = from[0];
      else std::memcpy(to, from, 4);
    }
  if (!kt::codecs::EncodePng(out.data(), outWidth, outHeight, channels, png))
    return fail(plugin_abi::kMemFullErr, "cannot encode the PNG");
  return 0;
}

void SayError(const std::string& text, char* error, int32_t errorSize) {
  if (error && errorSize > 0) std::snprintf(error, size_t(errorSize), "%s", text.c_str());
}

}  // namespace

plugin_abi::Status Kinetrope_SavePicturePng(plugin_abi::Handle picture, int32_t scale, const char* path, char* error,
                                     int32_t errorSize) {
  std::string png, message;
  plugin_abi::Status status = path ? EncodePicturePng(picture, scale, &png, &message) : plugin_abi::kParamErr;
  if (!path) message = "no path for the PNG file";
  else if (status == 0 && !kt::SaveFileWhole(path, png, &message)) status = kt::kMovieFileErr;
  SayError(message, error, errorSize);
  return status;
}

int32_t Kinetrope_EncodePicturePng(plugin_abi::Handle picture, int32_t scale, uint8_t* png, int32_t pngSize,
                                   char* error, int32_t errorSize) {
  std::string bytes, message;
  plugin_abi::Status status = EncodePicturePng(picture, scale, &bytes, &message);
  if (status == 0 && bytes.size() > size_t(INT32_MAX)) status = plugin_abi::kMemFullErr, message = "the PNG is too large";
  SayError(message, error, errorSize);
  if (status != 0) return status;
  if (png && pngSize >= int32_t(bytes.size())) std::memcpy(png, bytes.data(), bytes.size());
  return int32_t(bytes.size());
}

int32_t Kinetrope_RegionPixels(plugin_abi::Handle region, const plugin_abi::Rect16* area, uint8_t* pixels,
                               int32_t pixelsSize) {
  kt::PixelSet set;
  if (!area || area->top > area->bottom || area->left > area->right || !kt::ReadRegion(region, &set))
    return plugin_abi::kParamErr;
  int64_t width = int64_t(area->right) - area->left, height = int64_t(area->bottom) - area->top;
  if (width * height > (64 << 20)) return plugin_abi::kMemFullErr;
  if (pixels && pixelsSize >= width * height)
    for (int64_t y = 0; y < height; ++y)
      for (int64_t x = 0; x < width; ++x)
        pixels[y * width + x] = set.Contains(int32_t(area->left + x), int32_t(area->top + y)) ? 1 : 0;
  return int32_t(width * height);
}
