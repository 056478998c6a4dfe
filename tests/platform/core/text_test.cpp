// Text: the default face's glyphs in their cell, boxes for bytes without a
// glyph, clipping, and the cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text.h"

using plat::Framebuffer;
using plat::Glyph;
using plat::Rect;

namespace {

constexpr uint32_t kPaper = 0x123456;  // neither fg nor bg
constexpr uint32_t kFg = plat::kBlack;
constexpr uint32_t kBg = plat::kWhite;

class Text : public testing::Test {
protected:
    void SetUp() override {
        std::string err;
        ASSERT_TRUE(plat::text_init(&err)) << err;
    }
};

Framebuffer paper(int w, int h) {
    Framebuffer fb;
    fb.resize(w, h, kPaper);
    return fb;
}

void draw(Framebuffer& fb, int x, int y, const std::string& s, bool opaque, std::vector<Rect> clip = {}) {
    if (clip.empty()) clip.push_back({0, 0, fb.width, fb.height});
    plat::text_draw(fb, x, y, s.data(), static_cast<int>(s.size()), kFg, kBg, opaque, clip.data(),
                    static_cast<int>(clip.size()));
}

int count(const Framebuffer& fb, uint32_t color) {
    int n = 0;
    for (uint32_t p : fb.px) n += p == color;
    return n;
}

bool same(const Glyph& a, const Glyph& b) {
    return a.advance == b.advance && a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height &&
           a.bits == b.bits;
}

// True when the glyph is an outline rectangle: set on its border, clear inside.
bool is_box(const Glyph& g) {
    if (g.width < 2 || g.height < 2) return false;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            bool border = y == 0 || y == g.height - 1 || x == 0 || x == g.width - 1;
            if (g.bits[static_cast<size_t>(y) * g.width + x] != (border ? 1 : 0)) return false;
        }
    return true;
}

TEST_F(Text, OpaqueTextFillsItsCellAndNothingElse) {
    Framebuffer fb = paper(80, 40);
    const int w = plat::text_width("abc", 3);
    ASSERT_GT(w, 0);
    draw(fb, 7, 9, "abc", true);
    int black = 0;
    for (int y = 0; y < fb.height; ++y)
        for (int x = 0; x < fb.width; ++x) {
            bool in_cell = x >= 7 && x < 7 + w && y >= 9 && y < 9 + plat::kCellHeight;
            uint32_t p = fb.at(x, y);
            if (in_cell)
                EXPECT_TRUE(p == kFg || p == kBg) << x << "," << y;
            else
                EXPECT_EQ(p, kPaper) << x << "," << y;
            black += p == kFg;
        }
    EXPECT_GT(black, 10);
    EXPECT_GT(count(fb, kBg), black);  // mostly background, as text is
    // The glyphs sit between the cell's top and bottom rows, on the baseline.
    for (int x = 7; x < 7 + w; ++x) {
        EXPECT_EQ(fb.at(x, 9), kBg);
        EXPECT_EQ(fb.at(x, 9 + plat::kCellHeight - 1), kBg);
    }
    int ascent = plat::text_ascent();
    ASSERT_GT(ascent, 8);
    ASSERT_LT(ascent, plat::kCellHeight);
    // "abc" stands on the baseline: its lowest ink is the row above it.
    int lowest = -1;
    for (int y = 0; y < fb.height; ++y)
        for (int x = 0; x < fb.width; ++x)
            if (fb.at(x, y) == kFg) lowest = y;
    EXPECT_EQ(lowest, 9 + ascent - 1);
}

TEST_F(Text, GlyphsHaveTheirShape) {
    auto bit = [](const Glyph& g, int x, int y) { return g.bits[static_cast<size_t>(y) * g.width + x]; };
    // L: a stem down the left and a bar along the bottom, the top right empty.
    const Glyph& l = plat::text_glyph('L');
    ASSERT_GT(l.width, 3);
    ASSERT_GT(l.height, 6);
    for (int y = 0; y < l.height; ++y) EXPECT_EQ(bit(l, 0, y), 1) << "row " << y;
    for (int x = 0; x < l.width; ++x) EXPECT_EQ(bit(l, x, l.height - 1), 1) << "column " << x;
    EXPECT_EQ(bit(l, l.width - 1, 0), 0);
    EXPECT_EQ(l.top + l.height, plat::text_ascent());
    // T: a bar along the top, a stem in the middle, the bottom corners empty.
    const Glyph& t = plat::text_glyph('T');
    ASSERT_GT(t.width, 4);
    for (int x = 0; x < t.width; ++x) EXPECT_EQ(bit(t, x, 0), 1) << "column " << x;
    EXPECT_EQ(bit(t, 0, t.height - 1), 0);
    EXPECT_EQ(bit(t, t.width - 1, t.height - 1), 0);
    EXPECT_EQ(bit(t, t.width / 2, t.height - 1), 1);
    // g reaches below the baseline, still inside the cell.
    const Glyph& g = plat::text_glyph('g');
    EXPECT_GT(g.top + g.height, plat::text_ascent());
    EXPECT_LE(g.top + g.height, plat::kCellHeight);
}

TEST_F(Text, TransparentTextLeavesTheBackground) {
    Framebuffer fb = paper(80, 40);
    draw(fb, 7, 9, "abc", false);
    EXPECT_EQ(count(fb, kBg), 0);
    EXPECT_GT(count(fb, kFg), 10);
    EXPECT_EQ(count(fb, kFg) + count(fb, kPaper), 80 * 40);

    // The same glyph pixels as opaque text.
    Framebuffer opaque = paper(80, 40);
    draw(opaque, 7, 9, "abc", true);
    for (size_t i = 0; i < fb.px.size(); ++i) EXPECT_EQ(fb.px[i] == kFg, opaque.px[i] == kFg) << i;
}

TEST_F(Text, GlyphsAdvanceTheirWidth) {
    EXPECT_EQ(plat::text_width("", 0), 0);
    EXPECT_EQ(plat::text_width("abc", -1), 0);
    EXPECT_EQ(plat::text_width(nullptr, 3), 0);
    const std::string s = "Wiil, ja \xE4";
    int sum = 0;
    for (size_t n = 1; n <= s.size(); ++n) {
        int w = plat::text_width(s.data(), static_cast<int>(n));
        sum += plat::text_glyph(static_cast<unsigned char>(s[n - 1])).advance;
        EXPECT_EQ(w, sum);
        EXPECT_GT(w, plat::text_width(s.data(), static_cast<int>(n - 1)));
    }
    // Proportional: W is wider than i.
    EXPECT_GT(plat::text_glyph('W').advance, plat::text_glyph('i').advance);

    // Each glyph is drawn at the sum of the advances before it: "a" drawn
    // after "W" lands where "Wa" puts it.
    Framebuffer one = paper(60, 20), two = paper(60, 20);
    draw(one, 2, 1, "W", false);
    draw(one, 2 + plat::text_width("W", 1), 1, "a", false);
    draw(two, 2, 1, "Wa", false);
    EXPECT_EQ(one.px, two.px);
}

TEST_F(Text, BytesWithoutAGlyphAreBoxes) {
    const Glyph& box = plat::text_glyph(0);
    EXPECT_TRUE(is_box(box));
    EXPECT_GE(box.top, 0);
    EXPECT_LE(box.top + box.height, plat::kCellHeight);
    EXPECT_GE(box.left, 0);
    EXPECT_LE(box.left + box.width, box.advance);
    // About an average character wide.
    EXPECT_GE(box.advance, plat::text_glyph('n').advance - 2);
    EXPECT_LE(box.advance, plat::text_glyph('n').advance + 3);

    for (int b : {0x00, 0x01, 0x09, 0x0A, 0x0D, 0x1F, 0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_TRUE(same(plat::text_glyph(static_cast<unsigned char>(b)), box)) << "byte " << b;
    // Characters of the code page, including the ones above 0x7F.
    for (int b : {0x61, 0x5A, 0x30, 0x80, 0x84, 0x8A, 0x99, 0x9F, 0xC4, 0xE4, 0xF6, 0xFF, 0xA7})  // a Z 0 ...
        EXPECT_FALSE(is_box(plat::text_glyph(static_cast<unsigned char>(b)))) << "byte " << b;
    // 0xE4 is a-umlaut: an 'a' with more on top, not the Latin-1 fallback
    // of another character.
    const Glyph& a = plat::text_glyph('a');
    const Glyph& ae = plat::text_glyph(0xE4);
    EXPECT_EQ(ae.advance, a.advance);
    EXPECT_LT(ae.top, a.top);
    // The euro sign (0x80) is not the glyph of U+0080 or of 'E'.
    EXPECT_FALSE(same(plat::text_glyph(0x80), plat::text_glyph('E')));

    // Drawn: a NUL shows the box outline in the cell.
    Framebuffer fb = paper(30, 20);
    const std::string nul(1, '\0');
    draw(fb, 3, 2, nul, true);
    const int x0 = 3 + box.left, y0 = 2 + box.top;
    for (int x = x0; x < x0 + box.width; ++x) {
        EXPECT_EQ(fb.at(x, y0), kFg);
        EXPECT_EQ(fb.at(x, y0 + box.height - 1), kFg);
    }
    EXPECT_EQ(fb.at(x0 + 1, y0 + 1), kBg);
    EXPECT_EQ(count(fb, kFg), 2 * box.width + 2 * box.height - 4);
}

TEST_F(Text, ClippedAtTheFramebufferAndClipEdges) {
    // j first: its hook reaches left of the pen, out of the cell.
    const std::string s = "jClipped text \xE4\xF6\x81 at every edge";
    const int w = plat::text_width(s.data(), static_cast<int>(s.size()));
    struct Case {
        int x, y;
    } places[] = {{-7, -5}, {-w + 3, 4}, {20, 30},    {25, -15},     {-w - 5, 4},
                  {5, 40},  {5, -16},    {-32768, 0}, {32767, 32767}};
    const std::vector<std::vector<Rect>> clips = {
        {{0, 0, 40, 36}},
        {{4, 6, 30, 20}},
        {{0, 0, 10, 36}, {30, 0, 40, 36}},
    };
    for (const auto& clip : clips)
        for (const Case& c : places) {
            Framebuffer fb = paper(40, 36);
            draw(fb, c.x, c.y, s, true, clip);
            for (int y = 0; y < fb.height; ++y)
                for (int x = 0; x < fb.width; ++x) {
                    bool in_clip = false;
                    for (const Rect& r : clip) in_clip |= x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
                    bool in_cell = x >= c.x && x < c.x + w && y >= c.y && y < c.y + plat::kCellHeight;
                    if (!(in_clip && in_cell))
                        ASSERT_EQ(fb.at(x, y), kPaper) << c.x << "," << c.y << " at " << x << "," << y;
                    else
                        ASSERT_NE(fb.at(x, y), kPaper) << c.x << "," << c.y << " at " << x << "," << y;
                }
        }
}

TEST_F(Text, ClippedTextIsTheUnclippedTextCut) {
    const std::string s = "g\xE4jy|Q_";
    Framebuffer full = paper(60, 20), cut = paper(60, 20);
    draw(full, 1, 2, s, true);
    // The first rectangle ends two pixels into the third glyph.
    const int cut_x = 1 + plat::text_width(s.data(), 2) + 2;
    const std::vector<Rect> clip = {{0, 0, cut_x, 20}, {cut_x + 3, 5, 60, 11}};
    draw(cut, 1, 2, s, true, clip);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) {
            bool in = (x < cut_x) || (x >= cut_x + 3 && y >= 5 && y < 11);
            EXPECT_EQ(cut.at(x, y), in ? full.at(x, y) : kPaper) << x << "," << y;
        }
}

TEST_F(Text, NothingForEmptyOrNegativeCounts) {
    Framebuffer fb = paper(20, 20);
    const Rect all{0, 0, 20, 20};
    plat::text_draw(fb, 2, 2, "abc", 0, kFg, kBg, true, &all, 1);
    plat::text_draw(fb, 2, 2, "abc", -4, kFg, kBg, true, &all, 1);
    plat::text_draw(fb, 2, 2, nullptr, 3, kFg, kBg, true, &all, 1);
    plat::text_draw(fb, 2, 2, "abc", 3, kFg, kBg, true, &all, 0);
    EXPECT_EQ(count(fb, kPaper), 20 * 20);
}

TEST_F(Text, AWarmCacheRendersNothingAndDrawsTheSame) {
    const std::string s = "Warm cache \xE4\x80\x01";
    Framebuffer cold = paper(120, 20), warm = paper(120, 20);
    draw(cold, 1, 1, s, true);
    const long rendered = plat::text_renders();
    EXPECT_GT(rendered, 0);
    draw(warm, 1, 1, s, true);
    EXPECT_EQ(plat::text_renders(), rendered);
    EXPECT_EQ(cold.px, warm.px);

    // A reload empties the cache and renders the same pixels again.
    std::string err;
    ASSERT_TRUE(plat::text_init(&err)) << err;
    EXPECT_EQ(plat::text_renders(), 0);
    Framebuffer again = paper(120, 20);
    draw(again, 1, 1, s, true);
    EXPECT_EQ(again.px, cold.px);
}

TEST(TextWithoutFace, EveryByteIsABox) {
    std::string err;
    EXPECT_FALSE(plat::text_load("no-such-font-file.ttf", 0, &err));
    EXPECT_NE(err.find("no-such-font-file.ttf"), std::string::npos) << err;
    EXPECT_FALSE(plat::text_load(nullptr, 0, &err));

    const Glyph& box = plat::text_glyph(0);
    EXPECT_TRUE(is_box(box));
    for (int b : {0x61, 0x57, 0x20, 0xE4, 0x80, 0xFF})  // a W space ...
        EXPECT_TRUE(same(plat::text_glyph(static_cast<unsigned char>(b)), box)) << "byte " << b;
    EXPECT_EQ(plat::text_width("abc", 3), 3 * box.advance);
    Framebuffer fb = paper(40, 20);
    draw(fb, 2, 2, "ab", true);
    EXPECT_EQ(count(fb, kFg), 2 * (2 * box.width + 2 * box.height - 4));
    EXPECT_EQ(plat::text_renders(), 0);

    // Loading works again afterwards.
    EXPECT_TRUE(plat::text_init(&err)) << err;
    EXPECT_FALSE(is_box(plat::text_glyph('a')));
}

}  // namespace
