// escape.cpp: escaping and decoding for the page.
#include "escape.h"

#include "cp1252.h"
#include "text_helpers.h"

namespace plat::tracepage {

namespace {

// Turns text and bytes into forms the page can hold, and trace literals back into bytes.
// json_string uses put_u for characters it gives no short escape, cp1252_to_utf8 maps byte by
// byte, literal_bytes undoes the trace's quoting and base64 packs bytes in threes. The functions
// share nothing but constant tables; json_string and base64 append to the caller's string, while
// the other two return a new one.
const char kHex[] = "0123456789abcdef";

void put_u(std::string& out, unsigned v) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(v >> shift) & 15];
}

}  // namespace

void json_string(std::string& out, std::string_view s) {
    out += '"';
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '<':
            case '>':
            case '&': put_u(out, c); continue;
            default: break;
        }
        if (c < 0x20 || c == 0x7F) {
            put_u(out, c);
            continue;
        }
        // U+2028 and U+2029 (E2 80 A8/A9) end a line in older script parsers.
        if (c == 0xE2 && i + 2 < s.size() && s[i + 1] == '\x80' && (s[i + 2] == '\xA8' || s[i + 2] == '\xA9')) {
            put_u(out, s[i + 2] == '\xA8' ? 0x2028 : 0x2029);
            i += 2;
            continue;
        }
        out += static_cast<char>(c);
    }
    out += '"';
}

std::string cp1252_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        unsigned char c = static_cast<unsigned char>(ch);
        // ASCII is unchanged, 0x80 to 0x9F go through the table, and from 0xA0 up the byte is its
        // own code point.
        if (c < 0x80)
            out += ch;
        else if (c < 0xA0)
            put_utf8(out, cp1252_char(c) ? cp1252_char(c) : 0xFFFD);
        else
            put_utf8(out, c);
    }
    return out;
}

std::string literal_bytes(std::string_view s, size_t* used) {
    std::string out;
    size_t i = s.empty() || s[0] != '"' ? 0 : 1;
    while (i < s.size() && s[i] != '"') {
        // A backslash with nothing after it is kept as a plain character.
        if (s[i] != '\\' || i + 1 >= s.size()) {
            out += s[i++];
            continue;
        }
        char e = s[i + 1];
        i += 2;
        switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case 'x': {
                int v = 0, digits = 0;
                // At most two digits are read, so \x41B gives 'A' and then 'B'; no digits give a
                // zero byte.
                for (; digits < 2 && i < s.size() && hex_value(s[i]) >= 0; ++digits, ++i) v = v * 16 + hex_value(s[i]);
                out += static_cast<char>(v);
                break;
            }
            default: out += e; break;
        }
    }
    if (used) *used = i < s.size() ? i + 1 : i;
    return out;
}

void base64(std::string& out, std::string_view b) {
    static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t i = 0;
    for (; i + 2 < b.size(); i += 3) {
        uint32_t v = static_cast<uint8_t>(b[i]) << 16 | static_cast<uint8_t>(b[i + 1]) << 8 | static_cast<uint8_t>(b[i + 2]);
        out += k[v >> 18];
        out += k[(v >> 12) & 63];
        out += k[(v >> 6) & 63];
        out += k[v & 63];
    }
    if (i < b.size()) {
        // One or two bytes are left: 01 gives AQ== and 01 02 gives AQI=.
        uint32_t v = static_cast<uint8_t>(b[i]) << 16 | (i + 1 < b.size() ? static_cast<uint8_t>(b[i + 1]) << 8 : 0);
        out += k[v >> 18];
        out += k[(v >> 12) & 63];
        out += i + 1 < b.size() ? k[(v >> 6) & 63] : '=';
        out += '=';
    }
}

}  // namespace plat::tracepage
