// json_writer.cpp: the trace's events as spans.  A call or a message is
// open from its line until a line at its depth or above comes (its result,
// its return, or a sibling: a call that returns nothing shown has no line
// of its own to end it).  A span is written when it ends; a call that
// enclosed nothing is held among its siblings, so that a long run of them
// can go out as one event.
#include "json_writer.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include "escape.h"
#include "frames.h"
#include "page_writer.h"

namespace plat::tracepage {

namespace {

constexpr size_t kBlock = 1 << 16;

int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void put_string(std::string& out, std::string_view bytes) { json_string(out, cp1252_to_utf8_exact(bytes)); }

// "NAME(ARGS)" split at its first parenthesis and its last.
void split_call(std::string_view text, std::string* name, std::string* args) {
    size_t open = text.find('(');
    if (open == std::string_view::npos || text.back() != ')') {
        name->assign(text);
        args->clear();
        return;
    }
    name->assign(text.substr(0, open));
    args->assign(text.substr(open + 1, text.size() - open - 2));
}

// Whether node lies on the way from `from` up to the empty stack.
bool on_path(const std::vector<frames::Node>& nodes, uint32_t from, uint32_t node) {
    for (uint32_t m = from; m; m = nodes[m].parent)
        if (m == node) return true;
    return false;
}

bool same_shape(const Shaped& a, const Shaped& b) { return a.hash == b.hash && a.shape == b.shape; }

// Appends text to a template with literal braces doubled.
void put_literal(std::string& out, std::string_view text) {
    for (char c : text) {
        out += c;
        if (c == '{' || c == '}') out += c;
    }
}

}  // namespace

JsonWriter::~JsonWriter() { out_abort(&out_); }

bool JsonWriter::open(const JsonConfig& config, std::string* err) {
    config_ = config;
    t0_ns_ = steady_ns();
    if (!out_open(config_.path, &out_, err)) return false;
    buf_ = "{\"displayTimeUnit\":\"ms\",\"traceEvents\":[";
    spill();
    return true;
}

void JsonWriter::spill() {
    if (!buf_.empty() && out_.f && !write_errno_) {
        errno = 0;
        if (fwrite(buf_.data(), 1, buf_.size(), out_.f) != buf_.size()) write_errno_ = errno ? errno : EIO;
    }
    buf_.clear();
}

// The time of the next begin or end, strictly after the last one, so that
// no two events tie: offscreen a microsecond each, on X11 real time (in
// nanoseconds, nudged on by one where the clock did not move).
uint64_t JsonWriter::stamp() {
    if (!config_.real_clock) return ++moment_;
    uint64_t now = static_cast<uint64_t>(steady_ns() - t0_ns_);
    moment_ = now > moment_ ? now : moment_ + 1;
    return moment_;
}

void JsonWriter::put_time(std::string& out, uint64_t t) const {
    if (!config_.real_clock) {
        out += std::to_string(t);
        return;
    }
    char s[32];
    snprintf(s, sizeof s, "%llu.%03llu", static_cast<unsigned long long>(t / 1000),
             static_cast<unsigned long long>(t % 1000));
    out += s;
}

void JsonWriter::head(std::string& out, const char* ph, std::string_view name, const char* cat, uint64_t ts) {
    out += "{\"name\":";
    put_string(out, name);
    out += ",\"cat\":\"";
    out += cat;
    out += "\",\"ph\":\"";
    out += ph;
    out += "\",\"ts\":";
    put_time(out, ts);
    out += ",\"pid\":1,\"tid\":";
    out += std::to_string(config_.copy ? config_.copy() : 1);
}

void JsonWriter::emit(const std::string& event) {
    if (!first_) buf_ += ',';
    first_ = false;
    buf_ += event;
    if (buf_.size() >= kBlock) spill();
}

std::string JsonWriter::span_event(const Span& s, uint64_t end) {
    std::string e;
    head(e, "X", s.name, s.cat, s.ts);
    e += ",\"dur\":";
    put_time(e, end - s.ts);
    e += ",\"args\":{\"line\":" + std::to_string(s.line) + ",\"args\":";
    put_string(e, s.args);
    if (s.has_result) {
        e += ",\"result\":";
        put_string(e, s.result);
    }
    if (s.result_line) e += ",\"result_line\":" + std::to_string(s.result_line);
    if (s.message)
        e += ",\"hwnd\":" + std::to_string(s.hwnd) + ",\"wParam\":" + std::to_string(s.wp) +
             ",\"lParam\":" + std::to_string(s.lp);
    e += "}}";
    return e;
}

// The event's stack, and the frames below the event above it; their begins
// are the stamps taken here, before the event's own.
void JsonWriter::open_frames(Span* s) {
    s->stack = trace::event_stack();
    if (!s->stack) return;
    const std::vector<frames::Node>& nodes = frames::nodes();
    uint32_t from = open_.empty() ? 0 : open_.back().stack, n = s->stack;
    while (n && !on_path(nodes, from, n)) {
        n = nodes[n].parent;
        ++s->nframes;
    }
    reserve(s->nframes);
}

// Stamps for the frames' begins or ends: the frame i levels below the
// outermost begins at ts - nframes + i and ends at end + nframes - i, so
// that they nest by time with nothing else between.
void JsonWriter::reserve(uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) stamp();
}

void JsonWriter::emit_span(const Span& s, uint64_t end) {
    emit(span_event(s, end));
    uint32_t n = s.stack;
    for (uint32_t i = s.nframes; i-- > 0; n = frames::nodes()[n].parent) {
        std::string e;
        head(e, "X", frames::nodes()[n].name, "program", s.ts - s.nframes + i);
        e += ",\"dur\":";
        put_time(e, end + s.nframes - i - (s.ts - s.nframes + i));
        e += '}';
        emit(e);
    }
}

void JsonWriter::instant(std::string_view text) {
    std::string e;
    head(e, "i", text, "line", stamp());
    e += ",\"s\":\"t\",\"args\":{\"line\":" + std::to_string(seq_) + "}}";
    emit(e);
}

// A new line at depth: what is open at it or below has ended, and the one
// above it now has something inside.
void JsonWriter::enter(int depth, bool call) {
    close_to(depth);
    if (!call || open_.size() != level_) flush_leaves();
    if (!open_.empty()) open_.back().inside = true;
}

void JsonWriter::close_to(int depth) {
    while (!open_.empty() && open_.back().depth >= depth) close_top();
}

void JsonWriter::close_top() {
    Span s = std::move(open_.back());
    open_.pop_back();
    uint64_t end = stamp();
    reserve(s.nframes);
    if (s.message || s.inside || s.result_line) {
        flush_leaves();
        emit_span(s, end);
        return;
    }
    // Within a run, the line is read with the unit's next call as the guide:
    // its numbers are all the run keeps of it.
    std::string& text = line_;
    text = s.name;
    text += '(';
    text += s.args;
    text += ')';
    if (s.has_result) {
        text += " = ";
        text += s.result;
    }
    if (run_.on && level_ == open_.size() && match_shape(text, run_.unit[run_.filled].shape, &matched_)) {
        take(std::move(s), end, matched_.nums);
        return;
    }
    Leaf l;
    if (!spare_.empty()) {
        l = std::move(spare_.back());
        spare_.pop_back();
    }
    shape_line(text, &l.shape);
    l.span = std::move(s);
    l.end = end;
    leaf(std::move(l));
}

void JsonWriter::call(int depth, Op, std::string_view text) {
    ++seq_;
    enter(depth, true);
    Span s;
    s.depth = depth;
    s.line = seq_;
    open_frames(&s);
    s.ts = stamp();
    split_call(text, &s.name, &s.args);
    open_.push_back(std::move(s));
}

void JsonWriter::call_result(std::string_view value) {
    if (open_.empty()) return;
    open_.back().has_result = true;
    open_.back().result.assign(value);
    close_top();
}

void JsonWriter::call_end() {}

void JsonWriter::line(const trace::Line& l) {
    ++seq_;
    bool closes = l.kind == trace::Line::Result || l.kind == trace::Line::Return;
    if (closes) {
        close_to(l.depth + 1);
        bool message = l.kind == trace::Line::Return;
        if (!open_.empty() && open_.back().depth == l.depth && open_.back().message == message) {
            Span& s = open_.back();
            s.has_result = true;
            s.result.assign(l.text.substr(2));  // "= value", "< value"
            s.result_line = seq_;
            close_top();
            return;
        }
    }
    enter(l.depth, false);
    if (l.kind != trace::Line::Message) {
        instant(l.text);
        return;
    }
    Span s;
    s.message = true;
    s.depth = l.depth;
    s.line = seq_;
    open_frames(&s);
    s.ts = stamp();
    split_call(l.text.substr(2), &s.name, &s.args);  // "> NAME(hwnd, wParam, lParam)"
    // Taken from the queue by a loop, or sent from inside a call.
    bool dispatched = !open_.empty() && !open_.back().message && open_.back().name == "DispatchMessage";
    s.cat = dispatched ? "queued" : "sent";
    s.hwnd = l.hwnd;
    s.msg = l.msg;
    s.wp = l.wp;
    s.lp = l.lp;
    open_.push_back(std::move(s));
}

// An input from the driver: an instant on the track, where it came.
void JsonWriter::input(const trace::Input& in) {
    flush_leaves();
    std::string e;
    head(e, "i", std::string("input: ") + in.kind, "input", stamp());
    e += ",\"s\":\"t\",\"args\":";
    input_json(e, in, seq_ + 1, 0);
    e += '}';
    emit(e);
}

// A call that enclosed nothing: it joins the run, or the siblings held.
void JsonWriter::leaf(Leaf&& l) {
    if ((run_.on || !leaves_.empty()) && level_ != open_.size()) flush_leaves();
    level_ = open_.size();
    if (run_.on) {
        if (same_shape(l.shape, run_.unit[run_.filled].shape)) {
            take(std::move(l.span), l.end, l.shape.nums);
            if (spare_.size() < 2 * kMaxUnit) spare_.push_back(std::move(l));
            return;
        }
        end_run();
    }
    leaves_.push_back(std::move(l));
    if (leaves_.size() >= kJsonFoldAt) try_fold();
}

// With kJsonFoldAt calls held: when they are all one run (a unit repeated
// from the first), the run starts; otherwise those before the longest run
// at their end go out whole.
void JsonWriter::try_fold() {
    size_t n = leaves_.size(), start = n, period = 0;
    for (size_t p = 1; p <= kMaxUnit && 2 * p <= n; ++p) {
        size_t i = n - p;
        while (i > 0 && same_shape(leaves_[i - 1].shape, leaves_[i - 1 + p].shape)) --i;
        if (n - i >= 2 * p && i < start) {
            start = i;
            period = p;
        }
    }
    if (start > 0) {
        for (size_t i = 0; i < start; ++i) write_leaf(std::move(leaves_[i]));
        leaves_.erase(leaves_.begin(), leaves_.begin() + static_cast<std::ptrdiff_t>(start));
        return;
    }
    run_ = Run{};
    run_.on = true;
    run_.unit.assign(leaves_.begin(), leaves_.begin() + static_cast<std::ptrdiff_t>(period));
    run_.spans.resize(period);
    run_.ends.resize(period);
    std::vector<Leaf> held = std::move(leaves_);
    leaves_.clear();
    for (Leaf& l : held) take(std::move(l.span), l.end, l.shape.nums);
}

// A call that matches the run's next unit call.
void JsonWriter::take(Span&& s, uint64_t end, const std::vector<int64_t>& nums) {
    std::swap(run_.spans[run_.filled], s);
    run_.ends[run_.filled] = end;
    run_.nums.insert(run_.nums.end(), nums.begin(), nums.end());
    if (++run_.filled < run_.unit.size()) return;
    run_.vals.insert(run_.vals.end(), run_.nums.begin(), run_.nums.end());
    ++run_.count;
    run_.end = end;
    run_.last = run_.spans[run_.filled - 1].line;
    run_.filled = 0;
    run_.nums.clear();
}

void JsonWriter::write_leaf(Leaf&& l) {
    emit_span(l.span, l.end);
    if (spare_.size() < 2 * kMaxUnit) spare_.push_back(std::move(l));
}

// The run as one event: its unit's lines as templates, a hole for each
// number that varies, and those numbers, repetition by repetition.
void JsonWriter::end_run() {
    Run r = std::move(run_);
    run_ = Run{};
    size_t slots = 0;
    for (const Leaf& l : r.unit) slots += l.shape.nums.size();
    std::vector<int> hole(slots, -1);
    int w = 0;
    for (size_t k = 0; k < slots; ++k)
        for (size_t i = 1; i < r.count && hole[k] < 0; ++i)
            if (r.vals[i * slots + k] != r.vals[k]) hole[k] = w++;
    std::string name = std::to_string(r.count);
    name += "\xd7 ";  // Windows-1252's multiplication sign
    for (size_t i = 0; i < r.unit.size(); ++i) {
        if (i) name += ", ";
        name += r.unit[i].span.name;
    }
    std::string e;
    head(e, "X", name, "folded", r.unit.front().span.ts);
    e += ",\"dur\":";
    put_time(e, r.end - r.unit.front().span.ts);
    e += ",\"args\":{\"line\":" + std::to_string(r.unit.front().span.line) + ",\"last\":" + std::to_string(r.last) +
         ",\"count\":" + std::to_string(r.count) + "},\"fold\":{\"unit\":[";
    size_t slot = 0;
    for (size_t i = 0; i < r.unit.size(); ++i) {
        const Shaped& s = r.unit[i].shape;
        std::string tpl;
        size_t pos = 0;
        for (size_t j = 0; j < s.nums.size(); ++j, ++slot) {
            size_t at = s.at[2 * j], len = s.at[2 * j + 1];
            put_literal(tpl, std::string_view(s.text).substr(pos, at - pos));
            if (hole[slot] >= 0) {
                tpl += '{';
                tpl += std::to_string(hole[slot]);
                tpl += '}';
            } else {
                tpl.append(s.text, at, len);
            }
            pos = at + len;
        }
        put_literal(tpl, std::string_view(s.text).substr(pos));
        if (i) e += ',';
        put_string(e, tpl);
    }
    e += "],\"w\":" + std::to_string(w) + ",\"vals\":[";
    bool first = true;
    for (size_t i = 0; i < r.count; ++i)
        for (size_t k = 0; k < slots; ++k) {
            if (hole[k] < 0) continue;
            if (!first) e += ',';
            first = false;
            e += std::to_string(r.vals[i * slots + k]);
        }
    e += "]}}";
    emit(e);
    for (size_t i = 0; i < r.filled; ++i) emit_span(r.spans[i], r.ends[i]);
}

void JsonWriter::flush_leaves() {
    if (run_.on) end_run();
    for (Leaf& l : leaves_) write_leaf(std::move(l));
    leaves_.clear();
}

bool JsonWriter::finish(std::string* err) {
    if (!out_.f) {
        *err = "not open";
        return false;
    }
    close_to(0);
    flush_leaves();
    std::string tid = std::to_string(config_.copy ? config_.copy() : 1);
    std::string meta = "{\"name\":\"process_name\",\"ph\":\"M\",\"pid\":1,\"tid\":" + tid + ",\"args\":{\"name\":";
    put_string(meta, config_.program);
    meta += "}},{\"name\":\"thread_name\",\"ph\":\"M\",\"pid\":1,\"tid\":" + tid + ",\"args\":{\"name\":";
    put_string(meta, config_.program + " (instance " + tid + ")");
    meta += "}}";
    emit(meta);
    buf_ += "],\"otherData\":{\"format\":1,\"program\":";
    put_string(buf_, config_.program);
    buf_ += ",\"clock\":";
    buf_ += config_.real_clock ? "\"real\"" : "\"order\"";
    buf_ += ",\"lines\":" + std::to_string(seq_) + ",\"fold_at\":" + std::to_string(kJsonFoldAt) + "}}\n";
    spill();
    if (write_errno_) {
        *err = strerror(write_errno_);
        out_abort(&out_);
        return false;
    }
    return out_commit(&out_, err);
}

}  // namespace plat::tracepage
