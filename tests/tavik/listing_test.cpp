// listing_test.cpp: the viewer run through WinMain with the real table:
// its creation and the clipboard listing, by trace and by pixels.
#include <gtest/gtest.h>

#include <string>

#include "desktop.h"
#include "harness.h"
#include "raster.h"
#include "trace_util.h"

namespace {

using tracetest::block_of;
using tracetest::count;
using tracetest::result_of;
using tracetest::subst;

// text with $W for the run's window.
std::string with_window(const std::string& text, const harness::Run& r) {
    return subst(text, "$W", result_of(r.trace, "CreateWindow"));
}

// The TextOut lines of one paint's trace, with the context's handle as "dc".
std::string text_outs(const std::string& paint) {
    std::string t = harness::filter(paint, {"TextOut"});
    std::string out;
    size_t p = 0;
    while ((p = t.find("TextOut(", p)) != std::string::npos) {
        size_t comma = t.find(',', p);
        size_t end = t.find('\n', comma);
        out += "TextOut(dc" + t.substr(comma, end - comma) + "\n";
        p = end;
    }
    return out;
}

// Whether some pixel of the last picture in [x0, x1) x [y0, y1) is not white.
bool inked(int x0, int y0, int x1, int y1) {
    const plat::Framebuffer* fb = plat::last_picture();
    if (!fb) return false;
    for (int y = y0; y < y1 && y < fb->height; ++y)
        for (int x = x0; x < x1 && x < fb->width; ++x)
            if (fb->at(x, y) != plat::kWhite) return true;
    return false;
}

std::string nuls(int n) {
    std::string s;
    while (n-- > 0) s += "\\x00";
    return s;
}

TEST(TavikListing, CreationSetsCaptionPlaceAndSizeBeforeTheWindowIsShown) {
    harness::Run r = harness::run("");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string create = block_of(r.trace, "CreateWindow(");
    std::string wm_create = block_of(create, "> WM_CREATE");
    EXPECT_EQ(wm_create.rfind(with_window("> WM_CREATE($W, 0, ", r), 0), 0u) << wm_create;
    EXPECT_EQ(harness::filter(wm_create, {"SetWindowText", "MoveWindow"}),
              with_window("  SetWindowText($W, \"zorvic\")\n"
                          "  MoveWindow($W, 10, 10, 600, 400, 0)\n",
                          r));
    EXPECT_EQ(wm_create.substr(wm_create.size() - 4), "< 0\n");
    EXPECT_LT(r.trace.find("MoveWindow"), r.trace.find("ShowWindow"));
    const plat::Framebuffer* fb = plat::last_picture();
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fb->width, 592);  // 600 by 400 less the frame
    EXPECT_EQ(fb->height, 373);
}

TEST(TavikListing, EmptyClipboardDrawsNothing) {
    harness::Run r = harness::run("");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string paint = block_of(r.trace, "> WM_PAINT");
    EXPECT_EQ(harness::filter(paint, {"OpenClipboard", "EnumClipboardFormats", "CloseClipboard", "TextOut"}),
              with_window("  OpenClipboard($W) = 1\n"
                          "  EnumClipboardFormats(0) = 0\n"
                          "  CloseClipboard() = 1\n",
                          r));
    EXPECT_FALSE(inked(0, 0, 592, 373));
}

TEST(TavikListing, TextAbcIsNumberEmptyNameAndData) {
    harness::Run r = harness::run("at start: clipboard-text abc\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string paint = block_of(r.trace, "> WM_PAINT");
    EXPECT_EQ(text_outs(paint),
              "TextOut(dc, 10, 20, \" 1 \", 3) = 1\n"
              "TextOut(dc, 70, 20, \"\", 0) = 1\n"
              "TextOut(dc, 150, 20, \"abc\", 3) = 1\n");
    // the clipboard opened once for the listing; the copy inside does not open it
    EXPECT_EQ(count(paint, "OpenClipboard("), 1);
    EXPECT_EQ(count(paint, "CloseClipboard("), 1);
    EXPECT_LT(paint.find("TextOut"), paint.find("CloseClipboard"));
    // number and data inked on the first line only
    EXPECT_TRUE(inked(10, 20, 70, 36));
    EXPECT_TRUE(inked(150, 20, 200, 36));
    EXPECT_FALSE(inked(0, 0, 592, 20));
    EXPECT_FALSE(inked(70, 20, 150, 36));
    EXPECT_FALSE(inked(0, 36, 592, 373));
}

TEST(TavikListing, LinesFollowTheEnumerationOrder20Apart) {
    harness::Run r = harness::run(
        "at start: clipboard-text abc\n"
        "at start: clipboard-add name:Foo \"xyz\"\n"
        "at start: clipboard-add 0x81 \"dsp\"\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // a registered format's data is raw bytes: the whole 32-byte block
    EXPECT_EQ(text_outs(block_of(r.trace, "> WM_PAINT")),
              "TextOut(dc, 10, 20, \" 1 \", 3) = 1\n"
              "TextOut(dc, 70, 20, \"\", 0) = 1\n"
              "TextOut(dc, 150, 20, \"abc\", 3) = 1\n"
              "TextOut(dc, 10, 40, \" c000 \", 6) = 1\n"
              "TextOut(dc, 70, 40, \"Foo\", 3) = 1\n"
              "TextOut(dc, 150, 40, \"xyz" + nuls(29) + "\", 32) = 1\n"
              "TextOut(dc, 10, 60, \" 81 \", 4) = 1\n"
              "TextOut(dc, 70, 60, \"\", 0) = 1\n"
              "TextOut(dc, 150, 60, \"dsp\", 3) = 1\n");
    EXPECT_TRUE(inked(70, 40, 150, 56));
    EXPECT_TRUE(inked(150, 60, 200, 76));
}

TEST(TavikListing, DataIsCutAt99BytesAndRawDataKeepsItsNuls) {
    std::string hex200;
    for (int i = 0; i < 200; ++i) hex200 += "42";
    harness::Run r = harness::run("at start: clipboard-text " + std::string(150, 'a') +
                                  "\n"
                                  "at start: clipboard-add 0x200 hex:41424300444546\n"
                                  "at start: clipboard-add 0x201 hex:" + hex200 + "\n"
                                  "at start: clipboard-add name:" + std::string(255, 'N') + " \"x\"\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string outs = text_outs(block_of(r.trace, "> WM_PAINT"));
    EXPECT_NE(outs.find("TextOut(dc, 150, 20, \"" + std::string(99, 'a') + "\", 99)"), std::string::npos) << outs;
    EXPECT_NE(outs.find("TextOut(dc, 150, 40, \"ABC\\x00\\x44\\x45\\x46" + nuls(25) + "\", 32)"), std::string::npos) << outs;
    EXPECT_NE(outs.find("TextOut(dc, 150, 60, \"" + std::string(99, 'B') + "\", 99)"), std::string::npos) << outs;
    // a name of 255 characters shows its first 99
    EXPECT_NE(outs.find("TextOut(dc, 70, 80, \"" + std::string(99, 'N') + "\", 99)"), std::string::npos) << outs;
    // a NUL is drawn as a box: ink right of "ABC" in the second line
    EXPECT_TRUE(inked(185, 40, 250, 56));
}

TEST(TavikListing, ClipboardHeldByAnotherProgramDrawsNothing) {
    harness::Run r = harness::run("at start: clipboard-text abc\nat start: clipboard-hold\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string paint = block_of(r.trace, "> WM_PAINT");
    EXPECT_EQ(harness::filter(paint, {"OpenClipboard", "EnumClipboardFormats", "CloseClipboard", "TextOut"}),
              with_window("  OpenClipboard($W) = 0\n", r));
    EXPECT_FALSE(inked(0, 0, 592, 373));
}

TEST(TavikListing, ARepaintAfterAChangeListsTheNewFormats) {
    harness::Run r = harness::run(
        "clipboard-text one\n"
        "invalidate\n"
        "clipboard-add 7 \"two\"\n"
        "invalidate\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(text_outs(block_of(r.trace, "> WM_PAINT", 0)), "");
    EXPECT_EQ(text_outs(block_of(r.trace, "> WM_PAINT", 1)),
              "TextOut(dc, 10, 20, \" 1 \", 3) = 1\n"
              "TextOut(dc, 70, 20, \"\", 0) = 1\n"
              "TextOut(dc, 150, 20, \"one\", 3) = 1\n");
    EXPECT_EQ(text_outs(block_of(r.trace, "> WM_PAINT", 2)),
              "TextOut(dc, 10, 20, \" 1 \", 3) = 1\n"
              "TextOut(dc, 70, 20, \"\", 0) = 1\n"
              "TextOut(dc, 150, 20, \"one\", 3) = 1\n"
              "TextOut(dc, 10, 40, \" 7 \", 3) = 1\n"
              "TextOut(dc, 70, 40, \"\", 0) = 1\n"
              "TextOut(dc, 150, 40, \"two\", 3) = 1\n");
    EXPECT_EQ(count(r.trace, "> WM_PAINT"), 3);
    EXPECT_TRUE(inked(150, 40, 200, 56));
}

// Nothing watches the clipboard: only the part the platform asks to repaint shows the change.
TEST(TavikListing, OnlyTheRepaintedPartShowsTheChange) {
    harness::Run r = harness::run("clipboard-text abc\ninvalidate 0 0 100 60\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(inked(10, 20, 70, 36));
    EXPECT_FALSE(inked(100, 0, 592, 373));
}

// A paint that can never be validated does not hold the script up: its
// lines still run, and the close request after them still ends the program.
TEST(TavikListing, APaintThatIsNeverValidatedStillLetsTheScriptRunToItsClose) {
    harness::Run r = harness::run("at start: fail BeginPaint 4294967295\nmouse-move 3 4\nmouse-move 5 6\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("WM_PAINT again and again without validating it"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("never ran"), std::string::npos) << r.err;
    // both moves, then the close request, then the destruction
    std::string seen = harness::filter(r.trace, {"WM_MOUSEMOVE", "WM_SYSCOMMAND", "WM_DESTROY"});
    size_t moves = seen.find("> WM_MOUSEMOVE("), second = seen.find("> WM_MOUSEMOVE(", moves + 1);
    size_t close = seen.find("> WM_SYSCOMMAND("), destroy = seen.find("> WM_DESTROY(");
    ASSERT_NE(destroy, std::string::npos) << seen;
    EXPECT_LT(moves, second) << seen;
    EXPECT_LT(second, close) << seen;
    EXPECT_LT(close, destroy) << seen;
}

}  // namespace
