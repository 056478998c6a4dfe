// fold.h: the call tree's rows, folded as they come.
//
// Lines are held in a short window.  When the window is full, the line at
// its start either begins a run (the period, up to kMaxUnit lines, whose
// repetitions cover most of the window, at least kMinRepeats of them) or
// goes out as a plain row.  A run then takes every following line of the
// same shape (the text with its decimal numbers taken out) in O(1) each,
// keeping only the numbers; the first line that differs ends it, and the
// lines of its unfinished repetition go back to the window.  Memory beyond
// the output itself: the window and the current run's numbers that vary.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace plat::tracepage {

constexpr size_t kMaxUnit = 16;
constexpr size_t kMinRepeats = 3;
constexpr size_t kWindow = 4 * kMaxUnit;

// A line split into its shape and its numbers.
struct Shaped {
    uint32_t seq = 0;
    int depth = 0;
    uint32_t t = 0;
    uint32_t stack = 0;                // the program's frames (trace.h's event_stack), 0 for none
    std::string text;
    std::string shape;                 // text with each number as \x01 (depth included in hash)
    uint64_t hash = 0;
    std::vector<int64_t> nums;         // the numbers, in order
    std::vector<uint32_t> at;          // where each starts in text, and its length (pairs)
    bool bare = false;                 // numbers only (a run's fast path): the rest is the unit line's
};

// Splits text into shape and numbers.  A number is a decimal integer in
// canonical form (an optional '-', no leading zero) outside quoted text,
// not part of a word or a hex value; comments ("# ...") have none.
void shape_line(std::string_view text, Shaped* s);

// Whether text has the shape of want, read with want's shape as the guide
// (the fast path of a run): its numbers into s->nums, and nothing else, since
// want and the numbers give the text back.
bool match_shape(std::string_view text, const Shaped& want, Shaped* s);

class Folder {
public:
    // Rows are appended to *out as elements of a JSON array.
    explicit Folder(std::string* out) : out_(out) {}
    // A copy of other, going on into *out: other's lines held, and its run.
    Folder(const Folder& other, std::string* out) : Folder(other) { out_ = out; }

    // stack, where given, gives the line's stack (the program's frames), and
    // is asked only for a line that the running run does not take: a
    // folded run's repetitions keep none.
    void add(uint32_t seq, int depth, std::string_view text, uint32_t t, uint32_t (*stack)() = nullptr);
    // Every line held goes out.
    void finish();

private:
    struct Run {
        bool on = false;
        std::vector<Shaped> unit;      // the first repetition's lines
        size_t slots = 0;              // numbers per repetition
        // Per slot, its value in the first repetition and, once it has
        // changed, its value in every complete repetition (empty while the
        // same, so that numbers that never change cost nothing).
        std::vector<int64_t> first;
        std::vector<std::vector<int64_t>> cols;
        std::vector<Shaped> partial;   // the repetition being matched
        uint32_t count = 0;
        uint32_t t_last = 0;
    };

    void drain(bool finishing);
    void step();
    void start_run(size_t period);
    void take(Shaped&& s);             // a line that matches the run's next unit line
    void end_run();
    void plain(const Shaped& s);
    void comma();
    void recycle(Shaped&& s);

    std::string* out_;
    bool first_ = true;
    std::deque<Shaped> pending_;
    Run run_;
    std::vector<Shaped> spare_;  // lines done with, kept for their buffers' capacity
};

}  // namespace plat::tracepage
