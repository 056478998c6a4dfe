// no_x11.cpp: the loader's X11 entry points in a build without the X11 driver.
#include "x11.h"

namespace plat::x11 {

bool open(const Config&, std::string* err) {
    *err = "this build has no X11 driver";
    return false;
}

const Driver* driver() { return nullptr; }

void close() {}

}  // namespace plat::x11
