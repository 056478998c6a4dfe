// assets.h: the page's template, styles and script, embedded at build time
// from page/ (see embed.cmake).
#pragma once

#include <cstddef>
#include <string_view>

namespace plat::tracepage::assets {

extern const unsigned char page_html[];
extern const size_t page_html_size;
extern const unsigned char page_css[];
extern const size_t page_css_size;
extern const unsigned char page_js[];
extern const size_t page_js_size;

inline std::string_view view(const unsigned char* p, size_t n) { return {reinterpret_cast<const char*>(p), n}; }
inline std::string_view html() { return view(page_html, page_html_size); }
inline std::string_view css() { return view(page_css, page_css_size); }
inline std::string_view js() { return view(page_js, page_js_size); }

}  // namespace plat::tracepage::assets
