// entry.cpp: the whole of main(): the options, --help and --version, the
// run, and its messages on standard error, each prefixed with the program's
// name.
#include <csignal>
#include <cstdio>
#include <string>

#include "module.h"
#include "run.h"

namespace plat {

namespace {

// The name the program was started by, without its directory.
std::string program_name(const char* argv0, const ModuleRecord& module) {
    std::string s = argv0 && *argv0 ? argv0 : module.name;
    size_t slash = s.rfind('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

}  // namespace

int loader_main(int argc, char** argv, const ModuleRecord& module) {
    std::string program = program_name(argc > 0 ? argv[0] : nullptr, module);
    // Past a file-size limit a write then fails (EFBIG) instead of killing
    // the process, so the lost output is reported and its temporary removed.
    signal(SIGXFSZ, SIG_IGN);
    RunOptions opts;
    bool help = false, version = false;
    std::string err;
    if (!parse_options(argc, argv, &opts, &help, &version, &err)) {
        fprintf(stderr, "%s: %s\n", program.c_str(), err.c_str());
        return 2;
    }
    if (help) {
        std::string note = module.usage_note;
        fputs((usage(program) + (note.empty() ? "" : note + "\n")).c_str(), stdout);
        return 0;
    }
    if (version) {
        // By the name the user typed, not the module's: "tavik-place", not "PLACE".
        printf("%s %s - %s\n", program.c_str(), module.version, module.description);
        return 0;
    }
    opts.program = program;
    opts.module_name = module.name;
    set_module_exports(module.exports);
    opts.module_description = module.description;
    opts.frames_copy = module.frames_copy;
    int rc = run_program(opts, &err);
    if (!err.empty()) fprintf(stderr, "%s: %s\n", program.c_str(), err.c_str());
    fflush(nullptr);
    return rc;
}

}  // namespace plat
