// main.cpp: the process entry of every program; the loader does the rest.
#include "run.h"

int main(int argc, char** argv) { return plat::loader_main(argc, argv); }
