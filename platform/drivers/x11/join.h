// join.h: a copy's start among the copies of its module on the display
// (the registry is copies.h's).
#pragma once

#include "driver.h"

namespace plat::x11 {

// The driver table's member (driver.h): this copy's instance in *own, and
// the instance of the copy it joined, 0 for a first copy.
HINSTANCE copies_join(HINSTANCE* own);

}  // namespace plat::x11
