// harness.cpp: runs the WinMain linked into the test through the loader,
// with the options a user would give, and filters traces.
#include "harness.h"

#include <string_view>

#include "run.h"

namespace harness {

Run run(const std::string& script, const std::vector<std::string>& options) {
    Run r;
    std::vector<std::string> argv_text = {"test"};
    argv_text.insert(argv_text.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    plat::RunOptions opts;
    bool help = false, version = false;
    std::string err;
    if (!plat::parse_options(static_cast<int>(argv_text.size()), argv.data(), &opts, &help, &version, &err)) {
        r.exit_code = 2;
        r.err = err + "\n";
        return r;
    }
    if (opts.script_path.empty()) opts.script_text = script;
    // In-process runs are offscreen unless a test asks for another desktop.
    if (opts.platform.empty()) opts.platform = "offscreen";
    opts.trace_text = &r.trace;
    opts.messages = &r.err;
    r.exit_code = plat::run_program(opts, &err);
    if (!err.empty()) r.err += err + "\n";
    return r;
}

namespace {

// The operation or message a line names ("Name" of "Name(" or "> Name("), or "".
std::string_view named(std::string_view body) {
    if (body.substr(0, 2) == "> ") body.remove_prefix(2);
    size_t paren = body.find('(');
    return paren == std::string_view::npos ? std::string_view() : body.substr(0, paren);
}

}  // namespace

std::string filter(const std::string& trace, std::initializer_list<const char*> names) {
    std::string out;
    // kept[d]: whether the last line that opened at indentation d was kept;
    // its "= V" or "< V" line closes it at the same indentation.
    std::vector<bool> kept;
    size_t pos = 0;
    while (pos < trace.size()) {
        size_t end = trace.find('\n', pos);
        if (end == std::string::npos) end = trace.size();
        std::string_view line(trace.data() + pos, end - pos);
        pos = end + 1;
        size_t indent = line.find_first_not_of(' ');
        if (indent == std::string_view::npos) continue;
        std::string_view body = line.substr(indent);
        size_t depth = indent / 2;
        if (kept.size() <= depth) kept.resize(depth + 1, false);
        bool keep = false;
        if (body.substr(0, 2) == "= " || body.substr(0, 2) == "< ") {
            keep = kept[depth];
        } else {
            std::string_view name = named(body);
            for (const char* n : names) keep = keep || (!name.empty() && name == n);
            kept[depth] = keep;
        }
        if (keep) {
            out.append(line);
            out += '\n';
        }
    }
    return out;
}

}  // namespace harness
