// outfile.cpp: output files through a temporary file beside them.
#include "outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

// The file a write to path reaches: a symbolic link is followed, so that
// the link stays and its target is replaced.
std::string resolve(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? std::string(buf) : path;
}

// Whether path is to be written directly: it exists and is not a regular file.
bool written_directly(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// A fresh temporary file in the directory of target, open for writing; -1
// with errno.
int make_temp(const std::string& target, std::string* temp) {
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    *temp = dir + "." + base + ".XXXXXX";
    return mkstemp(temp->data());
}

// The mode a new file gets (0666 less the umask), or the mode of the file replaced.
mode_t new_mode(const std::string& target) {
    struct stat st {};
    if (stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool out_open(const std::string& path, OutFile* o, std::string* err) {
    *o = OutFile{};
    if (written_directly(path)) {
        o->target = path;
        o->f = fopen(path.c_str(), "wb");
        if (!o->f) *err = strerror(errno);
        return o->f != nullptr;
    }
    o->target = resolve(path);
    int fd = make_temp(o->target, &o->temp);
    if (fd >= 0 && fchmod(fd, new_mode(o->target)) == 0 && (o->f = fdopen(fd, "wb"))) return true;
    *err = strerror(errno);
    if (fd >= 0) {
        close(fd);
        unlink(o->temp.c_str());
    }
    o->temp.clear();
    return false;
}

bool out_commit(OutFile* o, std::string* err) {
    // A write that failed before is in the stream's error flag.
    int saved = ferror(o->f) ? EIO : 0;
    if (fflush(o->f) != 0 && !saved) saved = errno;
    if (fclose(o->f) != 0 && !saved) saved = errno;
    o->f = nullptr;
    if (!saved && !o->temp.empty() && rename(o->temp.c_str(), o->target.c_str()) != 0) saved = errno;
    if (saved) {
        *err = strerror(saved);
        if (!o->temp.empty()) unlink(o->temp.c_str());
    }
    o->temp.clear();
    return !saved;
}

void out_abort(OutFile* o) {
    if (o->f) fclose(o->f);
    o->f = nullptr;
    if (!o->temp.empty()) unlink(o->temp.c_str());
    o->temp.clear();
}

bool check_writable(const std::string& path, std::string* err) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            *err = "is a directory";
            return false;
        }
        if (access(path.c_str(), W_OK) != 0) {
            *err = strerror(errno);
            return false;
        }
        if (!S_ISREG(st.st_mode)) return true;
    }
    // The write goes through a temporary file beside the target: make one.
    std::string temp;
    int fd = make_temp(resolve(path), &temp);
    if (fd < 0) {
        *err = strerror(errno);
        return false;
    }
    close(fd);
    unlink(temp.c_str());
    return true;
}

}  // namespace plat
