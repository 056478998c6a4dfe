// face.cpp: the default face of the web build, embedded at build time: the
// file that fontconfig gives the native build, so that text is drawn the same.
#include "text.h"

#include <cstddef>

namespace plat {

namespace web {
extern const unsigned char kFace[];
extern const size_t kFaceSize;
extern const int kFaceIndex;
extern const char kFaceName[];
}  // namespace web

bool text_init(std::string* err) {
    return text_load_memory(web::kFace, web::kFaceSize, web::kFaceIndex, web::kFaceName, err);
}

}  // namespace plat
