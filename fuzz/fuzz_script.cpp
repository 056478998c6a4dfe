// fuzz_script.cpp: the offscreen script from the input.  A script that the
// parser refuses gets one readable line naming the script; one that it
// takes runs tavik's viewer with the trace on, every warning of the run
// held to the same rule and the trace to printable lines.  A screenshot
// action writes to one file in a directory of the target's own, never to
// the path that the input names.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "check.h"
#include "desktop.h"
#include "driver.h"
#include "offscreen.h"
#include "ops.h"
#include "script.h"
#include "trace.h"
#include "windows.h"

namespace {

namespace off = plat::offscreen;

std::string g_dir;   // made at start, removed at exit
std::string g_shot;  // where every screenshot of the input goes

void remove_dir() {
    unlink(g_shot.c_str());
    rmdir(g_dir.c_str());
}

// One line of printable ASCII, short enough to read: raw script bytes
// never reach the terminal, however long or strange the input.
bool readable(const std::string& s) {
    if (s.empty() || s.size() > 1024) return false;
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

void check_line(const std::string& line) {
    CHECK(readable(line));
    CHECK(line.rfind("fuzz", 0) == 0);
}

void run(off::Script script) {
    std::string trace;
    plat::desktop_init();
    plat::ops_reset();
    plat::trace::set_output(nullptr, &trace);
    plat::set_driver(off::driver());
    // No idle-end hook: a program that waits for ever gets the quit message.
    plat::g_idle_end = nullptr;
    off::Config config;
    config.warn = check_line;
    config.lost = check_line;
    off::start(std::move(script), config);
    char cmdline[] = "";
    WinMain(plat::program_instance(), 0, cmdline, SW_SHOWNORMAL);
    off::finish();
    plat::trace::set_output(nullptr, nullptr);
    plat::set_driver(nullptr);
    CHECK(printable_lines(trace));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_dir = (std::filesystem::temp_directory_path() / "fuzz_script_XXXXXX").string();
    CHECK(mkdtemp(g_dir.data()) != nullptr);
    g_shot = g_dir + "/shot.png";
    atexit(remove_dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    off::Script script;
    std::string err;
    if (!off::parse_script(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz", &script, &err)) {
        check_line(err);
        return 0;
    }
    for (off::Line& l : script.lines)
        if (l.action == off::Action::Screenshot) l.data = g_shot;
    run(std::move(script));
    return 0;
}
