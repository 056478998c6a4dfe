// page_writer.h: the trace page: a trace writer that streams the call
// tree's rows into an HTML file as the run goes (fold.h), derives the
// timeline (marks.h), takes pictures at the moments asked for, and at the
// end writes what needs the whole run and puts the file in place whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fold.h"
#include "marks.h"
#include "outfile.h"
#include "raster.h"
#include "trace.h"

namespace plat::tracepage {

// The moments at which pictures of the client area are taken.
enum Frames : unsigned { kFramePaint = 1, kFrameCaption = 2, kFrameScript = 4 };
constexpr unsigned kDefaultFrames = kFramePaint | kFrameCaption;

// A --trace-page-frames list ("paint,caption", "none") as flags; false with err.
bool parse_frames(const std::string& list, unsigned* frames, std::string* err);

// An input as a JSON object: the line it came before (row), its time, its
// kind and numbers, and the message it queued or what it did instead.
void input_json(std::string& out, const trace::Input& in, uint32_t row, uint32_t t);

struct PageConfig {
    std::string path;
    std::string program, module, description;
    // The driver, and with it the clock: virtual offscreen, real on a display.
    std::string driver = "offscreen";
    uint32_t (*clock)() = nullptr;    // milliseconds; null: 0 throughout
    unsigned frames = kDefaultFrames;
    struct ScriptLine {
        int line;
        std::string text;             // the line's bytes as written
    };
    std::vector<ScriptLine> script;
};

class PageWriter final : public trace::Writer {
public:
    PageWriter();
    ~PageWriter() override;

    // Opens the file (a temporary beside it) and writes the page's head;
    // false with a reason.
    bool open(const PageConfig& config, std::string* err);
    // Writes the rest and puts the file in place; false with a reason (the
    // target left as it was).
    bool finish(std::string* err);
    // The page of the run so far, whole, into *html, while the run goes on
    // and this writer with it (from the program's thread, between two
    // events); false with a reason.
    bool so_far(std::string* html, std::string* err);

    void call(int depth, Op op, std::string_view text) override;
    void call_result(std::string_view value) override;
    void call_end() override;
    void line(const trace::Line& l) override;
    void input(const trace::Input& in) override;

private:
    void complete(const Event& e);
    void frame(const char* why, uint32_t seq, HWND hwnd);
    void write_stacks(std::string& out) const;
    void write_end(std::string& out, bool complete) const;
    void spill();
    uint32_t now() const;

    PageConfig config_;
    OutFile out_;
    std::string buf_;        // written out as it grows past a block
    int write_errno_ = 0;    // the first write that failed; nothing is written after it
    std::string tail_;       // the template after the run data
    Folder folder_;
    Marker marker_;
    std::string frames_;     // the frames' JSON elements
    std::string inputs_;     // the inputs' JSON elements
    Framebuffer last_;       // the last picture encoded, and its data: URL
    std::string last_url_;
    uint32_t seq_ = 0;
    uint32_t t0_ = 0;
    // The call whose line is open.
    bool open_ = false;
    int open_depth_ = 0;
    Op open_op_{};
    std::string open_text_;
    uint32_t open_t_ = 0;
};

}  // namespace plat::tracepage
