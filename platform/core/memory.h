// memory.h: global memory, moveable blocks behind 16-bit handles.
//
// Sizes are rounded up to kGranule and the whole block, padding included,
// starts zero-filled; a block of size 0 is a discarded block whose lock
// fails; a request above kMaxBlock fails.  Blocks handed to the clipboard
// belong to it: the program can no longer free them.  Every block comes
// from one allocator, which a test can make fail.
#pragma once

#include <cstdint>
#include <memory>

#include "windows.h"

namespace plat::mem {

constexpr uint32_t kGranule = 32;
constexpr uint32_t kMaxBlock = 256u << 20;

HGLOBAL alloc(UINT flags, DWORD bytes);
void* lock(HGLOBAL h);
BOOL unlock(HGLOBAL h);
HGLOBAL free(HGLOBAL h);  // 0 on success, h when it cannot be freed
DWORD size(HGLOBAL h);
// The size asked for when the block was allocated (size() rounds it up):
// what a driver publishes of a clipboard block.
DWORD asked(HGLOBAL h);

// Whether h is a live memory block.
bool is_block(HGLOBAL h);
// Whether the clipboard owns the block h.
bool clipboard_owned(HGLOBAL h);
// The clipboard takes a block over, or gives it back to be freed by free_owned.
void set_clipboard_owned(HGLOBAL h, bool owned);
// Frees a block whatever its owner and lock count (the clipboard emptying).
void free_owned(HGLOBAL h);
// A block's bytes without taking a lock (drivers publishing the clipboard,
// tests); null for a stale handle or a discarded block.
const void* peek(HGLOBAL h);
// The same bytes, kept alive after the block is freed for as long as the
// pointer lives: a driver sends them without a copy while the clipboard
// may change.  Null for a stale handle or a discarded block.
std::shared_ptr<const char> share(HGLOBAL h);
// Number of live blocks and of locks held (for tests and leak checks).
int live_blocks();
int locks_held();

// Makes the next n allocations of block memory fail, as when memory runs out.
void fail_next_allocs(uint32_t n);

void reset();

}  // namespace plat::mem
