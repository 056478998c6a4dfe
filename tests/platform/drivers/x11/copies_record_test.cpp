// The registry's class records: what one copy writes another reads back
// whole, and what a stranger may have left there is refused, never read
// past its end.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "copies_record.h"

namespace {

using plat::ClassRecord;
using plat::x11::decode_classes;
using plat::x11::encode_class;

const ClassRecord kTavik{"TavikClass", 0, 1, 0, 0, 0x7F00, 0x7F00, 0};
const ClassRecord kOdd{"abcd", 0x0003, 0xFFFF, 2, 6, 0, 0x7F04, -1};
// Every field at the largest value a record takes.
const ClassRecord kLargest{std::string(255, 'n'), 0xFFFF, 0xFFFF, 0x7FFF, 0x7FFF, 0x7F04, 0x7F04, 17};

TEST(CopiesRecord, RecordsComeBackAsWritten) {
    std::vector<uint32_t> w;
    encode_class(kTavik, &w);
    encode_class(kOdd, &w);
    encode_class(kLargest, &w);
    std::vector<ClassRecord> got;
    std::string why;
    ASSERT_TRUE(decode_classes(w.data(), w.size(), &got, &why)) << why;
    const ClassRecord* written[] = {&kTavik, &kOdd, &kLargest};
    ASSERT_EQ(got.size(), std::size(written));
    for (size_t i = 0; i < got.size(); ++i) {
        const ClassRecord& want = *written[i];
        EXPECT_EQ(got[i].name, want.name);
        EXPECT_EQ(got[i].style, want.style);
        EXPECT_EQ(got[i].ordinal, want.ordinal);
        EXPECT_EQ(got[i].cls_extra, want.cls_extra);
        EXPECT_EQ(got[i].wnd_extra, want.wnd_extra);
        EXPECT_EQ(got[i].icon, want.icon);
        EXPECT_EQ(got[i].cursor, want.cursor);
        EXPECT_EQ(got[i].brush, want.brush);
    }
    got.push_back(kTavik);
    EXPECT_TRUE(decode_classes(w.data(), 0, &got, &why));
    EXPECT_TRUE(got.empty()) << "an empty registry has no classes";
}

TEST(CopiesRecord, MalformedRecordsAreRefusedAndLeaveTheOutputAlone) {
    std::vector<uint32_t> good;
    encode_class(kTavik, &good);  // 12 words: 9 of fields, 3 of name
    struct Case {
        const char* what;
        size_t word;
        uint32_t value;
        size_t keep;           // words kept (0: all)
        const char* says = "";  // in the reason given
    } cases[] = {
        {"count past the end", 0, 13, 0},
        {"count short of the name", 0, 11, 0},
        {"count of zero", 0, 0, 0},
        {"truncated fields", 0, 12, 5},
        {"truncated name", 0, 12, 10},
        {"empty name", 8, 0, 0},
        {"name longer than 255", 8, 256, 0},
        {"name length against the count", 8, 13, 0},
        {"style beyond 16 bits", 1, 0x10000, 0},
        {"ordinal of zero", 2, 0, 0},
        {"ordinal beyond 16 bits (an address)", 2, 0x1A2B0, 0, "ordinal of 107184"},
        {"negative extra bytes", 3, 0xFFFFFFFF, 0},
        {"window extra too large", 4, 0x8000, 0},
        {"icon not a standard one", 5, 0x7F05, 0},
        {"cursor not a standard one", 6, 1, 0},
        {"brush beyond the stock", 7, 18, 0},
        {"brush below none", 7, 0xFFFFFFFE, 0},
        {"NUL in the name", 9, 0x00616154, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> w = good;
        w[c.word] = c.value;
        if (c.keep) w.resize(c.keep);
        // A good record in front: the bad one spoils the whole list.
        std::vector<uint32_t> list = good;
        list.insert(list.end(), w.begin(), w.end());
        std::vector<ClassRecord> got{kOdd};
        std::string why;
        EXPECT_FALSE(decode_classes(list.data(), list.size(), &got, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
        ASSERT_EQ(got.size(), 1u) << c.what;
        EXPECT_EQ(got[0].name, "abcd") << c.what;
    }
}

}  // namespace
