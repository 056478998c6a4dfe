// state.h: everything the driver holds, in one record for the process
// (g_x): the connection, then each part's own record, named for the file
// that keeps it.  Start here for what the driver knows; events.cpp for
// what comes in.
#pragma once

#include <time.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "clipboard_kept.h"
#include "clipboard_targets.h"
#include "clipboard_transfer.h"
#include "driver.h"
#include "windows.h"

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

// The process's one connection to the X server (connection.cpp).
struct Connection {
    xcb_connection_t* c = nullptr;
    xcb_screen_t* screen = nullptr;
    std::string display;            // as messages name it
    int fd = -1;
    bool shm = false;               // the server offers MIT-SHM and can reach our segments
    uint32_t max_request = 0;       // bytes
    xcb_atom_t atoms[kAtomCount] = {};
    bool broken = false;            // the server went away
    timespec epoch = {};            // of now_ms()
};

// The watching thread's handshake with the program's thread (watch.cpp).
struct Watch {
    int fd = -1;                  // the connection
    int wake = -1;                // eventfd: the program's thread has news
    std::atomic<bool> parked{false};
    std::atomic<bool> waiting{false};
    std::atomic<bool> stop{false};
    std::thread thread;
};

// A shared memory segment that a window is presented from (present.cpp).
struct Surface {
    int width = 0, height = 0;     // of the segment
    int shmid = -1;
    uint32_t seg = 0;              // xcb_shm_seg_t; 0 while none is attached
    uint32_t* pixels = nullptr;    // our mapping of the segment
};

// The X window of one of the program's windows: its client area only, the
// window manager drawing the frame (toplevel.cpp).
struct Toplevel {
    HWND hwnd = 0;
    xcb_window_t id = 0;
    xcb_gcontext_t gc = 0;
    Surface surface;
    // What the server last told us (or we last asked for): client area
    // position on the root window and size.
    int x = 0, y = 0, w = 0, h = 0;
    bool mapped = false;          // we asked for it to be mapped
    bool iconic = false;          // the window manager shows it as an icon
    bool reparented = false;      // inside a window manager's frame
    int unmaps_asked = 0;         // unmaps of our own still to come back
    bool own_expose = false;      // the exposure of our own map is still to come
    // The exposure of a growth is still to come: what lies beyond this
    // size is the core's to invalidate, as the end of a sizing drag.
    bool growth_expose = false;
    int grown_w = 0, grown_h = 0;
    // A resize and a move posted to the core that it has not made yet.
    bool resize_posted = false;
    int posted_w = 0, posted_h = 0;
    bool move_posted = false;
    int posted_x = 0, posted_y = 0;
    // The last minimise (or restore) posted to the core: while such
    // commands wait in its queue, its own state lags behind this.
    bool posted_minimized = false;
    bool iconify_asked = false;   // a request to iconify is out, not answered yet
    bool gone = false;            // destroyed by another client: nothing more goes to it
    unsigned made = 0;            // the sequence number of its CreateWindow
    bool refused = false;         // the server refused that request
};

// The program's windows that have an X window, by handle and by X id
// (toplevel.cpp).
struct Windows {
    std::unordered_map<HWND, std::unique_ptr<Toplevel>> by_hwnd;
    std::unordered_map<xcb_window_t, Toplevel*> by_id;
    // The cascade steps given to windows that have no X window yet.
    std::unordered_map<HWND, int> steps;
    bool lost = false;            // another client destroyed one of our windows
    xcb_cursor_t arrow = 0;       // the class cursor, made when first needed
};

// The CLIPBOARD selection, both ways.
struct Clipboard {
    xcb_window_t win = 0;      // ours: requestor of our fetches, owner of our selection
    uint8_t xfixes_event = 0;  // XFixes' first event, 0 without XFixes
    int next_property = 0;     // the last of the ring of properties our conversions use
    bool empty_due = false;    // another owner took over while the program held the clipboard open
    // Another owner's (fetch.cpp).
    bool synced = false;       // its formats are in the core
    bool stalled = false;      // it let a bound pass: nothing is asked of it before ask_again_at
    uint64_t ask_again_at = 0; // what it has not given is asked again at the first open from then on
    xcb_window_t owner = 0;    // as the server named it when its targets were asked for
    std::vector<xcb_atom_t> targets;
    std::vector<ForeignFormat> formats;
    std::vector<UINT> retry;   // formats not fetched in time: offered again at an open from ask_again_at on
    size_t kept_bytes = 0;     // of its data in the core
    uint64_t budget_left = kOpenBudgetMs;  // of the present open, for waiting on other clients
    std::unordered_map<xcb_atom_t, std::string> names;  // of atoms, cached for the run
    // Our own: published at CloseClipboard (clipboard_bridge.cpp), served
    // on request (serve.cpp).
    bool dirty = false;        // the program changed the clipboard since it was published
    bool owning = false;
    xcb_timestamp_t owned_at = 0;
    std::vector<OfferedTarget> offered;
    std::vector<xcb_atom_t> offered_atoms;
    std::map<std::pair<UINT, Conversion>, SharedBytes> converted;
    IncrServer incr;
};

// --follow-clipboard: another owner's change still to show (follow.cpp).
struct Follow {
    bool on = false;
    bool held = false;            // a change waits for its time
    xcb_window_t owner = 0;       // the latest new owner
    bool shown_once = false;
    uint32_t shown_at = 0;        // now_ms() of the last change shown
};

// This copy's place among the copies of its module on the display
// (copies.cpp).
enum class Role {
    None,     // not joined (or no display)
    Alone,    // a first copy outside any registry
    Owner,    // our hidden window owns the registry
    Member,   // another copy's window owns it; we watch it
};

enum CopiesAtom { kRegistry, kExe, kClasses, kClipboardOpen, kRelease, kCopiesAtoms };

struct Copies {
    std::string exe;              // the executable's identity, as the registry holds it
    xcb_atom_t atoms[kCopiesAtoms] = {};
    xcb_window_t window = 0;      // our hidden window
    xcb_window_t owner = 0;       // the registry's owner, while a member
    HINSTANCE previous = 0;       // the copy this one joined, for hPrevInstance
    Role role = Role::None;
    bool joined = false;          // past copies_join: what we know goes on our window at once
    bool owner_started = false;   // the owner's window has its classes: its start is done
    std::vector<ClassRecord> classes;  // the registry's classes as last read
};

// The clipboard hold among our programs, held by our hidden window
// (lease.cpp takes it, serve.cpp gives it up).
struct Lease {
    bool held = false;            // our window owns _PLAT_CLIPBOARD_OPEN
    bool open = false;            // and a window of ours has the clipboard open
    int clears_due = 0;           // SelectionClears of leases we gave up, still to come
};

// The driver's state.  Each part sets its own record up when the driver
// opens (the watching thread's cannot be copied).
struct X11Data : Connection {
    // What open() was given.
    std::string module_name;      // WM_CLASS's instance part, and the registry's
    std::function<void(const std::string&)> warn;  // a line for the user; may be empty
    // The poll (x11.cpp).
    uint32_t last_present = 0;
    bool loss_told = false;       // the close request for a lost display went out
    Watch watch;
    Windows windows;
    Clipboard clipboard;
    Follow follow;
    // What a wait kept for the event table (wait.cpp).
    KeptEvents kept;
    bool kept_warned = false;
    Copies copies;
    Lease lease;
};

extern X11Data g_x;

inline xcb_atom_t atom(AtomId id) { return g_x.atoms[id]; }

}  // namespace plat::x11
