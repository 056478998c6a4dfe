// clipboard_transfer.cpp: the transfers' state; see the header for the
// protocol.  Nothing here waits or talks to the server.
#include "clipboard_transfer.h"

#include <algorithm>
#include <cstring>

namespace plat::x11 {

namespace {

void fail(Fetch& f) {
    f.state = Fetch::State::Failed;
    // Swapping with a temporary releases the buffer, where clear() may keep its capacity.
    std::string().swap(f.data);  // a large partial item is not kept
}

// The size INCR announces: a lower bound, as one 32-bit value.
uint32_t incr_size(const PropertyReply& r) {
    // A malformed announcement counts as 0, which passes the limit check and reserves nothing;
    // chunk() still enforces the limit on what arrives.
    uint32_t n = 0;
    if (r.format == 32 && r.size >= 4) memcpy(&n, r.data, 4);
    return n;
}

void first_reply(Fetch& f, const PropertyReply& r, uint32_t incr, uint64_t now) {
    if (r.type == 0) return fail(f);  // notified, but nothing written
    if (r.type == incr) {
        uint32_t bound = incr_size(r);
        if (bound > f.limit) return fail(f);
        f.data.reserve(bound);
        f.state = Fetch::State::Incr;
        // The idle bound never outlives the total: for a request at 0 answered at 2500, min(5500,
        // 5000) gives 5000.
        f.deadline = std::min(now + kIncrIdleMs, f.total);
        return;
    }
    bool longer = r.bytes_after || r.size > f.limit;
    if (longer && !f.prefix) return fail(f);
    f.type = r.type;
    f.format = r.format;
    f.data.assign(static_cast<const char*>(r.data), std::min(r.size, f.limit));
    f.state = Fetch::State::Done;
}

void chunk(Fetch& f, const PropertyReply& r, uint64_t now) {
    // Deleted before we read it: nothing came, and the clock runs on.
    if (r.type == 0) return;
    if (r.size == 0) {
        f.state = Fetch::State::Done;
        return;
    }
    // Cannot underflow, since no append goes past the limit. With limit 10 and 8 bytes held, a
    // chunk of 5 finds room for 2: a prefix fetch takes those 2 and is done, any other fails.
    size_t room = f.limit - f.data.size();
    bool longer = r.bytes_after || r.size > room;
    if (longer && !f.prefix) return fail(f);
    // The reply that announced INCR had INCR as its type, so the data's real type and format come
    // from the first chunk with bytes.
    if (f.data.empty()) {
        f.type = r.type;
        f.format = r.format;
    }
    f.data.append(static_cast<const char*>(r.data), std::min(r.size, room));
    // A prefix is whole once the limit is reached: the rest is not waited for.
    if (longer) f.state = Fetch::State::Done;
    f.deadline = std::min(now + kIncrIdleMs, f.total);
}

uint64_t key_of(uint32_t requestor, uint32_t property) { return uint64_t{requestor} << 32 | property; }

// Takes the transfer out of all three containers. The list node goes last because the lookups read
// its fields; o is invalid afterwards.
void forget(IncrServer& s, std::list<Outgoing>::iterator o) {
    auto of = s.properties_of.find(o->requestor);
    std::erase(of->second, o->property);
    if (of->second.empty()) s.properties_of.erase(of);
    s.by_property.erase(key_of(o->requestor, o->property));
    s.transfers.erase(o);
}

}  // namespace

void fetch_start(Fetch& f, uint32_t target, uint32_t property, size_t limit, uint64_t now) {
    // Resets every field, prefix included, so a caller that wants a prefix must set it after this
    // call.
    f = Fetch{};
    f.target = target;
    f.property = property;
    f.limit = limit;
    f.deadline = now + kNotifyTimeoutMs;
    f.total = now + kIncrTotalMs;
}

bool fetch_finished(const Fetch& f) { return f.state == Fetch::State::Done || f.state == Fetch::State::Failed; }

bool fetch_notified(Fetch& f, uint32_t property) {
    if (f.state != Fetch::State::Waiting) return false;
    if (property == 0) {
        fail(f);
        return false;
    }
    // A notice for another property is a late answer to an earlier request.
    return property == f.property;
}

bool fetch_new_value(const Fetch& f, uint32_t property) {
    // While still Waiting, the owner's first write to the property also raises a notify; that
    // value is read on SelectionNotify, not as a chunk.
    return f.state == Fetch::State::Incr && property == f.property;
}

void fetch_read(Fetch& f, const PropertyReply& r, uint32_t incr, uint64_t now) {
    if (f.state == Fetch::State::Waiting) first_reply(f, r, incr, now);
    else if (f.state == Fetch::State::Incr) chunk(f, r, now);
}

void fetch_tick(Fetch& f, uint64_t now) {
    if (!fetch_finished(f) && now >= f.deadline) fail(f);
}

FetchEnd fetch_end(const Fetch& f, uint64_t now) {
    // Goes by the state as it stands, so ask before fetch_tick turns an expired Incr into Failed.
    if (f.state == Fetch::State::Incr) return FetchEnd::Stalled;
    return now < f.deadline ? FetchEnd::Cut : FetchEnd::Silent;
}

SharedBytes shared_bytes(std::shared_ptr<const std::string> s) {
    size_t n = s->size();
    const char* bytes = s->data();
    // The aliasing constructor shares ownership of the whole string while pointing at its bytes,
    // so nothing is copied.
    return SharedBytes{std::shared_ptr<const char>(std::move(s), bytes), n};
}

size_t chunk_for(uint32_t max_request) {
    // ChangeProperty's own fields, with the length that BIG-REQUESTS adds.
    constexpr uint32_t kHeader = 28;
    // The core protocol lets no server take less than 4096 bytes.
    return std::min<size_t>(kChunk, (std::max(max_request, 4096u) - kHeader) & ~3u);
}

void incr_start(IncrServer& s, uint32_t requestor, uint32_t property, uint32_t type, uint8_t format,
                SharedBytes data, uint64_t now) {
    Outgoing o{requestor, property, type, format, std::move(data), 0, false, now + kIncrIdleMs};
    auto [at, added] = s.by_property.try_emplace(key_of(requestor, property));
    // A replacement reuses the list node, so both indexes stay right; only its place changes, to
    // keep the list in deadline order.
    if (!added) {
        *at->second = std::move(o);
        s.transfers.splice(s.transfers.end(), s.transfers, at->second);
        return;
    }
    at->second = s.transfers.insert(s.transfers.end(), std::move(o));
    s.properties_of[requestor].push_back(property);
}

Chunk incr_deleted(IncrServer& s, uint32_t requestor, uint32_t property, uint64_t now) {
    auto at = s.by_property.find(key_of(requestor, property));
    if (at == s.by_property.end()) return {};
    auto o = at->second;
    // With 1 MiB chunks, 2.5 MiB goes out as 1, 1 and 0.5 MiB, then a zero-length end; the fifth
    // deletion lands here.
    if (o->ended) {
        forget(s, o);
        return {};
    }
    size_t n = std::min(s.chunk, o->data.size - o->offset);
    // Points into the list node and its data: use it before the transfer is replaced or dropped.
    // The splice below leaves it valid.
    Chunk c{&*o, o->data.data.get() + o->offset, n};
    o->offset += n;
    o->ended = n == 0;
    o->deadline = now + kIncrIdleMs;
    s.transfers.splice(s.transfers.end(), s.transfers, o);
    return c;
}

void incr_drop_window(IncrServer& s, uint32_t requestor) {
    auto of = s.properties_of.find(requestor);
    if (of == s.properties_of.end()) return;
    // Erases by hand because forget() would change the vector being walked.
    for (uint32_t property : of->second) {
        auto at = s.by_property.find(key_of(requestor, property));
        s.transfers.erase(at->second);
        s.by_property.erase(at);
    }
    s.properties_of.erase(of);
}

std::vector<uint32_t> incr_tick(IncrServer& s, uint64_t now) {
    std::vector<uint32_t> gone;
    while (!s.transfers.empty() && now >= s.transfers.front().deadline) {
        // A requestor appears once per expired transfer and may still have live ones, which
        // incr_serving tells.
        gone.push_back(s.transfers.front().requestor);
        forget(s, s.transfers.begin());
    }
    return gone;
}

// Enough as a test because an emptied property list is removed at once.
bool incr_serving(const IncrServer& s, uint32_t requestor) { return s.properties_of.count(requestor) != 0; }

uint64_t incr_deadline(const IncrServer& s) { return s.transfers.empty() ? 0 : s.transfers.front().deadline; }

}  // namespace plat::x11
