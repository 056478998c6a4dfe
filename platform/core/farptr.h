// farptr.h: 32-bit "far pointers" for messages that carry a pointer in lParam.
//
// LPARAM is 32 bits wide, as in the original, and a host pointer is not; a
// message that points at a record gets a token in lParam instead, valid
// while that message is being sent.  DefWindowProc turns the token back.
#pragma once

#include "windows.h"

namespace plat {

// A token for p, valid until the matching farptr_pop.
LPARAM farptr_push(void* p);
void farptr_pop();
// The pointer behind a live token, or null for any other value.
void* farptr_get(LPARAM token);

// Pushes on construction, pops on destruction.
struct FarPtr {
    LPARAM token;
    explicit FarPtr(void* p) : token(farptr_push(p)) {}
    ~FarPtr() { farptr_pop(); }
    FarPtr(const FarPtr&) = delete;
    FarPtr& operator=(const FarPtr&) = delete;
};

}  // namespace plat
