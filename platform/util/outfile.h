// outfile.h: output files written whole or not at all, and the check
// before a run that an output file can be written.
//
// A regular file (or a name not taken yet) is written to a temporary file
// beside it that is renamed into place only when every byte went out, so a
// failed write leaves the old file as it was.  Anything else, such as a
// device or a pipe, is written directly: renaming over it would replace it.
#pragma once

#include <cstdio>
#include <string>

namespace plat {

struct OutFile {
    FILE* f = nullptr;
    std::string target;  // where the file lands (a symbolic link's target)
    std::string temp;    // the temporary file beside it; "" when written directly
};

// Opens the output for path; false with a reason.
bool out_open(const std::string& path, OutFile* o, std::string* err);

// Closes the output and puts it in place; false with a reason, having
// removed the temporary file.
bool out_commit(OutFile* o, std::string* err);

// Closes the output and removes the temporary file: nothing lands.
void out_abort(OutFile* o);

// Whether path can be written as out_open would write it; leaves no new
// file behind.  False with a reason.
bool check_writable(const std::string& path, std::string* err);

}  // namespace plat
