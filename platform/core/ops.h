// ops.h: the operations that program code can call, by number, with the
// per-operation call counters, fault injection and script triggers.
//
// Every public operation starts with enter(Op::X): it counts the call, runs
// any script action waiting for this call number, and tells whether the call
// is to fail.  The hot operations first try quiet_call(): while nothing
// traces or watches any call, a call is a test of one flag and a count.
#pragma once

#include <cstdint>
#include <string_view>

#include "windows.h"

namespace plat {

// X(name, can_fail)
#define PLATFORM_OPS(X)                  \
    X(RegisterClass, true)               \
    X(CreateWindow, true)                \
    X(ShowWindow, false)                 \
    X(UpdateWindow, false)               \
    X(DestroyWindow, true)               \
    X(DefWindowProc, false)              \
    X(SetWindowText, true)               \
    X(GetWindowText, true)               \
    X(MoveWindow, true)                  \
    X(GetClientRect, false)              \
    X(IsWindow, false)                   \
    X(LoadIcon, true)                    \
    X(LoadCursor, true)                  \
    X(GetMessage, false)                 \
    X(PeekMessage, true)                 \
    X(TranslateMessage, false)           \
    X(DispatchMessage, false)            \
    X(PostQuitMessage, false)            \
    X(PostMessage, true)                 \
    X(SendMessage, false)                \
    X(InvalidateRect, false)             \
    X(ValidateRect, false)               \
    X(BeginPaint, true)                  \
    X(EndPaint, false)                   \
    X(GetDC, true)                       \
    X(ReleaseDC, true)                   \
    X(OpenClipboard, true)               \
    X(CloseClipboard, true)              \
    X(EmptyClipboard, true)              \
    X(IsClipboardFormatAvailable, true)  \
    X(GetClipboardData, true)            \
    X(SetClipboardData, true)            \
    X(EnumClipboardFormats, true)        \
    X(GetClipboardFormatName, true)      \
    X(RegisterClipboardFormat, true)     \
    X(GetStockObject, true)              \
    X(TextOut, true)                     \
    X(MoveTo, true)                      \
    X(LineTo, true)                      \
    X(GlobalAlloc, true)                 \
    X(GlobalLock, true)                  \
    X(GlobalUnlock, true)                \
    X(GlobalFree, true)                  \
    X(GlobalSize, true)                  \
    X(PlatClipboardShared, false)

enum class Op : uint8_t {
#define PLATFORM_OP_ENUM(name, can_fail) name,
    PLATFORM_OPS(PLATFORM_OP_ENUM)
#undef PLATFORM_OP_ENUM
        Count
};

constexpr int kOpCount = static_cast<int>(Op::Count);

// The operation's name as the program spells it.
const char* op_name(Op op);
// Whether `fail` may be asked of the operation.
bool op_can_fail(Op op);
// The operation of that name (exact case), or false.
bool op_by_name(std::string_view name, Op* out);

// Per operation, by number: calls, trigger and faults.  Declared in
// windows.h, which the inline drawing calls count through.
using plat_detail::OpState;
using plat_detail::g_op_state;
static_assert(plat_detail::kOpPeekMessage == static_cast<int>(Op::PeekMessage));
static_assert(plat_detail::kOpMoveTo == static_cast<int>(Op::MoveTo));
static_assert(plat_detail::kOpLineTo == static_cast<int>(Op::LineTo));

// Runs when an operation reaches its trigger_at call, before the call does its
// work; set by the script runner, which re-arms it with set_trigger.
using TriggerHook = void (*)(Op op, uint64_t call);
extern TriggerHook g_trigger_hook;

// True while the trace is on, a pace is set, a fault is pending or a trigger
// is armed for any operation: then every call goes through enter().  Kept by
// watch_update(), which whatever changes one of those calls.
using plat_detail::g_watched;
void watch_update();

// Counts a call of `op`; true when this call is to fail.
inline bool enter(Op op) {
    OpState& s = g_op_state[static_cast<int>(op)];
    if (++s.calls == s.trigger_at) {
        if (g_trigger_hook) g_trigger_hook(op, s.calls);
        watch_update();
    }
    if (s.fail_left == 0) return false;
    if (--s.fail_left == 0) watch_update();
    return true;
}

// Counts a call that nothing traces or watches, the common case of the hot
// operations, which then skip the general path; false, counting nothing,
// otherwise.
inline bool quiet_call(Op op) {
    if (g_watched) return false;
    ++g_op_state[static_cast<int>(op)].calls;
    return true;
}

// The trigger of op runs just before its call number n (0: none).
void set_trigger(Op op, uint64_t n);

// Makes the next n calls of op fail (adds to any already asked for).
void fail_next(Op op, uint32_t n);

// Forgets all counts, faults and triggers (for a fresh run in one process).
void ops_reset();

}  // namespace plat
