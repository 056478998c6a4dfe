// shared.h: the memory that the program's thread and the page share.
//
// The program runs in a worker; the page runs the frame around the canvas.
// They meet in one block of the WebAssembly memory, found by the page
// through web_shared(): a row of 32-bit words, read and written with
// atomic operations on both sides (page.js names the same indices), a ring
// of events from the page, the caption, and the picture of the client area.
#pragma once

#include <atomic>
#include <cstdint>

namespace plat::web {

// The words, by index.
enum Word : int {
    kWake,        // the page adds one after each event it writes, and wakes a waiting program
    kHead,        // events written by the page, counted from 0
    kTail,        // events the program took
    kTick,        // the page's animation frames, counted: a presentation is due when it moved
    kFrame,       // the picture: odd while the program writes it, moved by two each time
    kWidth,       // the picture's size, the client area's
    kHeight,
    kPixels,      // the picture's address: RGBA, width * height * 4 bytes
    kState,       // the window: one of State
    kCaptionSeq,  // moved each time the caption changes
    kCaptionLen,
    kCaption,     // the caption's address: Windows-1252 bytes
    kPollFlag,    // the address of the core's poll flag (one byte), raised by the page
    kClipAsk,     // the program asks for the browser's clipboard: moved by one each time
    kClipSeq,     // the page's answer is there: the number of the ask it answers
    kClipData,    // the answer's address (the page's malloc, the program's free), 0 once taken
    kClipLen,
    kClipStatus,  // 0: the clipboard's contents, 1: the browser refused (the page says why)
    kTraceAsk,    // the page asks for the trace page of the run so far: moved by one each time
    kTraceSeq,    // the answer is there: the number of the ask it answers
    kTraceData,   // the answer's address, kept by the program until the next ask
    kTraceLen,
    kTraceStatus, // one of TraceStatus
    kWords
};

enum State : int32_t { kNoWindow, kShown, kMinimised, kHidden, kGone };

// The answer to a trace ask: the page's HTML, or why not in words (UTF-8).
enum TraceStatus : int32_t { kTracePage, kTraceFailed };

// What the page tells: the frame's requests, the pointer and the keys.
enum EventType : int32_t {
    kMouse = 1,  // a: x, b: y, c: message | MK_* keys << 16
    kResize,     // a: client width, b: client height
    kMinimise,
    kRestore,
    kClose,
    kKey,        // a: virtual-key code, b: 1 down (again on a repeat), 0 up, c: the Windows-1252 character it types, 0 none
};

// The page's answer: a count, then for each of the browser's types its
// MIME type and its data, each a 32-bit length and the bytes.

struct Event {
    int32_t type, a, b, c;
};

constexpr int kRing = 256;  // a power of two
constexpr int kCaptionMax = 256;

struct Shared {
    std::atomic<int32_t> words[kWords];
    Event ring[kRing];
    char caption[kCaptionMax];
};
static_assert(sizeof(std::atomic<int32_t>) == 4 && sizeof(Event) == 16);

}  // namespace plat::web
