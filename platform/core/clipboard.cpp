// clipboard.cpp: the one clipboard of the desktop.
//
// g_clip holds who has it open (a window of the program, or another
// program), the owner (the window that emptied it last) and the formats in
// the order they were placed.  Memory data is a block of memory.cpp marked
// as the clipboard's; bitmap and palette data from another program is a GDI
// object of its own handle kind, so the memory operations refuse it.
// Registered names live in g_name_index, and by number (0xC000 + the index)
// in g_names; both formats and names are indexed, so that no operation
// scans them.
#include "clipboard.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "driver.h"
#include "handles.h"
#include "memory.h"
#include "names.h"
#include "trace.h"
#include "window.h"

namespace plat::clip {

namespace {

struct GdiData {
    std::vector<uint8_t> bytes;
};

struct Entry {
    UINT fmt = 0;
    HANDLE h = 0;
    Kind kind = Kind::Global;
    std::unique_ptr<GdiData> gdi;  // for the GDI kinds
    bool offered = false;          // the data comes from the driver when first asked for
};

struct Clipboard {
    std::vector<Entry> formats;       // in the order placed
    std::vector<uint32_t> place_of;   // by format number: its index in formats + 1, or 0
    HWND holder = 0;       // the program's window holding it open
    bool foreign = false;  // another program holds it open
    HWND owner = 0;
};

Clipboard g_clip;
// Hashes and compares names as the desktop's rule does, so that a lookup
// needs no folded copy of the name.
struct FoldedHash {
    using is_transparent = void;
    // FNV-1a, with the constants of the width of size_t (32 bits in WebAssembly).
    static constexpr bool kWide = sizeof(size_t) == 8;
    static constexpr size_t kBasis = kWide ? static_cast<size_t>(14695981039346656037u) : 2166136261u;
    static constexpr size_t kPrime = kWide ? static_cast<size_t>(1099511628211u) : 16777619u;
    size_t operator()(std::string_view s) const {
        size_t h = kBasis;
        for (char c : s) h = (h ^ static_cast<unsigned char>(fold_char(c))) * kPrime;
        return h;
    }
};
struct FoldedEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return same_name(a, b); }
};

// Registered names as first spelt, with their numbers; and by number, the name.
std::unordered_map<std::string, UINT, FoldedHash, FoldedEqual> g_name_index;
std::vector<const std::string*> g_names;

const char kProgramHolds[] = "the clipboard is held open by the program";

bool live_window(HWND h) { return h && handle_get(h, Kind::Window) != nullptr; }

// The kind of handle that data of this format is kept as when it comes from outside.
Kind data_kind(UINT fmt) {
    if (fmt == CF_PALETTE) return Kind::Palette;
    if (fmt == CF_BITMAP || fmt == CF_DSPBITMAP || (fmt >= CF_GDIOBJFIRST && fmt <= CF_GDIOBJLAST)) return Kind::Bitmap;
    return Kind::Global;
}

// The index of fmt in the placement order + 1, or 0 when it is not there.
uint32_t& place_of(UINT fmt) {
    if (g_clip.place_of.empty()) g_clip.place_of.assign(0x10000, 0);
    return g_clip.place_of[fmt & 0xFFFF];
}

// The entry of fmt, or null.
Entry* find(UINT fmt) {
    uint32_t i = place_of(fmt);
    return i ? &g_clip.formats[i - 1] : nullptr;
}

// Frees an entry's data; the entry itself stays.
void release(Entry& e) {
    if (e.gdi) {
        // The handle table may have been reset already.
        if (handle_get(e.h, e.kind) == e.gdi.get()) handle_free(e.h);
        e.gdi.reset();
    } else {
        mem::free_owned(e.h);
    }
    e.h = 0;
}

void release_all() {
    for (Entry& e : g_clip.formats) {
        release(e);
        place_of(e.fmt) = 0;
    }
    g_clip.formats.clear();
}

// Puts data under fmt: in the format's old place when it was there, else last.
void place(Entry e) {
    if (Entry* old = find(e.fmt)) {
        release(*old);
        *old = std::move(e);
        return;
    }
    place_of(e.fmt) = static_cast<uint32_t>(g_clip.formats.size() + 1);
    g_clip.formats.push_back(std::move(e));
}

void tell_driver() {
    driver().clipboard_changed();
}

// Another owner's formats, brought up to date before the program looks.
void sync() {
    driver().clipboard_sync();
}

// Sends WM_DESTROYCLIPBOARD to the owner, which is losing the contents.
void tell_owner() {
    if (live_window(g_clip.owner)) send_message(g_clip.owner, WM_DESTROYCLIPBOARD, 0, 0);
}

// The program's hold ends; other programs on the desktop may open it again.
void let_go() {
    g_clip.holder = 0;
    driver().clipboard_unlock();
}

bool refuse(std::string* err, const char* why) {
    if (err) *err = why;
    return false;
}

// Makes e's data from another program's bytes.
bool make_data(Entry& e, const void* data, size_t n, std::string* err) {
    if (n > mem::kMaxBlock) return refuse(err, "the data is larger than a memory block can be");
    if (e.kind != Kind::Global) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        e.gdi = std::make_unique<GdiData>(GdiData{std::vector<uint8_t>(p, p + n)});
        e.h = handle_alloc(e.kind, e.gdi.get());
        if (!e.h) return refuse(err, "out of handles");
        return true;
    }
    e.h = mem::alloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(n));
    if (!e.h) return refuse(err, handles_exhausted() ? "out of handles" : "out of memory");
    if (n) {
        memcpy(mem::lock(e.h), data, n);
        mem::unlock(e.h);
    }
    mem::set_clipboard_owned(e.h, true);
    return true;
}

// Another program's action, run as if it had the clipboard open meanwhile
// (a window procedure entered from here cannot open it).
template <class F>
bool as_foreign(std::string* err, F&& action) {
    if (g_clip.holder) return refuse(err, kProgramHolds);
    bool was = g_clip.foreign;
    g_clip.foreign = true;
    bool ok = action();
    g_clip.foreign = was;
    return ok;
}

}  // namespace

BOOL open(HWND hwnd) {
    if (!live_window(hwnd) || g_clip.foreign) return FALSE;
    if (g_clip.holder && g_clip.holder != hwnd) return FALSE;
    // A window of another program on the desktop may hold it open.
    if (!g_clip.holder && !driver().clipboard_lock()) return FALSE;
    if (!g_clip.holder) sync();
    g_clip.holder = hwnd;
    return TRUE;
}

BOOL close() {
    if (!g_clip.holder) return FALSE;
    let_go();
    driver().clipboard_closed();
    return TRUE;
}

BOOL empty() {
    HWND opener = g_clip.holder;
    if (!opener) return FALSE;
    // The owner is told even when it is the opener: its contents go too.
    tell_owner();
    release_all();
    // The window procedure that got WM_DESTROYCLIPBOARD may have destroyed the opener.
    g_clip.owner = live_window(opener) ? opener : 0;
    tell_driver();
    return TRUE;
}

BOOL is_available(UINT fmt) {
    if (!fmt) return FALSE;
    // While the program holds it, the list stays as it was opened.
    if (!g_clip.holder) sync();
    return find(fmt) ? TRUE : FALSE;
}

HANDLE get_data(UINT fmt) {
    if (!g_clip.holder || !fmt) return 0;
    Entry* e = find(fmt);
    if (e && e->offered) {
        // Asked once: a format whose data did not come stays without it.
        e->offered = false;
        driver().clipboard_render(fmt);
        e = find(fmt);
    }
    return e ? e->h : 0;
}

HANDLE set_data(UINT fmt, HANDLE h) {
    if (!g_clip.holder || !fmt || !mem::is_block(h)) return 0;
    Entry* old = find(fmt);
    if (old && old->h == h) return h;
    // A block already on the clipboard under another format would be freed twice.
    if (mem::clipboard_owned(h)) return 0;
    mem::set_clipboard_owned(h, true);
    place(Entry{fmt, h, Kind::Global, nullptr});
    tell_driver();
    return h;
}

UINT enum_formats(UINT fmt) {
    if (!g_clip.holder || g_clip.formats.empty()) return 0;
    if (fmt == 0) return g_clip.formats.front().fmt;
    // place_of is the index + 1: the index of the format after fmt.
    uint32_t next = place_of(fmt);
    return next && next < g_clip.formats.size() ? g_clip.formats[next].fmt : 0;
}

int16_t get_format_name(UINT fmt, char* buf, int16_t max) {
    if (!buf || max <= 0 || fmt < kFirstRegistered) return 0;
    size_t i = static_cast<size_t>(fmt - kFirstRegistered);
    if (i >= g_names.size()) return 0;
    const std::string& name = *g_names[i];
    size_t n = std::min(name.size(), static_cast<size_t>(max - 1));
    memcpy(buf, name.data(), n);
    buf[n] = '\0';
    return static_cast<int16_t>(n);
}

UINT register_format(const char* name) {
    if (!name) return 0;
    size_t n = strnlen(name, kMaxName + 1);
    if (n == 0 || n > kMaxName) return 0;
    auto found = g_name_index.find(std::string_view(name, n));
    if (found != g_name_index.end()) return found->second;
    if (g_names.size() > 0xFFFFu - kFirstRegistered) return 0;
    UINT fmt = static_cast<UINT>(kFirstRegistered + g_names.size());
    // The map's keys stay where they are, so g_names can point at them.
    g_names.push_back(&g_name_index.emplace(std::string(name, n), fmt).first->first);
    return fmt;
}

bool foreign_hold(std::string* err) {
    if (g_clip.holder) return refuse(err, kProgramHolds);
    g_clip.foreign = true;
    return true;
}

bool foreign_release(std::string* err) {
    if (!g_clip.foreign) return refuse(err, "the clipboard is not held open by another program");
    g_clip.foreign = false;
    return true;
}

bool foreign_empty(std::string* err) {
    // Another program took the clipboard: a cause for the trace's writers.
    if (trace::g_on) {
        HWND owner = live_window(g_clip.owner) ? g_clip.owner : 0;
        trace::input({"clipboard", owner, {}, 0, static_cast<UINT>(owner ? WM_DESTROYCLIPBOARD : 0), 0, 0,
                      owner ? nullptr : "no window of the program owned it"});
    }
    return as_foreign(err, [] {
        tell_owner();
        release_all();
        g_clip.owner = 0;
        return true;
    });
}

bool foreign_add(UINT fmt, const void* data, size_t n, std::string* err) {
    if (fmt == 0) return refuse(err, "format 0 cannot be placed");
    if (n && !data) return refuse(err, "no data");
    if (n > mem::kMaxBlock) return refuse(err, "the data is larger than a memory block can be");
    return as_foreign(err, [&] {
        Entry e{fmt, 0, data_kind(fmt), nullptr};
        if (!make_data(e, data, n, err)) return false;
        place(std::move(e));
        return true;
    });
}

bool foreign_offer(UINT fmt, std::string* err) {
    if (fmt == 0) return refuse(err, "format 0 cannot be placed");
    return as_foreign(err, [&] {
        place(Entry{fmt, 0, data_kind(fmt), nullptr, true});
        return true;
    });
}

bool foreign_render(UINT fmt, const void* data, size_t n) {
    Entry* e = find(fmt);
    if (!e || e->h || e->offered || (n && !data)) return false;
    return make_data(*e, data, n, nullptr);
}

void window_destroyed(HWND hwnd) {
    if (!hwnd) return;
    if (g_clip.holder == hwnd) let_go();
    if (g_clip.owner == hwnd) g_clip.owner = 0;
}

int format_count() { return static_cast<int>(g_clip.formats.size()); }

UINT format_at(int i) {
    return i >= 0 && i < format_count() ? g_clip.formats[static_cast<size_t>(i)].fmt : 0;
}

HANDLE data_of(UINT fmt) {
    Entry* e = fmt ? find(fmt) : nullptr;
    return e ? e->h : 0;
}

HWND holder_window() { return g_clip.holder; }

bool held_by_foreign() { return g_clip.foreign; }

HWND owner_window() { return g_clip.owner; }

void reset() {
    release_all();
    g_clip = Clipboard{};
    g_names.clear();
    g_name_index.clear();
}

}  // namespace plat::clip
