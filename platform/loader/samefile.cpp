// samefile.cpp: files compared by identity.
#include "samefile.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "text_helpers.h"

namespace plat {

namespace {

// Compares files by device and inode, or by resolved name where nothing exists yet. check_distinct
// has identify work out an identity for each entry in turn and uses same to hold it against the
// earlier ones. A standard stream is examined through its descriptor, so one redirected to a file
// can clash with a path to that file.
bool is_stream(const RunFile& f) { return f.fd >= 0 && f.path == "-"; }

struct FileId {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string name;  // a name not taken yet, its directory resolved
};

// The identity of f; false for what is not compared.
bool identify(const RunFile& f, FileId* id) {
    struct stat st {};
    int r = is_stream(f) ? fstat(f.fd, &st) : stat(f.path.c_str(), &st);
    if (r == 0) {
        id->exists = true;
        id->dev = st.st_dev;
        id->ino = st.st_ino;
        // The identity is filled in for devices and pipes too, but false keeps it out of the
        // comparison.
        return S_ISREG(st.st_mode);
    }
    if (errno != ENOENT) return false;
    size_t slash = f.path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : f.path.substr(0, slash);
    char buf[PATH_MAX];
    // Without a slash, npos + 1 wraps to 0 and the whole path is the name.
    id->name = (realpath(dir.c_str(), buf) ? std::string(buf) : dir) + "/" + f.path.substr(slash + 1);
    return true;
}

bool same(const FileId& a, const FileId& b) {
    if (a.exists != b.exists) return false;
    return a.exists ? a.dev == b.dev && a.ino == b.ino : a.name == b.name;
}

std::string shown_path(const RunFile& f) {
    if (!is_stream(f)) return shown(f.path);
    return f.fd == 0 ? "<stdin>" : "<stderr>";
}

}  // namespace

bool check_distinct(const std::vector<RunFile>& files, std::string* err) {
    std::vector<FileId> ids(files.size());
    std::vector<bool> compared(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        compared[i] = identify(files[i], &ids[i]);
        // Looking only at earlier files meets each pair once.
        for (size_t j = 0; compared[i] && j < i; ++j) {
            if (!compared[j] || !same(ids[i], ids[j])) continue;
            *err = files[i].where + shown_path(files[i]) + ": the same file as " + files[j].role + " (" +
                   shown_path(files[j]) + ")";
            return false;
        }
    }
    return true;
}

}  // namespace plat
