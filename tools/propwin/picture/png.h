// A picture row drawn as a PNG: `propwin render` saves it to a file, `propwin serve` sends it to
// the page. The stand-in draws and encodes it, with its one limit on the size of a drawing
// (scale 1 to 16, and no more pixels than it draws on one canvas); grey levels when the picture
// shows only black and white (a mask), colour otherwise.
#pragma once

#include <string>

#include "tools/propwin/session/session.h"

namespace propwin {

struct PictureDrawing {
  plugin_abi::Status got = 0;     // what the get of the row answered
  bool none = false;              // the row answered 0 and no picture (a track without a mask)
  plugin_abi::Status drawn = 0;   // what drawing it answered, with `error` saying why it was not
  std::string error;
  plugin_abi::Rect16 frame{};     // the picture's frame (when saved to a file)
  std::string png;                // the PNG's bytes (when drawn into memory)
  bool Done() const { return got == 0 && !none && drawn == 0; }
};

// Gets the picture row (class, id) on an open instance and draws it at `scale` pixels for one of
// the picture's: saved whole or not at all to `*path` when there is one, else into `png`. The
// picture the get hands out is disposed of. [calling thread]
PictureDrawing DrawPictureRow(HostSession& s, plugin_abi::ComponentInstance instance, plugin_abi::FourCC propertyClass,
                              plugin_abi::FourCC id, int32_t scale, const std::string* path = nullptr);

}  // namespace propwin
