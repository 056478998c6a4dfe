// browser_clipboard.cpp: the browser's clipboard, read for the program when it
// looks at the clipboard.  The page reads it through the browser's
// asynchronous clipboard interface and writes what it got into the shared
// block; the program's thread waits for that within the budget that the
// X11 bridge gives the first answer of an owner.  Text is CF_TEXT (as X11's
// UTF-8 text is: Windows-1252, CR LF, one NUL); every other type is the
// registered format of its MIME type.  Where the browser refuses, or does
// not answer in time, the clipboard is left as an owner that does not
// answer leaves it: empty.  The other way, when the program closed the
// clipboard after changing it, its formats go to the page, which places
// what the browser takes (text as text, MIME-named formats as the
// browser's own or custom formats) and says what it could not place.
#include "browser_clipboard.h"

#include <emscripten.h>
#include <emscripten/threading.h>
#include <time.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "charset.h"
#include "driver_calls.h"

namespace plat::web {

namespace {

constexpr int64_t kAnswerMs = 3000;

int64_t monotonic_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

// Reads a 32-bit length at p, within end; false when it does not fit.
bool take_length(const uint8_t*& p, const uint8_t* end, uint32_t* n) {
    if (end - p < 4) return false;
    memcpy(n, p, 4);
    p += 4;
    return *n <= static_cast<uint32_t>(end - p);
}

// Puts the page's answer on the core's clipboard as another program's.
void offer(const uint8_t* p, const uint8_t* end) {
    uint32_t count = 0;
    if (end - p < 4) return;
    memcpy(&count, p, 4);
    p += 4;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t type_n = 0, data_n = 0;
        if (!take_length(p, end, &type_n)) return;
        std::string type(reinterpret_cast<const char*>(p), type_n);
        p += type_n;
        if (!take_length(p, end, &data_n)) return;
        std::string_view data(reinterpret_cast<const char*>(p), data_n);
        p += data_n;
        if (type == "text/plain") {
            std::string text = x11::cf_text_from_x(data, x11::Encoding::Utf8);
            clip::foreign_add(CF_TEXT, text.data(), text.size(), nullptr);
        } else if (UINT fmt = clip::register_format(type.c_str())) {
            clip::foreign_add(fmt, data.data(), data.size(), nullptr);
        }
    }
}

}  // namespace

void clipboard_sync(Shared& s) {
    // The program's own data is the core's already.
    if (clip::owner_window()) return;
    auto& w = s.words;
    // An answer that came after its ask's time was up is dropped now.
    if (void* late = reinterpret_cast<void*>(static_cast<uintptr_t>(w[kClipData].exchange(0)))) free(late);
    const int32_t ask = w[kClipAsk].load() + 1;
    w[kClipAsk].store(ask);
    MAIN_THREAD_ASYNC_EM_ASM({ if (Module["webClipboardAsked"]) Module["webClipboardAsked"](); });
    const int64_t deadline = monotonic_ms() + kAnswerMs;
    for (;;) {
        const int32_t seen = w[kWake].load();
        if (w[kClipSeq].load() == ask) break;
        const int64_t left = deadline - monotonic_ms();
        if (left <= 0) break;
        emscripten_futex_wait(&w[kWake], static_cast<uint32_t>(seen), static_cast<double>(left));
    }
    clip::foreign_empty(nullptr);
    if (w[kClipSeq].load() != ask) return;
    auto* data = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(w[kClipData].exchange(0)));
    if (!data) return;
    if (w[kClipStatus].load() == 0) offer(data, data + w[kClipLen].load());
    free(data);
}

namespace {

bool g_changed = false;
std::string g_placed;  // what the page was last given, kept while it copies

void put_length(std::string& b, size_t n) {
    const uint32_t v = static_cast<uint32_t>(n);
    b.append(reinterpret_cast<const char*>(&v), 4);
}

void put_entry(std::string& b, std::string_view type, std::string_view data) {
    put_length(b, type.size());
    b += type;
    put_length(b, data.size());
    b += data;
}

// The program's formats in the page's form: text/plain for CF_TEXT, the
// name of a registered format, "#N" for any other number.
std::string pack() {
    std::string b;
    const int n = clip::format_count();
    put_length(b, static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const UINT fmt = clip::format_at(i);
        const HANDLE h = clip::data_of(fmt);
        const char* p = static_cast<const char*>(h ? mem::peek(h) : nullptr);
        const std::string_view data(p ? p : "", p ? mem::asked(h) : 0);
        char name[256] = "";
        if (fmt == CF_TEXT)
            put_entry(b, "text/plain", x11::x_text_from_cf(data.data(), data.size(), x11::Encoding::Utf8));
        else if (clip::get_format_name(fmt, name, sizeof name) > 0)
            put_entry(b, name, data);
        else
            put_entry(b, "#" + std::to_string(fmt), data);
    }
    return b;
}

}  // namespace

void clipboard_changed() { g_changed = true; }

void clipboard_closed() {
    if (!g_changed || !clip::owner_window()) return;
    g_changed = false;
    g_placed = pack();
    // Synchronous: the page copies the bytes before this returns.
    MAIN_THREAD_EM_ASM({ if (Module["webClipboardPlace"]) Module["webClipboardPlace"]($0, $1); },
                       g_placed.data(), g_placed.size());
}

}  // namespace plat::web
