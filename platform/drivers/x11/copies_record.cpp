// copies_record.cpp: class records to and from the registry's words.
#include "copies_record.h"

#include <algorithm>
#include <cstring>

namespace plat::x11 {

namespace {

constexpr size_t kHeader = 9;     // the words before the name
constexpr size_t kMaxName = 255;   // as RegisterClass takes names
constexpr uint32_t kFirstResource = 0x7F00, kResources = 5, kStockObjects = 18;

// Rounds up to whole words: a 4-byte name takes 1 word, a 5-byte name (5 + 3) / 4 = 2.
size_t name_words(size_t len) { return (len + 3) / 4; }

// Zero passes too, beside the five values 0x7F00 to 0x7F04.
bool resource_ok(uint32_t r) { return r == 0 || (r >= kFirstResource && r < kFirstResource + kResources); }

bool bad(std::string* why, const std::string& what) {
    *why = what;
    return false;
}

// One record at w (n words left); false with why.
bool decode_one(const uint32_t* w, size_t n, ClassRecord* c, size_t* used, std::string* why) {
    // Must come first: w[8], the last fixed word, may be read only once nine words are known to be
    // there.
    if (n < kHeader) return bad(why, "a record shorter than its fields");
    uint32_t len = w[8];
    if (len == 0 || len > kMaxName) return bad(why, "a class name of " + std::to_string(len) + " bytes");
    // With len already bounded, the sum stays small: a 5-byte name needs exactly 9 + 2 = 11 words.
    // The test against n keeps the name's bytes inside the buffer before they are read below.
    if (w[0] != kHeader + name_words(len) || w[0] > n) return bad(why, "a record whose length does not match");
    if (w[1] > 0xFFFF) return bad(why, "a class style beyond 16 bits");
    if (w[2] == 0 || w[2] > 0xFFFF) return bad(why, "a window procedure's ordinal of " + std::to_string(w[2]));
    auto extra_ok = [](uint32_t v) { return v <= 0x7FFF; };
    if (!extra_ok(w[3]) || !extra_ok(w[4])) return bad(why, "extra bytes out of range");
    if (!resource_ok(w[5]) || !resource_ok(w[6])) return bad(why, "an icon or cursor that is not a standard one");
    // Read back as signed, so that 0xFFFFFFFF is -1 again; -1 to 17 pass.
    int32_t brush = static_cast<int32_t>(w[7]);
    if (brush < -1 || brush >= static_cast<int32_t>(kStockObjects)) return bad(why, "a brush that is not a stock one");
    std::string name(reinterpret_cast<const char*>(w + kHeader), len);
    if (name.find('\0') != std::string::npos) return bad(why, "a class name with a NUL in it");
    *c = ClassRecord{name,
                     static_cast<UINT>(w[1]),
                     static_cast<uint16_t>(w[2]),
                     static_cast<int16_t>(w[3]),
                     static_cast<int16_t>(w[4]),
                     static_cast<UINT>(w[5]),
                     static_cast<UINT>(w[6]),
                     static_cast<int16_t>(brush)};
    *used = w[0];
    // A name has at least one byte, so used is at least 10 and the caller's loop moves on.
    return true;
}

}  // namespace

void encode_class(const ClassRecord& c, std::vector<uint32_t>* words) {
    size_t len = std::min(c.name.size(), kMaxName);
    size_t at = words->size();
    // The zero fill pads the name's last word. Growing may move the buffer, so w is taken only
    // afterwards.
    words->resize(at + kHeader + name_words(len), 0);
    uint32_t* w = words->data() + at;
    w[0] = static_cast<uint32_t>(kHeader + name_words(len));
    w[1] = c.style;
    w[2] = c.ordinal;
    w[3] = static_cast<uint32_t>(c.cls_extra);
    w[4] = static_cast<uint32_t>(c.wnd_extra);
    w[5] = c.icon;
    w[6] = c.cursor;
    // Widened with its sign, so -1 goes out as 0xFFFFFFFF, as decode_one expects.
    w[7] = static_cast<uint32_t>(static_cast<int32_t>(c.brush));
    w[8] = static_cast<uint32_t>(len);
    memcpy(w + kHeader, c.name.data(), len);
}

// All or nothing: one bad record fails the whole list and leaves out untouched. No words at all
// give an empty list and true.
bool decode_classes(const uint32_t* words, size_t n, std::vector<ClassRecord>* out, std::string* why) {
    std::vector<ClassRecord> got;
    for (size_t i = 0; i < n;) {
        ClassRecord c;
        size_t used = 0;
        if (!decode_one(words + i, n - i, &c, &used, why)) return false;
        got.push_back(std::move(c));
        i += used;
    }
    *out = std::move(got);
    return true;
}

}  // namespace plat::x11
