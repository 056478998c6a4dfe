// Which code a run enters: the program's WinMain, or the copy of its code
// built for its frames where they are read (a trace page, the trace's JSON,
// --trace-frames) and the executable has one; the copy's window procedures
// are then the module's exports, which the program's other copies know.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "core.h"
#include "module.h"
#include "run.h"

LRESULT CALLBACK OwnProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }
LRESULT CALLBACK CopyProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }

namespace {

// Whether a class of procedure p could go to the program's other copies.
bool exported(WNDPROC p) {
    plat::WndClass c{};
    c.wc.lpfnWndProc = p;
    plat::ClassRecord r;
    return plat::class_record_of(c, &r);
}

bool g_own_exported = false;

int16_t PASCAL CopyMain(HINSTANCE, HINSTANCE, LPSTR, int16_t) {
    g_own_exported = exported(CopyProc) && !exported(OwnProc);
    return 2;
}

const plat::ModuleExport kOwnExports[] = {{1, "OWNPROC", OwnProc}, {0, nullptr, nullptr}};
const plat::ModuleExport kCopyExports[] = {{1, "OWNPROC", CopyProc}, {0, nullptr, nullptr}};
const plat::ProgramCopy kCopy = {CopyMain, kCopyExports};

std::string temp(const char* name) { return testing::TempDir() + "entry_" + std::to_string(getpid()) + name; }

}  // namespace

int16_t PASCAL WinMain(HINSTANCE, HINSTANCE, LPSTR, int16_t) {
    g_own_exported = exported(OwnProc) && !exported(CopyProc);
    return 1;
}

namespace {

TEST(EntryChoice, TheCopyWhereTheFramesAreReadTheProgramElsewhere) {
    struct Case {
        const char* what;
        bool text, frames_column, page, json, copy;
        int entered;  // 1: WinMain, 2: the copy
    };
    const Case cases[] = {
        {"nothing traced", false, false, false, false, true, 1},
        {"a text trace", true, false, false, false, true, 1},
        {"a text trace with its frames", true, true, false, false, true, 2},
        {"a trace page", false, false, true, false, true, 2},
        {"the trace's JSON", false, false, false, true, true, 2},
        {"frames, with no copy", true, true, true, true, false, 1},
    };
    for (const Case& c : cases) {
        plat::set_module_exports(kOwnExports);
        plat::RunOptions o;
        std::string trace, messages, err;
        o.platform = "offscreen";
        o.trace_text = c.text ? &trace : nullptr;
        o.trace_frames = c.frames_column;
        o.trace_page_path = c.page ? temp(".html") : "";
        o.trace_json_path = c.json ? temp(".json") : "";
        o.frames_copy = c.copy ? &kCopy : nullptr;
        o.messages = &messages;
        g_own_exported = false;
        EXPECT_EQ(plat::run_program(o, &err), c.entered) << c.what << ": " << err;
        EXPECT_TRUE(g_own_exported) << c.what << ": the exports are not those of the code that ran";
        EXPECT_EQ(messages, "") << c.what;
    }
    std::remove(temp(".html").c_str());
    std::remove(temp(".json").c_str());
}

}  // namespace
