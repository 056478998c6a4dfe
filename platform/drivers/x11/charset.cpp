// charset.cpp: Windows-1252 against UTF-8, Latin-1 and COMPOUND_TEXT, line
// ends and the NUL of CF_TEXT.
//
// Every decoder works on code points: bytes in, one code point (or a
// malformed sequence) at a time, to_cp1252 for the byte that stands for it.
// The character sets of COMPOUND_TEXT are read through iconv, which has
// their tables.
#include "charset.h"

#include "driver_calls.h"
#include "text_helpers.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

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

// ---- COMPOUND_TEXT ----
//
// A GL and a GR half (bytes 0x21..0x7E and 0xA0..0xFF), each switched by an
// escape sequence to a character set of 94 or 96 characters, or of 94x94
// two-byte ones; besides them, extended segments in an encoding named by
// its X font registry, and UTF-8 segments.  iconv has the tables: a set's
// characters go to it in an encoding that holds the set (the EUC forms for
// the CJK sets), its bytes with the high bit set after a prefix.

enum class SetKind : uint8_t { Cs94, Cs96, Cs94x94 };

struct CtextSet {
    SetKind kind;
    char final;          // the escape sequence's last byte
    const char* iconv;   // nullptr: the byte is the character (ASCII, Latin-1)
    const char* prefix;  // before each character's bytes
    bool high = true;    // the bytes go with the high bit set
};

constexpr CtextSet kCtextSets[] = {
    {SetKind::Cs94,    'B', nullptr,             ""},  // ASCII
    {SetKind::Cs94,    'J', "JIS_C6220-1969-RO", "", false},  // JIS X 0201 Roman
    {SetKind::Cs94,    'I', "EUC-JP",            "\x8E"},  // JIS X 0201 Katakana
    {SetKind::Cs96,    'A', nullptr,             ""},  // Latin-1
    {SetKind::Cs96,    'B', "ISO-8859-2",        ""},
    {SetKind::Cs96,    'C', "ISO-8859-3",        ""},
    {SetKind::Cs96,    'D', "ISO-8859-4",        ""},
    {SetKind::Cs96,    'F', "ISO-8859-7",        ""},
    {SetKind::Cs96,    'G', "ISO-8859-6",        ""},
    {SetKind::Cs96,    'H', "ISO-8859-8",        ""},
    {SetKind::Cs96,    'L', "ISO-8859-5",        ""},
    {SetKind::Cs96,    'M', "ISO-8859-9",        ""},
    {SetKind::Cs96,    'T', "ISO-8859-11",       ""},
    {SetKind::Cs96,    'V', "ISO-8859-10",       ""},
    {SetKind::Cs96,    'Y', "ISO-8859-13",       ""},
    {SetKind::Cs96,    '_', "ISO-8859-14",       ""},
    {SetKind::Cs96,    'b', "ISO-8859-15",       ""},
    {SetKind::Cs96,    'f', "ISO-8859-16",       ""},
    {SetKind::Cs94x94, '@', "EUC-JP",            ""},  // JIS C 6226-1978
    {SetKind::Cs94x94, 'A', "EUC-CN",            ""},  // GB 2312
    {SetKind::Cs94x94, 'B', "EUC-JP",            ""},  // JIS X 0208
    {SetKind::Cs94x94, 'C', "EUC-KR",            ""},  // KS C 5601
    {SetKind::Cs94x94, 'D', "EUC-JP",            "\x8F"},  // JIS X 0212
    {SetKind::Cs94x94, 'G', "EUC-TW",            ""},  // CNS 11643, plane 1
    {SetKind::Cs94x94, 'H', "EUC-TW",            "\x8E\xA2"},  // ... planes 2 to 7
    {SetKind::Cs94x94, 'I', "EUC-TW",            "\x8E\xA3"},
    {SetKind::Cs94x94, 'J', "EUC-TW",            "\x8E\xA4"},
    {SetKind::Cs94x94, 'K', "EUC-TW",            "\x8E\xA5"},
    {SetKind::Cs94x94, 'L', "EUC-TW",            "\x8E\xA6"},
    {SetKind::Cs94x94, 'M', "EUC-TW",            "\x8E\xA7"},
};

const CtextSet& kAscii = kCtextSets[0];
const CtextSet& kLatin1 = kCtextSets[3];

// The encodings of extended segments, by the names X gives them.
struct NamedEncoding {
    std::string_view name;
    const char* iconv;
};

constexpr NamedEncoding kNamedEncodings[] = {
    {"iso8859-1",        "ISO-8859-1"},  {"iso8859-2",   "ISO-8859-2"},  {"iso8859-3",  "ISO-8859-3"},
    {"iso8859-4",        "ISO-8859-4"},  {"iso8859-5",   "ISO-8859-5"},  {"iso8859-6",  "ISO-8859-6"},
    {"iso8859-7",        "ISO-8859-7"},  {"iso8859-8",   "ISO-8859-8"},  {"iso8859-9",  "ISO-8859-9"},
    {"iso8859-10",       "ISO-8859-10"}, {"iso8859-11",  "ISO-8859-11"}, {"iso8859-13", "ISO-8859-13"},
    {"iso8859-14",       "ISO-8859-14"}, {"iso8859-15",  "ISO-8859-15"}, {"iso8859-16", "ISO-8859-16"},
    {"koi8-r",           "KOI8-R"},      {"koi8-u",      "KOI8-U"},      {"koi8-ru",    "KOI8-RU"},
    {"microsoft-cp1250", "CP1250"},      {"microsoft-cp1251", "CP1251"}, {"microsoft-cp1252", "CP1252"},
    {"microsoft-cp1253", "CP1253"},      {"microsoft-cp1254", "CP1254"}, {"microsoft-cp1255", "CP1255"},
    {"microsoft-cp1256", "CP1256"},      {"microsoft-cp1257", "CP1257"}, {"microsoft-cp1258", "CP1258"},
    {"big5-0",           "BIG5"},        {"big5hkscs-0", "BIG5-HKSCS"},  {"gbk-0",      "GBK"},
    {"gb18030-0",        "GB18030"},     {"iso10646-1",  "UCS-2BE"},     {"tis620-0",   "TIS-620"},
    {"tcvn-5712",        "TCVN5712-1"},  {"viscii1.1-1", "VISCII"},      {"armscii-8",  "ARMSCII-8"},
    {"georgian-academy", "GEORGIAN-ACADEMY"}, {"georgian-ps", "GEORGIAN-PS"}, {"ibm-cp1133", "IBM1133"},
};

// iconv converters to UTF-32, one per encoding and thread, opened at first
// use and kept; one that cannot be opened is remembered as such.
struct Converters {
    std::vector<std::pair<const char*, iconv_t>> open;
    ~Converters() {
        for (auto& [name, cd] : open)
            if (cd != kNone) iconv_close(cd);
    }
    static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
    iconv_t of(const char* encoding) {
        for (auto& [name, cd] : open)
            if (std::strcmp(name, encoding) == 0) return cd;
        open.emplace_back(encoding, iconv_open("UTF-32LE", encoding));
        return open.back().second;
    }
};

iconv_t converter(const char* encoding) {
    thread_local Converters converters;
    return converters.of(encoding);
}

// Appends, as Windows-1252, the characters iconv reads from in: '?' for
// each it cannot read (width bytes, or one where characters vary in width)
// and for a character cut off at the end.
void iconv_into(std::string& out, iconv_t cd, std::string_view in, size_t width) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    std::array<unsigned char, 1024> buf;
    auto take = [&](char* end) {
        for (unsigned char* p = buf.data(); p + 4 <= reinterpret_cast<unsigned char*>(end); p += 4)
            out += to_cp1252(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
    };
    for (;;) {
        char* dst = reinterpret_cast<char*>(buf.data());
        size_t room = buf.size();
        bool flushing = left == 0;  // what a decoder holds back, to combine
        size_t r = flushing ? iconv(cd, nullptr, nullptr, &dst, &room) : iconv(cd, &src, &left, &dst, &room);
        take(dst);
        if (r != static_cast<size_t>(-1)) {
            if (flushing) return;
            continue;
        }
        if (errno == E2BIG) continue;
        if (flushing) return;
        out += '?';
        if (errno != EILSEQ) return;  // cut off at the end
        size_t skip = std::min(left, std::max<size_t>(width, 1));
        src += skip, left -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
}

struct Half {
    const CtextSet* set;  // nullptr: a set we do not know
    size_t width;         // bytes a character
};

// A run of bytes of one half, whole characters of its set; '?' for the
// characters it cannot read, an unknown set's and a byte left over.
void ctext_run(std::string& out, const Half& h, std::string_view run) {
    size_t chars = run.size() / h.width;
    bool odd = run.size() % h.width != 0;
    iconv_t cd = h.set && h.set->iconv ? converter(h.set->iconv) : Converters::kNone;
    if (h.set && !h.set->iconv) {
        unsigned char top = h.set->kind == SetKind::Cs96 ? 0x80 : 0;
        for (unsigned char b : run) out += to_cp1252((b & 0x7F) | top);
    } else if (cd == Converters::kNone) {
        out.append(chars, '?');
    } else {
        std::string bytes;
        std::string_view prefix = h.set->prefix;
        bytes.reserve(chars * (prefix.size() + h.width));
        for (size_t c = 0; c < chars; ++c) {
            bytes += prefix;
            for (size_t k = 0; k < h.width; ++k) {
                unsigned char b = static_cast<unsigned char>(run[c * h.width + k]);
                bytes += static_cast<char>(h.set->high ? b | 0x80 : b & 0x7F);
            }
        }
        iconv_into(out, cd, bytes, prefix.size() + h.width);
    }
    if (odd) out += '?';
}

Half designation(SetKind kind, char final) {
    for (const CtextSet& set : kCtextSets)
        if (set.kind == kind && set.final == final) return {&set, kind == SetKind::Cs94x94 ? 2u : 1u};
    return {nullptr, kind == SetKind::Cs94x94 ? 2u : 1u};
}

bool same_ascii_lower(std::string_view name, std::string_view lower) {
    if (name.size() != lower.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != lower[i]) return false;
    return true;
}

// An extended segment at s[i] (after ESC % / F): two length bytes, then
// that many bytes of the encoding's name, STX, and its text.
void ctext_extended(std::string& out, std::string_view s, size_t& i, char f) {
    size_t width = static_cast<size_t>(f - '0');  // 0: characters vary in width
    if (i + 2 > s.size()) {
        i = s.size();
        out += '?';
        return;
    }
    size_t len = (static_cast<unsigned char>(s[i]) & 0x7F) * 128u + (static_cast<unsigned char>(s[i + 1]) & 0x7F);
    std::string_view body = s.substr(i + 2, len);
    i = std::min(s.size(), i + 2 + len);
    size_t stx = body.find('\x02');
    std::string_view name = body.substr(0, stx), text = stx == std::string_view::npos ? "" : body.substr(stx + 1);
    iconv_t cd = Converters::kNone;
    for (const NamedEncoding& e : kNamedEncodings)
        if (stx != std::string_view::npos && same_ascii_lower(name, e.name)) cd = converter(e.iconv);
    if (cd != Converters::kNone) iconv_into(out, cd, text, width);
    else if (!body.empty()) out.append(width ? std::max<size_t>(1, (text.size() + width - 1) / width) : 1, '?');
}

// The escape sequence at s[i] (after ESC), advancing i past it: a
// designation, or a UTF-8 or an extended segment, decoded here.  A
// sequence cut short ends the text; one without a final byte is dropped
// and what follows it read afresh.
void ctext_escape(std::string& out, std::string_view s, size_t& i, Half& gl, Half& gr) {
    size_t start = i;
    while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) ++i;  // intermediates
    if (i >= s.size()) return;
    if (s[i] < 0x30 || s[i] > 0x7E) return;
    std::string_view inter = s.substr(start, i - start);
    char final = s[i++];
    if (inter == "(") gl = designation(SetKind::Cs94, final);
    else if (inter == ")") gr = designation(SetKind::Cs94, final);
    else if (inter == "-") gr = designation(SetKind::Cs96, final);
    else if (inter == "$" || inter == "$(") gl = designation(SetKind::Cs94x94, final);
    else if (inter == "$)") gr = designation(SetKind::Cs94x94, final);
    else if (inter == ",") gl = {nullptr, 1};  // a 96-set, which has no place in GL
    else if (inter == "$,") gl = {nullptr, 2};
    else if (inter == "$-") gr = {nullptr, 2};  // no 96x96 set is one of compound text's
    else if (inter == "%" && final == 'G') {
        // Up to ESC % @, or to any other escape, which is read as such.
        size_t end = std::min(s.find('\x1b', i), s.size());
        utf8_into(out, s.substr(i, end - i));
        i = s.substr(end).starts_with("\x1b%@") ? end + 3 : end;
    } else if (inter == "%/" && final >= '0' && final <= '4') {
        ctext_extended(out, s, i, final);
    }
}

// Where Windows-1252's upper block stands in the sets a requestor of
// COMPOUND_TEXT most likely reads: the set and the character's bytes.
struct CtextChar {
    const CtextSet* set = nullptr;  // nullptr: none has it
    unsigned char bytes[2] = {0, 0};
};

// The sets tried, in order, for a character that Latin-1 lacks.
constexpr std::pair<SetKind, char> kServedSets[] = {
    {SetKind::Cs96, 'b'}, {SetKind::Cs94x94, 'B'}, {SetKind::Cs94x94, 'C'}, {SetKind::Cs94x94, 'G'},
};

CtextChar ctext_char_of(uint32_t cp) {
    for (auto [kind, final] : kServedSets) {
        const CtextSet* set = designation(kind, final).set;
        iconv_t cd = iconv_open(set->iconv, "UTF-32LE");
        if (cd == Converters::kNone) continue;
        unsigned char in[4] = {static_cast<unsigned char>(cp), static_cast<unsigned char>(cp >> 8),
                               static_cast<unsigned char>(cp >> 16), 0};
        char got[8];
        char* src = reinterpret_cast<char*>(in);
        char* dst = got;
        size_t left = sizeof in, room = sizeof got;
        bool ok = iconv(cd, &src, &left, &dst, &room) != static_cast<size_t>(-1);
        iconv_close(cd);
        std::string_view bytes(got, static_cast<size_t>(dst - got)), prefix = set->prefix;
        size_t width = kind == SetKind::Cs94x94 ? 2 : 1;
        // Only the set's own form: not another set that the encoding holds too.
        if (!ok || bytes.size() != prefix.size() + width || !bytes.starts_with(prefix)) continue;
        CtextChar c{set};
        for (size_t k = 0; k < width; ++k) c.bytes[k] = static_cast<unsigned char>(bytes[prefix.size() + k]);
        if (c.bytes[0] < 0xA0 || c.bytes[width - 1] < 0xA0) continue;
        return c;
    }
    return {};
}

const CtextChar& ctext_char_of_byte(unsigned char b) {
    static const std::array<CtextChar, 32> table = [] {
        std::array<CtextChar, 32> t;
        for (size_t i = 0; i < t.size(); ++i)
            if (kCp1252High[i]) t[i] = ctext_char_of(kCp1252High[i]);
        return t;
    }();
    return table[b - 0x80];
}

// The escape sequence that designates set to its half.
std::string designate_for(const CtextSet& set) {
    switch (set.kind) {
    case SetKind::Cs94: return std::string("\x1b(") + set.final;
    case SetKind::Cs96: return std::string("\x1b-") + set.final;
    case SetKind::Cs94x94: return std::string("\x1b$(") + set.final;
    }
    return {};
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
    Half gl{&kAscii, 1}, gr{&kLatin1, 1};
    auto in_gl = [](unsigned char b) { return b >= 0x21 && b <= 0x7E; };
    auto in_gr = [](unsigned char b) { return b >= 0xA0; };
    for (size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (in_gl(b) || in_gr(b)) {
            bool left = in_gl(b);
            size_t end = i;
            while (end < s.size() && (left ? in_gl : in_gr)(static_cast<unsigned char>(s[end]))) ++end;
            ctext_run(out, left ? gl : gr, s.substr(i, end - i));
            i = end;
            continue;
        }
        ++i;
        if (b == 0x1B) ctext_escape(out, s, i, gl, gr);
        else if (b == 0x9B) skip_csi(s, i);
        else if (b < 0x80) out += static_cast<char>(b);  // space, tab, newline
        // Other C1 bytes have no place in compound text: dropped.
    }
    return out;
}

std::string cp1252_to_compound_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const CtextSet* gl = &kAscii;
    const CtextSet* gr = &kLatin1;
    auto put = [&](const CtextSet& set, std::string_view bytes) {
        bool right = set.kind == SetKind::Cs96;
        const CtextSet*& half = right ? gr : gl;
        if (half != &set) out += designate_for(set);
        half = &set;
        for (char c : bytes) out += right ? static_cast<char>(c | 0x80) : c;
    };
    for (unsigned char b : text) {
        const char c = static_cast<char>(b);
        // Space and the controls stand outside the halves, but libX11 reads
        // them as ASCII only while GL holds it.
        if (b == 0x1B) put(kAscii, "?");  // it would start an escape sequence
        else if (b < 0x80) put(kAscii, {&c, 1});
        else if (b >= 0xA0) put(kLatin1, {&c, 1});
        else if (const CtextChar& ch = ctext_char_of_byte(b); ch.set) {
            // A two-byte set goes to GL, the others to GR.
            const char bytes[2] = {static_cast<char>(ch.bytes[0] & 0x7F), static_cast<char>(ch.bytes[1] & 0x7F)};
            put(*ch.set, ch.set->kind == SetKind::Cs94x94 ? std::string_view(bytes, 2) : std::string_view(bytes, 1));
        } else if (cp1252_char(b)) {
            out += "\x1b%G";
            put_utf8(out, cp1252_char(b));
            out += "\x1b%@";
        } else {
            put(kAscii, "?");  // the five unassigned bytes: C1 controls, which compound text forbids
        }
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
    switch (enc) {
    case Encoding::Utf8: return cp1252_to_utf8(text);
    case Encoding::Latin1: return cp1252_to_latin1(text);
    case Encoding::CompoundText: return cp1252_to_compound_text(text);
    }
    return {};
}

}  // namespace plat::x11
