// screenshot.h: screenshots as PNG files, and the check that an output file can
// be written before a run starts.
#pragma once

#include <string>

#include "raster.h"

namespace plat::offscreen {

// Writes the framebuffer as a 24-bit RGB PNG, exactly its pixels; false with a reason.
bool write_png(const std::string& path, const Framebuffer& fb, std::string* err);

// Whether path can be created or overwritten; leaves no new file behind.
// False with a reason.
bool check_writable(const std::string& path, std::string* err);

}  // namespace plat::offscreen
