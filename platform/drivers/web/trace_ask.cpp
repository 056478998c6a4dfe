// trace_ask.cpp: the page's ask for the trace page of the run so far.
//
// The page moves kTraceAsk and raises the poll flag (and wakes a waiting
// program); the program's thread, at its next poll or wait, writes the
// page with the run's own writer, which it alone touches, so what is read
// is the run between two events.  The answer stays in memory here until
// the next ask: the page copies it when it sees kTraceSeq move, and asks
// again only after that.
#include "trace_ask.h"

#include <string>

#include "driver.h"

namespace plat::web {

namespace {

std::string g_answer;

}  // namespace

void trace_answer(Shared& s) {
    const int32_t ask = s.words[kTraceAsk].load();
    std::string why = "the run writes no trace page";
    const bool written = g_page_so_far && g_page_so_far(&g_answer, &why);
    const TraceStatus status = written ? kTracePage : kTraceFailed;
    if (!written) g_answer = why;
    s.words[kTraceData].store(static_cast<int32_t>(reinterpret_cast<uintptr_t>(g_answer.data())));
    s.words[kTraceLen].store(static_cast<int32_t>(g_answer.size()));
    s.words[kTraceStatus].store(status);
    s.words[kTraceSeq].store(ask);
}

}  // namespace plat::web
