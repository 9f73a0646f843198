// Pictures: recorded lists of drawing operations, and their rasteriser.
//
// HostOpenPicture(frame) starts recording into a new picture (a block of kind kLivePicture; +1:
// the caller disposes of it with HostDisposeHandle); the drawing operations that follow are
// recorded into it instead of drawn, until HostClosePicture writes the list into the picture's
// block. One picture records at a time. The block holds a PictureHeader and then `count`
// Operation records.
//
// The drawing state (pen, colours, clip) is the one of the drawing service; the operations
// modelled here are those a picture records: colours, clip, pen moves and lines, outlined and
// erased rectangles. The pen is one pixel: a line from (h1, v1) to (h2, v2) sets the pixels whose
// top-left corners the line passes, both ends included; an outlined rectangle is the pixels just
// inside its edges (left <= x < right, top <= y < bottom).
#pragma once

#include <cstdint>
#include <vector>

#include "abi/types.h"

namespace kt::pictures {

enum class Op : int32_t {
  kForeColor = 1,  // a: colour index
  kBackColor,      // a: colour index
  kClipRect,       // a, b, c, d: top, left, bottom, right
  kMovePen,        // a, b: h, v
  kLine,           // a, b: h, v (from the pen, which moves there)
  kOutlineRect,    // a, b, c, d: top, left, bottom, right (in the foreground colour)
  kEraseRect,      // a, b, c, d: top, left, bottom, right (in the background colour)
};

struct Operation {
  Op op;
  int32_t a, b, c, d;
};

struct PictureHeader {
  uint32_t magic;  // kPictureMagic
  abi::Rect16 frame;
  uint32_t count;  // operations that follow
};
inline constexpr uint32_t kPictureMagic = abi::FourCC4("kpic");

struct Picture {
  abi::Rect16 frame{};
  std::vector<Operation> operations;
};

// The picture in a live picture block; false for anything else. [any thread]
bool ReadPicture(abi::Handle block, Picture* out);

// The picture drawn on a white canvas of width x height pixels, row after row, 4 bytes per pixel
// (red, green, blue, alpha 255). The frame is mapped onto the canvas (each canvas pixel shows the
// picture pixel under its centre); drawing starts with the pen at the frame's top-left corner,
// black on white, clipped to the frame. Empty for a size below 1 or above 4096.
std::vector<uint8_t> Rasterise(const Picture& picture, int32_t width, int32_t height);

// The colour of an index of the colour model as 0xRRGGBBAA; an index outside the model is black.
uint32_t ColourRgba(int32_t colourIndex);

}  // namespace kt::pictures
