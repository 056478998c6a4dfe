// page_writer.cpp: the page's file: head, rows as they come, then the
// timeline, the pictures and the template's end.
#include "page_writer.h"

#include <cerrno>
#include <cstring>

#include "assets.h"
#include "desktop.h"
#include "frames.h"
#include "png_writer.h"
#include "text_helpers.h"
#include "escape.h"

namespace plat::tracepage {

namespace {

// The rows go to disk as the run goes, passing through buf_, while the marks and pictures gather
// in memory and are appended after the last row. open() comes first and leaves a JSON array of
// rows unclosed. A call() is then completed by call_result() or call_end(), and line() delivers
// other lines in one step. Both ways end in complete(), which feeds the folder and then the
// marker, and the marker calls back into frame() when it wants a picture. finish() closes the JSON
// and commits the file.
constexpr size_t kBlock = 1 << 16;

constexpr std::string_view kCss = "/*@PAGE_CSS@*/";
constexpr std::string_view kJs = "/*@PAGE_JS@*/";
constexpr std::string_view kData = "/*@RUN_DATA@*/";

// The template with styles and script in place, split where the run data goes.
bool split_template(std::string* head, std::string* tail, std::string* err) {
    std::string_view html = assets::html();
    size_t data = html.find(kData);
    if (data == std::string_view::npos) {
        *err = "the page template has no place for the run data";
        return false;
    }
    // Runs on each half after the split, so run-data marker text inside the inserted styles or
    // script cannot move the split. A half without a given marker is left as it is.
    auto fill = [](std::string_view part) {
        std::string s(part);
        for (auto [mark, with] : {std::pair{kCss, assets::css()}, std::pair{kJs, assets::js()}}) {
            size_t at = s.find(mark);
            if (at != std::string::npos) s.replace(at, mark.size(), with);
        }
        return s;
    };
    *head = fill(html.substr(0, data));
    *tail = fill(html.substr(data + kData.size()));
    return true;
}

// A data: URL of the window's client area as PNG, or "" when it has none.
std::string picture(const Framebuffer* fb) {
    std::string png, why;
    if (!fb || !encode_png(*fb, &png, &why)) return "";
    std::string url = "data:image/png;base64,";
    base64(url, png);
    return url;
}

}  // namespace

void input_json(std::string& out, const trace::Input& in, uint32_t row, uint32_t t) {
    out += "{\"row\":" + std::to_string(row) + ",\"t\":" + std::to_string(t) + ",\"kind\":";
    json_string(out, in.kind);
    out += ",\"hwnd\":" + std::to_string(in.hwnd) + ",\"v\":[";
    for (int i = 0; i < in.n; ++i) {
        if (i) out += ',';
        out += std::to_string(in.v[i]);
    }
    out += "],\"msg\":";
    const char* name = in.msg ? trace::message_name(in.msg) : nullptr;
    if (in.msg)
        json_string(out, name ? name : std::to_string(in.msg));
    else
        out += "null";
    out += ",\"wParam\":" + std::to_string(in.wp) + ",\"lParam\":" + std::to_string(in.lp) + ",\"none\":";
    if (in.none)
        json_string(out, in.none);
    else
        out += "null";
    out += '}';
}

bool parse_frames(const std::string& list, unsigned* frames, std::string* err) {
    *frames = 0;
    if (list == "none") return true;
    size_t start = 0;
    for (;;) {
        size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item == "paint")
            *frames |= kFramePaint;
        else if (item == "caption")
            *frames |= kFrameCaption;
        else if (item == "script")
            *frames |= kFrameScript;
        else if (item == "none") {
            *err = "bad trace page frames '" + shown(list, 40) + "' (none stands alone)";
            return false;
        } else {
            *err = "bad trace page frames '" + shown(item, 40) + "' (a comma list of paint, caption, script; or none)";
            return false;
        }
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

// The folder keeps the address of buf_ and the callback keeps this, so the object must stay where
// it was built.
PageWriter::PageWriter()
    : folder_(&buf_), marker_([this](const char* why, uint32_t seq, HWND hwnd) { frame(why, seq, hwnd); }) {}

PageWriter::~PageWriter() { out_abort(&out_); }

// Unsigned subtraction survives a wrap of the clock: from 0xFFFFFFF0 to 0x10 it gives 32.
uint32_t PageWriter::now() const { return config_.clock ? config_.clock() - t0_ : 0; }

bool PageWriter::open(const PageConfig& config, std::string* err) {
    config_ = config;
    t0_ = config_.clock ? config_.clock() : 0;
    // Offscreen, the virtual clock starts with the run: its own readings are the times.
    const bool real = config_.driver != "offscreen";
    if (!real) t0_ = 0;
    std::string head;
    if (!split_template(&head, &tail_, err) || !out_open(config_.path, &out_, err)) return false;
    buf_ = head;
    buf_ += "{\"format\":1,\"program\":{\"name\":";
    json_string(buf_, cp1252_to_utf8(config_.program));
    buf_ += ",\"module\":";
    json_string(buf_, cp1252_to_utf8(config_.module));
    buf_ += ",\"description\":";
    json_string(buf_, cp1252_to_utf8(config_.description));
    buf_ += "},\"driver\":";
    json_string(buf_, config_.driver);
    buf_ += real ? ",\"clock\":\"real\"" : ",\"clock\":\"virtual\"";
    buf_ += ",\"script\":[";
    for (size_t i = 0; i < config_.script.size(); ++i) {
        if (i) buf_ += ',';
        buf_ += "{\"line\":" + std::to_string(config_.script[i].line) + ",\"text\":";
        json_string(buf_, cp1252_to_utf8(config_.script[i].text));
        buf_ += '}';
    }
    buf_ += "],\"rows\":[";
    spill();
    return true;
}

void PageWriter::spill() {
    if (!buf_.empty() && out_.f && !write_errno_) {
        // fwrite need not set errno, so it is cleared first and a short write without a reason
        // counts as EIO. The buffer is emptied even after a failure, which keeps memory bounded
        // until finish() reports it.
        errno = 0;
        if (fwrite(buf_.data(), 1, buf_.size(), out_.f) != buf_.size()) write_errno_ = errno ? errno : EIO;
    }
    buf_.clear();
}

void PageWriter::call(int depth, Op op, std::string_view text) {
    open_ = true;
    open_depth_ = depth;
    open_op_ = op;
    open_text_.assign(text);
    open_t_ = now();
    ++seq_;
}

void PageWriter::call_result(std::string_view value) {
    open_ = false;
    size_t bare = open_text_.size();
    open_text_ += " = ";
    open_text_ += value;
    complete({Event::Call, seq_, open_depth_, open_t_, open_text_, open_op_, true,
              std::string_view(open_text_).substr(bare + 3), 0, 0, 0, 0});
}

void PageWriter::call_end() {
    open_ = false;
    complete({Event::Call, seq_, open_depth_, open_t_, open_text_, open_op_, false, {}, 0, 0, 0, 0});
}

void PageWriter::line(const trace::Line& l) {
    ++seq_;
    Event e{Event::Comment, seq_, l.depth, now(), l.text, l.op, false, {}, l.hwnd, l.msg, l.wp, l.lp};
    switch (l.kind) {
        case trace::Line::Result:
            e.kind = Event::Result;
            e.has_value = true;
            // The text must have at least its two leading characters, or substr throws.
            e.value = l.text.substr(2);  // "= value"
            break;
        case trace::Line::Message: e.kind = Event::Message; break;
        case trace::Line::Return: e.kind = Event::Return; break;
        case trace::Line::Comment: break;
    }
    complete(e);
}

void PageWriter::input(const trace::Input& in) {
    if (!inputs_.empty()) inputs_ += ',';
    input_json(inputs_, in, seq_ + 1, now());
}

// A call's line is complete at its result, or when the first line nested in
// it begins: either way inside the call, where the program's frames are
// still the call's; a message's before its window procedure runs.  So the
// stack is read here, and only for the lines that a run does not fold.
void PageWriter::complete(const Event& e) {
    bool has_stack = e.kind == Event::Call || e.kind == Event::Message;
    folder_.add(e.seq, e.depth, e.text, e.t, has_stack ? trace::event_stack : nullptr);
    marker_.on(e);
    if (buf_.size() >= kBlock) spill();
}

// The tree of the program's stacks that the rows name: node 0 (none) as
// null, every other as [PARENT, NAME].
void PageWriter::write_stacks(std::string& out) const {
    const std::vector<frames::Node>& nodes = frames::nodes();
    out += "[null";
    for (size_t i = 1; i < nodes.size(); ++i) {
        out += ",[" + std::to_string(nodes[i].parent) + ',';
        json_string(out, nodes[i].name);
        out += ']';
    }
    out += ']';
}

void PageWriter::frame(const char* why, uint32_t seq, HWND hwnd) {
    std::string_view w = why;
    unsigned want = w == "paint" ? kFramePaint : w == "caption" ? kFrameCaption : kFrameScript;
    if (!(config_.frames & want)) return;
    if (!hwnd) hwnd = main_window();
    const Framebuffer* fb = hwnd ? window_framebuffer(hwnd) : nullptr;
    if (!fb) return;
    // A caption change just after a paint's end shows the same picture: encoded once.
    bool same = fb->width == last_.width && fb->height == last_.height && fb->px == last_.px;
    if (!same) {
        last_url_ = picture(fb);
        last_.width = fb->width;
        last_.height = fb->height;
        last_.px = fb->px;
    }
    const std::string& url = last_url_;
    if (url.empty()) return;
    if (!frames_.empty()) frames_ += ',';
    frames_ += "{\"row\":" + std::to_string(seq) + ",\"why\":\"" + why + "\",\"png\":\"" + url + "\"}";
}

// What follows the rows: what needs the run so far whole, then the template's end.
void PageWriter::write_end(std::string& out, bool complete) const {
    out += "],\"lines\":" + std::to_string(seq_) + ",\"complete\":" + (complete ? "true" : "false") + ",\"marks\":";
    marker_.write(&out);
    out += ",\"inputs\":[";
    out += inputs_;
    out += "],\"frames\":[";
    out += frames_;
    out += "],\"stacks\":";
    write_stacks(out);
    out += ",\"screenshot\":";
    HWND w = main_window();
    const Framebuffer* fb = w ? window_framebuffer(w) : nullptr;
    std::string shot = picture(fb ? fb : last_picture());
    out += shot.empty() ? "null" : "\"" + shot + "\"";
    out += '}';
    out += tail_;
}

bool PageWriter::finish(std::string* err) {
    if (!out_.f) {
        *err = "not open";
        return false;
    }
    folder_.finish();
    write_end(buf_, true);
    spill();
    if (write_errno_) {
        *err = strerror(write_errno_);
        out_abort(&out_);
        return false;
    }
    return out_commit(&out_, err);
}

// The rows written so far are read back from the file; those the folder
// holds, and the call whose line is still open, are finished on copies.
bool PageWriter::so_far(std::string* html, std::string* err) {
    html->clear();
    if (!out_.f) {
        *err = "not open";
        return false;
    }
    spill();
    if (!write_errno_ && fflush(out_.f) != 0) write_errno_ = errno ? errno : EIO;
    if (write_errno_) {
        *err = strerror(write_errno_);
        return false;
    }
    if (out_.temp.empty()) {
        *err = "it goes straight to " + shown(out_.target) + ", which cannot be read back";
        return false;
    }
    FILE* f = fopen(out_.temp.c_str(), "rb");
    if (!f) {
        *err = strerror(errno);
        return false;
    }
    std::vector<char> block(kBlock);
    for (size_t n; (n = fread(block.data(), 1, block.size(), f)) > 0;) html->append(block.data(), n);
    bool read = !ferror(f);
    fclose(f);
    if (!read) {
        *err = "the page so far could not be read back";
        return false;
    }
    Folder rest(folder_, html);
    if (open_) rest.add(seq_, open_depth_, open_text_, open_t_, trace::event_stack);
    rest.finish();
    write_end(*html, false);
    return true;
}

}  // namespace plat::tracepage
