// samefile.h: the check before a run that no two of its files are one.
#pragma once

#include <string>
#include <vector>

namespace plat {

// A file the run reads or writes, and how messages name it.
struct RunFile {
    std::string path;   // "-" for the standard stream fd, where fd >= 0
    int fd;
    std::string where;  // prefix of a message about it ("" or "s.txt:3: ")
    std::string role;   // "the script", "the trace", ...
};

// False with a one-line message when two of the files are the same file:
// one file by its device and inode, or, for a name not taken yet, the same
// name once its directory is resolved.  Devices and pipes are not compared
// (writing one twice spoils no file).
bool check_distinct(const std::vector<RunFile>& files, std::string* err);

}  // namespace plat
