// handles.cpp: the handle table.
#include "handles.h"

#include "windows.h"

namespace plat {

// One slot for each 16-bit value, so a lookup needs no range check. Slot 0 is never filled, which
// lets 0 mean no handle.
HandleSlot g_handle_slots[0x10000];

}  // namespace plat

plat_detail::QuickDC* plat_detail::g_quick_dc[0x10000];

namespace plat {

namespace {

HandleSlot* const g_slots = g_handle_slots;
uint16_t g_next = 1;
int g_used = 0;

}  // namespace

uint16_t handle_alloc(Kind kind, void* obj) {
    // A full table answers at once instead of searching all of it.
    if (g_used == kMaxHandles) return 0;
    // Ends because the count above guarantees a free slot; after 0xFFFF the search wraps to 1,
    // skipping 0.
    for (;;) {
        uint16_t h = g_next;
        g_next = g_next == 0xFFFF ? 1 : static_cast<uint16_t>(g_next + 1);
        if (g_slots[h].kind == Kind::Free) {
            g_slots[h] = HandleSlot{kind, obj};
            ++g_used;
            return h;
        }
    }
}

// Leaves g_next alone; handle_alloc steps over the taken slot.
bool handle_place(uint16_t h, Kind kind, void* obj) {
    if (!h || g_slots[h].kind != Kind::Free) return false;
    g_slots[h] = HandleSlot{kind, obj};
    ++g_used;
    return true;
}

bool handles_exhausted() { return g_used == kMaxHandles; }

void handle_free(uint16_t h) {
    // Freeing twice must not lower g_used twice.
    if (!h || g_slots[h].kind == Kind::Free) return;
    g_slots[h] = HandleSlot{};
    --g_used;
}

void handles_reset() {
    for (HandleSlot& s : g_handle_slots) s = HandleSlot{};
    // Cleared together with the slots, so no shortcut outlives its handle.
    for (plat_detail::QuickDC*& d : plat_detail::g_quick_dc) d = nullptr;
    g_next = 1;
    g_used = 0;
}

}  // namespace plat
