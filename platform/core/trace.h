// trace.h: the trace of every operation the program calls and every message
// delivered to a window procedure, one event a line, nested by two spaces.
//
//   Name(arg, arg) = VALUE           an operation; VALUE on its own line
//   = VALUE                          when other lines came in between
//   > WM_NAME(hwnd, wParam, lParam)  a message delivered
//   < VALUE                          the window procedure's result
//
// The events go to writers: the text trace (set_output) is one, and the
// loader may attach others (the trace page).  The trace is off unless a
// writer is there; every public operation checks g_on before formatting
// anything.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

#include "ops.h"
#include "windows.h"

namespace plat::trace {

extern bool g_on;

// A line that is not a call's own: what it is and, for a reader that does
// not want to parse the text, what it is about.
struct Line {
    enum Kind : uint8_t { Result, Message, Return, Comment } kind;
    int depth;              // nesting level (two spaces each in the text trace)
    std::string_view text;  // without indentation and line end
    Op op;                  // Result: the call it closes
    HWND hwnd;              // Message: the window and the message
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};

// Input a driver handed the core, and what the core made of it.  The text
// trace has no line for it (its lines are the program's own calls and
// messages); writers that tell causes take it.
struct Input {
    const char* kind;     // "expose", "mouse", "move", "size", "minimize", "restore", "close", "destroyed", "clipboard"
    HWND hwnd;            // 0 for the clipboard
    int v[4];             // expose: x0, y0, x1, y1; mouse and move: x, y; size: width, height
    int n;                // how many of v are set (an expose of the whole client area has none)
    UINT msg;             // the message it queued, 0 for none
    WPARAM wp;
    LPARAM lp;
    const char* none;     // with no message: what it did instead, or why nothing
};

// A consumer of trace events, in order.  A call's line is left open after
// "Name(args)": its result may follow on the same line, or the line ends
// (other lines come in between, or the call returns nothing shown).
class Writer {
public:
    virtual ~Writer() = default;
    virtual void call(int depth, Op op, std::string_view text) = 0;
    virtual void call_result(std::string_view value) = 0;  // " = value" on the open line
    virtual void call_end() = 0;                           // the open line ends
    virtual void line(const Line& l) = 0;
    virtual void input(const Input&) {}
};

// Where the text trace goes: a stream, a string (tests), or nowhere (both
// null).  Also starts the nesting afresh.
void set_output(FILE* file, std::string* text);
// Writers beside the text trace, called after it for every event.
void attach(Writer* w);
void detach(Writer* w);
// Writes out what the stream buffers.
void flush();
// The errno of the first write to the stream that failed (0: none); the
// trace stops writing to it there.  Cleared by set_output.
int write_error();
// Ends a call line left open, so that something else can write a line to
// the same stream (warnings when the trace goes to standard error).
void break_line();

// The program's own call stack (frames.h) at each call and message, for the
// writers (event_stack) and, with column, at the end of the text trace's
// call and message lines: "  # MainWndProcS > MyDraw > kolmio x4 >
// CheckMessage", the frames since the enclosing event's (repeats counted),
// none when there are none.  False with a one-line reason where the frames
// cannot be read; the trace then goes on without them.
bool set_frames(bool on, bool column, std::string* why);
// The program's stack at the event being handed to the writers: the call
// whose line opens, or the message delivered (for other lines, still that
// of the last such event).  0 with frames off, or no program code on the
// stack.  Read from the machine stack at the first ask for an event, so a
// writer asks from that event's callbacks (call, call_result, call_end:
// the program is still in the call; line of a message: its window procedure
// has not run yet), and only for the events it keeps.
uint32_t event_stack();

// Argument wrappers for what is not a plain integer.
struct Text {          // NUL-terminated text, at most 120 bytes shown
    const char* p;
};
struct TextN {         // exactly n bytes of text
    const char* p;
    int n;
};
struct Res {           // resource name, or a number made with MAKEINTRESOURCE
    const char* p;
};
struct Out {           // a pointer the operation writes through: "out" or NULL
    const void* p;
};
struct Ptr {           // a pointer passed in, whose target is not shown: "ptr" or NULL
    const void* p;
};
struct Proc {          // a window procedure, by its symbol name where known
    WNDPROC p;
};
struct Msg {           // a message number: its name, or 0xNNNN without one
    UINT m;
};
struct Filter {        // a message filter's bound: 0 (none) or a message
    UINT m;
};
struct MsgArgs {       // a message and its parameters, each shown as a person reads it
    UINT m;
    WPARAM wp;
    LPARAM lp;
};
struct Hex {           // styles and flags: 0x and that many hex digits
    uint32_t v;
    int digits;
};

void put(std::string& b, int64_t v);
void put(std::string& b, const Text& t);
void put(std::string& b, const TextN& t);
void put(std::string& b, const Res& r);
void put(std::string& b, const Out& o);
void put(std::string& b, const Ptr& p);
void put(std::string& b, const Proc& p);
void put(std::string& b, const Msg& m);
void put(std::string& b, const Filter& f);
void put(std::string& b, const MsgArgs& m);
void put(std::string& b, const Hex& h);
void put(std::string& b, const MSG* m);
void put(std::string& b, const WNDCLASS* c);
void put(std::string& b, const PAINTSTRUCT* ps);
void put(std::string& b, const RECT* r);

template <class T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
void put(std::string& b, T v) {
    put(b, static_cast<int64_t>(v));
}

// The buffer for the call line being built; call_open() writes it out.
std::string& call_line(Op op);
void call_open();

template <class... A>
void put_args(std::string& b, const A&... a) {
    bool first = true;
    ((b += first ? "" : ", ", first = false, put(b, a)), ...);
}

// Writes "Name(args" and opens a nesting level for the call.  The
// formatting is kept out of line, so that a hot operation with the trace off
// pays for one test and nothing else.
template <class... A>
[[gnu::noinline, gnu::cold]] void call_slow(Op op, A... a) {
    std::string& b = call_line(op);
    put_args(b, a...);
    b += ')';
    call_open();
}

// Arguments by value (all are small), so that none has to live in memory.
template <class... A>
inline void call(Op op, A... a) {
    if (g_on) [[unlikely]]
        call_slow(op, a...);
}

// Closes the call with " = value", or "= value" on a line of its own.
void result_text(const std::string& value);
void result_void();

template <class R>
[[gnu::noinline, gnu::cold]] void result_slow(R v) {
    std::string s;
    put(s, v);
    result_text(s);
}

template <class R>
inline R result(R v) {
    if (g_on) [[unlikely]]
        result_slow(v);
    return v;
}

// Pointer results: the address means nothing to a reader, so NULL or "ptr".
inline void* result_ptr(void* p) {
    if (g_on) result_text(p ? "ptr" : "NULL");
    return p;
}

// A point packed into a result (x in the low word): shown as {x, y}.
[[gnu::noinline, gnu::cold]] void result_point_slow(DWORD v);
inline DWORD result_point(DWORD v) {
    if (g_on) [[unlikely]]
        result_point_slow(v);
    return v;
}

// A comment line "# text" at the current nesting, for a person reading
// along; text is one line of printable bytes.
void comment(const std::string& text);

// Input from the driver, to the writers that take it.
void input(const Input& in);

// A message delivered to a window procedure, and the procedure's result.
void message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
void message_result(LRESULT r);

// The name of a message, or nullptr for one without a name.
const char* message_name(UINT msg);

}  // namespace plat::trace
