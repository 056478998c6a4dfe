// ops.cpp: operation names, counters and fault injection.
#include "ops.h"

#include "pace.h"
#include "trace.h"

namespace plat {

namespace {

struct OpInfo {
    const char* name;
    bool can_fail;
};

// Built from the same list as the Op enum, so an Op's value is its row.
constexpr OpInfo kOps[] = {
#define PLATFORM_OP_INFO(name, can_fail) {#name, can_fail},
    PLATFORM_OPS(PLATFORM_OP_INFO)
#undef PLATFORM_OP_INFO
};
static_assert(sizeof(kOps) / sizeof(kOps[0]) == kOpCount, "one row per operation");

}  // namespace

TriggerHook g_trigger_hook = nullptr;

}  // namespace plat

plat_detail::OpState plat_detail::g_op_state[plat::kOpCount];
bool plat_detail::g_watched = false;
plat_detail::PollWords plat_detail::g_poll_words;

namespace plat {

// Must run after any change to the trace, the pace, a fault or a trigger; otherwise quiet_call
// keeps skipping enter().
void watch_update() {
    bool any = trace::g_on || pace_us();
    for (int i = 0; i < kOpCount; ++i) {
        const OpState& s = g_op_state[i];
        // A trigger counts only while its call is still ahead: set at 5, it stops counting once 5
        // calls were made.
        any = any || s.fail_left || s.trigger_at > s.calls;
    }
    g_watched = any;
    plat_detail::g_poll_words.watched = any;
}

// A number at or below the current count does not fire, since enter() compares for equality after
// counting.
void set_trigger(Op op, uint64_t n) {
    g_op_state[static_cast<int>(op)].trigger_at = n;
    watch_update();
}

const char* op_name(Op op) { return kOps[static_cast<int>(op)].name; }

bool op_can_fail(Op op) { return kOps[static_cast<int>(op)].can_fail; }

// Leaves *out untouched when no name matches.
bool op_by_name(std::string_view name, Op* out) {
    for (int i = 0; i < kOpCount; ++i) {
        if (name == kOps[i].name) {
            *out = static_cast<Op>(i);
            return true;
        }
    }
    return false;
}

void fail_next(Op op, uint32_t n) {
    // Held at the top rather than wrapped: more faults asked for never means fewer.
    uint32_t& left = g_op_state[static_cast<int>(op)].fail_left;
    // With 2 below the maximum already pending, asking for 5 more gives the maximum.
    left = n > UINT32_MAX - left ? UINT32_MAX : left + n;
    watch_update();
}

void ops_reset() {
    for (int i = 0; i < kOpCount; ++i) g_op_state[i] = OpState{};
    g_trigger_hook = nullptr;
    // The flag may stay set, as the trace and pace are not reset here.
    watch_update();
}

}  // namespace plat
