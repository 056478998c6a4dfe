// text_face.cpp: the default face, found by fontconfig (the web build
// embeds the same face instead).
#include "text.h"

#include <fontconfig/fontconfig.h>

namespace plat {

bool text_init(std::string* err) {
    // A configuration of our own, destroyed once the file is known: the
    // library's shared one is never freed.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) {
        text_load(nullptr, 0, nullptr);
        if (err) *err = "fontconfig could not load its configuration";
        return false;
    }
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    FcConfigSubstitute(config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pat, &res);
    FcPatternDestroy(pat);
    FcChar8* file = nullptr;
    int index = 0;
    bool ok = false;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        ok = text_load(reinterpret_cast<const char*>(file), index, err);
    } else {
        text_load(nullptr, 0, nullptr);
        if (err) *err = "fontconfig found no sans-serif face";
    }
    if (match) FcPatternDestroy(match);
    FcConfigDestroy(config);
    return ok;
}

}  // namespace plat
