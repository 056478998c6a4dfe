// farptr.cpp: the token stack.  Tokens look like selector:offset values
// with the offset 0, so that a reader of the trace sees a far pointer.
#include "farptr.h"

namespace plat {

namespace {

constexpr int kSlots = 256;
constexpr uint32_t kFirstSelector = 0x1000;
void* g_slots[kSlots];
int g_top = 0;

}  // namespace

LPARAM farptr_push(void* p) {
    // Nesting deeper than the table gets a token that maps to nothing, but
    // still counts, so that pops stay paired with pushes.
    if (g_top >= kSlots) {
        ++g_top;
        return 0;
    }
    g_slots[g_top] = p;
    uint32_t selector = kFirstSelector + 8u * static_cast<uint32_t>(g_top++);
    return static_cast<LPARAM>(selector << 16);
}

void farptr_pop() {
    if (g_top == 0) return;
    if (--g_top < kSlots) g_slots[g_top] = nullptr;
}

void* farptr_get(LPARAM token) {
    uint32_t t = static_cast<uint32_t>(token);
    if ((t & 0xFFFF) != 0) return nullptr;
    uint32_t selector = t >> 16;
    if (selector < kFirstSelector || (selector - kFirstSelector) % 8 != 0) return nullptr;
    uint32_t slot = (selector - kFirstSelector) / 8;
    return slot < static_cast<uint32_t>(g_top) && slot < kSlots ? g_slots[slot] : nullptr;
}

}  // namespace plat
