// lib_fixture.h: a fresh desktop with two windows of a plain class, for
// calling the clipboard library directly; another program's clipboard
// actions; the clipboard's state and blocks read without going through
// the traced operations.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "CLIPBOARD.h"
#include "clipboard.h"
#include "desktop.h"
#include "memory.h"
#include "ops.h"
#include "trace.h"

namespace libtest {

class Lib : public ::testing::Test {
protected:
    void SetUp() override {
        plat::desktop_init();
        plat::ops_reset();
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.hInstance = plat::program_instance();
        wc.lpszClassName = "LibTest";
        ASSERT_NE(RegisterClass(&wc), 0);
        hwnd = CreateWindow("LibTest", "a", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, 0, 0, plat::program_instance(), 0);
        ASSERT_NE(hwnd, 0);
        plat::trace::set_output(nullptr, &trace);
    }
    void TearDown() override { plat::trace::set_output(nullptr, nullptr); }

public:  // the cases' arrange functions call these
    // Another program places bytes under fmt (it opens and closes the clipboard).
    void foreign(UINT fmt, const std::string& bytes) {
        std::string err;
        ASSERT_TRUE(plat::clip::foreign_add(fmt, bytes.data(), bytes.size(), &err)) << err;
    }
    void foreign_empty() {
        std::string err;
        ASSERT_TRUE(plat::clip::foreign_empty(&err)) << err;
    }
    void foreign_hold() {
        std::string err;
        ASSERT_TRUE(plat::clip::foreign_hold(&err)) << err;
    }

    // The formats on the clipboard, in order.
    static std::vector<UINT> formats() {
        std::vector<UINT> v;
        for (int i = 0; i < plat::clip::format_count(); ++i) v.push_back(plat::clip::format_at(i));
        return v;
    }
    // The first n bytes of fmt's block ("" when it is not there).
    static std::string block(UINT fmt, size_t n) {
        HANDLE h = plat::clip::data_of(fmt);
        const void* p = h ? plat::mem::peek(h) : nullptr;
        if (!p) return "";
        return std::string(static_cast<const char*>(p), std::min<size_t>(n, plat::mem::size(h)));
    }

    // The operations called since the last call, by name, one blank apart.
    std::string ops() {
        std::istringstream in(trace);
        std::string line, out;
        while (std::getline(in, line)) {
            size_t b = line.find_first_not_of(' ');
            if (b == std::string::npos || line[b] == '=' || line[b] == '>' || line[b] == '<') continue;
            size_t paren = line.find('(', b);
            if (!out.empty()) out += ' ';
            out += line.substr(b, paren - b);
        }
        trace.clear();
        return out;
    }

    // Nothing left open or locked by the library.
    static void expect_released() {
        EXPECT_EQ(plat::clip::holder_window(), 0) << "clipboard left open";
        EXPECT_EQ(plat::mem::locks_held(), 0) << "block left locked";
    }

    HWND hwnd = 0;
    std::string trace;
};

}  // namespace libtest
