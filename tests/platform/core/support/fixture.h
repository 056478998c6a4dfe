// fixture.h: a fresh desktop with one window of a test class whose
// procedure tests can script, and the trace captured as text.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "raster.h"
#include "windows.h"

namespace fixture {

// What the test window does with a message; unset: DefWindowProc.
using Handler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

class Desktop : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates a window of the test class (hidden unless shown).
    HWND make_window(DWORD style = WS_OVERLAPPEDWINDOW);
    // Creates, shows and paints a window, then clears the trace.
    HWND shown_window();
    // Takes and dispatches messages until the queue is empty; returns how many.
    int pump();
    // The window's client pixels.
    const plat::Framebuffer& pixels(HWND hwnd);
    // The trace since the last call, and clears it.
    std::string take_trace();

public:
    Handler on_message;
    std::string trace;
};

}  // namespace fixture
