// Which X targets become which formats and back, with the core's own
// registry of format names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clipboard.h"
#include "clipboard_targets.h"

using namespace plat;
using namespace plat::x11;

namespace {

// Target lists go through formats_of_targets, and format lists through targets_of_formats, with no
// X server, and the results are compared in order. Both take the registry as a callback, here the
// core's real one, so names get real format numbers. That registry is shared by the whole process,
// so it is reset on both sides of each test; otherwise names registered by one would shift the
// numbers or fill the table for the next.
class ClipboardTargets : public testing::Test {
protected:
    void SetUp() override { clip::reset(); }
    void TearDown() override { clip::reset(); }

    static UINT reg(const char* name) { return clip::register_format(name); }

    // The formats of targets, each as its number and the target it is read from.
    static std::vector<std::pair<UINT, std::string>> read(const std::vector<std::string>& targets) {
        std::vector<std::pair<UINT, std::string>> out;
        // A ForeignFormat holds an index into the list it was made from, not a name; at() makes an
        // index out of range fail the test rather than read past the end.
        for (const ForeignFormat& f : formats_of_targets(targets, reg)) out.push_back({f.fmt, targets.at(f.target)});
        return out;
    }
};

TEST_F(ClipboardTargets, BrowserLikeOwnerGivesItsDataFormatsInOrderWithTextFoldedWhereItFirstStands) {
    std::vector<std::string> targets = {
        "TIMESTAMP", "TARGETS", "MULTIPLE", "SAVE_TARGETS", "text/html", "text/_moz_htmlcontext",
        "STRING", "TEXT", "COMPOUND_TEXT", "UTF8_STRING", "text/plain;charset=utf-8", "text/plain",
        "image/png", "TK_APPLICATION", "DELETE", "INCR", "LENGTH", "application/x-qt-image",
    };
    // Registering a name again gives the same number, so these can be taken before read registers
    // the names itself.
    UINT html = reg("text/html"), ctx = reg("text/_moz_htmlcontext"), png = reg("image/png"), qt = reg("application/x-qt-image");
    // CF_TEXT stands third because STRING is the first text target in the list, after the two HTML
    // ones, yet it is read from UTF8_STRING, which comes later but is preferred.
    std::vector<std::pair<UINT, std::string>> want = {
        {html, "text/html"}, {ctx, "text/_moz_htmlcontext"}, {CF_TEXT, "UTF8_STRING"}, {png, "image/png"},
        {qt, "application/x-qt-image"},
    };
    EXPECT_EQ(read(targets), want);
}

// What xterm (through Xt's standard conversions) and every Motif owner
// offer about themselves beside the data, old spellings too.
TEST_F(ClipboardTargets, TargetsThatDescribeTheOwnerAreHidden) {
    std::vector<std::string> targets = {
        "TIMESTAMP", "HOSTNAME", "IP_ADDRESS", "DECNET_ADDRESS", "HOST_NAME", "USER", "CLASS", "NAME",
        "CLIENT_WINDOW", "OWNER_OS", "PROCESS", "TASK", "LENGTH", "LIST_LENGTH", "UTF8_STRING", "COMPOUND_TEXT",
        "BACKGROUND", "FOREGROUND", "COLORMAP", "_MOTIF_RENDER_TABLE", "_MOTIF_ENCODING_REGISTRY",
        "_MOTIF_COMPOUND_STRING", "FILE_NAME",
    };
    std::vector<std::pair<UINT, std::string>> want = {
        {CF_TEXT, "UTF8_STRING"},
        {reg("_MOTIF_COMPOUND_STRING"), "_MOTIF_COMPOUND_STRING"},  // the text itself, in Motif's own form
        {reg("FILE_NAME"), "FILE_NAME"},  // may be the data: a file named by the selection
    };
    EXPECT_EQ(read(targets), want);
}

TEST_F(ClipboardTargets, TheMostPreferredTextTargetIsFetched) {
    // Each list holds only text targets and must fold to one CF_TEXT. Together the cases rank
    // UTF8_STRING first, then text/plain with a UTF-8 charset in either letter case, then
    // COMPOUND_TEXT, then STRING, with TEXT and bare text/plain behind it, wherever each stands in
    // the list.
    struct {
        std::vector<std::string> targets;
        std::string fetched;
    } cases[] = {
        {{"text/plain", "TEXT", "STRING"}, "STRING"},
        {{"STRING", "COMPOUND_TEXT"}, "COMPOUND_TEXT"},
        {{"TEXT", "text/plain;charset=UTF-8", "COMPOUND_TEXT"}, "text/plain;charset=UTF-8"},
        {{"UTF8_STRING", "text/plain;charset=utf-8"}, "UTF8_STRING"},
        {{"text/plain"}, "text/plain"},
    };
    for (const auto& c : cases) {
        auto got = read(c.targets);
        ASSERT_EQ(got.size(), 1u) << testing::PrintToString(c.targets);
        EXPECT_EQ(got[0], std::make_pair(UINT{CF_TEXT}, c.fetched));
    }
}

TEST_F(ClipboardTargets, NamesThatCannotBeFormatsOrRepeatAFormatAreLeftOut) {
    // The two sides of the limit on a format's name: 255 bytes are accepted, 256 are not.
    std::string longest(255, 'n'), too_long(256, 'n');
    // The explicit length keeps the NUL inside the second name; built from a plain literal it
    // would end at "a".
    std::vector<std::string> targets = {
        "", std::string("a\0b", 3), too_long, longest, "text/html", "TEXT/HTML", "\xff\x01 bytes",
        "CF_DSPTEXT", "CF_0x0205", "CF_0x0001", "CF_0x205", "text/plain;charset=utf-16",
    };
    std::vector<std::pair<UINT, std::string>> want = {
        {reg(longest.c_str()), longest},
        {reg("text/html"), "text/html"},  // and not again for TEXT/HTML, the same name to the registry
        {reg("\xff\x01 bytes"), "\xff\x01 bytes"},
        {CF_DSPTEXT, "CF_DSPTEXT"},
        {0x0205, "CF_0x0205"},
        {reg("CF_0x0001"), "CF_0x0001"},  // never a name we write: an ordinary registered name
        {reg("CF_0x205"), "CF_0x205"},
        {reg("text/plain;charset=utf-16"), "text/plain;charset=utf-16"},
    };
    EXPECT_EQ(read(targets), want);
    // "a\0b" did not register "a" on the way: it is the next new name.
    EXPECT_EQ(reg("a"), static_cast<UINT>(want.back().first + 1));
}

TEST_F(ClipboardTargets, TargetsLeftWhenTheRegistryIsFullAreDropped) {
    // Each name is new, so the loop ends only when the registry has no room and register_format
    // returns 0.
    for (int i = 0; clip::register_format(("filler " + std::to_string(i)).c_str()); ++i) {
    }
    auto got = read({"filler 7", "image/png", "UTF8_STRING"});
    // A name already registered is still found in a full registry, and CF_TEXT has a fixed number
    // and needs no entry. Only image/png, which would need a new one, is left out.
    std::vector<std::pair<UINT, std::string>> want = {{reg("filler 7"), "filler 7"}, {CF_TEXT, "UTF8_STRING"}};
    EXPECT_EQ(got, want);
}

TEST_F(ClipboardTargets, OurFormatsAsTargetsAndBackAgain) {
    UINT link = reg("zorvic link"), html = reg("text/html"), named_like_text = reg("STRING"), meta = reg("TARGETS");
    std::vector<UINT> formats = {link, CF_TEXT, named_like_text, CF_DSPTEXT, meta, html, 0x0205, CF_BITMAP};
    std::vector<OfferedTarget> offered = targets_of_formats(formats, clip::get_format_name);
    std::vector<std::string> names;
    for (const OfferedTarget& t : offered) names.push_back(t.target);
    // CF_TEXT alone becomes the five names from UTF8_STRING to TEXT. The registered format called
    // STRING adds no second STRING, and the one called TARGETS is not offered at all, since both
    // names already have a meaning of their own as targets. A number without a name is written as
    // CF_0x and four hex digits.
    std::vector<std::string> want = {"zorvic link", "UTF8_STRING", "text/plain;charset=utf-8", "COMPOUND_TEXT",
                                     "STRING", "TEXT", "CF_DSPTEXT", "text/html", "CF_0x0205", "CF_BITMAP"};
    EXPECT_EQ(names, want);
    // The index follows the order in want: 1 to 5 are the text targets, each with its own
    // conversion, while 0 is an ordinary format whose bytes go out as they are.
    EXPECT_EQ(offered[1].conv, Conversion::Utf8);
    EXPECT_EQ(offered[3].conv, Conversion::CompoundText);
    EXPECT_EQ(offered[4].conv, Conversion::Latin1);
    EXPECT_EQ(offered[5].conv, Conversion::Text);
    EXPECT_EQ(offered[0].conv, Conversion::Raw);

    // The meta targets are put in front, as in a full TARGETS answer, and must all vanish on the
    // way back.
    std::vector<std::string> with_meta(std::begin(kMetaTargets), std::end(kMetaTargets));
    with_meta.insert(with_meta.end(), names.begin(), names.end());
    std::vector<UINT> back;
    for (const ForeignFormat& f : formats_of_targets(with_meta, reg)) back.push_back(f.fmt);
    // Six of the eight formats return: the five text targets fold into one CF_TEXT, and the two
    // named STRING and TARGETS were never offered as themselves.
    EXPECT_EQ(back, (std::vector<UINT>{link, CF_TEXT, CF_DSPTEXT, html, 0x0205, CF_BITMAP}));
}

TEST_F(ClipboardTargets, TextEncodingOfAReplyType) {
    EXPECT_EQ(text_encoding("UTF8_STRING"), Encoding::Utf8);
    EXPECT_EQ(text_encoding("text/plain;charset=UTF-8"), Encoding::Utf8);
    EXPECT_EQ(text_encoding("text/plain"), Encoding::Utf8);
    EXPECT_EQ(text_encoding("STRING"), Encoding::Latin1);
    EXPECT_EQ(text_encoding("COMPOUND_TEXT"), Encoding::CompoundText);
    EXPECT_EQ(text_encoding("TEXT"), Encoding::CompoundText);
    // No encoding means the reply is not text, which callers must tell apart from the three
    // encodings above.
    EXPECT_EQ(text_encoding("ATOM"), std::nullopt);
    EXPECT_EQ(text_encoding("image/png"), std::nullopt);
}

}  // namespace
