// charset.cpp: Windows-1252 against UTF-8, Latin-1 and COMPOUND_TEXT, line
// ends and the NUL of CF_TEXT.
//
// Every decoder works on code points: bytes in, one code point (or a
// malformed sequence) at a time, to_cp1252 for the byte that stands for it.
#include "charset.h"

#include "driver_calls.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace plat::x11 {

namespace {

// The character of a byte; the unassigned five as the C1 controls of their number.
uint32_t from_cp1252(unsigned char b) {
    uint32_t cp = cp1252_char(b);
    return cp ? cp : b;
}

// The Windows-1252 byte of a code point, '?' when it has none.
char to_cp1252(uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (size_t i = 0; i < kCp1252High.size(); ++i)
        if (kCp1252High[i] == cp || (kCp1252High[i] == 0 && cp == 0x80 + i)) return static_cast<char>(0x80 + i);
    return '?';
}

void put_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

constexpr uint32_t kMalformed = 0xFFFFFFFF;

// Decodes the UTF-8 sequence at s[i], advancing i past it.  A malformed
// sequence gives kMalformed and advances past its longest valid start
// (at least one byte), so the byte after it is decoded afresh.
uint32_t next_utf8(std::string_view s, size_t& i) {
    unsigned char b = static_cast<unsigned char>(s[i++]);
    if (b < 0x80) return b;
    int more;
    uint32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        more = 1, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        more = 2, cp = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;  // overlong
        if (b == 0xED) hi = 0x9F;  // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        more = 3, cp = b & 0x07;
        if (b == 0xF0) lo = 0x90;  // overlong
        if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
    } else {
        return kMalformed;
    }
    for (int k = 0; k < more; ++k, lo = 0x80, hi = 0xBF) {
        if (i >= s.size()) return kMalformed;
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < lo || c > hi) return kMalformed;
        cp = (cp << 6) | (c & 0x3F);
        ++i;
    }
    return cp;
}

void utf8_into(std::string& out, std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        uint32_t cp = next_utf8(s, i);
        out += cp == kMalformed ? '?' : to_cp1252(cp);
    }
}

void latin1_into(std::string& out, std::string_view s) {
    for (unsigned char b : s) out += to_cp1252(b);
}

// COMPOUND_TEXT: a GL and a GR half, each switched by escape sequences to a
// character set of one or two bytes a character.
struct Half {
    bool ours = true;  // ASCII in GL, the right half of Latin-1 in GR
    bool wide = false;
    bool pending = false;  // first byte of a two-byte character seen
};

// One character of a half: the byte itself when the set is ours, else a
// '?' per character (per two bytes in a two-byte set).
void ctext_char(std::string& out, Half& h, unsigned char b) {
    if (h.ours) {
        out += to_cp1252(b);
        return;
    }
    if (h.wide) {
        h.pending = !h.pending;
        if (h.pending) return;
    }
    out += '?';
}

void designate(Half& h, bool ours, bool wide) { h = Half{ours, wide, false}; }

// Handles the escape sequence at s[i] (after ESC), advancing i past it.
// An extended or UTF-8 segment is decoded here too.
void ctext_escape(std::string& out, std::string_view s, size_t& i, Half& gl, Half& gr) {
    size_t start = i;
    while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) ++i;  // intermediates
    if (i >= s.size()) return;
    std::string_view inter = s.substr(start, i - start);
    char final = s[i++];
    if (inter == "(") designate(gl, final == 'B', false);
    else if (inter == ")" || inter == "-") designate(gr, inter == "-" && final == 'A', false);
    else if (inter == "$" || inter == "$(") designate(gl, false, true);
    else if (inter == "$)") designate(gr, false, true);
    else if (inter == "%" && final == 'G') {
        size_t end = s.find("\x1b%@", i);
        if (end == std::string_view::npos) end = s.size();
        utf8_into(out, s.substr(i, end - i));
        i = end == s.size() ? end : end + 3;
    } else if (inter == "%/" && i + 2 <= s.size()) {
        // An extended segment of a named encoding: its length in two bytes.
        size_t len = (static_cast<unsigned char>(s[i]) & 0x7F) * 128u + (static_cast<unsigned char>(s[i + 1]) & 0x7F);
        i = std::min(s.size(), i + 2 + len);
        out += '?';
    }
}

// Skips a control sequence after CSI (the direction markers).
void skip_csi(std::string_view s, size_t& i) {
    while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x20 && static_cast<unsigned char>(s[i]) < 0x40) ++i;
    if (i < s.size()) ++i;
}

std::string_view before_nul(std::string_view s) {
    size_t nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

}  // namespace

std::string cp1252_to_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char b : text) put_utf8(out, from_cp1252(b));
    return out;
}

std::string utf8_to_cp1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    utf8_into(out, text);
    return out;
}

std::string cp1252_to_latin1(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b >= 0x80 && b < 0xA0) c = '?';
    }
    return out;
}

std::string latin1_to_cp1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    latin1_into(out, text);
    return out;
}

bool fits_latin1(std::string_view text) {
    for (unsigned char b : text)
        if (b >= 0x80 && b < 0xA0) return false;
    return true;
}

std::string compound_text_to_cp1252(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    Half gl, gr;
    for (size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i++]);
        if (b == 0x1B) ctext_escape(out, s, i, gl, gr);
        else if (b == 0x9B) skip_csi(s, i);
        else if (b >= 0x21 && b <= 0x7E) ctext_char(out, gl, b);
        else if (b >= 0xA0) ctext_char(out, gr, b);
        else if (b < 0x80) out += static_cast<char>(b);  // space, tab, newline
        // Other C1 bytes have no place in compound text: dropped.
    }
    return out;
}

std::string lf_to_crlf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    char prev = 0;
    for (char c : text) {
        if (c == '\n' && prev != '\r') out += '\r';
        out += c;
        prev = c;
    }
    return out;
}

std::string crlf_to_lf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

std::string_view cf_text_of(const void* data, size_t size) {
    if (!data) return {};
    const char* p = static_cast<const char*>(data);
    const void* nul = memchr(p, 0, size);
    return std::string_view(p, nul ? static_cast<const char*>(nul) - p : size);
}

std::string cf_text_from_x(std::string_view bytes, Encoding enc) {
    std::string_view text = before_nul(bytes);
    std::string decoded;
    switch (enc) {
    case Encoding::Utf8: decoded = utf8_to_cp1252(text); break;
    case Encoding::Latin1: decoded = latin1_to_cp1252(text); break;
    case Encoding::CompoundText: decoded = compound_text_to_cp1252(text); break;
    }
    std::string out = lf_to_crlf(decoded);
    out += '\0';
    return out;
}

std::string x_text_from_cf(const void* data, size_t size, Encoding enc) {
    std::string text = crlf_to_lf(cf_text_of(data, size));
    return enc == Encoding::Utf8 ? cp1252_to_utf8(text) : cp1252_to_latin1(text);
}

}  // namespace plat::x11
