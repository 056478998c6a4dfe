// offscreen.cpp: the offscreen driver: running the script's lines against
// the core and taking screenshots.
//
// Start reading at wait(), which the core calls whenever the program waits
// with an empty queue, and on_trigger(), which enter() calls at an armed
// call number.  run() turns one action into the core's input vocabulary.
#include "offscreen.h"

#include "driver_calls.h"
#include "png_writer.h"
#include "text_helpers.h"

namespace plat::offscreen {

namespace {

struct State {
    Script script;
    Config config;
    size_t next = 0;          // the first line not yet run
    bool done = false;        // the close request went out
    bool screenshot_taken = false;
    bool unrun_warned = false;
    bool stall_warned = false;
    uint32_t clock = 0;
    uint64_t armed_calls = 0;  // calls of its operation when the first line not yet run was armed
    // Per operation: the last `fail` line for it, and the failures left just after it ran.
    const Line* fault_line[kOpCount] = {};
    uint32_t fault_left[kOpCount] = {};
};

State g;

void warn(const std::string& text) {
    if (g.config.warn) g.config.warn(text);
}

void warn_line(const Line& l, const std::string& what) {
    warn(g.script.name + ":" + std::to_string(l.number) + ": warning: " + what);
}

// The main window, or 0 with a warning that the action had nothing to act on.
HWND target(const Line& l) {
    HWND w = main_window();
    if (!w) warn_line(l, std::string(action_name(l.action)) + ": there is no window");
    return w;
}

void refused(const Line& l, bool ok, const std::string& why) {
    if (!ok) warn_line(l, std::string(action_name(l.action)) + ": refused: " + why);
}

// A screenshot asked for and not written: the run goes on, and its exit code tells.
void lost(const std::string& text) {
    if (g.config.lost) g.config.lost(text);
}

// Writes the main window's client area to path; false with a reason.
bool screenshot_now(const std::string& path, std::string* why) {
    HWND w = main_window();
    const Framebuffer* fb = w ? window_framebuffer(w) : nullptr;
    if (!w) *why = "there is no window";
    if (w && !fb) *why = "the window has no client area";
    return fb && write_png(path, *fb, why);
}

void screenshot_action(const Line& l) {
    std::string why;
    if (!screenshot_now(l.data, &why))
        lost(g.script.name + ":" + std::to_string(l.number) + ": cannot write the screenshot " + shown(l.data) + ": " +
             why);
}

bool clipboard_add(const Line& l) {
    UINT fmt = l.format;
    if (!l.format_name.empty()) {
        fmt = clip::register_format(l.format_name.c_str());
        if (!fmt) {
            warn_line(l, "clipboard-add: cannot register the format name '" + shown(l.format_name) + "'");
            return false;
        }
    }
    std::string why;
    bool ok = clip::foreign_add(fmt, l.data.data(), l.data.size(), &why);
    refused(l, ok, why);
    return ok;
}

bool clipboard_text(const Line& l) {
    std::string why;
    bool ok = clip::foreign_empty(&why);
    if (ok) {
        std::string bytes = l.data + '\0';
        ok = clip::foreign_add(CF_TEXT, bytes.data(), bytes.size(), &why);
    }
    refused(l, ok, why);
    return ok;
}

bool clipboard_empty(const Line& l) {
    std::string why;
    bool ok = clip::foreign_empty(&why);
    refused(l, ok, why);
    return ok;
}

// With --follow-clipboard, the line's change shows as another program's
// does on a display.  It cannot come while the program holds the clipboard
// open: such a line is refused.
void clipboard_followed(const Line& l, bool changed) {
    if (g.config.follow_clipboard && changed)
        input::uncover_all("the clipboard changed: new owner script line " + std::to_string(l.number));
}

void fail(const Line& l) {
    int op = static_cast<int>(l.fail_op);
    fail_next(l.fail_op, l.fail_count);
    g.fault_line[op] = &l;
    g.fault_left[op] = g_op_state[op].fail_left;
}

UINT button_message(Action a) {
    switch (a) {
        case Action::RightDown: return WM_RBUTTONDOWN;
        case Action::RightUp: return WM_RBUTTONUP;
        case Action::MiddleDown: return WM_MBUTTONDOWN;
        default: return WM_MBUTTONUP;
    }
}

// `key A+B`: pressed in order, let go in the reverse order, as a hand does.
void chord(HWND w, const Line& l) {
    for (int i = 0; i < l.nargs; ++i) input::key(w, static_cast<UINT>(l.args[i]), true);
    for (int i = l.nargs - 1; i >= 0; --i) input::key(w, static_cast<UINT>(l.args[i]), false);
}

void run(const Line& l) {
    // A person reading the trace sees where each line ran.
    if (trace::g_on) trace::comment("script line " + std::to_string(l.number) + ": " + shown(l.source));
    std::string why;
    HWND w = 0;
    switch (l.action) {
        case Action::Close:
            if ((w = target(l))) input::close(w);
            break;
        case Action::Invalidate:
            if ((w = target(l))) {
                Rect r{l.args[0], l.args[1], l.args[0] + l.args[2], l.args[1] + l.args[3]};
                input::invalidate(w, l.nargs == 4 ? &r : nullptr);
            }
            break;
        case Action::Minimize:
            if ((w = target(l))) input::minimize(w);
            break;
        case Action::Restore:
            if ((w = target(l))) input::restore(w);
            break;
        case Action::Resize:
            if ((w = target(l))) input::resize(w, l.args[0], l.args[1]);
            break;
        case Action::MouseDown:
            if ((w = target(l))) input::mouse_down(w, l.args[0], l.args[1]);
            break;
        case Action::MouseMove:
            if ((w = target(l))) input::mouse_move(w, l.args[0], l.args[1]);
            break;
        case Action::MouseUp:
            if ((w = target(l))) input::mouse_up(w, l.args[0], l.args[1]);
            break;
        case Action::RightDown:
        case Action::RightUp:
        case Action::MiddleDown:
        case Action::MiddleUp:
            if ((w = target(l))) input::button(w, button_message(l.action), l.args[0], l.args[1]);
            break;
        case Action::KeyDown:
        case Action::KeyUp:
            if ((w = target(l))) input::key(w, static_cast<UINT>(l.args[0]), l.action == Action::KeyDown);
            break;
        case Action::Key:
            if ((w = target(l))) chord(w, l);
            break;
        case Action::ClipboardEmpty:
            clipboard_followed(l, clipboard_empty(l));
            break;
        case Action::ClipboardText:
            clipboard_followed(l, clipboard_text(l));
            break;
        case Action::ClipboardAdd:
            clipboard_followed(l, clipboard_add(l));
            break;
        case Action::ClipboardHold:
            refused(l, clip::foreign_hold(&why), why);
            break;
        case Action::ClipboardRelease:
            refused(l, clip::foreign_release(&why), why);
            break;
        case Action::Fail:
            fail(l);
            break;
        case Action::Screenshot:
            screenshot_action(l);
            break;
    }
}

const std::vector<Line>& lines() { return g.script.lines; }

bool next_is(When when) { return g.next < lines().size() && lines()[g.next].when == when; }

// Arms the trigger of the first line not yet run, if it waits for a call.
void arm() {
    if (!next_is(When::Call)) return;
    const Line& l = lines()[g.next];
    g.armed_calls = g_op_state[static_cast<int>(l.op)].calls;
    set_trigger(l.op, l.call);
}

void disarm() {
    if (!next_is(When::Call)) return;
    set_trigger(lines()[g.next].op, 0);
}

void on_trigger(Op op, uint64_t call) {
    auto waits_for_this_call = [&] {
        if (!next_is(When::Call)) return false;
        const Line& l = lines()[g.next];
        return l.op == op && l.call == call;
    };
    if (!waits_for_this_call()) return;
    set_trigger(op, 0);
    // Several lines may wait for the same call: they all run, in order.
    while (waits_for_this_call()) run(lines()[g.next++]);
    arm();
}

// The --screenshot, once: of the main window now, or of its last picture.
void final_screenshot(bool at_end) {
    if (g.config.screenshot_path.empty() || g.screenshot_taken) return;
    HWND w = main_window();
    const Framebuffer* fb = w ? window_framebuffer(w) : nullptr;
    if (!fb) fb = last_picture();
    if (!fb && !at_end) return;
    g.screenshot_taken = true;
    std::string why = "the program never had a window";
    if (!fb || !write_png(g.config.screenshot_path, *fb, &why))
        lost(shown(g.config.screenshot_path) + ": cannot write the screenshot: " + why);
}

// The script's part of a wait: true when it gave the program input.
bool script_wait() {
    if (next_is(When::Wait)) {
        run(lines()[g.next++]);
        arm();
        return true;
    }
    if (g.done) return false;
    g.done = true;
    final_screenshot(false);
    HWND w = main_window();
    if (!w) return false;
    input::close(w);
    return true;
}

bool wait() {
    g.clock += g.config.ms_per_wait;
    return script_wait();
}

uint32_t now_ms() { return g.clock; }

void paint_stalled(HWND) {
    if (g.stall_warned) return;
    g.stall_warned = true;
    warn(g.script.name + ": warning: the program takes the same WM_PAINT again and again without validating it: " +
         "taken as a wait, so that the script goes on");
}

// The script's clipboard lines are the other programs of this desktop.
bool scripted() { return g.config.scripted; }

const Driver kDriver = {
    .name = "offscreen",
    .wait = wait,
    // Its input comes only when the program waits.
    .poll = null::poll,
    .now_ms = now_ms,
    .paint_stalled = paint_stalled,
    // No display: nothing is shown, and the damage is not even worked out.
    .present = null::present,
    .caption = null::caption,
    .geometry = null::geometry,
    .destroyed = null::destroyed,
    .cascade_step = null::cascade_step,
    // The script's clipboard lines act on the desktop's clipboard directly.
    .clipboard_changed = null::clipboard_changed,
    .clipboard_sync = null::clipboard_sync,
    .clipboard_render = null::clipboard_render,
    .clipboard_closed = null::clipboard_closed,
    .clipboard_lock = null::clipboard_lock,
    .clipboard_unlock = null::clipboard_unlock,
    .clipboard_shared = scripted,
    // Each offscreen run is a desktop of its own: always a first copy.
    .copies_join = null::copies_join,
    .class_registered = null::class_registered,
    .class_find = null::class_find,
    .class_missing = null::class_missing,
};

// The script over another driver.
const Driver* g_under = &kNullDriver;
Driver g_played;

// On a display a line that waits for a call waits for the display's input
// too, so the script is done only once its last line has run.
bool played_wait() { return (!next_is(When::Call) && script_wait()) || g_under->wait(); }

}  // namespace

const Driver* driver() { return &kDriver; }

const Driver* played_on(const Driver* under) {
    g_under = under;
    g_played = *under;
    g_played.wait = played_wait;
    return &g_played;
}

bool probe(const DriverConfig&, std::string*) { return true; }

const Driver* open(const DriverConfig&, std::string*) { return &kDriver; }

void close() {}

void start(Script script, Config config) {
    g = State{};
    g.script = std::move(script);
    g.config = std::move(config);
    g_trigger_hook = on_trigger;
    while (next_is(When::Start)) run(lines()[g.next++]);
    arm();
}

void finish() {
    final_screenshot(true);
    warn_unrun();
    disarm();
    g_trigger_hook = nullptr;
}

namespace {

std::string calls(uint64_t n) { return std::to_string(n) + (n == 1 ? " call" : " calls"); }

// Why the first line not run never ran.
std::string why_unrun(const Line& l) {
    if (l.when == When::Wait) return "the program ended before it waited again";
    std::string op = op_name(l.op);
    if (g.armed_calls >= l.call) return op + " had already made " + calls(g.armed_calls) + " when its turn came";
    return "the run ended after " + calls(g_op_state[static_cast<int>(l.op)].calls) + " of " + op;
}

}  // namespace

void warn_unrun() {
    if (g.unrun_warned) return;
    g.unrun_warned = true;
    for (size_t i = g.next; i < lines().size(); ++i) {
        const Line& l = lines()[i];
        std::string why =
            i == g.next ? why_unrun(l) : "after line " + std::to_string(lines()[g.next].number) + ", which never ran";
        warn_line(l, "never ran: " + shown(l.source) + " (" + why + ")");
    }
    for (int op = 0; op < kOpCount; ++op) {
        const Line* l = g.fault_line[op];
        // Nothing was taken of the failures since the line asked for them.
        if (!l || g_op_state[op].fail_left == 0 || g_op_state[op].fail_left != g.fault_left[op]) continue;
        warn_line(*l, "fault never used: " + shown(l->source) + " (no call of " + op_name(static_cast<Op>(op)) +
                          " came after it)");
    }
}

}  // namespace plat::offscreen
