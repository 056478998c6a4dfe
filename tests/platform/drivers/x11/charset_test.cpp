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

TEST(Charset, CompoundTextInItsCommonForms) {
    const Case cases[] = {
        {"caf\xE9\n", "caf\xE9\n"},                                 // the initial state: ASCII and Latin-1
        {"\x1b(Ba\x1b-A" "b\xE9", "ab\xE9"},                         // explicit designations of the same
        {"a\x1b%G\xE2\x82\xAC\xC5\xB8\x1b%@b", "a\x80\x9F" "b"},       // a UTF-8 segment
        {"\x1b%G\xE2\x82\xAC", "\x80"},                              // ... not closed
        {"x\x1b$)A\xB0\xA1\xB0\xA2\x1b-Ay", "x??y"},                 // a two-byte set in GR: '?' per character
        {"\x1b(J" "a\x1b(B\xE9", "?\xE9"},                           // another 94-character set in GL
        {"a\x9b" "1]b\x9b]", "ab"},                                  // direction markers skipped
        {"\x1b%/1\x80\x83xyzz", "?z"},                               // an extended segment of 3 bytes
        {"a\x1b", "a"},                                              // escape cut off
        {"a\x85" "b", "ab"},                                         // C1 bytes dropped
    };
    for (const Case& c : cases) EXPECT_EQ(compound_text_to_cp1252(c.in), c.out) << testing::PrintToString(c.in);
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
