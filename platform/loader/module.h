// module.h: the program's module record, generated at build time from its
// module definition (.def): NAME, DESCRIPTION, HEAPSIZE and STACKSIZE, and
// the version of the build.
#pragma once

#include <cstdint>

namespace plat {

struct ModuleRecord {
    const char* name;         // NAME: window class hint, --version
    const char* description;  // DESCRIPTION: --version
    uint32_t heap_size;       // HEAPSIZE, recorded only
    uint32_t stack_size;      // STACKSIZE, recorded only
    const char* version;      // the project's version: --version
};

extern const ModuleRecord g_module;

}  // namespace plat
