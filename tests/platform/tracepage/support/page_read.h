// page_read.h: a trace page read back: its run data as JSON, and its rows
// expanded into the text trace's lines, folded runs and all.
#pragma once

#include <sys/resource.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace pageread {

// The file's bytes.
std::string slurp(const std::string& path);

// A built program's end: its exit code (-1 when it did not exit) and what it said on standard error.
struct Run {
    int exit_code = -1;
    std::string err;
};

// Runs exe with args in dir, standard input empty, standard error kept;
// file_limit > 0 limits the size of every file it writes.
Run run_in(const std::string& dir, const char* exe, const std::vector<std::string>& args, rlim_t file_limit = 0);

// The names in a directory but . and .., sorted.
std::vector<std::string> entries(const std::string& path);

// The text inside the page's run-data element; "" when there is none.
std::string run_data_text(const std::string& html);

// The run data parsed (throws on invalid JSON).
nlohmann::json run_data(const std::string& html);

// The rows as text-trace lines, indentation included, in order; a row whose
// SEQ is not the next line's number throws.
std::vector<std::string> expand(const nlohmann::json& rows);

// The text trace's lines.
std::vector<std::string> lines(const std::string& trace);

// A folded run's template line with repetition values in its {k} holes,
// vals[base + k]; literal braces are doubled.
std::string fill_template(const std::string& tpl, const nlohmann::json& vals, size_t base);

// The trace's JSON (--trace-json) expanded back into the text trace's
// lines, from its events alone: spans nested by time, results and returns
// on their own lines where they say so, folded runs filled in, text turned
// back into the run's bytes.  A line whose number is not the next throws.
std::vector<std::string> expand_json(const nlohmann::json& trace);

}  // namespace pageread
