// web.h: the driver of a page (the web build's page/ programs): the
// window is a canvas in the page's frame.  See web.cpp.
#pragma once

#include <string>

#include "driver.h"

namespace plat::web {

// As a row of the drivers' table: it runs when a page started the program
// (not under node), and opening it takes the page's shared block.
bool probe(const DriverConfig& config, std::string* why);
const Driver* open(const DriverConfig& config, std::string* err);
void close();

}  // namespace plat::web
