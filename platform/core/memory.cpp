// memory.cpp: global memory blocks.
//
// Each block is a record in g_blocks, named by a Kind::Global handle whose
// object is that record.  Block bytes come only from new_bytes(), the one
// allocator, so a test can make memory run out.  A discarded block (size 0)
// has a handle and a record but no bytes.
#include "memory.h"

#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>

#include "handles.h"

namespace plat::mem {

namespace {

struct Block {
    // Null for a discarded block; shared with a driver still sending them.
    std::shared_ptr<uint8_t[]> bytes;
    uint32_t size = 0;                 // rounded
    uint32_t asked = 0;
    uint32_t locks = 0;
    bool clipboard = false;            // owned by the clipboard
};

std::unordered_map<HGLOBAL, std::unique_ptr<Block>> g_blocks;
uint32_t g_fail_allocs = 0;

// Zero-filled bytes, or null when memory ran out (or a test said so).
std::shared_ptr<uint8_t[]> new_bytes(uint32_t n) {
    if (g_fail_allocs) {
        --g_fail_allocs;
        return nullptr;
    }
    uint8_t* p = new (std::nothrow) uint8_t[n]();
    if (!p) return nullptr;
    return std::shared_ptr<uint8_t[]>(p);
}

// The live block behind h, or null.
Block* block_of(HGLOBAL h) { return handle_as<Block>(h, Kind::Global); }

void destroy(HGLOBAL h) {
    handle_free(h);
    g_blocks.erase(h);
}

}  // namespace

HGLOBAL alloc(UINT, DWORD bytes) {
    // The flags change nothing: every block is moveable and zero-filled.
    if (bytes > kMaxBlock) return 0;
    auto b = std::make_unique<Block>();
    if (bytes) {
        b->size = (bytes + kGranule - 1) & ~(kGranule - 1);
        b->asked = bytes;
        b->bytes = new_bytes(b->size);
        if (!b->bytes) return 0;
    }
    HGLOBAL h = handle_alloc(Kind::Global, b.get());
    if (!h) return 0;
    g_blocks[h] = std::move(b);
    return h;
}

void* lock(HGLOBAL h) {
    Block* b = block_of(h);
    if (!b || !b->bytes) return nullptr;
    ++b->locks;
    return b->bytes.get();
}

BOOL unlock(HGLOBAL h) {
    Block* b = block_of(h);
    if (!b || b->locks == 0) return FALSE;
    --b->locks;
    return b->locks > 0;
}

HGLOBAL free(HGLOBAL h) {
    Block* b = block_of(h);
    if (!b || b->locks || b->clipboard) return h;
    destroy(h);
    return 0;
}

DWORD size(HGLOBAL h) {
    Block* b = block_of(h);
    return b ? b->size : 0;
}

DWORD asked(HGLOBAL h) {
    Block* b = block_of(h);
    return b ? b->asked : 0;
}

bool is_block(HGLOBAL h) { return block_of(h) != nullptr; }

bool clipboard_owned(HGLOBAL h) {
    Block* b = block_of(h);
    return b && b->clipboard;
}

void set_clipboard_owned(HGLOBAL h, bool owned) {
    if (Block* b = block_of(h)) b->clipboard = owned;
}

void free_owned(HGLOBAL h) {
    if (block_of(h)) destroy(h);
}

const void* peek(HGLOBAL h) {
    Block* b = block_of(h);
    return b ? b->bytes.get() : nullptr;
}

std::shared_ptr<const char> share(HGLOBAL h) {
    Block* b = block_of(h);
    if (!b || !b->bytes) return nullptr;
    return std::shared_ptr<const char>(b->bytes, reinterpret_cast<const char*>(b->bytes.get()));
}

int live_blocks() { return static_cast<int>(g_blocks.size()); }

int locks_held() {
    int n = 0;
    for (const auto& [h, b] : g_blocks) n += static_cast<int>(b->locks);
    return n;
}

void fail_next_allocs(uint32_t n) { g_fail_allocs += n; }

void reset() {
    // The handle table may have been reset already; free only slots still ours.
    for (const auto& [h, b] : g_blocks)
        if (handle_get(h, Kind::Global) == b.get()) handle_free(h);
    g_blocks.clear();
    g_fail_allocs = 0;
}

}  // namespace plat::mem
