// png_writer.h: framebuffers as PNG files.
#pragma once

#include <string>

#include "raster.h"

namespace plat {

// Writes the framebuffer as a 24-bit RGB PNG, exactly its pixels; false with
// a reason, leaving a file that was there as it was.
bool write_png(const std::string& path, const Framebuffer& fb, std::string* err);

// The same pixels as PNG into memory, compressed for speed rather than
// size; false with a reason.
bool encode_png(const Framebuffer& fb, std::string* png, std::string* err);

}  // namespace plat
