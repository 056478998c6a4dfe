// fuzz_clipboard.cpp: another program fills the clipboard from the input,
// and every read of the clipboard library runs on it, then the viewer
// repaints its listing, all with the trace on.  Clipboard data is outside
// input: besides the sanitizers, the reads' own promises are checked
// (counts within the buffer, text counts up to the first NUL, rebuilt links
// made of the three strings handed out, a link placed here always readable
// again), and the trace's (printable ASCII lines, whatever bytes the names
// and the data hold).
//
// Input: a flags byte, then format records until the input ends (at most
// kMaxFormats, far more than a listing shows, so that the clipboard holds
// many formats, repeated numbers and names that differ only in case):
//   kind byte: bit 0 set: a registered name follows (length byte, bytes);
//              clear: a 16-bit format number follows (little-endian);
//              bit 1 set: the data is repeated past 64 KiB;
//   16-bit data length (capped at what is left), the data.
// Flags: bit 0 another program holds the clipboard during the reads;
//        bits 1-3 fail the next GlobalLock, GetClipboardData,
//        GetClipboardFormatName; bit 4 place a link read from the last
//        format's data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CLIPBOARD.h"
#include "TABHAND.h"
#include "check.h"
#include "clipboard.h"
#include "desktop.h"
#include "ops.h"
#include "trace.h"

namespace {

struct Reader {
    const uint8_t* p;
    size_t n;
    bool take(void* out, size_t k) {
        if (k > n) return false;
        if (k) memcpy(out, p, k);
        p += k;
        n -= k;
        return true;
    }
};

struct Placed {
    UINT fmt;
    std::string name;  // "" for a numbered format
    std::string data;
};

constexpr size_t kMaxFormats = 1024;

// Reads the format records.
std::vector<Placed> parse(Reader& in) {
    std::vector<Placed> out;
    uint8_t kind;
    while (out.size() < kMaxFormats && in.take(&kind, 1)) {
        Placed f{0, "", ""};
        if (kind & 1) {
            uint8_t len;
            if (!in.take(&len, 1)) break;
            f.name.resize(std::min<size_t>(len, in.n));
            in.take(f.name.data(), f.name.size());
        } else {
            uint8_t b[2];
            if (!in.take(b, 2)) break;
            f.fmt = static_cast<UINT>(b[0] | b[1] << 8);
        }
        uint8_t l[2] = {0, 0};
        in.take(l, 2);
        size_t len = std::min<size_t>(static_cast<size_t>(l[0] | l[1] << 8), in.n);
        f.data.assign(reinterpret_cast<const char*>(in.p), len);
        in.p += len;
        in.n -= len;
        if ((kind & 2) && !f.data.empty())
            while (f.data.size() <= 0x10000) f.data += f.data;
        out.push_back(std::move(f));
    }
    return out;
}

bool is_text(UINT fmt) { return fmt == CF_TEXT || fmt == CF_SYLK || fmt == CF_OEMTEXT || fmt == CF_DSPTEXT; }

// One copy into a buffer of exactly bufm bytes, and what it promises.
void copy_into(HWND hwnd, UINT fmt, WORD bufm) {
    std::unique_ptr<char[]> buf(new char[bufm]);
    WORD n = 0xBEEF;
    char* r = DataFromClipboardN(hwnd, fmt, &n, buf.get(), bufm);
    if (!r) {
        CHECK(n == 0);
        if (bufm) CHECK(buf[0] == '\0');
        return;
    }
    CHECK(r == buf.get());
    CHECK(n < bufm);
    if (is_text(fmt)) CHECK(strlen(buf.get()) == n);
}

void read_all(HWND hwnd, const std::vector<Placed>& placed) {
    std::vector<UINT> fmts = {0, CF_TEXT, CF_BITMAP, 0xFFFF};
    for (int i = 0; i < plat::clip::format_count(); ++i) fmts.push_back(plat::clip::format_at(i));
    for (UINT fmt : fmts) {
        ClipboardDatasize(hwnd, fmt);
        for (WORD bufm : {0, 1, 2, 4, 100, 500, 700}) copy_into(hwnd, fmt, bufm);
        WORD n = 0;
        if (CopyFromClipboardN(hwnd, fmt, &n)) CHECK(n <= 499);
    }
    for (const Placed& f : placed) {
        if (f.name.empty()) continue;
        FindClipboardFormat(f.name.c_str());
        char *ser = nullptr, *top = nullptr, *item = nullptr;
        char* r = TakeLinkFromClipboard(hwnd, f.name.c_str(), &ser, &top, &item);
        if (r) {
            CHECK(strlen(r) <= 99);
            CHECK(std::string(r) == std::string(ser) + "|" + top + "!" + item);
        }
    }
}

// Equal but for the case of ASCII letters, over n bytes.
bool same_prefix(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// The walk over the open clipboard and the registration give one number,
// except where the walk's 49-character copy of a longer name on the
// clipboard equals a 49-character name.
void find_both_ways(HWND hwnd, const std::vector<Placed>& placed) {
    if (!OpenClipboard(hwnd)) return;
    for (const Placed& f : placed) {
        if (f.name.empty()) continue;
        const char* name = f.name.c_str();
        UINT walked = FindClipboardFormat(name);
        if (walked == RegisterClipboardFormat(name)) continue;
        char full[256];
        plat::clip::get_format_name(walked, full, sizeof full);
        CHECK(strlen(name) == 49 && strlen(full) > 49 && same_prefix(full, name, 49));
    }
    CloseClipboard();
}

// A link placed by the library from a text with a separator always reads
// back (without one, 98 characters rebuild to 100 and are refused).
void link_round_trip(HWND hwnd, const Placed& f) {
    std::string type = f.name.empty() ? "Link" : f.name;
    std::string kept = std::string(f.data.c_str()).substr(0, 98);
    int16_t ret = AddLinkToClipboard(hwnd, f.data.c_str(), type.c_str(), 0);
    if (ret != 0) return;
    char* r = TakeLinkFromClipboard(hwnd, type.c_str(), nullptr, nullptr, nullptr);
    if (kept.find_first_of("|!") == std::string::npos) return;
    CHECK(r != nullptr);
    CHECK(strlen(r) <= 99);
}

}  // namespace

// The viewer's table is linked in; the framework's WinMain is not called.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in{data, size};
    uint8_t flags = 0;
    in.take(&flags, 1);
    std::vector<Placed> placed = parse(in);

    plat::desktop_init();
    plat::ops_reset();
    std::string trace;
    plat::trace::set_output(nullptr, &trace);
    WNDCLASS wc{};
    wc.lpfnWndProc = MAINWNDPROC;
    wc.hInstance = plat::program_instance();
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = "TavikClass";
    RegisterClass(&wc);
    HWND hwnd = CreateWindow("TavikClass", "fuzz", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, 0, 0, plat::program_instance(), nullptr);
    CHECK(hwnd != 0);
    ShowWindow(hwnd, SW_SHOWNORMAL);

    std::string err;
    for (Placed& f : placed) {
        if (!f.name.empty()) f.fmt = plat::clip::register_format(f.name.c_str());
        if (f.fmt) plat::clip::foreign_add(f.fmt, f.data.data(), f.data.size(), &err);
    }

    if (flags & 1) plat::clip::foreign_hold(&err);
    if (flags & 2) plat::fail_next(plat::Op::GlobalLock, 1);
    if (flags & 4) plat::fail_next(plat::Op::GetClipboardData, 1);
    if (flags & 8) plat::fail_next(plat::Op::GetClipboardFormatName, 1);
    read_all(hwnd, placed);
    // the listing, drawn as the platform asks for it
    UpdateWindow(hwnd);
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateWindow(hwnd);
    if (flags & 1) plat::clip::foreign_release(&err);

    plat::ops_reset();  // faults asked for the reads are not for what follows
    find_both_ways(hwnd, placed);
    if ((flags & 16) && !placed.empty()) link_round_trip(hwnd, placed.back());
    CHECK(plat::clip::holder_window() == 0);
    plat::trace::set_output(nullptr, nullptr);
    CHECK(printable_lines(trace));
    return 0;
}
