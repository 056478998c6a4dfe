// driver_fixture.h: the x11 driver in this process on an Xvfb of the
// test's own, a fresh desktop with one shown window of DefWindowProc, and
// a second connection that plays another client.
#pragma once

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "windows.h"
#include "xserver.h"

namespace xtest {

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A shown window with a client area of w by h at (0, 0), its first
    // events taken.
    HWND window(int w, int h);
    // Takes and dispatches every message that is there, without waiting.
    void pump();
    // The X window of hwnd, found through its class name on the other connection.
    xcb_window_t x_window();
    // The window's pixels as the server has them (0x00RRGGBB).
    std::vector<uint32_t> server_pixels(xcb_window_t w, int width, int height);
    // Waits until the other connection's requests and ours are handled.
    void sync();

    std::unique_ptr<XServer> server_;
    xcb_connection_t* other_ = nullptr;
    std::vector<std::string> warnings_;
};

}  // namespace xtest
