// Keysyms to the original's keys and characters, without a server: each
// range of keysyms at both its ends and one past them, where a neighbour
// is another key or none.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "keymap.h"

namespace {

using plat::x11::char_of_keysym;
using plat::x11::vk_of_keysym;

struct Case {
    xcb_keysym_t sym;
    int want;
};

TEST(Keymap, VirtualKeysAtTheEndsOfEachRange) {
    const Case cases[] = {
        {XK_a, 'A'},          {XK_z, 'Z'},          {XK_grave, VK_OEM_3},      {XK_braceleft, 0},
        {XK_A, 'A'},          {XK_Z, 'Z'},          {XK_at, 0},                {XK_bracketleft, VK_OEM_4},
        {XK_0, '0'},          {XK_9, '9'},          {XK_slash, VK_OEM_2},      {XK_colon, 0},
        {XK_KP_0, VK_NUMPAD0}, {XK_KP_9, VK_NUMPAD0 + 9}, {XK_KP_Divide, VK_DIVIDE}, {XK_KP_9 + 1, 0},
        {XK_F1, VK_F1},       {XK_F12, VK_F1 + 11},     {XK_KP_Equal, 0},          {XK_F13, 0},
        {XK_Return, VK_RETURN}, {XK_KP_Enter, VK_RETURN}, {XK_Meta_L, VK_MENU}, {XK_Meta_R, 0},
        {XK_apostrophe, VK_OEM_7}, {XK_EuroSign, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(int(vk_of_keysym(c.sym)), c.want) << "keysym 0x" << std::hex << c.sym;
}

TEST(Keymap, CharactersAtTheEndsOfEachRange) {
    const Case cases[] = {
        // Keys that type a control character or the keypad's.
        {XK_Return, '\r'}, {XK_BackSpace, 0x08}, {XK_Escape, 0x1B}, {XK_ISO_Left_Tab, '\t'}, {XK_KP_Divide, '/'},
        {XK_KP_0, '0'}, {XK_KP_9, '9'}, {XK_KP_9 + 1, 0}, {XK_Left, 0}, {XK_F1, 0},
        // Latin-1 keysyms are their characters; the C1 gap between types nothing.
        {0x1F, 0}, {XK_space, ' '}, {XK_asciitilde, '~'}, {0x7F, 0},
        {0x9F, 0}, {XK_nobreakspace, 0xA0}, {XK_ydiaeresis, 0xFF}, {0x100, 0},
        // Unicode keysyms: Windows-1252 where it has the character.
        {0x01000041, 'A'}, {0x0100007F, 0x7F}, {0x01000080, 0}, {0x0100009F, 0},
        {0x010000A0, 0xA0}, {0x010000FF, 0xFF}, {0x01000100, 0},
        {0x010020AC, 0x80}, {0x01000152, 0x8C}, {0x01000178, 0x9F}, {0x02000041, 0},
        {XK_EuroSign, 0x80}, {XK_EcuSign, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(char_of_keysym(c.sym), c.want) << "keysym 0x" << std::hex << c.sym;
}

}  // namespace
