// trace.cpp: formatting and writing trace lines.
//
// A call line is left open after "Name(args)" so that its result can follow
// on the same line; any line written before the result first ends it.
#include "trace.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frames.h"

namespace plat::trace {

bool g_on = false;

namespace {

bool g_frames = false;         // each call and message gets the program's stack
bool g_frames_column = false;  // and the text trace shows it
uint32_t g_stack = 0;          // the stack of the event being written
bool g_stack_read = false;     // g_stack is that event's: read at the first ask
std::vector<uint32_t> g_stack_at;  // per depth, the stack of the event open there
std::string g_column;          // the text trace's column for the event

// The text trace: the events as lines of text, written as they come.
class TextWriter final : public Writer {
public:
    FILE* file = nullptr;
    std::string* text = nullptr;
    int write_errno = 0;  // the first write to file that failed; nothing is written after it

    // One write per event, as a line was before writers: an unbuffered
    // standard error gets whole pieces.
    void call(int depth, Op, std::string_view t) override {
        indent(depth);
        buf_ += t;
        emit();
        // The column ends the call's own line, after its result.
        if (g_frames_column) open_column_ = g_column;
    }
    void call_result(std::string_view value) override {
        buf_.clear();
        buf_ += " = ";
        buf_ += value;
        end_line(open_column_);
    }
    void call_end() override {
        buf_.clear();
        end_line(open_column_);
    }
    void line(const Line& l) override {
        indent(l.depth);
        buf_ += l.text;
        end_line(l.kind == Line::Message && g_frames_column ? g_column : std::string());
    }
    bool on() const { return file || text; }
    void flush() {
        if (file && !write_errno && fflush(file) != 0) write_errno = errno;
    }

private:
    std::string buf_;

    void emit() {
        if (text) *text += buf_;
        if (!file || write_errno) return;
        errno = 0;
        if (fwrite(buf_.data(), 1, buf_.size(), file) != buf_.size()) write_errno = errno ? errno : EIO;
    }
    void indent(int depth) { buf_.assign(static_cast<size_t>(depth) * 2, ' '); }
    void end_line(const std::string& column) {
        buf_ += column;
        buf_ += '\n';
        emit();
    }

    std::string open_column_;
};

TextWriter g_text_writer;
std::vector<Writer*> g_writers;  // the text writer first, when it is on

int g_depth = 0;
std::string g_line;

// One open call: which, and whether other lines came between its name and its result.
struct OpenCall {
    Op op;
    bool interrupted;
};
std::vector<OpenCall> g_open;
bool g_line_open = false;

// "  # MainWndProcS > MyDraw > kolmio x4 > CheckMessage": the frames of
// stack below those of parent, or "" for none.
std::string column(uint32_t parent, uint32_t stack) {
    std::vector<std::string> own = frames::path(stack), above = frames::path(parent);
    size_t from = above.size() <= own.size() && std::equal(above.begin(), above.end(), own.begin()) ? above.size() : 0;
    std::string s;
    for (size_t i = from; i < own.size();) {
        size_t j = i;
        while (j < own.size() && own[j] == own[i]) ++j;
        s += (s.empty() ? "  # " : " > ") + own[i];
        if (j - i > 1) s += " x" + std::to_string(j - i);
        i = j;
    }
    return s;
}

// The program's stack for the call or message about to be written at
// g_depth: read now for the column, else when a writer asks (the unwinder
// is the cost of frames, and a page does not need the lines it folds).
void note_stack() {
    if (!g_frames) return;
    g_stack_read = false;
    if (!g_frames_column) return;
    g_stack = frames::capture();
    g_stack_read = true;
    size_t d = static_cast<size_t>(g_depth);
    uint32_t parent = d > 0 && d - 1 < g_stack_at.size() ? g_stack_at[d - 1] : 0;
    g_stack_at.resize(d + 1);
    g_stack_at[d] = g_stack;
    g_column = column(parent, g_stack);
}

void update_on() {
    g_on = !g_writers.empty();
    watch_update();
}

void send_line(Line::Kind kind, std::string_view text, Op op = Op{}, HWND hwnd = 0, UINT msg = 0, WPARAM wp = 0,
               LPARAM lp = 0) {
    Line l{kind, g_depth, text, op, hwnd, msg, wp, lp};
    for (Writer* w : g_writers) w->line(l);
}

// Ends an open call line, so that a new line can start.
void break_open_line() {
    if (!g_line_open) return;
    for (Writer* w : g_writers) w->call_end();
    g_line_open = false;
    if (!g_open.empty()) g_open.back().interrupted = true;
}

void start_line() {
    break_open_line();
    g_line.clear();
}

const char kHex[] = "0123456789abcdef";

void put_hex_escape(std::string& b, unsigned char c) {
    b += "\\x";
    b += kHex[c >> 4];
    b += kHex[c & 15];
}

bool is_hex_digit(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Writes one byte of a C literal; true when it took a \xHH escape.
bool put_char_escaped(std::string& b, unsigned char c, bool after_hex) {
    switch (c) {
        case '"': b += "\\\""; return false;
        case '\\': b += "\\\\"; return false;
        case '\n': b += "\\n"; return false;
        case '\t': b += "\\t"; return false;
        case '\r': b += "\\r"; return false;
        default: break;
    }
    // A C reader would take a hex digit right after \xHH into that escape.
    if (c >= 0x20 && c < 0x7F && !(after_hex && is_hex_digit(c))) {
        b += static_cast<char>(c);
        return false;
    }
    put_hex_escape(b, c);
    return true;
}

void put_bytes(std::string& b, const char* p, size_t n) {
    constexpr size_t kMax = 120;
    b += '"';
    bool after_hex = false;
    for (size_t i = 0; i < n && i < kMax; ++i) after_hex = put_char_escaped(b, static_cast<unsigned char>(p[i]), after_hex);
    b += '"';
    // The cut marked in a comment, so that the line stays a C expression.
    if (n > kMax) b += "/*...*/";
}

void put_hex(std::string& b, uint32_t v, int digits) {
    char s[16];
    snprintf(s, sizeof s, "0x%0*X", digits, v);
    b += s;
}

// How a person reads a message's parameters: a far pointer (selector:offset)
// or two packed words in 32-bit hex, flags and commands in 16-bit hex.
enum class Shown : uint8_t { Dec, Hex16, Hex32 };
struct Shape {
    Shown wp, lp;
};

Shape shape_of(UINT msg) {
    switch (msg) {
        case WM_NCCREATE:
        case WM_CREATE:
        case WM_NCCALCSIZE:
        case WM_SETTEXT:
        case WM_GETTEXT:
        case WM_WINDOWPOSCHANGING:
        case WM_WINDOWPOSCHANGED:  // a record behind a far pointer
        case WM_SIZE:
        case WM_MOVE:
        case WM_ACTIVATE:  // two words
            return {Shown::Dec, Shown::Hex32};
        case WM_SYSCOMMAND:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:  // a command or key flags, and two words
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_SYSCHAR:  // a key or character code, and the key's packed bits
            return {Shown::Hex16, Shown::Hex32};
        default:
            return {Shown::Dec, Shown::Dec};
    }
}

void put_shown(std::string& b, Shown how, int64_t v) {
    switch (how) {
        case Shown::Dec: b += std::to_string(v); return;
        case Shown::Hex16: put_hex(b, static_cast<uint16_t>(v), 4); return;
        case Shown::Hex32: put_hex(b, static_cast<uint32_t>(v), 8); return;
    }
}

void put_params(std::string& b, UINT msg, WPARAM wp, LPARAM lp) {
    Shape shape = shape_of(msg);
    put_shown(b, shape.wp, wp);
    b += ", ";
    put_shown(b, shape.lp, lp);
}

// The symbol name of a function, without its parameter list, or "".
std::string symbol_name(const void* fn) {
    Dl_info info{};
    if (!dladdr(fn, &info) || !info.dli_sname) return "";
    int status = 0;
    char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : info.dli_sname;
    std::free(demangled);
    size_t paren = name.find('(');
    if (paren != std::string::npos) name.resize(paren);
    // Unqualified, so that the name is a C identifier.
    size_t scope = name.rfind("::");
    if (scope != std::string::npos) name.erase(0, scope + 2);
    return name;
}

}  // namespace

void set_output(FILE* file, std::string* text) {
    flush();
    g_text_writer.file = file;
    g_text_writer.text = text;
    g_text_writer.write_errno = 0;
    std::erase(g_writers, &g_text_writer);
    if (g_text_writer.on()) g_writers.insert(g_writers.begin(), &g_text_writer);
    update_on();
    g_depth = 0;
    g_line_open = false;
    g_open.clear();
    g_stack_at.clear();
}

bool set_frames(bool on, bool column, std::string* why) {
    g_frames = g_frames_column = false;
    g_stack = 0;
    g_stack_read = false;
    g_stack_at.clear();
    frames::stop();
    if (!on) return true;
    if (!frames::start(why)) return false;
    g_frames = true;
    g_frames_column = column;
    return true;
}

uint32_t event_stack() {
    if (g_frames && !g_stack_read) {
        g_stack = frames::capture();
        g_stack_read = true;
    }
    return g_frames ? g_stack : 0;
}

void attach(Writer* w) {
    g_writers.push_back(w);
    update_on();
}

void detach(Writer* w) {
    std::erase(g_writers, w);
    update_on();
}

void flush() { g_text_writer.flush(); }

int write_error() { return g_text_writer.write_errno; }

void break_line() {
    break_open_line();
    flush();
}

void put(std::string& b, int64_t v) { b += std::to_string(v); }

void put(std::string& b, const Text& t) {
    if (!t.p) {
        b += "NULL";
        return;
    }
    // Reads no further than the bytes shown and one past them.
    size_t n = 0;
    while (n <= 120 && t.p[n]) ++n;
    put_bytes(b, t.p, n);
}

void put(std::string& b, const TextN& t) {
    if (!t.p) {
        b += "NULL";
        return;
    }
    put_bytes(b, t.p, t.n > 0 ? static_cast<size_t>(t.n) : 0);
}

void put(std::string& b, const Res& r) {
    if (!r.p) {
        b += "NULL";
        return;
    }
    uintptr_t v = reinterpret_cast<uintptr_t>(r.p);
    if (v < 0x10000) {
        put(b, static_cast<int64_t>(v));
        return;
    }
    put(b, Text{r.p});
}

void put(std::string& b, const Out& o) { b += o.p ? "out" : "NULL"; }

void put(std::string& b, const Ptr& p) { b += p.p ? "ptr" : "NULL"; }

void put(std::string& b, const Proc& p) {
    if (!p.p) {
        b += "NULL";
        return;
    }
    std::string name = symbol_name(reinterpret_cast<const void*>(p.p));
    b += name.empty() ? "proc" : name;
}

void put(std::string& b, const Msg& m) {
    if (const char* name = message_name(m.m))
        b += name;
    else
        put_hex(b, m.m, 4);
}

void put(std::string& b, const Filter& f) {
    if (f.m == 0)
        b += '0';
    else
        put(b, Msg{f.m});
}

void put(std::string& b, const MsgArgs& m) {
    put(b, Msg{m.m});
    b += ", ";
    put_params(b, m.m, m.wp, m.lp);
}

void put(std::string& b, const Hex& h) { put_hex(b, h.v, h.digits); }

void put(std::string& b, const RECT* r) {
    if (!r) {
        b += "NULL";
        return;
    }
    b += '{';
    put_args(b, r->left, r->top, r->right, r->bottom);
    b += '}';
}

void put(std::string& b, const MSG* m) {
    if (!m) {
        b += "NULL";
        return;
    }
    b += '{';
    put_args(b, m->hwnd, MsgArgs{m->message, m->wParam, m->lParam}, m->time);
    b += ", {";
    put_args(b, m->pt.x, m->pt.y);
    b += "}}";
}

void put(std::string& b, const WNDCLASS* c) {
    if (!c) {
        b += "NULL";
        return;
    }
    b += '{';
    put_args(b, Hex{c->style, 4}, Proc{c->lpfnWndProc}, c->cbClsExtra, c->cbWndExtra, c->hInstance, c->hIcon, c->hCursor,
             c->hbrBackground, Res{c->lpszMenuName}, Res{c->lpszClassName});
    b += '}';
}

void put(std::string& b, const PAINTSTRUCT* ps) {
    if (!ps) {
        b += "NULL";
        return;
    }
    b += '{';
    put_args(b, ps->hdc, ps->fErase, &ps->rcPaint);
    b += '}';
}

std::string& call_line(Op op) {
    start_line();
    g_open.push_back({op, false});
    g_line += op_name(op);
    g_line += '(';
    return g_line;
}

void call_open() {
    note_stack();
    for (Writer* w : g_writers) w->call(g_depth, g_open.back().op, g_line);
    g_line_open = true;
    ++g_depth;
}

void result_text(const std::string& value) {
    if (g_open.empty()) return;  // the trace was switched on inside the call
    --g_depth;
    OpenCall c = g_open.back();
    g_open.pop_back();
    if (!c.interrupted && g_line_open) {
        for (Writer* w : g_writers) w->call_result(value);
        g_line_open = false;
        return;
    }
    start_line();
    g_line += "= " + value;
    send_line(Line::Result, g_line, c.op);
}

void result_point_slow(DWORD v) {
    std::string s = "{";
    put_args(s, static_cast<int16_t>(LOWORD(v)), static_cast<int16_t>(HIWORD(v)));
    result_text(s + "}");
}

void result_void() {
    if (g_open.empty()) return;
    --g_depth;
    g_open.pop_back();
    if (g_line_open) {
        for (Writer* w : g_writers) w->call_end();
        g_line_open = false;
    }
}

void comment(const std::string& text) {
    if (!g_on) return;
    start_line();
    g_line += "# " + text;
    send_line(Line::Comment, g_line);
}

void input(const Input& in) {
    for (Writer* w : g_writers) w->input(in);
}

void message(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (!g_on) return;
    start_line();
    g_line += "> ";
    put(g_line, Msg{msg});
    g_line += '(';
    put(g_line, hwnd);
    g_line += ", ";
    put_params(g_line, msg, wp, lp);
    g_line += ")";
    note_stack();
    send_line(Line::Message, g_line, Op{}, hwnd, msg, wp, lp);
    ++g_depth;
}

void message_result(LRESULT r) {
    if (!g_on) return;
    if (g_depth > 0) --g_depth;
    start_line();
    g_line += "< " + std::to_string(r);
    send_line(Line::Return, g_line);
}

namespace {

#define PLATFORM_MESSAGES(X) \
    X(WM_NULL)               \
    X(WM_CREATE)             \
    X(WM_DESTROY)            \
    X(WM_MOVE)               \
    X(WM_SIZE)               \
    X(WM_ACTIVATE)           \
    X(WM_SETFOCUS)           \
    X(WM_KILLFOCUS)          \
    X(WM_SETTEXT)            \
    X(WM_GETTEXT)            \
    X(WM_GETTEXTLENGTH)      \
    X(WM_PAINT)              \
    X(WM_CLOSE)              \
    X(WM_QUIT)               \
    X(WM_QUERYOPEN)          \
    X(WM_ERASEBKGND)         \
    X(WM_SHOWWINDOW)         \
    X(WM_ACTIVATEAPP)        \
    X(WM_GETMINMAXINFO)      \
    X(WM_WINDOWPOSCHANGING)  \
    X(WM_WINDOWPOSCHANGED)   \
    X(WM_NCCREATE)           \
    X(WM_NCDESTROY)          \
    X(WM_NCCALCSIZE)         \
    X(WM_NCPAINT)            \
    X(WM_NCACTIVATE)         \
    X(WM_KEYDOWN)            \
    X(WM_KEYUP)              \
    X(WM_CHAR)               \
    X(WM_SYSKEYDOWN)         \
    X(WM_SYSKEYUP)           \
    X(WM_SYSCHAR)            \
    X(WM_SYSCOMMAND)         \
    X(WM_MOUSEMOVE)          \
    X(WM_LBUTTONDOWN)        \
    X(WM_LBUTTONUP)          \
    X(WM_RBUTTONDOWN)        \
    X(WM_RBUTTONUP)          \
    X(WM_MBUTTONDOWN)        \
    X(WM_MBUTTONUP)          \
    X(WM_DESTROYCLIPBOARD)

struct MessageName {
    UINT msg;
    const char* name;
};

constexpr MessageName kMessageNames[] = {
#define PLATFORM_MESSAGE_ROW(m) {m, #m},
    PLATFORM_MESSAGES(PLATFORM_MESSAGE_ROW)
#undef PLATFORM_MESSAGE_ROW
};

// Two rows for one value would make the trace name a message wrongly.
constexpr bool all_distinct() {
    for (const MessageName& a : kMessageNames) {
        int same = 0;
        for (const MessageName& b : kMessageNames) same += a.msg == b.msg;
        if (same != 1) return false;
    }
    return true;
}
static_assert(all_distinct(), "one name row per message value");

}  // namespace

const char* message_name(UINT msg) {
    for (const MessageName& row : kMessageNames)
        if (row.msg == msg) return row.name;
    return nullptr;
}

}  // namespace plat::trace
