/*
 * quick_paths.h: the platform's own records behind the inline quiet paths
 * of PeekMessage, MoveTo and LineTo in windows.h.  They are in a header,
 * not behind a call, so that the calls of a long drawing cost what bare
 * code costs; only the platform writes them, and program code names
 * nothing in this namespace.  windows.h includes it after the types it
 * names; include windows.h, not this.
 */
#ifndef PLATFORM_QUICK_PATHS_H
#define PLATFORM_QUICK_PATHS_H

#include <stddef.h>
#include <stdint.h>

#include <atomic>

namespace plat_detail {

/* Where a line of at most one step from the current position is drawn
 * inline: the part of the context's one clip rectangle that its
 * framebuffer's damage already covers, so that such a line widens nothing.
 * The platform empties it (0 by 0 takes no line) whenever the window
 * changes or its damage is forgotten, and makes it again out of line. */
struct StepBox {
    uint32_t* px = nullptr;  /* the framebuffer's pixels */
    ptrdiff_t stride = 0;    /* its width */
    int x0 = 0, y0 = 0;      /* the box's top left */
    unsigned w = 0, h = 0;   /* and its size */
    uint32_t color = 0;      /* the pen's */
};

/* The part of a device context that the inline calls read and write. */
struct QuickDC {
    int cur_x = 0, cur_y = 0;  /* the current position */
    StepBox step;
};

/* The context of each handle, or null for a handle that is no context. */
extern QuickDC* g_quick_dc[0x10000];

/* An operation's count of calls, fault injection and script trigger. */
struct OpState {
    uint64_t calls = 0;       /* calls so far, over the whole run */
    uint64_t trigger_at = 0;  /* call number at which the trigger hook runs; 0: none */
    uint32_t fail_left = 0;   /* the next fail_left calls fail */
};
extern OpState g_op_state[];
/* The operations' numbers among them (checked against the platform's list). */
constexpr int kOpPeekMessage = 14, kOpMoveTo = 37, kOpLineTo = 38;

/* True while anything traces or watches a call: then every call takes the
 * general path, out of line. */
extern bool g_watched;

/* What an empty poll reads: three counts in one word of 8 bytes, all 0
 * when nothing is queued, no window needs painting and nothing watches a
 * call, and the driver's flag that its poll has work (raised from any of its
 * threads). */
struct PollWords {
    /* Posted and input messages and the quit message, as of the last change
     * in the queue: 0 whenever all three are empty (dropping a destroyed
     * window's messages may leave it above the real count until the next take). */
    uint32_t queued = 0;
    uint16_t paint_windows = 0;  /* windows with needs_paint, fewer than there are handles */
    uint16_t watched = 0;        /* g_watched, again, so that one test covers it */
};
static_assert(sizeof(PollWords) == sizeof(uint64_t), "one load reads all three");
extern PollWords g_poll_words;
extern std::atomic<bool> g_poll_due;

/* The general paths, out of line: the whole call, when watched or not an
 * empty poll, and the rest of a quiet LineTo (counted, position moved) that
 * the inline part did not do: a line longer than a step, or one from
 * outside the step box.  One call for all of them, so that the inline part
 * has a single way out and the compiler lays the quiet path out straight. */
BOOL peek_message_call(MSG* lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
DWORD move_to_call(HDC hDC, int16_t x, int16_t y);
BOOL line_to_call(HDC hDC, int16_t x, int16_t y);
BOOL line_to_rest(QuickDC* dc, int x0, int y0, int x1, int y1);

/* Whether (x, y) lies inside b.  Unsigned differences: one compare per
 * bound, and no overflow. */
inline bool in_step_box(const StepBox& b, int x, int y) {
    return static_cast<unsigned>(x) - static_cast<unsigned>(b.x0) < b.w &&
           static_cast<unsigned>(y) - static_cast<unsigned>(b.y0) < b.h;
}

}  // namespace plat_detail

#endif
