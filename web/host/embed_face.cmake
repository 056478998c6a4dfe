# Writes the face file FILE (face INDEX of it) as a C++ source of its bytes:
#   cmake -DOUT=face_data.cpp -DFILE=DejaVuSans.ttf -DINDEX=0 -DNAME=DejaVuSans.ttf -P embed_face.cmake
file(READ ${FILE} hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# A line break every 32 bytes keeps the generated file readable by tools.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT} "// Generated from ${NAME}; do not edit.\n#include <cstddef>\n\nnamespace plat::web {\n"
  "extern const unsigned char kFace[] = {\n${bytes}0x00};\n"
  "extern const size_t kFaceSize = ${size};\nextern const int kFaceIndex = ${INDEX};\n"
  "extern const char kFaceName[] = \"${NAME}\";\n}  // namespace plat::web\n")
