// api_kernel.cpp: the public KERNEL operations for global memory.  Each
// traces its call, counts it (script triggers, injected faults) and calls
// memory.cpp; an injected fault gives the failure value and changes nothing.
#include "memory.h"
#include "trace.h"

using namespace plat;

HGLOBAL WINAPI GlobalAlloc(UINT wFlags, DWORD dwBytes) {
    trace::call(Op::GlobalAlloc, trace::Hex{wFlags, 4}, dwBytes);
    if (enter(Op::GlobalAlloc)) return trace::result<HGLOBAL>(0);
    return trace::result(mem::alloc(wFlags, dwBytes));
}

void FAR* WINAPI GlobalLock(HGLOBAL hMem) {
    trace::call(Op::GlobalLock, hMem);
    if (enter(Op::GlobalLock)) return trace::result_ptr(nullptr);
    return trace::result_ptr(mem::lock(hMem));
}

BOOL WINAPI GlobalUnlock(HGLOBAL hMem) {
    trace::call(Op::GlobalUnlock, hMem);
    if (enter(Op::GlobalUnlock)) return trace::result<BOOL>(FALSE);
    return trace::result(mem::unlock(hMem));
}

HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) {
    trace::call(Op::GlobalFree, hMem);
    // Failing to free answers with the handle, as a refused free does.
    if (enter(Op::GlobalFree)) return trace::result(hMem);
    return trace::result(mem::free(hMem));
}

DWORD WINAPI GlobalSize(HGLOBAL hMem) {
    trace::call(Op::GlobalSize, hMem);
    if (enter(Op::GlobalSize)) return trace::result<DWORD>(0);
    return trace::result(mem::size(hMem));
}
