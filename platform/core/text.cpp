// text.cpp: the default font.
//
// One face for the process: fontconfig's match for "sans-serif" (text_face.cpp), loaded with
// FreeType at the pixel size whose ascent plus descent comes nearest to the
// 16-row cell, the baseline at the ascent below the cell's top.  Glyphs are
// hinted and rendered monochrome, so text is pure fg on bg.  Each of the 256
// Windows-1252 bytes has one cache slot, rendered on first use; bytes with
// no character (controls, unassigned codes) and characters the face lacks
// share one box glyph.  Without a face every byte is the box.
//
// Start reading at text_draw; glyph() fills the cache.
#include "text.h"

#include "cp1252.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

namespace plat {

namespace {

// Returns the character of a Windows-1252 byte, or 0 when it has none to draw.
uint32_t to_unicode(unsigned char b) {
    if (b < 0x20 || b == 0x7F) return 0;
    return cp1252_char(b);
}

struct Font {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    bool tried = false;  // text_init ran (or was stood in for)
    int ascent = 13;
    long renders = 0;
    Glyph box;
    std::array<Glyph, 256> cache;
    std::array<bool, 256> cached{};
};

Font& font() {
    static Font f;
    return f;
}

// Makes the box glyph: an outline about as wide as an average character,
// from a quarter of the ascent down to the baseline.
void make_box(Font& f, int avg) {
    Glyph& g = f.box;
    g.advance = std::max(avg, 4);
    g.left = 1;
    g.width = g.advance - 2;
    g.top = f.ascent / 4;
    g.height = std::max(f.ascent - g.top, 3);
    g.bits.assign(static_cast<size_t>(g.width) * g.height, 0);
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (y == 0 || y == g.height - 1 || x == 0 || x == g.width - 1)
                g.bits[static_cast<size_t>(y) * g.width + x] = 1;
}

// Drops the face and the cache; the box stays as the glyph of every byte.
void unload(Font& f) {
    if (f.face) FT_Done_Face(f.face);
    f.face = nullptr;
    f.ascent = 13;
    f.renders = 0;
    f.cached.fill(false);
    make_box(f, 8);
}

// Sets the pixel size whose cell comes nearest to kCellHeight and the ascent;
// false when the face offers no usable size.
bool choose_size(FT_Face face, int* ascent) {
    if (FT_IS_SCALABLE(face)) {
        const double em = face->units_per_EM > 0 ? face->units_per_EM : 2048;
        const double cell = (face->ascender - face->descender) / em;  // in ems
        if (cell <= 0) return false;
        const int ppem = std::max(1, static_cast<int>(std::lround(kCellHeight / cell)));
        if (FT_Set_Pixel_Sizes(face, 0, ppem)) return false;
        *ascent = static_cast<int>(std::lround(face->ascender * ppem / em));
    } else {
        if (face->num_fixed_sizes <= 0) return false;
        int best = 0;
        for (int i = 1; i < face->num_fixed_sizes; ++i)
            if (std::abs(face->available_sizes[i].height - kCellHeight) <
                std::abs(face->available_sizes[best].height - kCellHeight))
                best = i;
        if (FT_Select_Size(face, best)) return false;
        *ascent = static_cast<int>((face->size->metrics.ascender + 32) >> 6);
    }
    *ascent = std::clamp(*ascent, 1, kCellHeight);
    return true;
}

// Returns the FreeType bitmap of the glyph slot as a cached glyph.
Glyph from_slot(const Font& f, FT_GlyphSlot slot) {
    const FT_Bitmap& bm = slot->bitmap;
    Glyph g;
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    g.left = slot->bitmap_left;
    g.top = f.ascent - slot->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.height = static_cast<int>(bm.rows);
    g.bits.assign(static_cast<size_t>(g.width) * g.height, 0);
    const int pitch = std::abs(bm.pitch);
    for (int y = 0; y < g.height; ++y) {
        // A negative pitch stores the rows bottom-up.
        const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(bm.pitch < 0 ? g.height - 1 - y : y) * pitch;
        for (int x = 0; x < g.width; ++x) {
            bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x] >= 128;
            g.bits[static_cast<size_t>(y) * g.width + x] = on ? 1 : 0;
        }
    }
    return g;
}

// Returns the cached glyph of b, rendering it on first use.
const Glyph& glyph(unsigned char b) {
    Font& f = font();
    if (!f.tried) text_init(nullptr);
    if (f.cached[b]) return f.cache[b];
    uint32_t ch = to_unicode(b);
    FT_UInt index = f.face && ch ? FT_Get_Char_Index(f.face, ch) : 0;
    Glyph g = f.box;
    if (index != 0 && FT_Load_Glyph(f.face, index, FT_LOAD_TARGET_MONO) == 0 &&
        FT_Render_Glyph(f.face->glyph, FT_RENDER_MODE_MONO) == 0) {
        ++f.renders;
        g = from_slot(f, f.face->glyph);
    }
    f.cache[b] = std::move(g);
    f.cached[b] = true;
    return f.cache[b];
}

// Draws g with its pen at (pen, y) in color, only inside c.
void blit(Framebuffer& fb, const Glyph& g, int pen, int y, uint32_t color, const Rect& c) {
    const int gx = pen + g.left, gy = y + g.top;
    const int x0 = std::max(gx, c.x0), x1 = std::min(gx + g.width, c.x1);
    const int y0 = std::max(gy, c.y0), y1 = std::min(gy + g.height, c.y1);
    for (int yy = y0; yy < y1; ++yy) {
        const uint8_t* src = g.bits.data() + static_cast<size_t>(yy - gy) * g.width;
        uint32_t* dst = fb.px.data() + static_cast<size_t>(yy) * fb.width;
        for (int xx = x0; xx < x1; ++xx)
            if (src[xx - gx]) dst[xx] = color;
    }
}

}  // namespace

namespace {

// Puts the face that open_face gives (false: none, named by what) in place
// of the current one, at its size; false with err, every byte a box.
template <typename Open>
bool load_face(const std::string& what, Open open_face, std::string* err) {
    Font& f = font();
    f.tried = true;
    unload(f);
    if (!f.lib && FT_Init_FreeType(&f.lib)) {
        f.lib = nullptr;
        if (err) *err = "FreeType could not be initialised";
        return false;
    }
    if (!open_face(f.lib, &f.face)) {
        f.face = nullptr;
        if (err) *err = "cannot load font face " + what;
        return false;
    }
    int ascent = 0;
    if (!choose_size(f.face, &ascent)) {
        unload(f);
        if (err) *err = "no usable size in font face " + what;
        return false;
    }
    f.ascent = ascent;
    FT_UInt x = FT_Get_Char_Index(f.face, 'x');
    int avg = 8;
    if (x && FT_Load_Glyph(f.face, x, FT_LOAD_TARGET_MONO) == 0)
        avg = static_cast<int>((f.face->glyph->advance.x + 32) >> 6);
    make_box(f, avg);
    return true;
}

}  // namespace

bool text_load(const char* file, int index, std::string* err) {
    return load_face(file ? file : "(none)", [&](FT_Library lib, FT_Face* face) {
        return file && FT_New_Face(lib, file, index, face) == 0;
    }, err);
}

bool text_load_memory(const unsigned char* data, size_t size, int index, const char* name, std::string* err) {
    return load_face(name, [&](FT_Library lib, FT_Face* face) {
        return FT_New_Memory_Face(lib, data, static_cast<FT_Long>(size), index, face) == 0;
    }, err);
}

const Glyph& text_glyph(unsigned char byte) { return glyph(byte); }

long text_renders() { return font().renders; }

int text_ascent() {
    Font& f = font();
    if (!f.tried) text_init(nullptr);
    return f.ascent;
}

int text_width(const char* s, int n) {
    if (!s || n <= 0) return 0;
    int64_t w = 0;
    for (int i = 0; i < n; ++i) w += glyph(static_cast<unsigned char>(s[i])).advance;
    // Far beyond any framebuffer; keeps x + width from overflowing.
    return static_cast<int>(std::min<int64_t>(w, INT_MAX / 4));
}

void text_draw(Framebuffer& fb, int x, int y, const char* s, int n, uint32_t fg, uint32_t bg, bool opaque,
               const Rect* clip, int nclip) {
    if (!s || n <= 0) return;
    // Callers pass 16-bit positions; this keeps the cell's arithmetic in range.
    if (x < -INT_MAX / 4 || x > INT_MAX / 4 || y < -INT_MAX / 4 || y > INT_MAX / 4) return;
    const Rect cell{x, y, x + text_width(s, n), y + kCellHeight};
    fb.damaged(cell.x0, cell.y0, cell.x1, cell.y1);
    if (opaque) raster_fill(fb, cell, bg, clip, nclip);
    for (int i = 0; i < nclip; ++i) {
        const Rect c{std::max(cell.x0, clip[i].x0), std::max(cell.y0, clip[i].y0), std::min(cell.x1, clip[i].x1),
                     std::min(cell.y1, clip[i].y1)};
        if (c.empty()) continue;
        int pen = x;
        // No glyph of a face this size reaches a cell height left of its pen.
        for (int k = 0; k < n && pen < c.x1 + kCellHeight; ++k) {
            const Glyph& g = glyph(static_cast<unsigned char>(s[k]));
            blit(fb, g, pen, y, fg, c);
            pen += g.advance;
        }
    }
}

}  // namespace plat
