// page_read.cpp: the expander of folded rows, written from the page's
// contract alone, so that it checks the writer rather than repeats it.
#include "page_read.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pageread {

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string run_data_text(const std::string& html) {
    const std::string open = "<script type=\"application/json\" id=\"run-data\">";
    size_t a = html.find(open);
    if (a == std::string::npos) return "";
    a += open.size();
    size_t b = html.find("</script>", a);
    return b == std::string::npos ? "" : html.substr(a, b - a);
}

nlohmann::json run_data(const std::string& html) { return nlohmann::json::parse(run_data_text(html)); }

namespace {

// A template line with repetition values in its {k} holes.
std::string fill_template(const std::string& tpl, const nlohmann::json& vals, size_t base) {
    std::string out;
    for (size_t i = 0; i < tpl.size(); ++i) {
        char c = tpl[i];
        if ((c == '{' || c == '}') && i + 1 < tpl.size() && tpl[i + 1] == c) {
            out += c;
            ++i;
        } else if (c == '{') {
            size_t close = tpl.find('}', i);
            size_t k = std::stoul(tpl.substr(i + 1, close - i - 1));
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

}  // namespace

std::vector<std::string> expand(const nlohmann::json& rows) {
    std::vector<std::string> out;
    for (const nlohmann::json& r : rows) {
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
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

}  // namespace pageread
