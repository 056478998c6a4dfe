// desktop.cpp: the one desktop of a run, and its fresh start.
#include "desktop.h"

#include <cstdio>
#include <string>

#include "clipboard.h"
#include "core.h"
#include "farptr.h"
#include "handles.h"
#include "memory.h"
#include "text.h"
#include "trace.h"

namespace plat {

namespace {

// Owns the run's single Desktop, replaced whole by each desktop_init; other code reaches it
// through the raw g_desk, which desk() dereferences unchecked, so desktop_init must come first.
std::unique_ptr<Desktop> g_desktop;

}  // namespace

Desktop* g_desk = nullptr;

void desktop_init() {
    trace::set_output(nullptr, nullptr);
    g_desktop.reset();
    g_desk = nullptr;
    // These counts live outside Desktop, so destroying it leaves them; a leftover one would make
    // queue_empty() false with nothing queued.
    plat_detail::g_poll_words.queued = 0;
    plat_detail::g_poll_words.paint_windows = 0;
    handles_reset();
    mem::reset();
    clip::reset();
    g_desktop = std::make_unique<Desktop>();
    g_desk = g_desktop.get();
    Desktop& d = desk();
    gdi_init();
    d.modules.push_back(std::make_unique<Module>());
    d.instances.push_back(std::make_unique<Instance>(Instance{d.modules.back().get()}));
    d.instance = handle_alloc(Kind::Instance, d.instances.back().get());
    // Static, so later fresh starts skip the check; a failure only prints a warning.
    static bool font_checked = false;
    if (!font_checked) {
        font_checked = true;
        std::string err;
        if (!text_init(&err)) fprintf(stderr, "platform: %s; text is drawn as boxes\n", err.c_str());
    }
}

HINSTANCE program_instance() { return desk().instance; }

bool set_program_instance(HINSTANCE h) {
    Desktop& d = desk();
    // Placed before the old handle is freed, so a refusal leaves d.instance still valid.
    if (!handle_place(h, Kind::Instance, d.instances.front().get())) return false;
    handle_free(d.instance);
    d.instance = h;
    return true;
}

}  // namespace plat
