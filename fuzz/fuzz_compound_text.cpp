// fuzz_compound_text.cpp: COMPOUND_TEXT from another client, as the X11
// driver reads it for CF_TEXT; and the input taken as our Windows-1252
// text, written as COMPOUND_TEXT for a requestor and read back.  Besides
// the sanitizers: the reading gives at most one character a byte (output
// and time stay linear, whatever the escapes), and our writing reads back
// as the text but for the bytes it cannot hold.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "charset.h"
#include "check.h"
#include "cp1252.h"

namespace {

// The text as it comes back: ESC and the five unassigned bytes as '?'.
std::string held(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b == 0x1B || !plat::cp1252_char(b)) c = b ? '?' : c;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    CHECK(plat::x11::compound_text_to_cp1252(in).size() <= in.size());
    CHECK(plat::x11::compound_text_to_cp1252(plat::x11::cp1252_to_compound_text(in)) == held(in));
    return 0;
}
