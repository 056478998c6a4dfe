// shared_class.cpp: window classes that serve every copy of the program on
// a desktop that processes share.
//
// A class goes to the other copies as a ClassRecord: handles become what
// they stand for (a standard icon or cursor, a stock brush) and the window
// procedure its ordinal among the module's exports, as the module
// definition numbers them.  A copy resolves a record's ordinal in its own
// table, so nothing read from another process is ever called: an ordinal
// that the table lacks is refused.
#include "core.h"
#include "desktop.h"
#include "driver.h"

namespace plat {

namespace {

const ModuleExport* g_exports = nullptr;
bool g_first_again = false;  // the registry failed this copy: start it again as a first copy

const ModuleExport* export_numbered(uint16_t ordinal) {
    for (const ModuleExport* e = g_exports; ordinal && e && e->ordinal; ++e)
        if (e->ordinal == ordinal) return e;
    return nullptr;
}

const ModuleExport* export_of(WNDPROC proc) {
    for (const ModuleExport* e = g_exports; proc && e && e->ordinal; ++e)
        if (e->proc == proc) return e;
    return nullptr;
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

}  // namespace

void set_module_exports(const ModuleExport* table) { g_exports = table; }

bool class_record_usable(const ClassRecord& r) { return export_numbered(r.ordinal) != nullptr; }

bool class_record_of(const WndClass& c, ClassRecord* out) {
    // A procedure the module does not export has no ordinal for the others.
    const ModuleExport* e = export_of(c.wc.lpfnWndProc);
    if (!e) return false;
    const Desktop& d = desk();
    *out = ClassRecord{c.name,
                       c.wc.style,
                       e->ordinal,
                       c.wc.cbClsExtra,
                       c.wc.cbWndExtra,
                       resource_of(index_of(d.icons, c.wc.hIcon)),
                       resource_of(index_of(d.cursors, c.wc.hCursor)),
                       static_cast<int16_t>(index_of(d.stock, c.wc.hbrBackground))};
    return true;
}

void share_class(const WndClass& c) {
    ClassRecord r;
    if (class_record_of(c, &r)) driver().class_registered(r);
}

WndClass* class_from_record(Module* m, const ClassRecord& r) {
    const ModuleExport* e = export_numbered(r.ordinal);
    if (!e || r.name.empty() || r.cls_extra < 0 || r.wnd_extra < 0) return nullptr;
    Desktop& d = desk();
    auto c = std::make_unique<WndClass>();
    c->name = r.name;
    c->module = m;
    c->wc = WNDCLASS{};
    c->wc.style = r.style;
    c->wc.lpfnWndProc = e->proc;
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
    if (!m || !driver().class_find(name, &r)) return nullptr;
    return class_from_record(m, r);
}

void class_missing(const char* name) {
    // Only a copy that has made nothing yet can start again as if it were the first.
    const Desktop& d = desk();
    if (d.created || !d.classes.empty()) return;
    if (driver().class_missing(name)) g_first_again = true;
}

bool first_again_due() {
    bool due = g_first_again;
    g_first_again = false;
    return due;
}

}  // namespace plat
