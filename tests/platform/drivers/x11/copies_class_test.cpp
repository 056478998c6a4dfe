// A class registered by one copy of the program, taken by another copy in
// a fresh desktop through the driver's record of it: the same procedure,
// style, icon, cursor and brush; a record whose ordinal names none of the
// module's exports is never taken, and a procedure the module does not
// export is not shared.
#include <gtest/gtest.h>

#include <vector>

#include "core.h"
#include "desktop.h"
#include "names.h"

int g_created = 0;
LRESULT CALLBACK SharedProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CREATE) ++g_created;
    return DefWindowProc(hwnd, msg, wp, lp);
}

LRESULT CALLBACK UnlistedProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CREATE) ++g_created;
    return DefWindowProc(hwnd, msg, wp, lp);
}

namespace {

// The module's exports, as its definition numbers them: SharedProc only.
const plat::ModuleExport kExports[] = {
    {2, "SHAREDPROC", SharedProc},
    {0, nullptr, nullptr},
};

std::vector<plat::ClassRecord> g_records;

void remember(const plat::ClassRecord& c) { g_records.push_back(c); }

bool look_up(const char* name, plat::ClassRecord* out) {
    for (const plat::ClassRecord& c : g_records)
        if (plat::same_name(c.name, name)) return *out = c, true;
    return false;
}

// Desktops that share their classes through the records above.
class SharedClasses : public ::testing::Test {
protected:
    void SetUp() override {
        g_records.clear();
        driver_.name = "copies";
        driver_.class_registered = remember;
        driver_.class_find = look_up;
        plat::set_module_exports(kExports);
        new_copy();
    }
    void TearDown() override {
        plat::set_driver(nullptr);
        plat::set_module_exports(nullptr);
    }

    // Another copy: a fresh desktop, handles from scratch.
    void new_copy() {
        plat::set_driver(nullptr);
        plat::desktop_init();
        plat::set_driver(&driver_);
        g_created = 0;
    }

    HWND create(const char* cls) {
        return CreateWindow(cls, "copy", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, 0, 0, plat::program_instance(), nullptr);
    }

    plat::Driver driver_{};
};

TEST_F(SharedClasses, ALaterCopyCreatesWindowsOfTheClassAsRegistered) {
    WNDCLASS wc{};
    wc.style = CS_HREDRAW;
    wc.lpfnWndProc = SharedProc;
    wc.cbWndExtra = 6;
    wc.hInstance = plat::program_instance();
    wc.hIcon = LoadIcon(0, IDI_APPLICATION);
    wc.hCursor = LoadCursor(0, MAKEINTRESOURCE(0x7F02));
    wc.hbrBackground = GetStockObject(BLACK_BRUSH);
    wc.lpszClassName = "SharedClass";
    ASSERT_NE(RegisterClass(&wc), 0);
    ASSERT_EQ(g_records.size(), 1u);
    EXPECT_EQ(g_records[0].ordinal, 2);
    EXPECT_EQ(g_records[0].cursor, 0x7F02u);
    EXPECT_EQ(g_records[0].brush, BLACK_BRUSH);

    new_copy();
    ASSERT_TRUE(plat::set_program_instance(0x0105));
    EXPECT_EQ(plat::program_instance(), 0x0105);
    wc.hInstance = plat::program_instance();
    EXPECT_EQ(RegisterClass(&wc), 0) << "the module has the class already";
    HWND hwnd = create("SHAREDCLASS");
    ASSERT_NE(hwnd, 0);
    EXPECT_EQ(g_created, 1) << "the same procedure, in this copy";
    plat::WindowInfo wi;
    ASSERT_TRUE(plat::window_info(hwnd, &wi));
    EXPECT_STREQ(wi.class_name, "SharedClass");
    EXPECT_TRUE(wi.has_icon);
    EXPECT_TRUE(wi.has_cursor);

    // The brush erases; the style makes a wider window erase all of it.
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    plat::Framebuffer* fb = plat::window_framebuffer(hwnd);
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fb->px[0], plat::kBlack);
    fb->px[10 * fb->width + 5] = plat::kWhite;
    MoveWindow(hwnd, 0, 0, 220, 100, TRUE);
    UpdateWindow(hwnd);
    fb = plat::window_framebuffer(hwnd);
    EXPECT_EQ(fb->px[10 * fb->width + 5], plat::kBlack) << "CS_HREDRAW: all of it was erased";
}

TEST_F(SharedClasses, ARecordWhoseOrdinalIsNotExportedIsNotTaken) {
    WNDCLASS wc{};
    wc.lpfnWndProc = SharedProc;
    wc.hInstance = plat::program_instance();
    wc.lpszClassName = "SharedClass";
    ASSERT_NE(RegisterClass(&wc), 0);
    ASSERT_EQ(g_records.size(), 1u);
    // Ordinals of no export, as a stranger may write them.
    for (uint16_t forged : {uint16_t{1}, uint16_t{3}, uint16_t{0}, uint16_t{0xFFFF}}) {
        g_records[0].ordinal = forged;
        EXPECT_FALSE(plat::class_record_usable(g_records[0])) << forged;
        new_copy();
        EXPECT_EQ(create("SharedClass"), 0) << forged;
        EXPECT_EQ(g_created, 0) << forged;
    }
    g_records[0].ordinal = 2;
    EXPECT_TRUE(plat::class_record_usable(g_records[0]));
}

TEST_F(SharedClasses, AProcedureTheModuleDoesNotExportIsNotShared) {
    WNDCLASS wc{};
    wc.lpfnWndProc = UnlistedProc;
    wc.hInstance = plat::program_instance();
    wc.lpszClassName = "LocalClass";
    ASSERT_NE(RegisterClass(&wc), 0);
    EXPECT_TRUE(g_records.empty());
    ASSERT_NE(create("LocalClass"), 0) << "the class still serves its own copy";
    EXPECT_EQ(g_created, 1);
}

}  // namespace
