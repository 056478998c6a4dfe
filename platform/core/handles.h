// handles.h: 16-bit handles for every object the program can name.
//
// One table serves all kinds, so a handle of one kind passed where another
// is expected is refused like a stale one.  Values are handed out round-robin
// over 1..0xFFFF, so a freed handle is not reused until the others have been.
#pragma once

#include <cstdint>

namespace plat {

enum class Kind : uint8_t { Free, Instance, Window, DC, Global, Brush, Pen, Font, Icon, Cursor, Bitmap, Palette };

struct HandleSlot {
    Kind kind = Kind::Free;
    void* obj = nullptr;
};
// The table itself, for the inline lookup: every drawing call looks a handle up.
extern HandleSlot g_handle_slots[0x10000];

// Every object of the desktop shares these handles.
constexpr int kMaxHandles = 0xFFFF;

// A new handle for obj, or 0 when all kMaxHandles are in use.
uint16_t handle_alloc(Kind kind, void* obj);
// Puts obj at the handle h, which must be free; false when it is not.
bool handle_place(uint16_t h, Kind kind, void* obj);
// Whether every handle is in use (an allocation that failed for want of one).
bool handles_exhausted();

// The object behind h if h is a live handle of that kind, else nullptr.
inline void* handle_get(uint16_t h, Kind kind) {
    const HandleSlot& s = g_handle_slots[h];
    return s.kind == kind && kind != Kind::Free ? s.obj : nullptr;
}
void handle_free(uint16_t h);
// Forgets every handle (a fresh desktop in one process).
void handles_reset();

template <class T>
T* handle_as(uint16_t h, Kind kind) {
    return static_cast<T*>(handle_get(h, kind));
}

}  // namespace plat
