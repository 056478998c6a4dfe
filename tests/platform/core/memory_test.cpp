// memory_test.cpp: global memory blocks behind handles.
#include <gtest/gtest.h>

#include <cstring>

#include "handles.h"
#include "memory.h"

using namespace plat;

namespace {

class Memory : public ::testing::Test {
protected:
    void SetUp() override {
        handles_reset();
        mem::reset();
    }
    void TearDown() override { mem::reset(); }
};

TEST_F(Memory, SizeIsRoundedUpToTheGranule) {
    struct Case {
        DWORD asked, size;
    } cases[] = {{1, 32}, {31, 32}, {32, 32}, {33, 64}, {1000, 1024}, {mem::kMaxBlock - 1, mem::kMaxBlock},
                 {mem::kMaxBlock, mem::kMaxBlock}};
    for (const Case& c : cases) {
        HGLOBAL h = mem::alloc(GMEM_MOVEABLE, c.asked);
        ASSERT_NE(h, 0) << c.asked;
        EXPECT_EQ(mem::size(h), c.size) << c.asked;
        EXPECT_EQ(mem::asked(h), c.asked) << c.asked;
        EXPECT_EQ(mem::free(h), 0) << c.asked;
    }
    EXPECT_EQ(mem::live_blocks(), 0);
}

TEST_F(Memory, ZeroSizeGivesADiscardedBlock) {
    HGLOBAL h = mem::alloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(h, 0);
    EXPECT_TRUE(mem::is_block(h));
    EXPECT_EQ(mem::size(h), 0u);
    EXPECT_EQ(mem::lock(h), nullptr);
    EXPECT_EQ(mem::locks_held(), 0);
    EXPECT_EQ(mem::unlock(h), FALSE);
    EXPECT_EQ(mem::free(h), 0);
    EXPECT_EQ(mem::live_blocks(), 0);
}

TEST_F(Memory, OversizedRequestFailsWithoutAllocating) {
    // 0xFFFFFFFF is a length of -1 widened with its sign.
    for (DWORD asked : {mem::kMaxBlock + 1, 0x80000000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(mem::alloc(GMEM_MOVEABLE, asked), 0) << asked;
    }
    EXPECT_EQ(mem::live_blocks(), 0);
}

TEST_F(Memory, NewBlocksReadZeroPaddingIncluded) {
    // Dirty a block, free it, and allocate the same size again: the allocator is
    // likely to hand back the same memory, which must not show the old bytes.
    for (UINT flags : {GMEM_MOVEABLE, GMEM_MOVEABLE | GMEM_ZEROINIT, GMEM_FIXED}) {
        HGLOBAL h = mem::alloc(flags, 5);
        auto* p = static_cast<uint8_t*>(mem::lock(h));
        ASSERT_NE(p, nullptr);
        for (uint32_t i = 0; i < mem::size(h); ++i) EXPECT_EQ(p[i], 0) << "flags " << flags << " byte " << i;
        memset(p, 0xAB, mem::size(h));
        mem::unlock(h);
        ASSERT_EQ(mem::free(h), 0);
    }
}

TEST_F(Memory, LocksAreCounted) {
    HGLOBAL h = mem::alloc(GMEM_MOVEABLE, 10);
    void* p = mem::lock(h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(mem::lock(h), p);
    EXPECT_EQ(mem::locks_held(), 2);
    EXPECT_NE(mem::unlock(h), FALSE);  // still locked once
    EXPECT_EQ(mem::unlock(h), FALSE);  // the count reached 0
    EXPECT_EQ(mem::unlock(h), FALSE);  // not locked at all
    EXPECT_EQ(mem::locks_held(), 0);
}

TEST_F(Memory, FreeIsRefusedWhileLockedOrOwnedByTheClipboard) {
    HGLOBAL h = mem::alloc(GMEM_MOVEABLE, 10);
    mem::lock(h);
    EXPECT_EQ(mem::free(h), h);
    EXPECT_TRUE(mem::is_block(h));
    mem::unlock(h);

    mem::set_clipboard_owned(h, true);
    EXPECT_EQ(mem::free(h), h);
    EXPECT_TRUE(mem::is_block(h));
    mem::set_clipboard_owned(h, false);

    EXPECT_EQ(mem::free(h), 0);
    EXPECT_FALSE(mem::is_block(h));
    EXPECT_EQ(mem::free(h), h);  // stale now
}

TEST_F(Memory, FreeOwnedFreesWhateverTheLocks) {
    HGLOBAL h = mem::alloc(GMEM_MOVEABLE, 10);
    mem::set_clipboard_owned(h, true);
    mem::lock(h);
    mem::free_owned(h);
    EXPECT_FALSE(mem::is_block(h));
    EXPECT_EQ(mem::live_blocks(), 0);
    EXPECT_EQ(mem::locks_held(), 0);
}

// A driver still sending a block's bytes keeps them when the clipboard lets
// the block go; the handle itself is gone at once.
TEST_F(Memory, SharedBytesOutliveTheirBlock) {
    HGLOBAL h = mem::alloc(GMEM_MOVEABLE, 10);
    memcpy(mem::lock(h), "shared", 7);
    mem::unlock(h);
    std::shared_ptr<const char> bytes = mem::share(h);
    ASSERT_EQ(bytes.get(), mem::peek(h));  // the block's own, not a copy
    mem::set_clipboard_owned(h, true);
    mem::free_owned(h);
    EXPECT_FALSE(mem::is_block(h));
    EXPECT_EQ(mem::live_blocks(), 0);
    EXPECT_STREQ(bytes.get(), "shared");
    EXPECT_EQ(mem::share(h), nullptr);
    EXPECT_EQ(mem::share(mem::alloc(GMEM_MOVEABLE, 0)), nullptr);  // discarded: no bytes
}

TEST_F(Memory, InventedAndStaleHandlesGetFailureValues) {
    int dummy = 0;
    HGLOBAL window = handle_alloc(Kind::Window, &dummy);
    HGLOBAL bitmap = handle_alloc(Kind::Bitmap, &dummy);
    HGLOBAL stale = mem::alloc(GMEM_MOVEABLE, 10);
    ASSERT_EQ(mem::free(stale), 0);
    HGLOBAL live = mem::alloc(GMEM_MOVEABLE, 10);

    for (HGLOBAL h : {HGLOBAL(0), HGLOBAL(0xFFFF), window, bitmap, stale}) {
        SCOPED_TRACE(h);
        EXPECT_FALSE(mem::is_block(h));
        EXPECT_EQ(mem::lock(h), nullptr);
        EXPECT_EQ(mem::unlock(h), FALSE);
        EXPECT_EQ(mem::size(h), 0u);
        EXPECT_EQ(mem::free(h), h);
        EXPECT_EQ(mem::peek(h), nullptr);
        EXPECT_EQ(mem::share(h), nullptr);
        mem::set_clipboard_owned(h, true);
        mem::free_owned(h);
    }
    // None of that touched the other kinds' objects or the live block.
    EXPECT_EQ(handle_get(window, Kind::Window), &dummy);
    EXPECT_EQ(handle_get(bitmap, Kind::Bitmap), &dummy);
    EXPECT_EQ(mem::live_blocks(), 1);
    EXPECT_EQ(mem::free(live), 0);
}

TEST_F(Memory, AllocationFailuresLeaveNothingBehind) {
    mem::fail_next_allocs(1);
    EXPECT_EQ(mem::alloc(GMEM_MOVEABLE, 10), 0);
    EXPECT_EQ(mem::live_blocks(), 0);
    // A discarded block has no bytes to allocate, so it is not failed.
    HGLOBAL zero = mem::alloc(GMEM_MOVEABLE, 0);
    EXPECT_NE(zero, 0);
    HGLOBAL h = mem::alloc(GMEM_MOVEABLE, 10);
    EXPECT_NE(h, 0);

    // Every handle in use: the request fails and leaks no block.
    int dummy = 0;
    while (handle_alloc(Kind::Brush, &dummy)) {
    }
    EXPECT_EQ(mem::alloc(GMEM_MOVEABLE, 10), 0);
    EXPECT_EQ(mem::live_blocks(), 2);
}

}  // namespace
