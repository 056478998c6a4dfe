// The transfers' state without a server: what an owner's answers, chunks,
// silences and hostile replies do to a fetch, and how INCR is served to
// several requestors that behave and misbehave.
#include <gtest/gtest.h>

#include <string>

#include "clipboard_transfer.h"

using namespace plat::x11;

namespace {

constexpr uint32_t kIncr = 90, kUtf8 = 91, kPng = 92, kProp = 70, kOtherProp = 71;
constexpr uint64_t kT0 = 1000;

PropertyReply reply(uint32_t type, const std::string& bytes, uint8_t format = 8, uint32_t after = 0) {
    return PropertyReply{type, format, bytes.data(), bytes.size(), after};
}

PropertyReply incr_reply(uint32_t bound) {
    static uint32_t value;
    value = bound;
    return PropertyReply{kIncr, 32, &value, 4, 0};
}

Fetch started(size_t limit = 1000) {
    Fetch f;
    fetch_start(f, kUtf8, kProp, limit, kT0);
    return f;
}

TEST(Fetch, WholeReplyInTheProperty) {
    Fetch f = started();
    EXPECT_FALSE(fetch_new_value(f, kProp));  // a property change before the notice is not ours
    ASSERT_TRUE(fetch_notified(f, kProp));
    fetch_read(f, reply(kUtf8, "abc"), kIncr, kT0 + 5);
    EXPECT_EQ(f.state, Fetch::State::Done);
    EXPECT_EQ(f.data, "abc");
    EXPECT_EQ(f.type, kUtf8);
    EXPECT_EQ(f.format, 8);
}

TEST(Fetch, RefusalSilenceAndLateNotices) {
    Fetch refused = started();
    EXPECT_FALSE(fetch_notified(refused, 0));
    EXPECT_EQ(refused.state, Fetch::State::Failed);

    // An answer to an earlier request, for its own property, changes nothing;
    // then the owner never answers: failed at 3 s, not before.
    Fetch silent = started();
    EXPECT_FALSE(fetch_notified(silent, kOtherProp));
    fetch_tick(silent, kT0 + kNotifyTimeoutMs - 1);
    EXPECT_EQ(silent.state, Fetch::State::Waiting);
    fetch_tick(silent, kT0 + kNotifyTimeoutMs);
    EXPECT_EQ(silent.state, Fetch::State::Failed);
    EXPECT_FALSE(fetch_notified(silent, kProp));  // the answer after the timeout
    EXPECT_EQ(silent.state, Fetch::State::Failed);

    Fetch empty = started();
    ASSERT_TRUE(fetch_notified(empty, kProp));
    fetch_read(empty, reply(0, ""), kIncr, kT0);  // notified, but the property was never written
    EXPECT_EQ(empty.state, Fetch::State::Failed);
}

TEST(Fetch, IncrChunksEachWithinTheIdleTimeOfTheLast) {
    Fetch f = started();
    ASSERT_TRUE(fetch_notified(f, kProp));
    fetch_read(f, incr_reply(9), kIncr, kT0);
    ASSERT_EQ(f.state, Fetch::State::Incr);
    EXPECT_FALSE(fetch_new_value(f, kOtherProp));
    uint64_t t = kT0;
    for (const char* part : {"abc", "def", "ghi"}) {
        // The whole transfer takes longer than one idle time, not its total.
        t += kIncrTotalMs / 3 - 100;
        fetch_tick(f, t);
        ASSERT_TRUE(fetch_new_value(f, kProp));
        fetch_read(f, reply(kPng, part), kIncr, t);
    }
    fetch_read(f, reply(0, ""), kIncr, t);  // deleted before we read it: no progress, no end
    EXPECT_EQ(f.state, Fetch::State::Incr);
    fetch_read(f, reply(kPng, ""), kIncr, t);
    EXPECT_EQ(f.state, Fetch::State::Done);
    EXPECT_EQ(f.data, "abcdefghi");
    EXPECT_EQ(f.type, kPng);
    EXPECT_FALSE(fetch_new_value(f, kProp));  // later changes are stale
}

TEST(Fetch, OwnerStallingMidIncrIsAbandonedAndItsPartDropped) {
    Fetch f = started();
    ASSERT_TRUE(fetch_notified(f, kProp));
    fetch_read(f, incr_reply(0), kIncr, kT0);
    fetch_read(f, reply(kPng, "part"), kIncr, kT0 + 100);
    fetch_tick(f, kT0 + 100 + kIncrIdleMs);
    EXPECT_EQ(f.state, Fetch::State::Failed);
    EXPECT_TRUE(f.data.empty());
    EXPECT_FALSE(fetch_new_value(f, kProp));
}

TEST(Fetch, AnItemAboveTheLimitHasNoData) {
    struct {
        const char* what;
        void (*play)(Fetch&);
        Fetch::State want;
    } cases[] = {
        {"whole, at the limit", [](Fetch& f) { fetch_read(f, reply(kPng, std::string(10, 'x')), kIncr, kT0); },
         Fetch::State::Done},
        {"whole, above it", [](Fetch& f) { fetch_read(f, reply(kPng, std::string(11, 'x')), kIncr, kT0); },
         Fetch::State::Failed},
        {"cut at our read limit", [](Fetch& f) { fetch_read(f, reply(kPng, std::string(10, 'x'), 8, 4), kIncr, kT0); },
         Fetch::State::Failed},
        {"INCR announcing more", [](Fetch& f) { fetch_read(f, incr_reply(11), kIncr, kT0); }, Fetch::State::Failed},
        {"INCR chunks up to the limit",
         [](Fetch& f) {
             fetch_read(f, incr_reply(1), kIncr, kT0);
             fetch_read(f, reply(kPng, std::string(6, 'x')), kIncr, kT0);
             fetch_read(f, reply(kPng, std::string(4, 'x')), kIncr, kT0);
             fetch_read(f, reply(kPng, ""), kIncr, kT0);
         },
         Fetch::State::Done},
        {"INCR chunks beyond it",
         [](Fetch& f) {
             fetch_read(f, incr_reply(1), kIncr, kT0);
             fetch_read(f, reply(kPng, std::string(6, 'x')), kIncr, kT0);
             fetch_read(f, reply(kPng, std::string(5, 'x')), kIncr, kT0);
         },
         Fetch::State::Failed},
    };
    for (const auto& c : cases) {
        Fetch f = started(10);
        ASSERT_TRUE(fetch_notified(f, kProp));
        c.play(f);
        EXPECT_EQ(f.state, c.want) << c.what;
        EXPECT_EQ(f.data.size(), c.want == Fetch::State::Done ? 10u : 0u) << c.what;
    }
}

constexpr uint32_t kReqA = 500, kReqB = 600;

std::shared_ptr<const std::string> item(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7);
    return std::make_shared<const std::string>(std::move(s));
}

// Plays the requestor deleting its property until the end; returns what it got.
std::string drain(IncrServer& s, uint32_t requestor, uint64_t now) {
    std::string got;
    for (;;) {
        Chunk c = incr_deleted(s, requestor, kProp, now);
        if (!c.to) return got;
        got.append(c.data, c.size);
    }
}

TEST(IncrServer, ServesInChunksThenTheEndThenForgets) {
    EXPECT_FALSE(needs_incr(kIncrAbove));
    EXPECT_TRUE(needs_incr(kIncrAbove + 1));
    IncrServer s;
    auto data = item(2 * kChunk + 100);
    incr_start(s, kReqA, kProp, kPng, 8, shared_bytes(data), kT0);
    std::vector<size_t> sizes;
    for (Chunk c; (c = incr_deleted(s, kReqA, kProp, kT0)).to;) {
        EXPECT_EQ(c.to->type, kPng);
        sizes.push_back(c.size);
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{kChunk, kChunk, 100, 0}));
    EXPECT_FALSE(incr_serving(s, kReqA));
    EXPECT_EQ(incr_deadline(s), 0u);
}

// A chunk larger than the server takes in one request would end our
// connection: without BIG-REQUESTS the limit is 256 KiB.
TEST(IncrServer, ChunksFitInOneRequestOfTheServer) {
    // The largest chunk whose ChangeProperty (28 bytes of fields, with
    // BIG-REQUESTS' length) fits; a server that says less than the 4096
    // bytes every server takes is taken at 4096.
    struct Case {
        uint32_t max_request;
        size_t chunk;
    } cases[] = {
        {16u << 20, kChunk},
        {kChunk + 28, kChunk},
        {kChunk + 24, kChunk - 4},
        {65535 * 4, 65535 * 4 - 28},
        {4096, 4068},
        {0, 4068},
    };
    for (const Case& c : cases) EXPECT_EQ(chunk_for(c.max_request), c.chunk) << c.max_request;
    IncrServer s;
    s.chunk = chunk_for(65535 * 4);
    EXPECT_LE(s.chunk + 28, 65535u * 4);
    EXPECT_EQ(s.chunk % 4, 0u);
    auto data = item(kChunk);
    incr_start(s, kReqA, kProp, kPng, 8, shared_bytes(data), kT0);
    EXPECT_EQ(incr_deleted(s, kReqA, kProp, kT0).size, s.chunk);
    EXPECT_EQ(drain(s, kReqA, kT0), data->substr(s.chunk));
}

TEST(IncrServer, ARequestorThatStallsOrVanishesIsDroppedAloneAndTheOthersGoOn) {
    IncrServer s;
    auto data = item(3 * kChunk);
    incr_start(s, kReqA, kProp, kPng, 8, shared_bytes(data), kT0);
    incr_start(s, kReqB, kProp, kPng, 8, shared_bytes(data), kT0 + 10);
    incr_start(s, kReqB, kOtherProp, kPng, 8, shared_bytes(data), kT0 + 10);
    EXPECT_EQ(incr_deadline(s), kT0 + kIncrIdleMs);

    // A never deletes its property; B's first property keeps going.
    EXPECT_EQ(incr_deleted(s, kReqB, kProp, kT0 + 2000).size, kChunk);
    EXPECT_EQ(incr_deleted(s, kReqA, kOtherProp, kT0 + 2000).to, nullptr);  // not a transfer of ours
    EXPECT_EQ(incr_tick(s, kT0 + kIncrIdleMs), std::vector<uint32_t>{kReqA});
    EXPECT_FALSE(incr_serving(s, kReqA));
    EXPECT_EQ(incr_tick(s, kT0 + 10 + kIncrIdleMs), std::vector<uint32_t>{kReqB});  // its idle second property
    EXPECT_TRUE(incr_serving(s, kReqB));
    EXPECT_EQ(drain(s, kReqB, kT0 + 4000), data->substr(kChunk));

    // A requestor that is destroyed mid-transfer takes all its transfers with it.
    incr_start(s, kReqA, kProp, kPng, 8, shared_bytes(data), kT0);
    incr_start(s, kReqA, kOtherProp, kPng, 8, shared_bytes(data), kT0);
    incr_start(s, kReqB, kProp, kPng, 8, shared_bytes(data), kT0);
    incr_drop_window(s, kReqA);
    EXPECT_FALSE(incr_serving(s, kReqA));
    EXPECT_EQ(incr_deleted(s, kReqA, kProp, kT0).to, nullptr);  // a late notice of the window that is gone
    EXPECT_EQ(drain(s, kReqB, kT0), *data);
    EXPECT_EQ(incr_deadline(s), 0u) << "nothing of the dropped window is left to time out";

    // The server may give the dropped window's id to a new window.
    incr_start(s, kReqA, kProp, kPng, 8, shared_bytes(data), kT0);
    EXPECT_TRUE(incr_serving(s, kReqA));
    EXPECT_EQ(drain(s, kReqA, kT0), *data);
}

TEST(IncrServer, ANewRequestToTheSamePropertyStartsOver) {
    IncrServer s;
    incr_start(s, kReqA, kProp, kPng, 8, shared_bytes(item(kChunk + 1)), kT0);
    EXPECT_EQ(incr_deleted(s, kReqA, kProp, kT0).size, kChunk);
    auto second = item(kChunk + 5);
    incr_start(s, kReqB, kProp, kPng, 8, shared_bytes(second), kT0 + 10);
    incr_start(s, kReqA, kProp, kUtf8, 8, shared_bytes(second), kT0 + 20);
    // Its idle time starts over too: B, idle since before, times out first.
    EXPECT_EQ(incr_deadline(s), kT0 + 10 + kIncrIdleMs);
    EXPECT_EQ(incr_tick(s, kT0 + 10 + kIncrIdleMs), std::vector<uint32_t>{kReqB});
    EXPECT_EQ(drain(s, kReqA, kT0 + 30), *second);
}

}  // namespace

namespace {

// Chunks that each come inside the idle bound still end at the total.
TEST(Fetch, AnIncrTransferEndsAtItsTotalHoweverOftenChunksCome) {
    Fetch f = started();
    ASSERT_TRUE(fetch_notified(f, kProp));
    fetch_read(f, incr_reply(10), kIncr, kT0);
    uint64_t t = kT0;
    for (int i = 0; i < 10 && f.state == Fetch::State::Incr; ++i) {
        t += 2000;
        fetch_tick(f, t);
        if (f.state == Fetch::State::Incr) fetch_read(f, reply(kUtf8, "x"), kIncr, t);
    }
    EXPECT_EQ(f.state, Fetch::State::Failed);
    EXPECT_LE(t, kT0 + kIncrTotalMs + 2000);
}

TEST(Fetch, APrefixTakesWhatFitsWholeOrByIncr) {
    Fetch whole = started(8);
    whole.prefix = true;
    ASSERT_TRUE(fetch_notified(whole, kProp));
    fetch_read(whole, reply(kUtf8, "0123456789", 8, 100), kIncr, kT0);
    EXPECT_EQ(whole.state, Fetch::State::Done);
    EXPECT_EQ(whole.data, "01234567");

    Fetch incr = started(8);
    incr.prefix = true;
    ASSERT_TRUE(fetch_notified(incr, kProp));
    fetch_read(incr, incr_reply(0), kIncr, kT0);
    fetch_read(incr, reply(kUtf8, "01234"), kIncr, kT0 + 1);
    EXPECT_EQ(incr.state, Fetch::State::Incr);
    fetch_read(incr, reply(kUtf8, "56789"), kIncr, kT0 + 2);
    EXPECT_EQ(incr.state, Fetch::State::Done) << "the rest is not waited for";
    EXPECT_EQ(incr.data, "01234567");

    Fetch strict = started(8);  // without prefix, a longer item is refused
    ASSERT_TRUE(fetch_notified(strict, kProp));
    fetch_read(strict, reply(kUtf8, "0123456789"), kIncr, kT0);
    EXPECT_EQ(strict.state, Fetch::State::Failed);
}

TEST(Fetch, HowAnUnfinishedFetchLeftOff) {
    struct {
        const char* name;
        bool incr;
        uint64_t stopped;
        FetchEnd want;
    } cases[] = {
        {"caller's bound before the notice's", false, kT0 + 1000, FetchEnd::Cut},
        {"the notice's bound passed", false, kT0 + kNotifyTimeoutMs, FetchEnd::Silent},
        {"a begun transfer, caller's bound", true, kT0 + 1000, FetchEnd::Stalled},
        {"a begun transfer gone idle", true, kT0 + kIncrIdleMs, FetchEnd::Stalled},
    };
    for (const auto& c : cases) {
        Fetch f = started();
        if (c.incr) {
            ASSERT_TRUE(fetch_notified(f, kProp));
            fetch_read(f, incr_reply(10), kIncr, kT0);
        }
        EXPECT_EQ(fetch_end(f, c.stopped), c.want) << c.name;
    }
}

}  // namespace
