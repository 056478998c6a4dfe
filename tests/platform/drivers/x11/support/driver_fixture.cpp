// driver_fixture.cpp: the in-process x11 driver under a test's own Xvfb.
#include "driver_fixture.h"

#include <cstdlib>
#include <cstring>

#include "connection.h"
#include "desktop.h"
#include "driver.h"
#include "x11.h"

namespace xtest {

// The server comes first because the driver and the second connection both need its display. A
// failed ASSERT leaves this method early and GoogleTest skips the test's body but still calls
// TearDown, which therefore has to cope with a setup that stopped half way.
void DriverTest::SetUp() {
    server_ = std::make_unique<XServer>();
    ASSERT_TRUE(server_->ok()) << server_->error();
    std::string err;
    plat::x11::Config config{server_->display(), "DRIVERTEST", [this](const std::string& s) { warnings_.push_back(s); }};
    ASSERT_TRUE(plat::x11::open(config, &err)) << err;
    plat::desktop_init();
    plat::set_driver(plat::x11::driver());
    other_ = xcb_connect(server_->display().c_str(), nullptr);
    // xcb_connect does not return null on failure; the error is kept in the connection, which
    // still has to be given to xcb_disconnect.
    ASSERT_FALSE(xcb_connection_has_error(other_));
}

void DriverTest::TearDown() {
    plat::desktop_init();
    plat::set_driver(nullptr);
    plat::x11::close();
    if (other_) xcb_disconnect(other_);
    // The server goes last, after both connections to it are closed.
    server_.reset();
}

// The outer size is the client area plus a frame of 4 at the left, right and bottom and 23 at the
// top. For 200 by 100 that is 208 by 127, placed at (-4, -23) so that the client area starts at
// (0, 0).
HWND DriverTest::window(int w, int h) {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.hInstance = plat::program_instance();
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    // x_window looks for this same name in WM_CLASS, so the two must change together.
    wc.lpszClassName = "DriverTest";
    RegisterClass(&wc);
    // The frame of the core's metrics around a client area at (0, 0).
    HWND hwnd = CreateWindow("DriverTest", "driver test", WS_OVERLAPPEDWINDOW, -4, -23, static_cast<int16_t>(w + 8),
                             static_cast<int16_t>(h + 27), 0, 0, plat::program_instance(), nullptr);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    // The round trip comes before pump, so that the server has handled the requests made so far
    // and the events they caused can be taken.
    sync();
    pump();
    return hwnd;
}

void DriverTest::pump() {
    MSG msg;
    plat::g_poll_due.store(true);
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
}

xcb_window_t DriverTest::x_window() {
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other_)).data->root;
    auto tree = xcb_query_tree_reply(other_, xcb_query_tree(other_, root), nullptr);
    xcb_window_t found = 0;
    if (!tree) return 0;
    xcb_window_t* kids = xcb_query_tree_children(tree);
    // Only direct children of the root are looked at, which is where a top-level window stays when
    // no window manager puts it in a frame.
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        // The length 64 counts 32-bit units, so up to 256 bytes are read. WM_CLASS holds two
        // strings, each ended by a NUL, hence memmem below: a string search would stop after the
        // first.
        auto p = xcb_get_property_reply(
            other_, xcb_get_property(other_, 0, kids[i], XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
        if (p && xcb_get_property_value_length(p) > 0 &&
            memmem(xcb_get_property_value(p), static_cast<size_t>(xcb_get_property_value_length(p)), "DriverTest", 10))
            found = kids[i];
        free(p);
    }
    free(tree);
    return found;
}

std::vector<uint32_t> DriverTest::server_pixels(xcb_window_t w, int width, int height) {
    auto r = xcb_get_image_reply(other_,
                                 xcb_get_image(other_, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, static_cast<uint16_t>(width),
                                               static_cast<uint16_t>(height), ~0u),
                                 nullptr);
    std::vector<uint32_t> px;
    // An empty vector means that the server refused the request, for example because the area is
    // not wholly inside the window.
    if (!r) return px;
    const uint32_t* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(r));
    px.assign(data, data + static_cast<size_t>(width) * height);
    // The top byte carries no colour, so it is cleared to let pixels compare equal to plain
    // 0xRRGGBB values.
    for (uint32_t& p : px) p &= 0xFFFFFF;
    free(r);
    return px;
}

// A server handles one connection's requests in order, so the reply to this small query shows that
// everything sent before it on that connection is done. Each connection needs its own query.
void DriverTest::sync() {
    free(xcb_get_input_focus_reply(plat::x11::g_x.c, xcb_get_input_focus(plat::x11::g_x.c), nullptr));
    free(xcb_get_input_focus_reply(other_, xcb_get_input_focus(other_), nullptr));
}

}  // namespace xtest
