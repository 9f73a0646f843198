// PNG files, written with stb_image_write (Debian's libstb-dev).
#pragma once

#include <cstdint>
#include <string>

namespace propwin {

// Writes width x height pixels of 4 bytes (red, green, blue, alpha), row after row; false when
// the file cannot be written.
bool WritePng(const std::string& path, int width, int height, const uint8_t* rgba);

}  // namespace propwin
