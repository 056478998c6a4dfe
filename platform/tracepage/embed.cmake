# Turns the page's asset files into a C++ source of byte arrays, at build
# time, with CMake alone (no xxd):
#   cmake -DOUT=assets.cpp -DDIR=page -DNAMES="page_html|page_css|page_js"
#         -DFILES="page.html|page.css|helpers.js+rows.js+main.js" -P embed.cmake
# Each NAME becomes `const unsigned char NAME[]` and `const size_t NAME_size`,
# the bytes of its FILE in DIR; a FILE of names joined by + is those files
# one after the other, in that order (the script's parts).
string(REPLACE "|" ";" NAMES "${NAMES}")
string(REPLACE "|" ";" FILES "${FILES}")
list(LENGTH NAMES count)
math(EXPR last "${count} - 1")
set(body "// Generated from the trace page's asset files; edit those, not this.\n#include <cstddef>\n\nnamespace plat::tracepage::assets {\n")
foreach(i RANGE ${last})
  list(GET NAMES ${i} name)
  list(GET FILES ${i} file)
  string(REPLACE "+" ";" parts "${file}")
  set(hex "")
  foreach(part IN LISTS parts)
    file(READ "${DIR}/${part}" part_hex HEX)
    string(APPEND hex "${part_hex}")
  endforeach()
  string(LENGTH "${hex}" hex_len)
  math(EXPR size "${hex_len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # A line break every 32 bytes keeps the generated file readable by tools.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
  string(APPEND body "extern const unsigned char ${name}[] = {\n${bytes}0x00};\n")
  string(APPEND body "extern const size_t ${name}_size = ${size};\n")
endforeach()
string(APPEND body "}  // namespace plat::tracepage::assets\n")
# Written only when it changed, so that an unchanged asset rebuilds nothing.
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT "${old}" STREQUAL "${body}")
  file(WRITE ${OUT} "${body}")
endif()
