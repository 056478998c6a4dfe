// page_read.cpp: the expander of folded rows, written from the page's
// contract alone, so that it checks the writer rather than repeats it.
#include "page_read.h"

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pageread {

// A file that cannot be opened gives "", the same as an empty one.
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

Run run_in(const std::string& dir, const char* exe, const std::vector<std::string>& args, rlim_t file_limit) {
    std::string err = dir + "/stderr";
    pid_t pid = fork();
    if (pid == 0) {
        // The error file is opened before chdir, so that a relative dir names the same file here
        // and in the parent. A failed step leaves by _exit, which neither flushes the stdio
        // buffers copied from the parent nor runs its exit handlers.
        if (!freopen("/dev/null", "r", stdin) || !freopen(err.c_str(), "w", stderr) || chdir(dir.c_str()) != 0)
            _exit(127);
        rlimit limit{file_limit, file_limit};
        if (file_limit && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
        // The pointers borrow from exe and args, which live until execv; the list must end in a
        // null.
        std::vector<char*> argv = {const_cast<char*>(exe)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe, argv.data());
        // Reached only when execv failed.
        _exit(127);
    }
    Run r;
    int status = 0;
    // A failed fork or a death by signal leaves exit_code at -1.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    // Read only after the wait, when the program can write no more.
    r.err = slurp(err);
    return r;
}

std::vector<std::string> entries(const std::string& path) {
    std::vector<std::string> names;
    DIR* d = opendir(path.c_str());
    // A directory that cannot be opened counts as empty.
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    // readdir promises no order, and callers compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string run_data_text(const std::string& html) {
    // Matched byte for byte, attribute order included. The text ends at the first closing tag, so
    // the data must hold none of its own.
    const std::string open = "<script type=\"application/json\" id=\"run-data\">";
    size_t a = html.find(open);
    if (a == std::string::npos) return "";
    a += open.size();
    size_t b = html.find("</script>", a);
    return b == std::string::npos ? "" : html.substr(a, b - a);
}

// Without the element the text is empty, and parsing that throws too.
nlohmann::json run_data(const std::string& html) { return nlohmann::json::parse(run_data_text(html)); }

std::string fill_template(const std::string& tpl, const nlohmann::json& vals, size_t base) {
    std::string out;
    for (size_t i = 0; i < tpl.size(); ++i) {
        char c = tpl[i];
        // Doubled braces are tried before holes: in "{{{2}, {3}}}" the first two give one brace,
        // then {2} is a hole, and the last two close it.
        if ((c == '{' || c == '}') && i + 1 < tpl.size() && tpl[i + 1] == c) {
            out += c;
            ++i;
        } else if (c == '{') {
            size_t close = tpl.find('}', i);
            size_t k = std::stoul(tpl.substr(i + 1, close - i - 1));
            // With base 2 and the values 5, 6, 7, 8, the hole {1} becomes 8.
            out += std::to_string(vals.at(base + k).get<long long>());
            i = close;
        } else if (c == '}') {
            throw std::runtime_error("a lone } in template " + tpl);
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> expand(const nlohmann::json& rows) {
    std::vector<std::string> out;
    for (const nlohmann::json& r : rows) {
        // A plain row is an array of line number, depth and text; a folded one is an object.
        if (r.is_array()) {
            if (r.at(0).get<size_t>() != out.size() + 1) throw std::runtime_error("row out of order: " + r.dump());
            out.push_back(std::string(2 * r.at(1).get<size_t>(), ' ') + r.at(2).get<std::string>());
            continue;
        }
        size_t seq = r.at("seq"), n = r.at("n"), w = r.at("w"), depth = r.at("d");
        const nlohmann::json& unit = r.at("unit");
        if (seq != out.size() + 1) throw std::runtime_error("folded row out of order at " + std::to_string(seq));
        if (r.at("vals").size() != n * w) throw std::runtime_error("vals of the wrong size at " + std::to_string(seq));
        if (r.at("last").get<size_t>() != seq + n * unit.size() - 1) throw std::runtime_error("wrong last");
        for (size_t i = 0; i < n; ++i)
            for (const nlohmann::json& t : unit) out.push_back(std::string(2 * depth, ' ') + fill_template(t.get<std::string>(), r.at("vals"), i * w));
    }
    return out;
}

std::vector<std::string> lines(const std::string& trace) {
    std::vector<std::string> out;
    std::istringstream in(trace);
    // A newline at the end of the text makes no extra empty line.
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

}  // namespace pageread
