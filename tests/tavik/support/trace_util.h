// trace_util.h: small helpers for reading traces in the program tests.
#pragma once

#include <sstream>
#include <string>

namespace tracetest {

// The text with the indentation its lines share removed.
inline std::string dedent(const std::string& text) {
    size_t common = std::string::npos;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        size_t b = line.find_first_not_of(' ');
        if (b != std::string::npos && b < common) common = b;
    }
    if (common == std::string::npos) return text;
    std::string out;
    std::istringstream again(text);
    while (std::getline(again, line)) out += line.substr(std::min(common, line.size())) + "\n";
    return out;
}

// How many times `what` occurs in `text`.
inline int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
    return n;
}

// The part of `text` from the first line that starts (after its
// indentation) with `head`, up to the first later line at the same
// indentation or less: one message or call with all that it caused.
inline std::string block_of(const std::string& text, const std::string& head, int nth = 0) {
    std::istringstream in(text);
    std::string line, out;
    size_t depth = std::string::npos;
    while (std::getline(in, line)) {
        size_t b = line.find_first_not_of(' ');
        if (b == std::string::npos) continue;
        if (depth == std::string::npos) {
            if (line.compare(b, head.size(), head) == 0 && nth-- == 0) {
                depth = b;
                out += line + "\n";
            }
            continue;
        }
        // the closing "< V" or "= V" line belongs to the block
        if (b < depth || (b == depth && line[b] != '<' && line[b] != '=')) break;
        out += line + "\n";
        if (b == depth) break;
    }
    return dedent(out);
}

// text with every `from` replaced by `to` (expected traces name handles as $W, $DC).
inline std::string subst(std::string text, const std::string& from, const std::string& to) {
    for (size_t p = text.find(from); p != std::string::npos; p = text.find(from, p + to.size()))
        text.replace(p, from.size(), to);
    return text;
}

// The result of the first call of `op` made by the program itself (an
// unindented line), or "" when there is none.
inline std::string result_of(const std::string& trace, const std::string& op) {
    std::istringstream in(trace);
    std::string line;
    bool open = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == ' ') continue;
        if (open && line.rfind("= ", 0) == 0) return line.substr(2);
        if (line.rfind(op + "(", 0) != 0) continue;
        size_t eq = line.rfind(") = ");
        if (eq != std::string::npos) return line.substr(eq + 4);
        open = true;
    }
    return "";
}

}  // namespace tracetest
