// core.h: the records of the desktop shared by the core's own files:
// classes, windows, device contexts, the queue, and the frame metrics.
//
// Start reading at window.cpp (creation and destruction), then queue.cpp
// (how messages arrive) and paint.cpp (update regions and device contexts).
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "driver.h"
#include "raster.h"
#include "region.h"
#include "window.h"
#include "windows.h"

namespace plat {

// Frame metrics of an overlapped window on the original's VGA display.
constexpr int kFrame = 4;      // SM_CXFRAME, SM_CYFRAME
constexpr int kCaption = 20;   // SM_CYCAPTION
constexpr int kBorder = 1;     // SM_CXBORDER: the caption's bottom line is the frame's
constexpr int kClientTop = kFrame + kCaption - kBorder;
constexpr int kDesktopW = 1024;
constexpr int kDesktopH = 768;
// A CW_USEDEFAULT window: a 640 by 480 client area.
constexpr int kDefaultW = 640 + 2 * kFrame;
constexpr int kDefaultH = 480 + kClientTop + kFrame;
// The most of a client area that is kept as pixels in each direction; what
// lies beyond is off any screen, never seen, and clipped away.
constexpr int kMaxSurface = 4096;
// Common device contexts that can be out at once (GetDC and BeginPaint).
constexpr int kCommonDCs = 5;
// Times GetMessage hands out the same WM_PAINT with nothing validated before
// the program counts as idle.
constexpr int kStalledPaints = 100;

// Records sent behind far pointers: creation, and a change of place or size.
struct CreateStruct {
    void* lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int16_t cy, cx, y, x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};

struct WindowPos {
    HWND hwnd;
    HWND hwndInsertAfter;
    int16_t x, y, cx, cy;
    UINT flags;
};
constexpr UINT kSwpNoSize = 0x0001;
constexpr UINT kSwpNoMove = 0x0002;
constexpr UINT kSwpHide = 0x0080;

struct Module {
    std::string name;
};

struct Instance {
    Module* module;
};

struct WndClass {
    std::string name;
    Module* module;
    WNDCLASS wc;
};

struct Window {
    HWND hwnd = 0;
    WndClass* cls = nullptr;
    std::string caption;
    DWORD style = 0;
    HINSTANCE instance = 0;
    Rect rect;          // window rectangle, screen coordinates
    Rect normal_rect;   // rectangle to restore to
    int client_w = 0, client_h = 0;
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool destroying = false;
    bool default_position = false;  // placed by CW_USEDEFAULT, not moved by the program since
    bool needs_paint = false;  // visible, not minimised, update region not empty
    Region update;             // client coordinates
    bool erase_pending = false;
    uint32_t gen = 0;          // bumped when size or visibility changes (device contexts re-clip)
    Framebuffer fb;
};

using plat_detail::StepBox;

// The current position and the step box are in the base, which the inline
// MoveTo and LineTo of windows.h reach through the handle.
struct DC : plat_detail::QuickDC {
    HDC hdc = 0;
    HWND hwnd = 0;
    Window* win = nullptr;
    bool paint = false;        // from BeginPaint
    Region base;               // what the context may draw: client, or update region
    std::vector<Rect> clip;    // base within the framebuffer, while the window is visible
    uint32_t gen = ~0u;
    uint32_t pen_color = kBlack;  // the default pen: black, one pixel wide
    bool pen_null = false;
    uint32_t text_color = kBlack;
    uint32_t bk_color = kWhite;
    FastClip fast;             // the walk of lines inside the clip, made from clip and pen
    uint32_t fast_gen = ~0u;   // window generation it was made for
};

// The keys down, by virtual-key code, and what each typed when it last went
// down (TranslateMessage's character; 0 for none).
struct Keyboard {
    bool down[256] = {};
    uint8_t chars[256] = {};
    bool caps_lock = false;
};

// Its counts of what waits are plat_detail::g_poll_words, which the inline
// PeekMessage of windows.h reads.
struct Queue {
    std::deque<MSG> posted;
    std::deque<MSG> input;
    // Windows whose outside counterpart another program destroyed: each is
    // destroyed at the next GetMessage, as a message sent from outside is
    // delivered there, never from inside the driver nor under a drawing's
    // PeekMessage.  Not among the counts of what waits.
    std::vector<HWND> destroys;
    bool quit = false;
    int16_t quit_code = 0;
    uint32_t validations = 0;  // update regions validated so far
    HWND paint_given = 0;      // the window of the WM_PAINT that GetMessage handed out last, or 0
    uint32_t paint_given_at = 0;  // validations when it was first handed out
    int paint_repeats = 0;     // times handed out again since, unvalidated
    WPARAM buttons = 0;        // MK_LBUTTON, MK_RBUTTON and MK_MBUTTON held, as the core saw them
    POINT cursor{0, 0};        // screen coordinates
    Keyboard keyboard;
};

struct Desktop {
    std::vector<std::unique_ptr<Module>> modules;
    std::vector<std::unique_ptr<Instance>> instances;
    std::vector<std::unique_ptr<WndClass>> classes;
    std::vector<std::unique_ptr<Window>> windows;  // creation order; destroyed ones removed
    std::vector<std::unique_ptr<DC>> dcs;
    HINSTANCE instance = 0;
    HWND main = 0;
    std::unique_ptr<Framebuffer> last_picture;
    HWND active = 0;
    HWND focus = 0;
    int created = 0;           // windows created so far, for the default cascade
    Queue queue;
    uint16_t stock[18] = {};   // GetStockObject handles
    HICON icons[5] = {};
    HCURSOR cursors[5] = {};
};

extern Desktop* g_desk;
inline Desktop& desk() { return *g_desk; }

// Nothing is queued and no window needs painting.
inline bool queue_empty() {
    const plat_detail::PollWords& w = plat_detail::g_poll_words;
    return (w.queued | w.paint_windows) == 0;
}

// Nothing waits and the driver has nothing to poll: the empty poll, answered inline.
inline bool queue_idle() { return queue_empty() && !g_poll_due.load(std::memory_order_relaxed); }

// window.cpp
ATOM register_class(const WNDCLASS* wc);
HWND create_window(LPCSTR class_name, LPCSTR name, DWORD style, int16_t x, int16_t y, int16_t cx, int16_t cy,
                   HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
void window_set_pos(Window* w, const Rect& r, bool repaint);
void window_show(Window* w, int16_t cmd, BOOL* was_visible);
BOOL window_destroy(HWND hwnd);
void window_set_caption(Window* w, const char* text);
Rect client_rect_of(const Window* w);   // screen coordinates of the client area

// shared_class.cpp: classes of the program's other copies.
// The record of a class for them; false when its procedure is not among the module's exports.
bool class_record_of(const WndClass& c, ClassRecord* out);
// Tells the driver of a class just registered, when it can be shared.
void share_class(const WndClass& c);
// A class from another copy's record, added to module m; null when the
// record's ordinal names none of the module's exports.
WndClass* class_from_record(Module* m, const ClassRecord& r);
// The class of that name that another copy registered, taken into m; or null.
WndClass* class_elsewhere(Module* m, const char* name);
// CreateWindow found no class of that name anywhere, and fails: the driver
// tells the user of a registry that lacks it.
void class_missing(const char* name);

// keyboard.cpp
// MK_SHIFT and MK_CONTROL as the keys down have them, for mouse messages.
WPARAM modifier_keys();
// A key-down's character posted as WM_CHAR (WM_SYSCHAR); false for none.
BOOL translate_message(const MSG* msg);

// defwnd.cpp
LRESULT def_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// queue.cpp
bool queue_take(MSG* msg, HWND filter, UINT lo, UINT hi, bool remove);
BOOL get_message(MSG* msg, HWND filter, UINT lo, UINT hi);
BOOL peek_message(MSG* msg, HWND filter, UINT lo, UINT hi, UINT flags);
BOOL post_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
void post_input(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
void post_destroy(HWND hwnd);
LONG dispatch_message(const MSG* msg);
void post_quit(int16_t code);

// paint.cpp
void invalidate(Window* w, const Rect* client_rect, bool erase);
void validate(Window* w, const Rect* client_rect);
void update_paint_state(Window* w);
void update_window(HWND hwnd);
HDC begin_paint(HWND hwnd, PAINTSTRUCT* ps);
void end_paint(HWND hwnd, const PAINTSTRUCT* ps);
HDC get_dc(HWND hwnd);
int16_t release_dc(HWND hwnd, HDC hdc);
// Refreshes a context's clip after its window changed.
void dc_reclip(DC* dc);
// Forgets the fast clips and step boxes of the window's contexts (the
// window changed), or only the step boxes (its damage was forgotten).
void dcs_unfast(Window* w);
void dcs_unstep(Window* w);
void release_window_dcs(Window* w);

// gdi.cpp
void gdi_init();
HGDIOBJ stock_object(int16_t i);
uint32_t brush_color(HBRUSH h, bool* is_null);
BOOL text_out(HDC hdc, int16_t x, int16_t y, const char* s, int16_t n);
// Lines that the inline path of line_to did not draw; TRUE, LineTo's result.
// line_longer: from a point inside the context's fast clip, up to date,
// longer than a step; line_other: any other.
BOOL line_longer(DC* dc, int x0, int y0, int x1, int y1);
BOOL line_other(DC* dc, int x0, int y0, int x1, int y1);
// A line longer than a step from inside the step box, so inside the fast
// clip, which is up to date: one that ends inside the box too widens nothing
// (the box lies inside the damage, which only grows) and is walked at once.
BOOL line_from_step_box(DC* dc, int x0, int y0, int x1, int y1);
// Makes the context's step box again, from its fast clip and its damage.
void dc_restep(DC* dc);
void fill_dc(DC* dc, uint32_t color);
HICON load_icon(HINSTANCE inst, LPCSTR name);
HCURSOR load_cursor(HINSTANCE inst, LPCSTR name);

// Sent-message helper used by all: the window procedure called at once.
LRESULT call_window_proc(Window* w, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace plat
