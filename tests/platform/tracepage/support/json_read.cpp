// json_read.cpp: the trace's JSON read back into the text trace, written
// from its contract alone (the events' times and fields), not from the writer.
#include <algorithm>
#include <stdexcept>

#include "cp1252.h"
#include "page_read.h"

namespace pageread {

namespace {

using nlohmann::json;

// The run's bytes of a string: Windows-1252, the five bytes it leaves
// undefined written as the C1 controls of their own number.
std::string bytes_of(const std::string& utf8) {
    // First pass: UTF-8 to code points, for example E2 82 AC gives 2, then 0x82, then 0x20AC.
    std::u32string cps;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
        // at() throws when the string ends inside a character, so a truncated one is not read past
        // its end.
        for (int k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(utf8.at(i + k)) & 63);
        cps += cp;
        i += static_cast<size_t>(n);
    }
    std::string out;
    for (char32_t cp : cps) {
        // ASCII and 0xA0 to 0xFF have the same number in both sets. Only the rest is searched for:
        // U+20AC is found at 0x80, and U+0081 at 0x81 because the table has nothing there.
        int byte = cp < 0x80 || (cp >= 0xA0 && cp < 0x100) ? static_cast<int>(cp) : -1;
        for (int b = 0x80; b < 0xA0 && byte < 0; ++b)
            if (plat::cp1252_char(static_cast<unsigned char>(b)) == cp || (!plat::cp1252_char(static_cast<unsigned char>(b)) && cp == static_cast<char32_t>(b)))
                byte = b;
        if (byte < 0) throw std::runtime_error("a character that is no Windows-1252 byte in " + utf8);
        out += static_cast<char>(byte);
    }
    return out;
}

std::string text(const json& e, const char* key) { return bytes_of(e.at(key).get<std::string>()); }

struct Reader {
    std::vector<std::string> out;

    // Each output line passes through here. Line numbers start at 1, so a lost, repeated or
    // misplaced line throws at once instead of shifting all that follow.
    void put(size_t depth, const std::string& s, size_t line) {
        if (line != out.size() + 1)
            throw std::runtime_error("line " + std::to_string(line) + " where " + std::to_string(out.size() + 1) + " was due: " + s);
        out.push_back(std::string(2 * depth, ' ') + s);
    }

    void begin(const json& e, size_t depth) {
        const json& a = e.at("args");
        std::string cat = e.at("cat");
        if (e.at("ph") == "i") return put(depth, text(e, "name"), a.at("line"));
        if (cat == "folded") {
            const json& f = e.at("fold");
            size_t line = a.at("line"), n = a.at("count"), w = f.at("w");
            if (f.at("vals").size() != n * w) throw std::runtime_error("folded values of the wrong size");
            for (size_t i = 0; i < n; ++i)
                for (const json& t : f.at("unit")) put(depth, fill_template(bytes_of(t.get<std::string>()), f.at("vals"), i * w), line++);
            if (line - 1 != a.at("last")) throw std::runtime_error("a folded run's last line is wrong");
            return;
        }
        std::string s = text(e, "name") + "(" + text(a, "args") + ")";
        if (cat != "call") return put(depth, "> " + s, a.at("line"));
        // A result with no line of its own is joined to the call here; one that has result_line is
        // left to end(), since nested lines may come between.
        if (a.contains("result") && !a.contains("result_line")) s += " = " + text(a, "result");
        put(depth, s, a.at("line"));
    }

    void end(const json& e, size_t depth) {
        const json& a = e.at("args");
        if (!a.contains("result_line")) return;
        put(depth, (e.at("cat") == "call" ? "= " : "< ") + text(a, "result"), a.at("result_line"));
    }
};

}  // namespace

std::vector<std::string> expand_json(const json& trace) {
    // These point into trace, which outlives them; nothing is copied.
    std::vector<const json*> events;
    for (const json& e : trace.at("traceEvents"))
        // not inputs, nor the program's frames
        if ((e.at("ph") == "X" && e.at("cat") != "program") || (e.at("ph") == "i" && e.at("cat") == "line"))
            events.push_back(&e);
    auto ts = [](const json* e) { return e->at("ts").get<double>(); };
    auto end = [&](const json* e) { return ts(e) + (e->contains("dur") ? e->at("dur").get<double>() : 0); };
    // Outer before inner where two would start together (the writer never lets them).
    std::stable_sort(events.begin(), events.end(), [&](const json* a, const json* b) {
        // On a shared start the later end goes first, so an outer span is opened before what it
        // holds.
        return ts(a) != ts(b) ? ts(a) < ts(b) : end(a) > end(b);
    });
    Reader r;
    std::vector<const json*> open;
    for (const json* e : events) {
        // A span that ends just when the next event starts is closed first, so the two are
        // siblings. With spans 0 to 10 and 2 to 5 open, an event at 5 closes the second and is
        // written at depth 1.
        while (!open.empty() && end(open.back()) <= ts(e)) {
            const json* done = open.back();
            open.pop_back();
            r.end(*done, open.size());
        }
        r.begin(*e, open.size());
        // Instants and folded runs are complete once begun; they hold no children and must not add
        // to the depth.
        if (e->at("ph") == "X" && e->at("cat") != "folded") open.push_back(e);
    }
    // No later event closes these, so their result lines are written now, innermost first.
    while (!open.empty()) {
        const json* done = open.back();
        open.pop_back();
        r.end(*done, open.size());
    }
    return r.out;
}

}  // namespace pageread
