// handles.cpp: the handle table.
#include "handles.h"

namespace plat {

HandleSlot g_handle_slots[0x10000];

namespace {

HandleSlot* const g_slots = g_handle_slots;
uint16_t g_next = 1;

}  // namespace

uint16_t handle_alloc(Kind kind, void* obj) {
    for (uint32_t tried = 0; tried < 0xFFFF; ++tried) {
        uint16_t h = g_next;
        g_next = g_next == 0xFFFF ? 1 : static_cast<uint16_t>(g_next + 1);
        if (g_slots[h].kind == Kind::Free) {
            g_slots[h] = HandleSlot{kind, obj};
            return h;
        }
    }
    return 0;
}

void handle_free(uint16_t h) {
    if (h) g_slots[h] = HandleSlot{};
}

void handles_reset() {
    for (HandleSlot& s : g_handle_slots) s = HandleSlot{};
    g_next = 1;
}

}  // namespace plat
