// clipboard_transfer.h: the state of selection transfers, apart from the
// socket, so that every timeout and every hostile reply can be played
// without a server.  fetch.cpp and serve.cpp read and write the properties
// and feed what they saw in here; these say what comes next.
//
// Fetch: one target we asked another owner for (ICCCM 2.4): the owner's
// SelectionNotify, then either the whole reply in our property or INCR:
// chunks until a zero-length one, each within kIncrIdleMs of the last and
// all within kIncrTotalMs of the request.
// IncrServer: the INCR transfers we serve, each to its requestor's
// property, one chunk after each deletion, dropped after kIncrIdleMs idle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace plat::x11 {

constexpr uint32_t kOpenBudgetMs = 5000;     // all waits of one open of the clipboard, or one call
constexpr uint32_t kNotifyTimeoutMs = 3000;  // the first SelectionNotify
constexpr uint32_t kIncrIdleMs = 3000;       // between INCR chunks, both ways
constexpr uint32_t kIncrTotalMs = 5000;      // one INCR transfer we read, in all
constexpr uint32_t kSaveTimeoutMs = 5000;    // the clipboard manager at exit
constexpr size_t kIncrAbove = 64 * 1024;     // an item larger than this is served by INCR,
constexpr size_t kChunk = 1024 * 1024;       // in chunks of this: each costs a round trip through the requestor

// A property as GetProperty returned it (after deleting it).
struct PropertyReply {
    uint32_t type = 0;
    uint8_t format = 0;
    const void* data = nullptr;
    size_t size = 0;           // bytes
    uint32_t bytes_after = 0;  // left unread: the reply was cut at our limit
};

struct Fetch {
    enum class State : uint8_t { Waiting, Incr, Done, Failed };
    State state = State::Waiting;
    uint32_t target = 0, property = 0;
    uint64_t deadline = 0;  // of the present step, never past total
    uint64_t total = 0;     // of the whole transfer
    size_t limit = 0;       // the largest item taken
    bool prefix = false;    // a longer item is cut at limit, not refused
    uint32_t type = 0;     // of the data
    uint8_t format = 0;
    std::string data;
};

void fetch_start(Fetch& f, uint32_t target, uint32_t property, size_t limit, uint64_t now);
bool fetch_finished(const Fetch& f);
// The owner's SelectionNotify for our request: property 0 is a refusal.
// True when the caller should now read (and delete) the property.
bool fetch_notified(Fetch& f, uint32_t property);
// A PropertyNotify of a new value on our property: true when it is an
// INCR chunk to read.
bool fetch_new_value(const Fetch& f, uint32_t property);
// What the caller read.  incr is the atom INCR.
void fetch_read(Fetch& f, const PropertyReply& r, uint32_t incr, uint64_t now);
// The clock moved: a transfer past its deadline fails.
void fetch_tick(Fetch& f, uint64_t now);

// How a fetch that did not finish left off when the caller stopped waiting
// at now (the deadline of the call it runs in may come first):
//   Silent: the owner let the step bound of its SelectionNotify pass;
//   Stalled: its INCR transfer had begun (and went idle too long, ran past
//            its total, or the caller's bound came): not to be begun again;
//   Cut: the caller's own bound came first, before the owner answered.
enum class FetchEnd : uint8_t { Silent, Stalled, Cut };
FetchEnd fetch_end(const Fetch& f, uint64_t now);

// Bytes that stay alive while a transfer holds them: a clipboard block's
// own (shared, never copied) or a conversion of one.
struct SharedBytes {
    std::shared_ptr<const char> data;
    size_t size = 0;
};

// A converted item shared as bytes.
SharedBytes shared_bytes(std::shared_ptr<const std::string> s);

struct Outgoing {
    uint32_t requestor = 0, property = 0, type = 0;
    uint8_t format = 8;
    SharedBytes data;
    size_t offset = 0;
    bool ended = false;  // the zero-length end is written: the next deletion closes it
    uint64_t deadline = 0;
};

// Every step is constant time in the number of transfers: each chunk moves
// its transfer to the back of the list, so that the list runs by deadline
// (the clock never goes back) and the nearest one is at the front.
struct IncrServer {
    size_t chunk = kChunk;
    std::list<Outgoing> transfers;
    std::unordered_map<uint64_t, std::list<Outgoing>::iterator> by_property;  // requestor << 32 | property
    std::unordered_map<uint32_t, std::vector<uint32_t>> properties_of;        // a requestor's, being served
};

// What to write next into a requestor's property: a chunk, or the end.
struct Chunk {
    const Outgoing* to = nullptr;  // null: nothing to write
    const char* data = nullptr;
    size_t size = 0;  // 0: the end of the transfer
};

// Whether an item of this size goes by INCR.
inline bool needs_incr(size_t size) { return size > kIncrAbove; }
// The chunk for a server that takes requests of at most max_request bytes:
// one ChangeProperty each.
size_t chunk_for(uint32_t max_request);

// A transfer starts: the caller has written the INCR property and selected
// the requestor's property changes.  One to the same property replaces it.
void incr_start(IncrServer& s, uint32_t requestor, uint32_t property, uint32_t type, uint8_t format,
                SharedBytes data, uint64_t now);
// The requestor deleted a property: the chunk to write into it, if it is one of ours.
Chunk incr_deleted(IncrServer& s, uint32_t requestor, uint32_t property, uint64_t now);
// Drops every transfer to a window (it is gone, or an error said so).
void incr_drop_window(IncrServer& s, uint32_t requestor);
// Drops the transfers idle past their deadline; returns their requestors.
std::vector<uint32_t> incr_tick(IncrServer& s, uint64_t now);
// Whether a window still has a transfer of ours (else its events can be deselected).
bool incr_serving(const IncrServer& s, uint32_t requestor);
// The nearest deadline, 0 when nothing runs.
uint64_t incr_deadline(const IncrServer& s);

}  // namespace plat::x11
