// atom_names.h: the names of the atoms that other owners list, asked of
// the server in batches and cached for the run within a bound of bytes.
#pragma once

#include <xcb/xcb.h>

#include <cstddef>
#include <string>
#include <vector>

namespace plat::x11 {

// The cache's bound: its names' bytes and a record's cost each.
inline constexpr size_t kAtomNamesBytes = size_t{1} << 20;
// The longest name that can be a format (the core's names are C strings
// of at most 255 bytes) or a text type: a longer one is never needed.
inline constexpr size_t kLongestNeededName = 255;

// The names of atoms, in their order: "" for an atom that has none, or
// whose name is longer than kLongestNeededName.
std::vector<std::string> names_of(const std::vector<xcb_atom_t>& atoms);

}  // namespace plat::x11
