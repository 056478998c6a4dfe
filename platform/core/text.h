// text.h: the default font: FreeType glyphs of a proportional sans face found
// with fontconfig, Windows-1252 bytes mapped to Unicode, glyphs cached per byte.
#pragma once

#include <string>

#include "raster.h"

namespace plat {

// Height of a text cell: TextOut fills this much below y.
constexpr int kCellHeight = 16;

// Finds and loads the face; false (with a reason) when none can be loaded,
// in which case every byte is drawn as a box.
bool text_init(std::string* err);

// Width in pixels of n bytes of text.
int text_width(const char* s, int n);

// n bytes with the cell's top left at (x, y): the cell filled with bg when
// opaque, the glyphs in fg; bytes without a glyph drawn as a box.
void text_draw(Framebuffer& fb, int x, int y, const char* s, int n, uint32_t fg, uint32_t bg, bool opaque,
               const Rect* clip, int nclip);

}  // namespace plat
