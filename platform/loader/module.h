// module.h: the program's module record, generated at build time from its
// module definition (.def): NAME, DESCRIPTION, HEAPSIZE and STACKSIZE, the
// EXPORTS with their ordinals, and the version of the build; and the
// program's code built a second time for its frames.
#pragma once

#include <cstdint>

#include "desktop.h"

namespace plat {

// The program's code built again with every call a frame of its own (no
// inlining, no call turned into a jump), beside the optimised code: its
// WinMain and its exports, the copy's functions.  The loader runs it only
// when the frames are read, so untraced runs are the optimised code's.
using WinMainProc = int16_t(PASCAL*)(HINSTANCE, HINSTANCE, LPSTR, int16_t);

struct ProgramCopy {
    WinMainProc win_main;
    const ModuleExport* exports;  // ended by a row of ordinal 0
};

struct ModuleRecord {
    const char* name;             // NAME: window class hint, --version
    const char* description;      // DESCRIPTION: --version
    uint32_t heap_size;           // HEAPSIZE, recorded only
    uint32_t stack_size;          // STACKSIZE, recorded only
    const char* version;          // the project's version: --version
    const ModuleExport* exports;  // EXPORTS, ended by a row of ordinal 0
    const char* usage_note;       // the program's own line at the end of --help ("" for none)
    const ProgramCopy* frames_copy;  // the code built for its frames, null where the build made none
};

extern const ModuleRecord g_module;

// The copy's entry, defined in the copy (frames_copy.cpp.in), under a name
// that its renaming leaves alone.
extern "C" const ProgramCopy program_frames_copy;

}  // namespace plat
