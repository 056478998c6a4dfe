// queue.cpp: the message queue and the delivery of messages.
//
// A message is taken in this order: posted messages, the quit message,
// input (mouse and the frame's commands, in the order they happened), and
// last WM_PAINT, synthesised for the first window in creation order whose
// update region is not empty, again and again until it is validated.
// Sent messages call the window procedure at once.  A window that another
// program destroyed outside is destroyed before anything is taken, as a
// message sent from outside the program was delivered there.
//
// PeekMessage on an empty queue is the hot path of a long drawing: it
// tests two counts and the driver's flag, and calls the driver's poll
// only when that flag is raised.
#include <algorithm>

#include "core.h"
#include "desktop.h"
#include "driver.h"
#include "pace.h"
#include "trace.h"

namespace plat {

namespace {

// Damage only grows until this, so the step boxes made from it hold till then.
void forget_damage(Window* w) {
    w->fb.damage = kNoDamage;
    dcs_unstep(w);
}

bool matches(const MSG& m, HWND filter, UINT lo, UINT hi) {
    if (filter && m.hwnd != filter) return false;
    if ((lo || hi) && (m.message < lo || m.message > hi)) return false;
    return true;
}

// Takes the first message of q that matches.
bool take_from(std::deque<MSG>& q, MSG* out, HWND filter, UINT lo, UINT hi, bool remove) {
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (!matches(*it, filter, lo, hi)) continue;
        *out = *it;
        if (remove) q.erase(it);
        return true;
    }
    return false;
}

MSG make(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    MSG m{};
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wp;
    m.lParam = lp;
    m.time = driver().now_ms();
    m.pt = desk().queue.cursor;
    return m;
}

bool take_paint(MSG* out, HWND filter, UINT lo, UINT hi) {
    if ((lo || hi) && (WM_PAINT < lo || WM_PAINT > hi)) return false;
    for (auto& w : desk().windows) {
        if (!w->needs_paint || (filter && w->hwnd != filter)) continue;
        *out = make(w->hwnd, WM_PAINT, 0, 0);
        return true;
    }
    return false;
}

// Whether msg is a WM_PAINT that GetMessage has handed out kStalledPaints
// times in a row with nothing validated: a program whose BeginPaint keeps
// failing would take it for ever and never wait, so a script would never go
// on.  Such a run of repeats counts as a wait; the paint goes out again after it.
bool paint_stalled(const MSG& msg) {
    Queue& q = desk().queue;
    bool again = msg.message == WM_PAINT && msg.hwnd == q.paint_given && q.validations == q.paint_given_at;
    if (!again) {
        q.paint_given = msg.message == WM_PAINT ? msg.hwnd : 0;
        q.paint_given_at = q.validations;
        q.paint_repeats = 0;
        return false;
    }
    if (++q.paint_repeats < kStalledPaints) return false;
    q.paint_given = 0;
    driver().paint_stalled(msg.hwnd);
    return true;
}

}  // namespace

void present_damage() {
    // The offscreen driver has nothing to present; a real display does.
    // Forgetting the damage would also cost the drawing its step boxes.
    if (driver().present.neutral()) return;
    for (auto& w : desk().windows) {
        Framebuffer& fb = w->fb;
        Rect d{std::max(fb.damage.x0, 0), std::max(fb.damage.y0, 0), std::min(fb.damage.x1, fb.width),
               std::min(fb.damage.y1, fb.height)};
        forget_damage(w.get());
        if (!d.empty() && w->visible && !w->minimized) driver().present(w->hwnd, d);
    }
}

void discard_damage(HWND hwnd) {
    if (Window* w = window_get(hwnd)) forget_damage(w);
}

LRESULT call_window_proc(Window* w, UINT msg, WPARAM wp, LPARAM lp) {
    WNDPROC proc = w->cls->wc.lpfnWndProc;
    HWND hwnd = w->hwnd;
    trace::message(hwnd, msg, wp, lp);
    LRESULT r = proc(hwnd, msg, wp, lp);
    trace::message_result(r);
    return r;
}

LRESULT send_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = window_get(hwnd);
    return w ? call_window_proc(w, msg, wp, lp) : 0;
}

namespace {

// Brings the count of waiting messages up to date after a change.
void recount(Queue& q) {
    plat_detail::g_poll_words.queued =
        static_cast<uint32_t>(q.posted.size() + q.input.size() + q.destroys.size()) + (q.quit ? 1 : 0);
}

// Destroys the windows that another program destroyed outside, in the order told.
void carry_out_destroys(Queue& q) {
    while (!q.destroys.empty()) {
        HWND hwnd = q.destroys.front();
        q.destroys.erase(q.destroys.begin());
        recount(q);
        // Its WM_DESTROY runs program code, which may destroy it first or tell of more.
        if (window_get(hwnd)) window_destroy(hwnd);
    }
}

bool take_waiting(Queue& q, MSG* msg, HWND filter, UINT lo, UINT hi, bool remove) {
    if (take_from(q.posted, msg, filter, lo, hi, remove)) return true;
    if (q.quit && !filter) {
        *msg = make(0, WM_QUIT, static_cast<WPARAM>(q.quit_code), 0);
        if (remove) q.quit = false;
        return true;
    }
    return take_from(q.input, msg, filter, lo, hi, remove);
}

}  // namespace

bool queue_take(MSG* msg, HWND filter, UINT lo, UINT hi, bool remove) {
    Queue& q = desk().queue;
    if (!q.destroys.empty()) carry_out_destroys(q);
    bool taken = take_waiting(q, msg, filter, lo, hi, remove);
    recount(q);
    return taken || take_paint(msg, filter, lo, hi);
}

BOOL get_message(MSG* msg, HWND filter, UINT lo, UINT hi) {
    for (;;) {
        driver().poll();
        // A WM_PAINT is not removed by taking it, so a stalled one is still there after the wait.
        if (queue_take(msg, filter, lo, hi, true) && !paint_stalled(*msg)) return msg->message != WM_QUIT;
        pace_settle();  // the drawing's time is paid before the program idles
        present_damage();
        trace::flush();
        if (!driver().wait()) {
            if (g_idle_end) g_idle_end();
            // Nothing will ever come and nobody ends the run: end the loop as the quit message would.
            *msg = make(0, WM_QUIT, 0, 0);
            return FALSE;
        }
    }
}

BOOL peek_message(MSG* msg, HWND filter, UINT lo, UINT hi, UINT flags) {
    if (queue_empty()) {
        if (!g_poll_due.load(std::memory_order_relaxed)) return FALSE;
        driver().poll();
        if (queue_empty()) return FALSE;
    }
    return queue_take(msg, filter, lo, hi, (flags & PM_REMOVE) != 0);
}

BOOL post_message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (!window_get(hwnd)) return FALSE;
    desk().queue.posted.push_back(make(hwnd, msg, wp, lp));
    recount(desk().queue);
    return TRUE;
}

void post_input(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (!window_get(hwnd)) return;
    desk().queue.input.push_back(make(hwnd, msg, wp, lp));
    recount(desk().queue);
}

LONG dispatch_message(const MSG* msg) {
    if (!msg) return 0;
    Window* w = window_get(msg->hwnd);
    return w ? call_window_proc(w, msg->message, msg->wParam, msg->lParam) : 0;
}

void post_destroy(HWND hwnd) {
    Queue& q = desk().queue;
    if (!window_get(hwnd) || std::find(q.destroys.begin(), q.destroys.end(), hwnd) != q.destroys.end()) return;
    q.destroys.push_back(hwnd);
    recount(q);
}

void post_quit(int16_t code) {
    Queue& q = desk().queue;
    q.quit = true;
    q.quit_code = code;
    recount(q);
}

}  // namespace plat
