// clipboard.h: the desktop's one clipboard.
//
// At most one holder has it open: a window of the program, or another
// program (the script's clipboard-hold).  Formats keep the order in which
// they were placed.  Registered names get numbers from 0xC000 and are
// compared without regard to the case of ASCII letters.  Data that another
// program places under a bitmap or palette format is held as a GDI object,
// not a memory block.
#pragma once

#include <cstddef>
#include <string>

#include "windows.h"

namespace plat::clip {

constexpr UINT kFirstRegistered = 0xC000;
constexpr size_t kMaxName = 255;

// The program's operations (validated; failure values as the API gives them).
BOOL open(HWND hwnd);
BOOL close();
BOOL empty();
BOOL is_available(UINT fmt);
HANDLE get_data(UINT fmt);
HANDLE set_data(UINT fmt, HANDLE mem);
UINT enum_formats(UINT fmt);
int16_t get_format_name(UINT fmt, char* buf, int16_t max);
UINT register_format(const char* name);

// Another program's actions, as the drivers report them.  Each returns
// false with a reason when that program could not do it (the clipboard is
// held open by the program, or memory ran out).
bool foreign_hold(std::string* err);
bool foreign_release(std::string* err);
bool foreign_empty(std::string* err);
bool foreign_add(UINT fmt, const void* data, size_t n, std::string* err);
// Another program offers a format whose data it gives only when the program
// asks for it: GetClipboardData then calls the driver's clipboard_render.
bool foreign_offer(UINT fmt, std::string* err);
// The data of an offered format, while the program asks for it; false when
// it cannot be held (too large, out of memory) or the format was not offered.
bool foreign_render(UINT fmt, const void* data, size_t n);

// The window is being destroyed: it lets go of the clipboard.
void window_destroyed(HWND hwnd);

// For drivers and tests: the formats now on the clipboard, in order, their
// data whoever holds it open, and who holds and owns it.
int format_count();
UINT format_at(int i);
HANDLE data_of(UINT fmt);   // 0 when the format is not there
HWND holder_window();       // the program's window holding it open, or 0
bool held_by_foreign();     // another program holds it open
HWND owner_window();        // the program's window that emptied it last, or 0

void reset();

}  // namespace plat::clip
