// host.cpp: what the web build takes from its host when the process starts.
#include <sys/stat.h>

#include <emscripten.h>

namespace {

// emscripten starts every process with a umask of 0777, which would give
// each file written mode 000: the host's umask instead (node's), or the
// usual 022 in a page.
EM_JS(int, host_umask, (), {
    return typeof process !== "undefined" && process.umask ? process.umask() : 0o022;
});

__attribute__((constructor)) void take_host_umask() { umask(static_cast<mode_t>(host_umask())); }

}  // namespace
