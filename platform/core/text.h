// text.h: the default font: FreeType glyphs of a proportional sans face found
// with fontconfig, Windows-1252 bytes mapped to Unicode, glyphs cached per byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "raster.h"

namespace plat {

// Height of a text cell: TextOut fills this much below y.
constexpr int kCellHeight = 16;

// A cached glyph: its bitmap placed relative to the pen at the cell's top left.
struct Glyph {
    int advance = 0;            // how far the pen moves
    int left = 0, top = 0;      // bitmap offset from the pen x and from the cell's top
    int width = 0, height = 0;  // bitmap size
    std::vector<uint8_t> bits;  // width*height, rows top-down, 1 byte a pixel, 0 or 1
};

// Finds the sans face with fontconfig (the web build: the same face,
// embedded) and loads it; false (with a reason)
// when none can be loaded, in which case every byte is drawn as a box.
bool text_init(std::string* err);

// Loads face `index` of a font file in place of the current face and empties
// the glyph cache; on failure (false, with a reason) every byte is a box.
bool text_load(const char* file, int index, std::string* err);
// The same from a font file's bytes, which must outlive the face; name is
// what messages call it.
bool text_load_memory(const unsigned char* data, size_t size, int index, const char* name, std::string* err);

// The glyph of a Windows-1252 byte, rendered on first use; a box when the
// byte or the face has no glyph.
const Glyph& text_glyph(unsigned char byte);

// Glyphs rendered by FreeType since the face was loaded (a warm cache renders none).
long text_renders();

// Rows from the cell's top to the baseline.
int text_ascent();

// Width in pixels of n bytes of text.
int text_width(const char* s, int n);

// n bytes with the cell's top left at (x, y): the cell filled with bg when
// opaque, the glyphs in fg; bytes without a glyph drawn as a box.  Nothing
// is drawn outside the cell [x, x + text_width) x [y, y + kCellHeight).
void text_draw(Framebuffer& fb, int x, int y, const char* s, int n, uint32_t fg, uint32_t bg, bool opaque,
               const Rect* clip, int nclip);

}  // namespace plat
