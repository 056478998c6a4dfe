// connection.h: the process's one connection to the X server: its atoms,
// interned in one batch when it opens, and what the parts of the driver
// plug into it.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <string>

namespace plat::x11 {

// Every atom the driver uses; add a row for one more.
#define PLAT_X11_ATOMS(X)                    \
    X(WM_PROTOCOLS, "WM_PROTOCOLS")          \
    X(WM_DELETE_WINDOW, "WM_DELETE_WINDOW")  \
    X(WM_STATE, "WM_STATE")                  \
    X(WM_CHANGE_STATE, "WM_CHANGE_STATE")    \
    X(WM_CLIENT_MACHINE, "WM_CLIENT_MACHINE") \
    X(NET_WM_PING, "_NET_WM_PING")           \
    X(NET_WM_NAME, "_NET_WM_NAME")           \
    X(NET_WM_PID, "_NET_WM_PID")             \
    X(NET_WM_ICON, "_NET_WM_ICON")           \
    X(UTF8_STRING, "UTF8_STRING")            \
    X(CLIPBOARD, "CLIPBOARD")                \
    X(CLIPBOARD_MANAGER, "CLIPBOARD_MANAGER") \
    X(TARGETS, "TARGETS")                    \
    X(MULTIPLE, "MULTIPLE")                  \
    X(TIMESTAMP, "TIMESTAMP")                \
    X(SAVE_TARGETS, "SAVE_TARGETS")          \
    X(INCR, "INCR")                          \
    X(ATOM_PAIR, "ATOM_PAIR")                \
    X(NULL_TYPE, "NULL")                     \
    X(TEXT, "TEXT")                          \
    X(SELECTION_0, "_W16_SELECTION_0")       \
    X(SELECTION_1, "_W16_SELECTION_1")       \
    X(SELECTION_2, "_W16_SELECTION_2")       \
    X(SELECTION_3, "_W16_SELECTION_3")       \
    X(SELECTION_TIME, "_W16_SELECTION_TIME") \
    X(CASCADE_STEP, "_W16_CASCADE_STEP")

enum AtomId {
#define PLAT_X11_ATOM_ID(id, name) A_##id,
    PLAT_X11_ATOMS(PLAT_X11_ATOM_ID)
#undef PLAT_X11_ATOM_ID
    kAtomCount
};

struct Connection {
    xcb_connection_t* c = nullptr;
    xcb_screen_t* screen = nullptr;
    std::string display;            // as messages name it
    int fd = -1;
    bool shm = false;               // the server offers MIT-SHM and can reach our segments
    uint32_t max_request = 0;       // bytes
    xcb_atom_t atoms[kAtomCount] = {};
    bool broken = false;            // the server went away
};

extern Connection g_x;

inline xcb_atom_t atom(AtomId id) { return g_x.atoms[id]; }

// Opens the display (empty: $DISPLAY), checks that it can show our
// framebuffers and interns the atoms; false with a one-line reason.
bool connect(const std::string& display, std::string* err);
void disconnect();

// True once the connection has broken; then nothing more is sent.
bool broken();

// Answers a conversion request of a selection we own: with the property
// that holds the data, or None to refuse it.  Not flushed.
void send_selection_notify(const xcb_selection_request_event_t& r, xcb_atom_t property);

// Call after waiting for a reply on the program's thread: xcb may have
// read events with it, which the watching thread cannot see.
void after_reply();

// What other parts of the driver (the clipboard) plug in; each may be null.
struct Hooks {
    // Selection events, PropertyNotify for windows that are not a
    // program's, and events of extensions.
    void (*event)(const xcb_generic_event_t* e);
    // The nearest deadline, in milliseconds of now_ms(), or -1 for none;
    // and what runs when the wait reaches it.
    int64_t (*deadline)();
    void (*expired)();
};

extern Hooks g_hooks;

// Milliseconds of a monotonic clock since the connection opened.
uint32_t now_ms();

}  // namespace plat::x11
