// Windows-1252 against the encodings of X: round trips, what cannot be
// held, malformed input, line ends and the NUL of CF_TEXT.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "charset.h"

namespace {

using namespace plat::x11;
using namespace std::string_literals;

struct Pair {
    std::string cp1252, utf8;
};

struct Case {
    std::string in, out;
};

TEST(Charset, Cp1252AndUtf8BothWays) {
    const Pair cases[] = {
        {"plain ASCII ~", "plain ASCII ~"},
        {"\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},           // Latin-1 range
        {"\x80", "\xE2\x82\xAC"},                     // euro sign
        {"\x9F\x8A\x99", "\xC5\xB8\xC5\xA0\xE2\x84\xA2"},  // from the 0x80..0x9F block
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // unassigned: C1 controls
        {"\xFF\xA0", "\xC3\xBF\xC2\xA0"},
        {"a\0b"s, "a\0b"s},
    };
    for (const Pair& c : cases) {
        EXPECT_EQ(cp1252_to_utf8(c.cp1252), c.utf8);
        EXPECT_EQ(utf8_to_cp1252(c.utf8), c.cp1252);
    }
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(utf8_to_cp1252(cp1252_to_utf8(all)), all);
}

// The code page's upper block as published, written out here rather than
// taken from the code under test; 0 marks the five unassigned bytes, which
// travel as the C1 control of the same number.
constexpr char32_t kPublishedHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98
};

std::string utf8_of(char32_t cp) {
    if (cp < 0x80) return std::string(1, static_cast<char>(cp));
    if (cp < 0x800) return {static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
    return {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
            static_cast<char>(0x80 | (cp & 0x3F))};
}

std::string hex_of(std::string_view s) {
    std::string out;
    for (unsigned char c : s) out += "\\x" + std::string(1, "0123456789ABCDEF"[c >> 4]) + "0123456789ABCDEF"[c & 15];
    return out;
}

TEST(Charset, EveryByteOfTheUpperBlockToUtf8AndBack) {
    for (int i = 0; i < 32; ++i) {
        const std::string byte(1, static_cast<char>(0x80 + i));
        const char32_t cp = kPublishedHigh[i] ? kPublishedHigh[i] : static_cast<char32_t>(0x80 + i);
        const std::string utf8 = utf8_of(cp);
        EXPECT_EQ(hex_of(cp1252_to_utf8(byte)), hex_of(utf8)) << "byte " << hex_of(byte) << " to UTF-8";
        EXPECT_EQ(hex_of(utf8_to_cp1252(utf8)), hex_of(byte)) << "UTF-8 " << hex_of(utf8) << " to byte " << hex_of(byte);
        // as text read from an owner and text served to a requestor
        EXPECT_EQ(hex_of(cf_text_from_x(utf8, Encoding::Utf8)), hex_of(byte + '\0')) << "reading byte " << hex_of(byte);
        EXPECT_EQ(hex_of(x_text_from_cf(byte.data(), 1, Encoding::Utf8)), hex_of(utf8)) << "serving byte " << hex_of(byte);
    }
}

// STRING is Latin-1: its 0x80..0x9F are C1 controls, which the code page
// uses for characters except at its five unassigned bytes.
TEST(Charset, EveryByteOfTheUpperBlockAsStringBothWays) {
    for (int i = 0; i < 32; ++i) {
        const std::string byte(1, static_cast<char>(0x80 + i));
        const bool unassigned = kPublishedHigh[i] == 0;
        const std::string read = unassigned ? byte : "?";
        EXPECT_EQ(hex_of(cp1252_to_latin1(byte)), "\\x3F") << "byte " << hex_of(byte) << " to STRING";
        EXPECT_EQ(hex_of(x_text_from_cf(byte.data(), 1, Encoding::Latin1)), "\\x3F") << "serving byte " << hex_of(byte);
        EXPECT_EQ(hex_of(latin1_to_cp1252(byte)), hex_of(read)) << "STRING byte " << hex_of(byte);
        EXPECT_EQ(hex_of(cf_text_from_x(byte, Encoding::Latin1)), hex_of(read + '\0')) << "reading STRING byte " << hex_of(byte);
        EXPECT_FALSE(fits_latin1(byte)) << "byte " << hex_of(byte);
    }
    for (int b = 0xA0; b < 0x100; ++b) {
        const std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(hex_of(cp1252_to_latin1(byte)), hex_of(byte));
        EXPECT_EQ(hex_of(latin1_to_cp1252(byte)), hex_of(byte));
    }
}

TEST(Charset, Utf8ThatWindows1252CannotHoldOrThatIsMalformedGivesQuestionMarks) {
    const Pair cases[] = {
        {"??", "\xE6\x97\xA5\xE6\x9C\xAC"},        // CJK
        {"a?b", "a\xF0\x9F\x98\x80" "b"},          // outside the BMP
        {"?", "\xC2\x85"},                         // a C1 control that Windows-1252 uses for a character
        {"?x", "\x80x"},                           // stray continuation byte
        {"?A", "\xE2\x82" "A"},                    // truncated, then a new character
        {"?", "\xE2\x82"},                         // truncated at the end
        {"??", "\xC0\xAF"},                        // overlong
        {"???", "\xE0\x80\xAF"},                   // overlong three-byte
        {"???", "\xED\xA0\x80"},                   // surrogate
        {"????", "\xF4\x90\x80\x80"},              // above U+10FFFF
        {"??", "\xF5\xFF"},
        {"\xE9?", "\xC3\xA9\xC3"},
    };
    for (const Pair& c : cases) EXPECT_EQ(utf8_to_cp1252(c.utf8), c.cp1252) << testing::PrintToString(c.utf8);
}

TEST(Charset, Latin1BothWays) {
    EXPECT_EQ(cp1252_to_latin1("\x80\xE9\x81 a"), "?\xE9? a");
    EXPECT_EQ(latin1_to_cp1252("\xE9\xFF\x81 a"), "\xE9\xFF\x81 a");
    EXPECT_EQ(latin1_to_cp1252("\x85\x9F"), "??");  // C1 controls the code page uses otherwise
    EXPECT_TRUE(fits_latin1("caf\xE9\xA0\n"));
    EXPECT_FALSE(fits_latin1("caf\xE9\x80"));
}

// Each designated set read through its table: the characters Windows-1252
// has, '?' for the others, and for whatever cannot be read.
TEST(Charset, CompoundTextInEveryCharacterSetItDesignates) {
    const Case cases[] = {
        {"caf\xE9\n", "caf\xE9\n"},                                 // the initial state: ASCII and Latin-1
        {"\x1b(Ba\x1b-A" "b\xE9", "ab\xE9"},                         // explicit designations of the same
        // GTK's own: the euro in ISO 8859-15, the ellipsis in JIS X 0208
        {"GTK caf\xe9 \x1b-b\xa4\x1b$(B!D\x1b(B end", "GTK caf\xe9 \x80\x85 end"},
        {"\x1b-B\xa9\xb9\xe8\xe9", "\x8a\x9a?\xe9"},                 // Latin-2: Š š č é
        {"\x1b-L\xb0\xef\xfd", "??\xa7"},                            // Cyrillic: А п §
        {"\x1b-F\xa1\xa2\xe1", "\x91\x92?"},                         // Greek: ‘ ’ α
        {"\x1b-C\xa5x", "?x"},                                       // a byte Latin-3 leaves unassigned
        {"\x1b$(B\x24\x22!D", "?\x85"},                              // JIS X 0208 in GL: あ …
        {"\x1b$)B\xa1\xc4", "\x85"},                                 // ... and in GR
        {"\x1b$B!D", "\x85"},                                        // the old short designation
        {"\x1b$)A\xb0\xa1\xa1\xad", "?\x85"},                        // GB 2312: 啊 …
        {"\x1b$(C\x22\x62", "\x99"},                                 // KS C 5601: ™
        {"\x1b$(D\x2a\x5e", "\x8a"},                                 // JIS X 0212: Š
        {"\x1b$(G\x21\x39", "\x96"},                                 // CNS 11643 plane 1: –
        {"\x1b)I\xb1\x1b(J\x5c", "?\xa5"},                           // JIS X 0201: ｱ, and ¥ in its Roman half
        {"a\x1b%G\xE2\x82\xAC\xC5\xB8\x1b%@b", "a\x80\x9F" "b"},       // a UTF-8 segment
        {"\x1b%G\xE2\x82\xAC", "\x80"},                              // ... not closed
        {"\x1b-b\x1b%Gx\x1b%@\xa4", "x\x80"},                        // designations outlive a UTF-8 segment
        {"a\x9b" "1]b\x9b]", "ab"},                                  // direction markers skipped
        {"a\x85" "b", "ab"},                                         // C1 bytes dropped
    };
    for (const Case& c : cases) EXPECT_EQ(hex_of(compound_text_to_cp1252(c.in)), hex_of(c.out)) << hex_of(c.in);
}

TEST(Charset, CompoundTextExtendedSegmentsByTheirEncodingsName) {
    const Case cases[] = {
        {"\x1b%/1\x80\x89koi8-r\x02\xbf\xe1z", "\xa9?z"},            // KOI8-R: © А
        {"\x1b%/1\x80\x89KOI8-R\x02\xbf\xe1z", "\xa9?z"},            // the name in any case
        {"\x1b%/2\x80\x8fiso10646-1\x02\x20\xac\x00\xe9"s, "\x80\xe9"},  // two bytes a character
        {"\x1b%/2\x80\x8fiso10646-1\x02\xd8\x00\x00\xe9"s, "?\xe9"},  // a half surrogate: one character skipped
        {"\x1b%/1\x80\x88zz-1\x02" "abcd", "???d"},                 // an encoding we do not know
        {"\x1b%/2\x80\x89zz-1\x02" "abcdz", "??z"},                 // ... of two bytes a character
        {"\x1b%/0\x80\x89zz-1\x02" "abcdz", "?z"},                  // ... of characters of any width
        {"\x1b%/1\x80\x83xyzz", "?z"},                               // no STX after the name
        {"\x1b%/1\x80\x80z", "z"},                                   // an empty segment
    };
    for (const Case& c : cases) EXPECT_EQ(hex_of(compound_text_to_cp1252(c.in)), hex_of(c.out)) << hex_of(c.in);
}

// Bad input is read as far as it goes, and the rest is '?' or nothing.
TEST(Charset, CompoundTextCutShortOrMalformed) {
    const Case cases[] = {
        {"a\x1b", "a"},                                              // escape cut off
        {"a\x1b$(", "a"},                                            // ... after its intermediates
        {"a\x1b$\nb", "a\nb"},                                       // no final byte: what follows read afresh
        {"\x1b(Zab\x1b-Z\xe9", "???"},                               // sets we do not know
        {"\x1b$(Zabc", "??"},                                        // ... of two bytes a character, one left over
        {"\x1b$,Aab\x1b$-A\xa1\xa1", "??"},                          // 96x96 sets, which compound text has none of
        {"\x1b$(B!\x1b(Bx", "?x"},                                   // a two-byte character cut by an escape
        {"\x1b$)B\xff\xff\xa1", "??"},                               // bytes no 94-set has, and half a character
        {"a\x1b%/1\x80", "a?"},                                      // extended segment without its length
        {"\x1b%/1\x80\xffkoi8-r\x02\xbfz", "\xa9z"},                 // ... whose length runs past the end
        {"\x1b%/2\x80\x8ciso10646-1\x02\x20", "?"},                  // ... cut inside a character
        {"\x1b%/9\x80\x80z", "z"},                                    // not an extended segment: C1 bytes, dropped
        {"\x1b%Ga\x1b-b\xa4\x1b%@", "a\x80"},                         // a UTF-8 segment ended by another escape
    };
    for (const Case& c : cases) EXPECT_EQ(hex_of(compound_text_to_cp1252(c.in)), hex_of(c.out)) << hex_of(c.in);
}

std::string repeated(std::string_view piece, size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (size_t i = 0; i < n; ++i) out += piece;
    return out;
}

// A million escapes of each kind: read in one pass, whatever they switch.
TEST(Charset, CompoundTextOfAMillionEscapes) {
    const size_t n = 1000000;
    const Case cases[] = {
        {repeated("\x1b-b\xa4\x1b$(B!D", n), repeated("\x80\x85", n)},
        {repeated("\x1b(Z", n) + "x", "?"},
        {repeated("\x1b%/1\x80\x86zz-1\x02y", n), std::string(n, '?')},
        {repeated("\x1b%/1\x80\x89koi8-r\x02\xbf\xe1", n), repeated("\xa9?", n)},
        {repeated("\x1b%G", n) + "\xc3\xa9", "\xe9"},
        {repeated("\x1b%Gx\x1b%@", n), std::string(n, 'x')},
        {repeated("\x1b$", n), ""},
        {"\x1b" + std::string(n, ' '), ""},
    };
    for (const Case& c : cases) {
        std::string got = compound_text_to_cp1252(c.in);
        EXPECT_TRUE(got == c.out) << hex_of(c.in.substr(0, 32)) << "... gave " << hex_of(got.substr(0, 32)) << "...";
    }
}

TEST(Charset, Cp1252AsCompoundTextAndBack) {
    const Case cases[] = {
        {"caf\xe9 \x80\x85", "caf\xe9 \x1b-b\xa4\x1b$(B!D"},           // as GTK writes them
        {"\x80\xe9", "\x1b-b\xa4\x1b-A\xe9"},                          // back to Latin-1
        {"\x85x", "\x1b$(B!D\x1b(Bx"},                                 // back to ASCII
        {"\x85 \x85\n", "\x1b$(B!D\x1b(B \x1b$(B!D\x1b(B\n"},            // ... for a space or a control too (libX11)
        {"\x95", "\x1b%G\xe2\x80\xa2\x1b%@"},                          // a bullet: in no set we write
        {"a\x81\tb\n", "a?\tb\n"},                                     // unassigned: a C1 control
        {"\x1b(B", "?(B"},                                            // no escape of the text's own
        {"\x85\x1b", "\x1b$(B!D\x1b(B?"},
    };
    for (const Case& c : cases) EXPECT_EQ(hex_of(cp1252_to_compound_text(c.in)), hex_of(c.out)) << hex_of(c.in);
    // Every byte that has a character comes back; the five that have none are '?'.
    std::string all, want;
    for (int b = 1; b < 256; ++b) {
        all += static_cast<char>(b);
        want += (b == 0x1B || (b >= 0x80 && b < 0xA0 && !kPublishedHigh[b - 0x80])) ? '?' : static_cast<char>(b);
    }
    EXPECT_EQ(hex_of(compound_text_to_cp1252(cp1252_to_compound_text(all))), hex_of(want));
    EXPECT_EQ(x_text_from_cf("a\r\n\x80\0z", 6, Encoding::CompoundText), "a\n\x1b-b\xa4");
}

TEST(Charset, LineEnds) {
    const Case to_windows[] = {{"a\nb", "a\r\nb"}, {"a\r\nb", "a\r\nb"}, {"\n\n", "\r\n\r\n"}, {"a\r", "a\r"}, {"", ""}};
    for (const Case& c : to_windows) EXPECT_EQ(lf_to_crlf(c.in), c.out);
    const Case to_x[] = {{"a\r\nb", "a\nb"}, {"\r\r\n", "\r\n"}, {"a\r", "a\r"}, {"\n\n", "\n\n"}, {"\r", "\r"}};
    for (const Case& c : to_x) EXPECT_EQ(crlf_to_lf(c.in), c.out);
}

TEST(Charset, CfTextFromXEndsAtTheFirstNulWithOneNul) {
    EXPECT_EQ(cf_text_from_x("one\ntwo\n", Encoding::Utf8), "one\r\ntwo\r\n\0"s);
    EXPECT_EQ(cf_text_from_x("x\0y\0"s, Encoding::Utf8), "x\0"s);
    EXPECT_EQ(cf_text_from_x("\xE9\n", Encoding::Latin1), "\xE9\r\n\0"s);
    EXPECT_EQ(cf_text_from_x("\x1b%G\xE2\x82\xAC\x1b%@\n", Encoding::CompoundText), "\x80\r\n\0"s);
    EXPECT_EQ(cf_text_from_x("", Encoding::Utf8), "\0"s);
    EXPECT_EQ(cf_text_from_x("\xE2\x82", Encoding::Utf8), "?\0"s);
}

TEST(Charset, XTextFromCfTakesTheTextUpToItsNul) {
    std::string block = "a\r\n\x80\0junk\r\n"s;
    EXPECT_EQ(x_text_from_cf(block.data(), block.size(), Encoding::Utf8), "a\n\xE2\x82\xAC");
    EXPECT_EQ(x_text_from_cf(block.data(), block.size(), Encoding::Latin1), "a\n?");
    std::string unterminated = "ab\r\n";
    EXPECT_EQ(x_text_from_cf(unterminated.data(), unterminated.size(), Encoding::Utf8), "ab\n");
    EXPECT_EQ(x_text_from_cf(nullptr, 0, Encoding::Utf8), "");
    EXPECT_EQ(cf_text_of(block.data(), 2), "a\r");
}

}  // namespace
