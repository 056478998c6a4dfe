// marks.cpp: what each event adds to the timeline.  Start reading at on().
#include "marks.h"

#include <algorithm>

#include "clipboard.h"
#include "escape.h"
#include "trace.h"

namespace plat::tracepage {

namespace {

// The arguments of "Name(a, b, {c, d}, "e, f") = v", split at the top level.
std::vector<std::string_view> call_args(std::string_view text) {
    // The views point into text, so they are good only as long as it is. For "F(a, {c, d})" the
    // comma inside the braces is met at nest 1 and skipped, which gives "a" and "{c, d}". Text
    // with no closing parenthesis loses its last argument, since an argument is pushed only at a
    // comma or at that parenthesis.
    std::vector<std::string_view> out;
    size_t open = text.find('(');
    if (open == std::string_view::npos) return out;
    int nest = 0;
    size_t start = open + 1;
    for (size_t i = start; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            size_t used = 0;
            literal_bytes(text.substr(i), &used);
            // One less than the literal's length, because the loop's own ++i takes the last step
            // past the closing quote.
            i += used - 1;
        } else if (c == '{' || c == '(') {
            ++nest;
        } else if (c == '}' || (c == ')' && nest > 0)) {
            --nest;
        } else if ((c == ',' && nest == 0) || c == ')') {
            // The test on i keeps "F()" at no arguments rather than one empty one; an empty
            // argument before a comma still counts, so that later ones keep their positions.
            if (i > start || c == ',') out.push_back(text.substr(start, i - start));
            if (c == ')') break;
            start = i + 2;  // ", "
            i = start - 1;
        }
    }
    return out;
}

// A decimal or 0x hex integer at the start of s; 0 when there is none.
int64_t number(std::string_view s) {
    // Reading stops at the first character that is no digit of the base, so "12, x" gives 12 and
    // "0x1F" gives 31. The size test leaves a bare "0x" in base 10, where it reads as 0.
    bool neg = !s.empty() && s[0] == '-';
    if (neg) s.remove_prefix(1);
    int base = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') ? 16 : 10;
    if (base == 16) s.remove_prefix(2);
    int64_t v = 0;
    for (char c : s) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
        if (d >= base) break;
        v = v * base + d;
    }
    return neg ? -v : v;
}

std::string arg_or_empty(const std::vector<std::string_view>& a, size_t i) {
    return i < a.size() ? std::string(a[i]) : std::string();
}

// The first decimal number with a fraction in s ("0.00"), or "".
std::string reading_in(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        if (!(s[i] >= '0' && s[i] <= '9') || (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9')) continue;
        // Takes a whole run of digits at a time: in "2 of 3.50", the 2 has no point after it and
        // is passed over, and "3.50" is returned. A point with no digit after it makes no reading.
        size_t j = i;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
        if (j + 1 < s.size() && s[j] == '.' && s[j + 1] >= '0' && s[j + 1] <= '9') {
            size_t k = j + 1;
            while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
            return std::string(s.substr(i, k - i));
        }
        i = j;
    }
    return "";
}

std::string field(const char* name, std::string_view utf8) {
    // The comma comes first, so these pieces can be joined in any order after a member already
    // written. The value is escaped; name goes out as given, so it must need no escaping.
    std::string s = ",\"";
    s += name;
    s += "\":";
    json_string(s, utf8);
    return s;
}

std::string field(const char* name, int64_t v) { return ",\"" + std::string(name) + "\":" + std::to_string(v); }

std::string flag(const char* name, bool v) { return ",\"" + std::string(name) + "\":" + (v ? "true" : "false"); }

// Indexed by format number: CF_TEXT is 1 and CF_PALETTE is 9. Entry 0 is null because 0 is no
// format.
const char* const kPredefined[] = {nullptr,   "CF_TEXT", "CF_BITMAP",  "CF_METAFILEPICT", "CF_SYLK", "CF_DIF",
                                   "CF_TIFF", "CF_OEMTEXT", "CF_DIB", "CF_PALETTE"};

bool is_clipboard_op(Op op) {
    // Each of these gets a mark of its own. EnumClipboardFormats is left out since its results go
    // into the list of the repaint around it.
    return op == Op::OpenClipboard || op == Op::EmptyClipboard || op == Op::SetClipboardData ||
           op == Op::GetClipboardData || op == Op::CloseClipboard;
}

// The operations whose calls the timeline reads.
// The calls that put a unit of drawing on the screen.
bool is_drawing_op(Op op) { return op == Op::MoveTo || op == Op::LineTo || op == Op::TextOut; }

bool read_by_marks(Op op) {
    // call() drops an operation refused here before it reads the arguments, so a new case in
    // call()'s switch needs its entry here too.
    switch (op) {
        case Op::BeginPaint:
        case Op::EndPaint:
        case Op::GetDC:
        case Op::ReleaseDC:
        case Op::PeekMessage:
        case Op::SetWindowText:
        case Op::PostQuitMessage:
        case Op::EnumClipboardFormats: return true;
        default: return is_clipboard_op(op) || is_drawing_op(op);
    }
}

// An open call's mark when its result decides what it adds.
constexpr int kByResult = -2;

}  // namespace

// The number comes first, then the name where one is found: 1 gives "1 CF_TEXT". A number with no
// name stands alone.
std::string format_label(UINT fmt) {
    std::string s = std::to_string(fmt);
    const char* name = nullptr;
    if (fmt < std::size(kPredefined)) name = kPredefined[fmt];
    if (fmt == CF_OWNERDISPLAY) name = "CF_OWNERDISPLAY";
    if (fmt == CF_DSPTEXT) name = "CF_DSPTEXT";
    if (fmt == CF_DSPBITMAP) name = "CF_DSPBITMAP";
    if (fmt == CF_DSPMETAFILEPICT) name = "CF_DSPMETAFILEPICT";
    if (name) return s + " " + name;
    char buf[clip::kMaxName + 1];
    if (fmt >= clip::kFirstRegistered && clip::get_format_name(fmt, buf, sizeof buf) > 0)
        return s + " " + cp1252_to_utf8(buf);
    return s;
}

// Takes the events in trace order and keeps three stacks by them: calls_ (calls whose result is
// awaited), deliveries_ (messages being handled) and paints_ (indices of open paint marks). A call
// dropped from calls_ without a result leaves its mark as it was, with no "ok" added.
void Marker::on(const Event& e) {
    // A line at a depth ends every call deeper than it, and at its own
    // depth too unless it is that call's result.
    while (!calls_.empty() && (calls_.back().depth > e.depth || (calls_.back().depth == e.depth && e.kind != Event::Result)))
        calls_.pop_back();
    switch (e.kind) {
        case Event::Call: call(e); break;
        case Event::Result:
            // Calls that await nothing are not in calls_, so the innermost one held may be
            // unrelated to this result; comparing the operation keeps it from being used up.
            if (!calls_.empty() && calls_.back().op == e.op) {
                // Copied before the pop, since result() takes a reference and the element is gone
                // by then.
                OpenCall c = calls_.back();
                calls_.pop_back();
                result(c, e.value, e);
            }
            break;
        case Event::Message: message(e); break;
        case Event::Return:
            // message() pushes one delivery for every message, marked or not, so each return pops
            // exactly one. A return with no delivery held is ignored.
            if (!deliveries_.empty()) {
                if (deliveries_.back().repaint >= 0) {
                    Mark& m = marks_[static_cast<size_t>(deliveries_.back().repaint)];
                    m.has_end = true;
                    m.end = e.seq;
                }
                deliveries_.pop_back();
            }
            break;
        case Event::Comment: comment(e); break;
    }
}

// Returns the mark's index, which the stacks keep in place of a reference. Unwanted marks are
// flagged dropped rather than erased, so an index goes on naming the same mark. extra must be
// empty or start with a comma, as field() and flag() make it, because write() puts it straight
// after the label.
int Marker::add(const char* kind, const Event& e, std::string label, std::string extra) {
    Mark m;
    m.kind = kind;
    m.row = e.seq;
    m.t = e.t;
    m.depth = e.depth;
    m.label = std::move(label);
    m.extra = std::move(extra);
    marks_.push_back(std::move(m));
    return static_cast<int>(marks_.size() - 1);
}

int Marker::open_paint() const { return paints_.empty() ? -1 : paints_.back(); }

// Adds what the call's line alone can tell and, where the result matters too, leaves an OpenCall
// for result() to complete.
void Marker::call(const Event& e) {
    if (!read_by_marks(e.op)) return;
    // Drawing calls are frequent and only counted, so they leave before any argument is split.
    if (is_drawing_op(e.op)) {
        drew();
        return;
    }
    // PeekMessage, once per unit of drawing, needs no arguments.
    std::vector<std::string_view> a = e.op == Op::PeekMessage ? std::vector<std::string_view>() : call_args(e.text);
    // Whatever the first argument is, read as a window. For some operations it is a format or an
    // exit code, but only the cases whose first argument is a window use the value.
    HWND hwnd = a.empty() ? 0 : static_cast<HWND>(number(a[0]));
    // What the result will concern: a mark's index, kByResult when no mark exists yet, or -1 when
    // the result is of no interest.
    int concerns = -1;
    switch (e.op) {
        case Op::BeginPaint: {
            concerns = add("paint", e, "BeginPaint");
            Mark& m = marks_.back();
            m.hwnd = hwnd;
            // The WM_PAINT being handled is already counted: a BeginPaint directly inside an
            // outermost message has level 1.
            m.level = static_cast<int>(deliveries_.size());
            paints_.push_back(concerns);
            break;
        }
        case Op::EndPaint:
            // Innermost first, so that nested paints of one window close in the right order. Marks
            // with big set came from GetDC and are left for ReleaseDC.
            for (auto it = paints_.rbegin(); it != paints_.rend(); ++it) {
                if (marks_[static_cast<size_t>(*it)].big || marks_[static_cast<size_t>(*it)].hwnd != hwnd) continue;
                close_paint(*it, e);
                // The loop must end here: close_paint() erases from paints_, which invalidates the
                // iterator.
                break;
            }
            break;
        case Op::GetDC:
            // Whether this is a paint depends on the handle returned and on the message being
            // handled, so result() adds the mark.
            concerns = kByResult;
            break;
        case Op::ReleaseDC: {
            int hdc = a.size() > 1 ? static_cast<int>(number(a[1])) : 0;
            // Matched by device context, the second argument, against the value GetDC returned. A
            // release of one that started no paint finds nothing and changes nothing.
            for (auto it = paints_.rbegin(); it != paints_.rend(); ++it) {
                if (!marks_[static_cast<size_t>(*it)].big || marks_[static_cast<size_t>(*it)].hdc != hdc) continue;
                close_paint(*it, e);
                break;
            }
            break;
        }
        // With no paint open this is -1, so the poll is not held and its result is ignored.
        case Op::PeekMessage: concerns = open_paint(); break;
        case Op::SetWindowText: {
            // Only a quoted literal is decoded; an argument shown in another way gives an empty
            // caption.
            std::string text = a.size() > 1 && !a[1].empty() && a[1][0] == '"' ? cp1252_to_utf8(literal_bytes(a[1])) : "";
            std::string reading = reading_in(text);
            std::string extra = field("hwnd", hwnd) + field("text", text);
            if (!reading.empty()) extra += field("reading", reading);
            // A caption with a fraction in it is a stopwatch mark: "Time 1.25" has the reading
            // "1.25", while "Page 3" stays a caption.
            add(reading.empty() ? "caption" : "stopwatch", e, text, extra);
            if (frame_) frame_("caption", e.seq, hwnd);
            break;
        }
        case Op::PostQuitMessage:
            add("quit", e, std::string(e.text), field("code", number(arg_or_empty(a, 0))));
            break;
        case Op::EnumClipboardFormats: concerns = kByResult; break;
        default:
            if (!is_clipboard_op(e.op)) break;
            concerns = add("clipboard", e, op_name(e.op), field("op", op_name(e.op)));
            // These two take the format as their first argument.
            if (e.op == Op::SetClipboardData || e.op == Op::GetClipboardData)
                marks_.back().extra += field("format", format_label(static_cast<UINT>(number(arg_or_empty(a, 0)))));
            break;
    }
    if (concerns == -1) return;
    // The call's own line and time go along, because GetDC's mark is made later but must start at
    // the call.
    OpenCall c{e.op, e.depth, concerns, hwnd, e.seq, e.t};
    // A result on the call's own line is used at once; otherwise the call waits for a Result
    // event.
    if (e.has_value)
        result(c, e.value, e);
    else
        calls_.push_back(c);
}

void Marker::result(const OpenCall& c, std::string_view value, const Event& e) {
    int64_t v = number(value);
    switch (c.op) {
        case Op::BeginPaint:
            if (v == 0) {  // no paint after all
                // Out of paints_ as well, or later polls and drawing would be counted for a paint
                // that did not start.
                std::erase(paints_, c.mark);
                marks_[static_cast<size_t>(c.mark)].dropped = true;
            }
            break;
        case Op::GetDC: {
            bool in_paint_message = !deliveries_.empty() && deliveries_.back().msg == WM_PAINT;
            // GetDC starts a paint only directly under WM_PAINT and with no paint open, so a
            // device context taken during a BeginPaint paint makes no second mark.
            if (v == 0 || !in_paint_message || !paints_.empty()) break;
            Event at = e;  // the paint starts at the call's line, wherever its result came
            at.seq = c.seq;
            at.t = c.t;
            at.depth = c.depth;
            int m = add("paint", at, "GetDC");
            marks_.back().hwnd = c.hwnd;
            marks_.back().big = true;
            // The same narrowing as in ReleaseDC's case, so that the two values compare equal.
            marks_.back().hdc = static_cast<int>(v);
            marks_.back().level = static_cast<int>(deliveries_.size());
            paints_.push_back(m);
            break;
        }
        case Op::PeekMessage: poll(c.mark, value, c.seq); break;
        case Op::EnumClipboardFormats:
            // Zero ends the enumeration and names no format.
            if (v != 0) format(static_cast<UINT>(v));
            break;
        default:
            // What arrives here with a mark is a clipboard call.
            if (c.mark >= 0) marks_[static_cast<size_t>(c.mark)].extra += flag("ok", v != 0);
            break;
    }
}

void Marker::poll(int paint, std::string_view value, uint32_t seq) {
    // Polls divide a paint into units. An empty poll makes a unit due, and the next drawing call
    // counts it; a poll that finds a message makes none due. Empty, draw, empty, draw, found gives
    // polls 3, units 2 and found_at 3.
    if (paint < 0) return;
    Mark& m = marks_[static_cast<size_t>(paint)];
    ++m.polls;
    m.last_found = number(value) != 0;
    m.unit_due = !m.last_found;
    if (!m.last_found) return;
    m.found_at = m.polls;
    m.found_row = seq;
    // An earlier found message may have left its name here; message() fills in the one this poll
    // found.
    m.by.clear();
    m.awaiting = true;
}

// A drawing call: the first after an empty poll of the open paint draws its
// next unit (a message handled at that poll, and what it draws, is none).
void Marker::drew() {
    int paint = open_paint();
    if (paint < 0) return;
    Mark& m = marks_[static_cast<size_t>(paint)];
    if (!m.unit_due) return;
    // One unit may take several calls: MoveTo, LineTo and TextOut after a single empty poll count
    // as one.
    m.unit_due = false;
    ++m.units;
}

void Marker::close_paint(int paint, const Event& e) {
    Mark& m = marks_[static_cast<size_t>(paint)];
    m.has_end = true;
    m.end = e.seq;
    m.closed = true;
    // Off the stack before frame_ is called, so that the paint already counts as ended then.
    std::erase(paints_, paint);
    if (frame_) frame_("paint", e.seq, m.hwnd);
}

void Marker::format(UINT fmt) {
    // The enumeration belongs to the nearest WM_PAINT, even when another message is being handled
    // inside it. Formats are kept in the order they came, repeats included.
    for (auto it = deliveries_.rbegin(); it != deliveries_.rend(); ++it) {
        if (it->msg != WM_PAINT) continue;
        if (it->repaint < 0) return;
        marks_[static_cast<size_t>(it->repaint)].formats.push_back(format_label(fmt));
        return;
    }
}

void Marker::message(const Event& e) {
    // The first message delivered after a poll that found one is taken as the message found;
    // clearing awaiting keeps later ones from replacing it.
    if (int p = open_paint(); p >= 0 && marks_[static_cast<size_t>(p)].awaiting) {
        marks_[static_cast<size_t>(p)].by = trace::message_name(e.msg) ? trace::message_name(e.msg) : std::string(e.text);
        marks_[static_cast<size_t>(p)].awaiting = false;
    }
    // Read before the push, so an outermost message has level 0 and one handled inside it has
    // level 1.
    int level = static_cast<int>(deliveries_.size());
    deliveries_.push_back({e.msg, -1});
    std::string hwnd = field("hwnd", e.hwnd);
    switch (e.msg) {
        case WM_PAINT: {
            // A repaint mark only for a WM_PAINT that enumerates the clipboard; dropped at the end otherwise.
            int m = add("repaint", e, "WM_PAINT", hwnd);
            marks_.back().hwnd = e.hwnd;
            deliveries_.back().repaint = m;
            break;
        }
        case WM_LBUTTONDOWN:
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP: {
            // The coordinates are signed 16-bit halves: a low word of 0xFFFB is x = -5, as when
            // the mouse is captured and left of the window. Without the casts it would read 65531.
            int x = static_cast<int16_t>(LOWORD(e.lp)), y = static_cast<int16_t>(HIWORD(e.lp));
            const char* name = trace::message_name(e.msg);
            add("mouse", e, std::string(name) + " " + std::to_string(x) + ", " + std::to_string(y),
                field("msg", name) + field("x", x) + field("y", y) + hwnd + field("level", level) +
                    flag("nested", !paints_.empty()));
            break;
        }
        case WM_SIZE: {
            // The last state is kept per window, so a mark is added only when it changes: a second
            // SIZE_MINIMIZED adds none, nor does a first WM_SIZE of another kind.
            auto it = std::find_if(minimized_.begin(), minimized_.end(), [&](auto& p) { return p.first == e.hwnd; });
            bool was = it != minimized_.end() && it->second;
            bool now = e.wp == SIZE_MINIMIZED;
            if (now && !was) add("minimize", e, "WM_SIZE SIZE_MINIMIZED", hwnd);
            if (!now && was) add("restore", e, "WM_SIZE", hwnd);
            if (it == minimized_.end())
                minimized_.push_back({e.hwnd, now});
            else
                it->second = now;
            break;
        }
        case WM_CLOSE: add("close", e, "WM_CLOSE", hwnd); break;
        default: break;
    }
}

void Marker::comment(const Event& e) {
    constexpr std::string_view kScript = "# script line ";
    if (e.text.substr(0, kScript.size()) != kScript) return;
    std::string_view rest = e.text.substr(kScript.size());
    size_t colon = rest.find(": ");
    if (colon == std::string_view::npos) return;
    int64_t line = number(rest.substr(0, colon));
    // The comment shows the line as the trace shows text: bytes outside printable ASCII as \xHH.
    std::string text = cp1252_to_utf8(std::string(rest.substr(colon + 2)));
    add("script", e, "line " + std::to_string(line), field("line", line) + field("text", text));
    // Window 0, since a script line belongs to none.
    if (frame_) frame_("script", e.seq, 0);
}

// Writes the marks as a JSON array in two passes: the first finds, per window, the most units a
// complete paint drew, and the second writes each mark against it. Nothing is changed, so it can
// be called while paints are still open; those go out with a null end.
void Marker::write(std::string* out) const {
    // of: what a paint of the same window that ran to its end drew.
    std::vector<std::pair<HWND, uint32_t>> whole;
    for (const Mark& m : marks_) {
        // A paint counts as complete when it was closed, polled at least once and found nothing at
        // its last poll.
        if (std::string_view(m.kind) != "paint" || m.dropped || !m.closed || m.polls == 0 || m.last_found) continue;
        auto it = std::find_if(whole.begin(), whole.end(), [&](auto& p) { return p.first == m.hwnd; });
        if (it == whole.end())
            whole.push_back({m.hwnd, m.units});
        else
            it->second = std::max(it->second, m.units);
    }
    std::vector<const Mark*> order;
    for (const Mark& m : marks_)
        if (!m.dropped && (std::string_view(m.kind) != "repaint" || !m.formats.empty())) order.push_back(&m);
    // marks_ is not quite in row order: a GetDC called on row 10 whose result comes on row 12 is
    // added after a mark of row 11, but carries row 10.
    std::stable_sort(order.begin(), order.end(), [](const Mark* a, const Mark* b) { return a->row < b->row; });
    *out += '[';
    for (size_t i = 0; i < order.size(); ++i) {
        const Mark& m = *order[i];
        if (i) *out += ',';
        *out += "{\"kind\":\"";
        *out += m.kind;
        *out += "\",\"row\":" + std::to_string(m.row) + ",\"t\":" + std::to_string(m.t) + ",\"d\":" + std::to_string(m.depth);
        *out += field("label", m.label);
        *out += m.extra;
        std::string_view kind = m.kind;
        if (kind == "paint" || kind == "repaint") *out += m.has_end ? field("end", m.end) : std::string(",\"end\":null");
        if (kind == "repaint") {
            *out += ",\"formats\":[";
            for (size_t k = 0; k < m.formats.size(); ++k) {
                if (k) *out += ',';
                json_string(*out, m.formats[k]);
            }
            *out += ']';
        }
        if (kind != "paint") {
            *out += '}';
            continue;
        }
        // An open paint (a page of the run so far) has not stopped, even at a poll that found a message.
        bool stopped = m.has_end && m.polls > 0 && m.last_found;
        // Paints of the whole trace count, later ones too: one stopped after 40 units shows "of"
        // 100 if any complete paint of its window drew 100. It is null when the window had none.
        auto it = std::find_if(whole.begin(), whole.end(), [&](auto& p) { return p.first == m.hwnd; });
        *out += field("hwnd", m.hwnd) + flag("big", m.big) + field("polls", m.polls) + field("units", m.units);
        *out += m.polls && it != whole.end() ? field("of", it->second) : std::string(",\"of\":null");
        *out += std::string(",\"ended\":\"") + (!m.has_end ? "open" : stopped ? "stopped" : "end") + "\"";
        *out += stopped && !m.by.empty() ? field("by", m.by) : std::string(",\"by\":null");
        *out += stopped ? field("at", m.found_at) + field("stop", m.found_row) : std::string(",\"at\":null,\"stop\":null");
        *out += field("level", m.level) + "}";
    }
    *out += ']';
}

}  // namespace plat::tracepage
