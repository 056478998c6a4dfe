// copies_record.h: the classes of a module's copies as the registry's
// property holds them, and the checks of what another client may have put
// there.  No server is needed here.
//
// The property is a list of 32-bit words, a record per class:
//   words  style  ordinal  cls-extra  wnd-extra  icon  cursor  brush  name-length  name...
// "words" counts the record's own words, the name's bytes padded to a word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver.h"

namespace plat::x11 {

// Appends c's record to words.
void encode_class(const ClassRecord& c, std::vector<uint32_t>* words);

// The records of words; false with a reason when one is malformed (a
// count past the end, a name that is empty, too long or holds a NUL, a
// field out of its range).  Whether an ordinal names an export is the
// core's to say.
bool decode_classes(const uint32_t* words, size_t n, std::vector<ClassRecord>* out, std::string* why);

}  // namespace plat::x11
