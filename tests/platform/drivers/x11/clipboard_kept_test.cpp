// The events a clipboard wait keeps: merged where they can be, bounded
// where they cannot, and handed back oldest first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "clipboard_kept.h"

using namespace plat::x11;

namespace {

// Hand-built events go into the kept queue with no X connection, and the tests check what each add
// answers and what is left, in which order. The helpers allocate an event, Store keeps or frees
// it, and drain empties the queue. The two atoms are arbitrary, but close_request and Store must
// use the same pair.
constexpr xcb_atom_t kProtocols = 40, kDelete = 41;

template <typename T>
xcb_generic_event_t* event(const T& e) {
    // An X event is 32 bytes on the wire and some of these structs are shorter, so the zeroed
    // block leaves no stray bytes after the copy. It comes from calloc because its holder releases
    // it with free.
    auto* p = static_cast<xcb_generic_event_t*>(calloc(1, 32));
    memcpy(p, &e, sizeof e);
    return p;
}

xcb_generic_event_t* expose(xcb_window_t w, uint16_t x, uint16_t y, uint16_t width, uint16_t height) {
    xcb_expose_event_t e = {};
    e.response_type = XCB_EXPOSE;
    e.window = w;
    e.x = x;
    e.y = y;
    e.width = width;
    e.height = height;
    return event(e);
}

xcb_generic_event_t* motion(xcb_window_t w, int16_t x) {
    xcb_motion_notify_event_t e = {};
    e.response_type = XCB_MOTION_NOTIFY;
    e.event = w;
    e.event_x = x;
    return event(e);
}

xcb_generic_event_t* press(xcb_window_t w) {
    xcb_button_press_event_t e = {};
    e.response_type = XCB_BUTTON_PRESS;
    e.event = w;
    e.detail = 1;
    return event(e);
}

xcb_generic_event_t* close_request(xcb_window_t w) {
    xcb_client_message_event_t e = {};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.window = w;
    e.format = 32;
    e.type = kProtocols;
    e.data.data32[0] = kDelete;
    return event(e);
}

struct Store {
    KeptEvents k;
    Store() {
        k.close_type = kProtocols;
        k.close_protocol = kDelete;
    }
    ~Store() { kept_clear(k); }
    Kept add(xcb_generic_event_t* e) {
        Kept r = kept_add(k, e);
        // The queue owns an event only when it answers Kept; merged or dropped, it is still ours
        // to free.
        if (r != Kept::Kept) free(e);
        return r;
    }
    // The types handed back, oldest first.
    std::vector<uint8_t> drain() {
        std::vector<uint8_t> out;
        while (xcb_generic_event_t* e = kept_take(k)) {
            // Merging sets the top bit, so it is masked off to let a merged exposure still compare
            // equal to XCB_EXPOSE.
            out.push_back(e->response_type & 0x7F);
            free(e);
        }
        return out;
    }
};

TEST(KeptEvents, ExposesMergeIntoTheWindowsRectangleAndMovesIntoTheLatest) {
    Store s;
    EXPECT_EQ(s.add(expose(1, 10, 10, 5, 5)), Kept::Kept);
    EXPECT_EQ(s.add(motion(1, 3)), Kept::Kept);
    EXPECT_EQ(s.add(motion(1, 4)), Kept::Merged);
    EXPECT_EQ(s.add(press(1)), Kept::Kept);
    EXPECT_EQ(s.add(motion(1, 5)), Kept::Kept) << "a move after a press stays after it";
    // Unlike a move, an exposure merges across the press between, and the merged one stays at the
    // front.
    EXPECT_EQ(s.add(expose(1, 2, 30, 4, 4)), Kept::Merged);
    EXPECT_EQ(s.add(expose(2, 0, 0, 1, 1)), Kept::Kept) << "another window's";
    auto* e = reinterpret_cast<xcb_expose_event_t*>(s.k.queue.front());
    EXPECT_EQ(e->x, 2);
    EXPECT_EQ(e->y, 10);
    // The union of both rectangles: x runs from 2 to 10 + 5 = 15, and y from 10 to 30 + 4 = 34.
    EXPECT_EQ(e->width, 13);
    EXPECT_EQ(e->height, 24);
    // Merged, it may hold more than our own map's exposure: marked as sent.
    EXPECT_TRUE(e->response_type & 0x80);
    EXPECT_FALSE(s.k.queue.back()->response_type & 0x80) << "a lone one is left as it came";
    EXPECT_EQ(reinterpret_cast<xcb_motion_notify_event_t*>(s.k.queue[1])->event_x, 4);
    EXPECT_EQ(s.drain(), (std::vector<uint8_t>{XCB_EXPOSE, XCB_MOTION_NOTIFY, XCB_BUTTON_PRESS, XCB_MOTION_NOTIFY,
                                               XCB_EXPOSE}));
    // Taken, an exposure merges no more: the next one is kept anew.
    EXPECT_EQ(s.add(expose(1, 0, 0, 1, 1)), Kept::Kept);
}

TEST(KeptEvents, PastTheLimitOthersAreDroppedButNoCloseRequestIsLost) {
    Store s;
    for (size_t i = 0; i < kKeptLimit; ++i) ASSERT_EQ(s.add(press(1)), Kept::Kept);
    EXPECT_EQ(s.add(press(1)), Kept::Dropped);
    EXPECT_EQ(s.add(close_request(1)), Kept::Kept);
    EXPECT_EQ(s.add(close_request(1)), Kept::Merged);
    EXPECT_EQ(s.add(expose(1, 0, 0, 1, 1)), Kept::Kept);
    EXPECT_EQ(s.k.queue.size(), kKeptLimit + 2);
    std::vector<uint8_t> types = s.drain();
    // The exposure came last, so the one close request stands just before it, behind the presses.
    EXPECT_EQ(types.end()[-2], XCB_CLIENT_MESSAGE);
}

}  // namespace
