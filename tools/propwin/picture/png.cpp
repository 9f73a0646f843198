/*
 * Fetches a picture property from an open component and makes a PNG of it, in a file or in memory.
 * A failed get or a row without a picture returns early, before there is a handle to dispose of.
 */
#include "tools/propwin/picture/png.h"

#include "abi/host_operations.h"

namespace propwin {

PictureDrawing DrawPictureRow(HostSession& s, plugin_abi::ComponentInstance instance, plugin_abi::FourCC propertyClass,
                              plugin_abi::FourCC id, int32_t scale, const std::string* path) {
  PictureDrawing out;
  plugin_abi::Handle picture = nullptr;
  uint32_t used = 0;
  out.got = s.GetProperty(instance, propertyClass, id, sizeof picture, &picture, &used);
  if (out.got != 0) return out;
  out.none = !picture;
  if (out.none) return out;
  char error[1024] = "";
  if (path) {
    s.kt().RasterizePicture(picture, &out.frame, nullptr, 0);
    out.drawn = s.kt().SavePicturePng(picture, scale, path->c_str(), error, sizeof error);
  } else {
    // With no buffer the encoder only answers the byte count; the second call fills a string of
    // that size. A negative answer from either call is kept as the status.
    int32_t bytes = s.kt().EncodePicturePng(picture, scale, nullptr, 0, error, sizeof error);
    if (bytes >= 0) {
      out.png.resize(size_t(bytes));
      bytes = s.kt().EncodePicturePng(picture, scale, reinterpret_cast<uint8_t*>(out.png.data()), bytes, error,
                                      sizeof error);
    }
    if (bytes < 0) out.drawn = bytes, out.png.clear();
  }
  out.error = error;
  // Failed drawings come through here too, so the handle is released on both outcomes.
  s.Op<plugin_abi::sig::HostDisposeHandle>(plugin_abi::sel::HostDisposeHandle)(picture);
  return out;
}

}  // namespace propwin
