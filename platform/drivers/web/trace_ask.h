// trace_ask.h: the trace page of the run so far, for the page's button.
#pragma once

#include "shared.h"

namespace plat::web {

// The page asked for the trace page of the run so far: written now, on the
// program's thread between two events, and handed over (see trace_ask.cpp).
void trace_answer(Shared& s);

// At each poll and wait: one look at the words unless the page asked.
inline void trace_asked(Shared& s) {
    if (s.words[kTraceAsk].load(std::memory_order_relaxed) != s.words[kTraceSeq].load(std::memory_order_relaxed))
        trace_answer(s);
}

}  // namespace plat::web
