// module.h: the program's module record, generated at build time from its
// module definition (.def): NAME, DESCRIPTION, HEAPSIZE and STACKSIZE, the
// EXPORTS with their ordinals, and the version of the build.
#pragma once

#include <cstdint>

#include "desktop.h"

namespace plat {

struct ModuleRecord {
    const char* name;             // NAME: window class hint, --version
    const char* description;      // DESCRIPTION: --version
    uint32_t heap_size;           // HEAPSIZE, recorded only
    uint32_t stack_size;          // STACKSIZE, recorded only
    const char* version;          // the project's version: --version
    const ModuleExport* exports;  // EXPORTS, ended by a row of ordinal 0
    const char* usage_note;       // the program's own line at the end of --help ("" for none)
};

extern const ModuleRecord g_module;

}  // namespace plat
