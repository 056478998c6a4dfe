// main.cpp: the process entry of every program; the loader does the rest.
// Compiled into each program, so that the program's module record is bound here.
#include "module.h"
#include "run.h"

int main(int argc, char** argv) { return plat::loader_main(argc, argv, plat::g_module); }
