// page_read.h: a trace page read back: its run data as JSON, and its rows
// expanded into the text trace's lines, folded runs and all.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace pageread {

// The file's bytes.
std::string slurp(const std::string& path);

// The text inside the page's run-data element; "" when there is none.
std::string run_data_text(const std::string& html);

// The run data parsed (throws on invalid JSON).
nlohmann::json run_data(const std::string& html);

// The rows as text-trace lines, indentation included, in order; a row whose
// SEQ is not the next line's number throws.
std::vector<std::string> expand(const nlohmann::json& rows);

// The text trace's lines.
std::vector<std::string> lines(const std::string& trace);

}  // namespace pageread
