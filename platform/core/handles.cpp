// handles.cpp: the handle table.
#include "handles.h"

namespace plat {

namespace {

struct Slot {
    Kind kind = Kind::Free;
    void* obj = nullptr;
};

Slot g_slots[0x10000];
uint16_t g_next = 1;

}  // namespace

uint16_t handle_alloc(Kind kind, void* obj) {
    for (uint32_t tried = 0; tried < 0xFFFF; ++tried) {
        uint16_t h = g_next;
        g_next = g_next == 0xFFFF ? 1 : static_cast<uint16_t>(g_next + 1);
        if (g_slots[h].kind == Kind::Free) {
            g_slots[h] = Slot{kind, obj};
            return h;
        }
    }
    return 0;
}

void* handle_get(uint16_t h, Kind kind) {
    const Slot& s = g_slots[h];
    return s.kind == kind && kind != Kind::Free ? s.obj : nullptr;
}

void handle_free(uint16_t h) {
    if (h) g_slots[h] = Slot{};
}

void handles_reset() {
    for (Slot& s : g_slots) s = Slot{};
    g_next = 1;
}

}  // namespace plat
