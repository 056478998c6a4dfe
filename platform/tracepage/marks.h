// marks.h: the timeline, derived from the trace's events as they come.
//
// Paints are device-context sessions: BeginPaint to EndPaint, and a window
// DC (GetDC to ReleaseDC) taken while WM_PAINT is being handled outside any
// other paint (a "big" paint).  A unit of drawing is the drawing calls
// (MoveTo, LineTo, TextOut) after a PeekMessage poll inside a paint that
// found the queue empty; a paint whose last poll found a message stopped
// there.  The rest are single events: captions, mouse messages, minimise
// and restore, close, quit, clipboard operations, the formats a WM_PAINT
// enumerated, and the script's lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ops.h"
#include "windows.h"

namespace plat::tracepage {

// One complete line of the trace, with what the core knows of it.
struct Event {
    enum Kind : uint8_t { Call, Result, Message, Return, Comment } kind;
    uint32_t seq;
    int depth;
    uint32_t t;
    std::string_view text;   // the whole line, without indentation
    Op op;                   // Call, Result
    bool has_value;          // Call: its result is on its line; Result: always
    std::string_view value;  // that result
    HWND hwnd;               // Message
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};

// A picture wanted: why ("paint", "caption", "script"), at which row, of which window.
using FrameHook = std::function<void(const char* why, uint32_t seq, HWND hwnd)>;

class Marker {
public:
    explicit Marker(FrameHook frame) : frame_(std::move(frame)) {}

    void on(const Event& e);
    // Appends the marks as a JSON array, in the order of their rows.
    void write(std::string* out) const;

private:
    struct Mark {
        const char* kind;
        uint32_t row, t;
        int depth;
        std::string label;
        std::string extra;  // more fields, as JSON text starting with ','
        // paint and repaint
        bool has_end = false;
        uint32_t end = 0;
        HWND hwnd = 0;
        bool big = false;
        int hdc = 0;
        int level = 0;
        uint32_t polls = 0, units = 0, found_at = 0, found_row = 0;
        bool last_found = false, awaiting = false, closed = false, dropped = false;
        bool unit_due = false;  // an empty poll, and no drawing call since
        std::string by;
        std::vector<std::string> formats;
    };
    struct OpenCall {
        Op op;
        int depth;
        int mark;  // the mark its result concerns, or kByResult
        HWND hwnd;  // its first argument
        uint32_t seq, t;
    };
    struct Delivery {
        UINT msg;
        int repaint;  // its repaint mark, or -1
    };

    int add(const char* kind, const Event& e, std::string label, std::string extra = "");
    int open_paint() const;
    void call(const Event& e);
    void result(const OpenCall& c, std::string_view value, const Event& e);
    void message(const Event& e);
    void comment(const Event& e);
    void poll(int paint, std::string_view value, uint32_t seq);
    void drew();
    void close_paint(int paint, const Event& e);
    void format(UINT fmt);

    FrameHook frame_;
    std::vector<Mark> marks_;
    std::vector<OpenCall> calls_;
    std::vector<Delivery> deliveries_;
    std::vector<int> paints_;           // open paints, innermost last
    std::vector<std::pair<HWND, bool>> minimized_;
};

// How the view names a clipboard format: "1 CF_TEXT", "49152 Name", "512".
std::string format_label(UINT fmt);

}  // namespace plat::tracepage
