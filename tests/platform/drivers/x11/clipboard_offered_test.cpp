// The core's side of the bridge to another owner: formats offered without
// data, synced before the program looks, rendered once when it asks, and
// the driver told when the program closes the clipboard.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "clipboard.h"
#include "desktop.h"
#include "driver.h"
#include "memory.h"

using namespace plat;

namespace {

// The other owner, as a driver would see it.
struct Outside {
    std::vector<UINT> formats;
    std::map<UINT, std::string> data;  // a format missing here never comes
    bool changed = true;               // the owner changed since the last sync
    int syncs = 0, closes = 0;
    std::vector<UINT> renders;
} g_out;

void sync() {
    ++g_out.syncs;
    if (!g_out.changed) return;
    g_out.changed = false;
    ASSERT_TRUE(clip::foreign_empty(nullptr));
    for (UINT f : g_out.formats) ASSERT_TRUE(clip::foreign_offer(f, nullptr));
}

void render(UINT fmt) {
    g_out.renders.push_back(fmt);
    auto d = g_out.data.find(fmt);
    if (d != g_out.data.end()) {
        EXPECT_TRUE(clip::foreign_render(fmt, d->second.data(), d->second.size()));
    }
}

void closed() { ++g_out.closes; }
bool no_wait() { return false; }

const Driver kBridge = [] {
    Driver d = kNullDriver;
    d.name = "bridge";
    d.wait = no_wait;
    d.clipboard_sync = sync;
    d.clipboard_render = render;
    d.clipboard_closed = closed;
    return d;
}();

class ClipboardBridge : public testing::Test {
protected:
    void SetUp() override {
        desktop_init();
        g_out = Outside{};
        set_driver(&kBridge);
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.hInstance = program_instance();
        wc.lpszClassName = "Bridge";
        ASSERT_NE(RegisterClass(&wc), 0);
        w = CreateWindow("Bridge", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, program_instance(), nullptr);
        ASSERT_NE(w, 0);
        html = RegisterClipboardFormat("text/html");
    }
    void TearDown() override { set_driver(nullptr); }

    static std::string bytes_of(HANDLE h) {
        const char* p = static_cast<const char*>(GlobalLock(h));
        std::string s = p ? std::string(p, GlobalSize(h)) : "";
        if (p) GlobalUnlock(h);
        return s;
    }

    HWND w = 0;
    UINT html = 0;
};

TEST_F(ClipboardBridge, OfferedFormatsAreListedAndRenderedOnceWhenAskedFor) {
    g_out.formats = {html, CF_TEXT, CF_BITMAP, 0xC123};
    g_out.data = {{html, "<b>x</b>"}, {CF_TEXT, std::string("abc\0", 4)}, {CF_BITMAP, "bits"}};

    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));  // synced without holding it
    EXPECT_EQ(g_out.syncs, 1);
    ASSERT_TRUE(OpenClipboard(w));
    EXPECT_EQ(g_out.syncs, 2);
    std::vector<UINT> listed;
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) listed.push_back(f);
    EXPECT_EQ(listed, g_out.formats);
    EXPECT_TRUE(IsClipboardFormatAvailable(0xC123));
    EXPECT_EQ(g_out.syncs, 2);  // not while held: the list stays as opened
    EXPECT_TRUE(g_out.renders.empty());

    HANDLE h = GetClipboardData(html);
    EXPECT_EQ(bytes_of(h).substr(0, 8), "<b>x</b>");
    EXPECT_EQ(GetClipboardData(html), h);
    EXPECT_EQ(bytes_of(GetClipboardData(CF_TEXT)).substr(0, 4), std::string("abc\0", 4));
    HANDLE bitmap = GetClipboardData(CF_BITMAP);
    EXPECT_NE(bitmap, 0);
    EXPECT_EQ(GlobalSize(bitmap), 0u);  // a GDI object, as from any other program
    EXPECT_EQ(GetClipboardData(0xC123), 0);
    EXPECT_EQ(GetClipboardData(0xC123), 0);
    EXPECT_EQ(g_out.renders, (std::vector<UINT>{html, CF_TEXT, CF_BITMAP, 0xC123}));
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(g_out.closes, 1);

    // Unchanged: the next look asks nothing again.
    ASSERT_TRUE(OpenClipboard(w));
    EXPECT_EQ(GetClipboardData(html), h);
    CloseClipboard();
    EXPECT_EQ(g_out.renders.size(), 4u);
}

TEST_F(ClipboardBridge, RenderingIsRefusedUnlessAskedAndForWhatNoBlockHolds) {
    g_out.formats = {html, CF_TEXT};
    ASSERT_TRUE(OpenClipboard(w));
    char byte = 'x';
    EXPECT_FALSE(clip::foreign_render(html, &byte, 1));  // not asked for
    EXPECT_FALSE(clip::foreign_render(CF_DIB, &byte, 1));  // not offered
    g_out.data = {{html, "late"}};
    EXPECT_NE(GetClipboardData(html), 0);
    EXPECT_FALSE(clip::foreign_render(html, &byte, 1));  // already has its data
    int blocks = mem::live_blocks();
    // The size is refused before the bytes are looked at.
    EXPECT_FALSE(clip::foreign_render(CF_TEXT, &byte, size_t(mem::kMaxBlock) + 1));
    EXPECT_EQ(mem::live_blocks(), blocks);
    CloseClipboard();
}

TEST_F(ClipboardBridge, TheProgramsOwnDataNeverGoesToTheDriver) {
    g_out.formats = {html};
    ASSERT_TRUE(OpenClipboard(w));
    ASSERT_TRUE(EmptyClipboard());
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 3);
    memcpy(GlobalLock(block), "ab", 3);
    GlobalUnlock(block);
    ASSERT_EQ(SetClipboardData(CF_TEXT, block), block);
    EXPECT_EQ(GetClipboardData(CF_TEXT), block);
    EXPECT_FALSE(IsClipboardFormatAvailable(html));
    CloseClipboard();
    EXPECT_TRUE(g_out.renders.empty());
    EXPECT_EQ(g_out.closes, 1);
}

}  // namespace
