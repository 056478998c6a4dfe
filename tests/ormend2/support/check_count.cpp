// check_count.cpp: counts the drawing's calls of CheckMessage.  The test
// executables are linked with --wrap for CheckMessage's symbol, so the
// drawing module's calls come here first and the program stays as it is.
#include <cstdint>

#include "ormend2_test.h"

int o2::g_check_calls = 0;

extern "C" int16_t __real__Z12CheckMessagev();

extern "C" int16_t __wrap__Z12CheckMessagev() {
    ++o2::g_check_calls;
    return __real__Z12CheckMessagev();
}
