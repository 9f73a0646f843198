/*
 * Compiles stb_image_write into this unit as static functions and writes RGBA pixels through it,
 * rows `width * 4` bytes apart.
 */
#include "tools/propwin/png.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

namespace propwin {

bool WritePng(const std::string& path, int width, int height, const uint8_t* rgba) {
  return stbi_write_png(path.c_str(), width, height, 4, rgba, width * 4) != 0;
}

}  // namespace propwin
