// fold.cpp: shapes of lines, the window, runs, and the rows as JSON.
#include "fold.h"

#include <charconv>

#include "escape.h"

namespace plat::tracepage {

namespace {

// Folds trace lines into JSON rows, so that a block of lines repeated with only its numbers
// differing becomes one row: a template and the values that vary. Folder::add queues a shaped line
// in pending_, and drain feeds the queue to the open run or, once the window is full or the trace
// has ended, has step start a run or write a plain row. take gathers whole repetitions into
// columns; end_run writes them and puts an unfinished repetition back in the queue. Lines must
// come in order and finish last, because lines are held back until then.
bool word_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool digit(char c) { return c >= '0' && c <= '9'; }

uint64_t fnv(uint64_t h, char c) { return (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL; }

// Appends text to a template with literal braces doubled.
void put_literal(std::string& out, std::string_view text) {
    for (char c : text) {
        out += c;
        // A single brace in a template marks a hole such as {0}, so literal ones must look
        // different.
        if (c == '{' || c == '}') out += c;
    }
}

// The length of the number at text[i] (a '-' or a digit), or 0 when what
// is there would not come back the same from its value.
size_t number_at(std::string_view text, size_t i) {
    size_t j = i + (text[i] == '-');
    size_t start = j;
    while (j < text.size() && digit(text[j])) ++j;
    size_t digits = j - start;
    // Eighteen digits always fit an int64_t, which lets number_value go without an overflow check.
    // A word character right after the digits, as in 12ab, makes them part of a word.
    if (digits == 0 || digits > 18 || (j < text.size() && word_char(text[j]))) return 0;
    // 007 would come back as 7, and -0 as 0, so neither counts as a number.
    if (digits > 1 && text[start] == '0') return 0;
    if (text[i] == '-' && digits == 1 && text[start] == '0') return 0;
    return j - i;
}

int64_t number_value(std::string_view t) {
    int64_t v = 0;
    for (char c : t.substr(t[0] == '-')) v = v * 10 + (c - '0');
    return t[0] == '-' ? -v : v;
}

}  // namespace

void shape_line(std::string_view text, Shaped* s) {
    s->text.assign(text);
    s->shape.clear();
    s->nums.clear();
    s->at.clear();
    uint64_t h = fnv(0xcbf29ce484222325ULL, static_cast<char>(s->depth));
    // A line starting with "# " is shape as a whole, so its numbers never become holes and only
    // identical ones match.
    if (text.size() >= 2 && text[0] == '#' && text[1] == ' ') {
        s->shape.assign(text);
    } else {
        for (size_t i = 0; i < text.size();) {
            char c = text[i];
            if (c == '"') {  // quoted text is shape, escapes and all
                size_t j = i + 1;
                while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
                // An escape at the very end can carry j past the text, and a missing closing quote
                // leaves it there; both are cut back to the end.
                j = j < text.size() ? j + 1 : text.size();
                s->shape.append(text.substr(i, j - i));
                i = j;
                continue;
            }
            bool starts = digit(c) || (c == '-' && i + 1 < text.size() && digit(text[i + 1]));
            // A '-' after a word character is not a sign: 5-3 gives the numbers 5 and 3 with '-'
            // as shape between them.
            if (starts && (i == 0 || !word_char(text[i - 1]))) {
                if (size_t n = number_at(text, i)) {
                    s->nums.push_back(number_value(text.substr(i, n)));
                    // Each number has two entries in at, its offset and its length, so number j is
                    // found at 2 * j and 2 * j + 1.
                    s->at.push_back(static_cast<uint32_t>(i));
                    s->at.push_back(static_cast<uint32_t>(n));
                    s->shape += '\x01';
                    i += n;
                    continue;
                }
            }
            if (word_char(c)) {  // a word (or a hex value) is shape whole
                size_t j = i;
                while (j < text.size() && word_char(text[j])) ++j;
                s->shape.append(text.substr(i, j - i));
                i = j;
                continue;
            }
            s->shape += c;
            ++i;
        }
    }
    for (char c : s->shape) h = fnv(h, c);
    s->hash = h;
}

void Folder::recycle(Shaped&& s) {
    // Kept for add to reuse, so that the strings and vectors need not be allocated afresh for each
    // line; the cap bounds the memory held.
    if (spare_.size() < kWindow) spare_.push_back(std::move(s));
}

// Walks the text along a known shape without building a new one. Only nums is written, so after
// success the text, shape and positions in s are still those of an earlier use, and after failure
// nums may be half filled.
bool match_shape(std::string_view text, const Shaped& want, Shaped* s) {
    s->nums.clear();
    size_t i = 0;
    for (char c : want.shape) {
        if (c != '\x01') {
            if (i >= text.size() || text[i] != c) return false;
            ++i;
            continue;
        }
        size_t n = i < text.size() && (digit(text[i]) || text[i] == '-') ? number_at(text, i) : 0;
        if (!n) return false;
        s->nums.push_back(number_value(text.substr(i, n)));
        i += n;
    }
    return i == text.size();
}

namespace {

// A line matched by match_shape made whole again: its text from the unit
// line's with its own numbers, then its shape.
void rebuild(const Shaped& like, Shaped* s) {
    // Built apart from s because shape_line clears the numbers being read here. With a unit line
    // "row 9 of 12" and the numbers 10 and 12, the result is "row 10 of 12".
    std::string text;
    size_t pos = 0;
    for (size_t j = 0; j < like.nums.size(); ++j) {
        text.append(like.text, pos, like.at[2 * j] - pos);
        text += std::to_string(s->nums[j]);
        pos = like.at[2 * j] + like.at[2 * j + 1];
    }
    text.append(like.text, pos);
    shape_line(text, s);
    s->bare = false;
}

}  // namespace

void Folder::add(uint32_t seq, int depth, std::string_view text, uint32_t t, uint32_t (*stack)()) {
    Shaped s;
    if (!spare_.empty()) {
        s = std::move(spare_.back());
        spare_.pop_back();
    }
    s.seq = seq;
    s.depth = depth;
    s.t = t;
    s.stack = 0;
    s.bare = false;
    // The shortcut needs an empty queue, or this line would overtake those waiting. partial is
    // always shorter than unit, since take empties it when a repetition is complete, so the index
    // is in range.
    if (run_.on && pending_.empty()) {
        const Shaped& want = run_.unit[run_.partial.size()];
        if (depth == want.depth && match_shape(text, want, &s)) {
            s.bare = true;  // text and shape made again only if the run ends inside this repetition
            take(std::move(s));
            return;
        }
    }
    if (stack) s.stack = stack();
    shape_line(text, &s);
    pending_.push_back(std::move(s));
    drain(false);
}

void Folder::finish() { drain(true); }

namespace {

bool same_shape(const Shaped& a, const Shaped& b) {
    // The hash only rejects quickly; comparing the shapes themselves keeps a collision from
    // joining different lines.
    return a.hash == b.hash && a.depth == b.depth && a.shape == b.shape;
}

}  // namespace

void Folder::drain(bool finishing) {
    for (;;) {
        if (run_.on) {
            if (pending_.empty()) {
                if (!finishing) return;
                // This may put lines back in the queue, so the loop goes on to write them too.
                end_run();
                continue;
            }
            Shaped s = std::move(pending_.front());
            pending_.pop_front();
            if (same_shape(s, run_.unit[run_.partial.size()])) {
                take(std::move(s));
                continue;
            }
            // The line goes back first, so that the partial repetition end_run puts in front of it
            // keeps the original order.
            pending_.push_front(std::move(s));
            end_run();
            continue;
        }
        if (pending_.size() >= kWindow || (finishing && !pending_.empty())) {
            step();
            continue;
        }
        return;
    }
}

// The window's first line: the start of a run, or a plain row.
void Folder::step() {
    size_t best = 0, best_cover = 0;
    size_t n = pending_.size();
    for (size_t p = 1; p <= kMaxUnit && p * kMinRepeats <= n; ++p) {
        // The unit's first line is its outermost, so that it is a subtree's start.
        bool outermost = true;
        for (size_t i = 1; i < p && outermost; ++i) outermost = pending_[i].depth >= pending_[0].depth;
        if (!outermost) continue;
        size_t m = 0;
        while (m + p < n && same_shape(pending_[m], pending_[m + p])) ++m;
        // m counts lines that equal the one p further on. For A B A B A B C and p = 2, m is 4 and
        // reps is (4 + 2) / 2 = 3.
        size_t reps = (m + p) / p;
        // With equal cover the shorter unit, tried first, wins, so a line repeated alone is not
        // folded as pairs.
        if (reps >= kMinRepeats && reps * p > best_cover) {
            best = p;
            best_cover = reps * p;
        }
    }
    if (best) {
        start_run(best);
        return;
    }
    plain(pending_.front());
    recycle(std::move(pending_.front()));
    pending_.pop_front();
}

void Folder::start_run(size_t period) {
    run_ = Run{};
    run_.on = true;
    for (size_t i = 0; i < period; ++i) {
        // Copied, not moved: the same lines stay in the queue, and drain takes them as the first
        // repetitions.
        run_.unit.push_back(pending_[i]);
        run_.slots += pending_[i].nums.size();
    }
    run_.first.assign(run_.slots, 0);
    run_.cols.assign(run_.slots, {});
}

void Folder::take(Shaped&& s) {
    run_.partial.push_back(std::move(s));
    // Columns change only by whole repetitions, so one that breaks off leaves no values behind.
    if (run_.partial.size() < run_.unit.size()) return;
    size_t k = 0;
    for (const Shaped& l : run_.partial) {
        for (int64_t v : l.nums) {
            std::vector<int64_t>& col = run_.cols[k];
            if (run_.count == 0) {
                run_.first[k] = v;
            } else if (!col.empty()) {
                col.push_back(v);
            } else if (v != run_.first[k]) {  // the first change: the column until now, then this
                // A column stays empty while its number is constant. For 5, 5, 7 the third
                // repetition (count 2) fills in 5, 5 and adds 7; from then on the column grows
                // with every repetition.
                col.assign(run_.count, run_.first[k]);
                col.push_back(v);
            }
            ++k;
        }
    }
    run_.t_last = run_.partial.back().t;
    ++run_.count;
    for (Shaped& l : run_.partial) recycle(std::move(l));
    run_.partial.clear();
}

void Folder::comma() {
    if (!first_) *out_ += ',';
    first_ = false;
}

void Folder::plain(const Shaped& s) {
    comma();
    *out_ += '[';
    *out_ += std::to_string(s.seq);
    *out_ += ',';
    *out_ += std::to_string(s.depth);
    *out_ += ',';
    json_string(*out_, s.text);
    *out_ += ',';
    *out_ += std::to_string(s.t);
    // The fifth element is present only when the stack is not 0.
    if (s.stack) *out_ += ',' + std::to_string(s.stack);
    *out_ += ']';
}


void Folder::end_run() {
    // run_ is reset before lines return to the queue, so drain looks at them afresh instead of
    // matching them to the old unit.
    Run r = std::move(run_);
    run_ = Run{};
    // The unfinished repetition's lines go back to the window, in order.
    for (size_t i = r.partial.size(); i-- > 0;) {
        if (r.partial[i].bare) rebuild(r.unit[i], &r.partial[i]);
        pending_.push_front(std::move(r.partial[i]));
    }
    const Shaped& head = r.unit.front();
    // A varying number equal to an earlier one in every repetition (a
    // line's end that is the next line's start) shares its hole; only the
    // first of them has values.
    std::vector<int> hole(r.slots, -1);
    // own marks the slot whose values are written for a hole. If slots 0 and 2 have equal columns
    // and slot 1 another, the holes are 0, 1, 0 and w is 2.
    std::vector<bool> own(r.slots, false);
    int w = 0;
    for (size_t k = 0; k < r.slots; ++k) {
        if (r.cols[k].empty()) continue;  // the same in every repetition
        for (size_t j = 0; j < k && hole[k] < 0; ++j)
            if (own[j] && r.cols[j] == r.cols[k]) hole[k] = hole[j];
        if (hole[k] >= 0) continue;
        hole[k] = w++;
        own[k] = true;
    }
    comma();
    uint32_t lines = static_cast<uint32_t>(r.unit.size());
    std::string& o = *out_;
    // last relies on consecutive sequence numbers: from 10, with 4 repetitions of 3 lines, it is
    // 10 + 12 - 1 = 21.
    o += "{\"seq\":" + std::to_string(head.seq) + ",\"last\":" + std::to_string(head.seq + r.count * lines - 1) +
         ",\"d\":" + std::to_string(head.depth) + ",\"n\":" + std::to_string(r.count) + ",\"unit\":[";
    size_t slot = 0;
    for (size_t i = 0; i < r.unit.size(); ++i) {
        const Shaped& l = r.unit[i];
        // Two spaces for each level below the head. step accepts no unit with a line shallower
        // than its first, so the difference cannot be negative.
        std::string tpl(static_cast<size_t>(l.depth - head.depth) * 2, ' ');
        size_t pos = 0;
        for (size_t j = 0; j < l.nums.size(); ++j, ++slot) {
            size_t at = l.at[2 * j], len = l.at[2 * j + 1];
            put_literal(tpl, std::string_view(l.text).substr(pos, at - pos));
            if (hole[slot] >= 0) {
                tpl += '{';
                tpl += std::to_string(hole[slot]);
                tpl += '}';
            } else
                tpl.append(l.text, at, len);
            pos = at + len;
        }
        put_literal(tpl, std::string_view(l.text).substr(pos));
        if (i) o += ',';
        json_string(o, tpl);
    }
    o += "],\"w\":" + std::to_string(w) + ",\"vals\":[";
    bool first = true;
    char num[24];
    // Values are written repetition by repetition, w at a time, so value h of repetition i is at i
    // * w + h. Every owned column has exactly count entries.
    for (size_t i = 0; i < r.count; ++i) {
        for (size_t k = 0; k < r.slots; ++k) {
            if (!own[k]) continue;
            if (!first) o += ',';
            first = false;
            o.append(num, std::to_chars(num, num + sizeof num, r.cols[k][i]).ptr);
        }
    }
    o += "],\"t\":[" + std::to_string(head.t) + "," + std::to_string(r.t_last) + "]}";
}

}  // namespace plat::tracepage
