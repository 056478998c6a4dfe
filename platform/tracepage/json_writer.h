// json_writer.h: the run in the Trace Event Format (--trace-json), for the
// flame-graph tools people already have: one complete event ("X") per call
// and per message dispatched, nested by time, written as each ends; long
// runs of calls that repeat folded into one event with its count.  With the
// program's frames read, those between an event and the one above it are
// events of their own around it ("cat":"program"); a folded run has none.  The file
// is put in place whole, as every output.  Its contract is README.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fold.h"
#include "ops.h"
#include "outfile.h"
#include "trace.h"

namespace plat::tracepage {

// A run of calls that enclose nothing (each one line of the text trace)
// repeating a unit of up to kMaxUnit calls is written as one event, from its
// first call, once it reaches this many calls; shorter ones are written whole.
constexpr size_t kJsonFoldAt = 1024;

struct JsonConfig {
    std::string path;
    std::string program;
    bool real_clock = false;     // real time on a display; offscreen, the order of events
    HINSTANCE (*copy)() = nullptr;  // the program copy's instance: its track
};

class JsonWriter final : public trace::Writer {
public:
    JsonWriter() = default;
    ~JsonWriter() override;

    // Opens the file (a temporary beside it) and writes its head; false with a reason.
    bool open(const JsonConfig& config, std::string* err);
    // Ends what is still open, writes the rest and puts the file in place;
    // false with a reason (the target left as it was).
    bool finish(std::string* err);

    void call(int depth, Op op, std::string_view text) override;
    void call_result(std::string_view value) override;
    void call_end() override;
    void line(const trace::Line& l) override;
    void input(const trace::Input& in) override;

private:
    struct Span {
        bool message = false;
        int depth = 0;
        uint32_t line = 0;        // its line in the text trace
        uint32_t result_line = 0; // the result's own line; 0 when on the call's line or none
        uint64_t ts = 0;
        std::string name, args;   // what the line shows: NAME(ARGS)
        bool has_result = false;
        std::string result;
        bool inside = false;      // other lines came inside it
        const char* cat = "call";
        HWND hwnd = 0;
        UINT msg = 0;
        WPARAM wp = 0;
        LPARAM lp = 0;
        // The program's stack, and how many of its innermost frames lie
        // below the stack of the event above (its frames as events).
        uint32_t stack = 0, nframes = 0;
    };
    // A call that enclosed nothing, held while it may join a run.
    struct Leaf {
        Span span;                // its event is made only if it is written whole
        uint64_t end = 0;
        Shaped shape;             // its line's shape and numbers
    };
    struct Run {
        bool on = false;
        std::vector<Leaf> unit;   // the first repetition
        // The repetition being matched: its calls (slots reused, so that a
        // call costs no allocation), their ends and their numbers.
        std::vector<Span> spans;
        std::vector<uint64_t> ends;
        size_t filled = 0;
        std::vector<int64_t> nums;
        std::vector<int64_t> vals;  // every number of every complete repetition
        uint32_t count = 0;
        uint64_t end = 0;
        uint32_t last = 0;        // the last line of the last complete repetition
    };

    uint64_t stamp();
    void put_time(std::string& out, uint64_t t) const;
    void head(std::string& out, const char* ph, std::string_view name, const char* cat, uint64_t ts);
    std::string span_event(const Span& s, uint64_t end);
    void emit(const std::string& event);
    void emit_span(const Span& s, uint64_t end);
    void open_frames(Span* s);
    void reserve(uint32_t n);
    void instant(std::string_view text);
    void enter(int depth, bool call);
    void close_to(int depth);
    void close_top();
    void leaf(Leaf&& l);
    void take(Span&& s, uint64_t end, const std::vector<int64_t>& nums);
    void write_leaf(Leaf&& l);
    void try_fold();
    void end_run();
    void flush_leaves();
    void spill();

    JsonConfig config_;
    OutFile out_;
    std::string buf_;
    int write_errno_ = 0;
    bool first_ = true;        // no event written yet
    uint32_t seq_ = 0;         // the text trace's line number
    uint64_t moment_ = 0;      // offscreen: events so far; X11: nanoseconds of the last stamp
    int64_t t0_ns_ = 0;
    std::vector<Span> open_;   // the calls and messages not ended yet, outermost first
    std::vector<Leaf> leaves_; // calls that enclosed nothing, children of open_[level_ - 1]
    std::vector<Leaf> spare_;  // leaves done with, kept for their buffers' capacity
    std::string line_;         // a call's line, read against a run's unit
    Shaped matched_;           // its numbers
    size_t level_ = 0;
    Run run_;
};

}  // namespace plat::tracepage
