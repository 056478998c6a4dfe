// shared_class.cpp: window classes that serve every copy of the program on
// a desktop that processes share.
//
// A class goes to the other copies as a ClassRecord: handles become what
// they stand for (a standard icon or cursor, a stock brush) and the window
// procedure its offset from the executable's load base, which is the same
// in every process of one executable.  A record taken back must name the
// start of a function of this executable, so that a record made up by
// someone else is never called.
#include <dlfcn.h>

#include <cstdint>

#include "core.h"
#include "driver.h"

namespace plat {

namespace {

// The load base of the executable that the core is part of.
uintptr_t own_base() {
    Dl_info info;
    if (!dladdr(reinterpret_cast<const void*>(&own_base), &info)) return 0;
    return reinterpret_cast<uintptr_t>(info.dli_fbase);
}

// The index of h in a table of handles, or -1.
template <size_t N>
int index_of(const uint16_t (&table)[N], uint16_t h) {
    for (size_t i = 0; i < N; ++i)
        if (h && table[i] == h) return static_cast<int>(i);
    return -1;
}

constexpr UINT kFirstResource = 0x7F00;

UINT resource_of(int index) { return index < 0 ? 0 : kFirstResource + static_cast<UINT>(index); }

// The handle of a standard resource in a table, 0 for none or an unknown one.
template <size_t N>
uint16_t handle_of(const uint16_t (&table)[N], UINT resource) {
    if (resource < kFirstResource || resource >= kFirstResource + N) return 0;
    return table[resource - kFirstResource];
}

// The procedure at offset in this executable; null unless a function starts there.
WNDPROC proc_at(uint64_t offset) {
    uintptr_t base = own_base();
    if (!base || offset == 0 || offset > UINTPTR_MAX - base) return nullptr;
    void* p = reinterpret_cast<void*>(base + offset);
    Dl_info info;
    if (!dladdr(p, &info) || info.dli_saddr != p || reinterpret_cast<uintptr_t>(info.dli_fbase) != base)
        return nullptr;
    return reinterpret_cast<WNDPROC>(p);
}

}  // namespace

bool class_record_of(const WndClass& c, ClassRecord* out) {
    Dl_info info;
    uintptr_t base = own_base();
    const void* proc = reinterpret_cast<const void*>(c.wc.lpfnWndProc);
    // A procedure outside the executable, or not among its exported
    // symbols, has no place that the other copies can check.
    if (!base || !dladdr(proc, &info) || info.dli_saddr != proc || reinterpret_cast<uintptr_t>(info.dli_fbase) != base)
        return false;
    const Desktop& d = desk();
    *out = ClassRecord{c.name,
                       c.wc.style,
                       reinterpret_cast<uintptr_t>(proc) - base,
                       c.wc.cbClsExtra,
                       c.wc.cbWndExtra,
                       resource_of(index_of(d.icons, c.wc.hIcon)),
                       resource_of(index_of(d.cursors, c.wc.hCursor)),
                       static_cast<int16_t>(index_of(d.stock, c.wc.hbrBackground))};
    return true;
}

void share_class(const WndClass& c) {
    ClassRecord r;
    if (driver().class_registered && class_record_of(c, &r)) driver().class_registered(r);
}

WndClass* class_from_record(Module* m, const ClassRecord& r) {
    WNDPROC proc = proc_at(r.proc);
    if (!proc || r.name.empty() || r.cls_extra < 0 || r.wnd_extra < 0) return nullptr;
    Desktop& d = desk();
    auto c = std::make_unique<WndClass>();
    c->name = r.name;
    c->module = m;
    c->wc = WNDCLASS{};
    c->wc.style = r.style;
    c->wc.lpfnWndProc = proc;
    c->wc.cbClsExtra = r.cls_extra;
    c->wc.cbWndExtra = r.wnd_extra;
    c->wc.hInstance = d.instance;
    c->wc.hIcon = handle_of(d.icons, r.icon);
    c->wc.hCursor = handle_of(d.cursors, r.cursor);
    c->wc.hbrBackground = r.brush >= 0 ? stock_object(r.brush) : 0;
    d.classes.push_back(std::move(c));
    return d.classes.back().get();
}

WndClass* class_elsewhere(Module* m, const char* name) {
    ClassRecord r;
    if (!m || !driver().class_find || !driver().class_find(name, &r)) return nullptr;
    return class_from_record(m, r);
}

}  // namespace plat
