// keymap.cpp: keysyms to virtual-key codes and Windows-1252 characters.
#include "keymap.h"

#include <X11/keysym.h>

#include "driver_calls.h"

namespace plat::x11 {

namespace {

struct KeyRow {
    xcb_keysym_t sym;
    UINT vk;
};

// The keys that type no letter or digit, and the US punctuation keys.
constexpr KeyRow kKeys[] = {
    {XK_BackSpace, VK_BACK},    {XK_Tab, VK_TAB},           {XK_ISO_Left_Tab, VK_TAB},
    {XK_Return, VK_RETURN},     {XK_Escape, VK_ESCAPE},     {XK_space, VK_SPACE},
    {XK_Shift_L, VK_SHIFT},     {XK_Shift_R, VK_SHIFT},     {XK_Control_L, VK_CONTROL},
    {XK_Control_R, VK_CONTROL}, {XK_Alt_L, VK_MENU},        {XK_Alt_R, VK_MENU},
    {XK_Meta_L, VK_MENU},       {XK_Caps_Lock, VK_CAPITAL}, {XK_Num_Lock, VK_NUMLOCK},
    {XK_Scroll_Lock, VK_SCROLL}, {XK_Prior, VK_PRIOR},      {XK_Next, VK_NEXT},
    {XK_End, VK_END},           {XK_Home, VK_HOME},         {XK_Left, VK_LEFT},
    {XK_Up, VK_UP},             {XK_Right, VK_RIGHT},       {XK_Down, VK_DOWN},
    {XK_Insert, VK_INSERT},     {XK_Delete, VK_DELETE},     {XK_KP_Enter, VK_RETURN},
    {XK_KP_Multiply, VK_MULTIPLY}, {XK_KP_Add, VK_ADD},     {XK_KP_Subtract, VK_SUBTRACT},
    {XK_KP_Decimal, VK_DECIMAL}, {XK_KP_Delete, VK_DECIMAL}, {XK_KP_Divide, VK_DIVIDE},
    {XK_semicolon, VK_OEM_1},   {XK_equal, VK_OEM_PLUS},    {XK_comma, VK_OEM_COMMA},
    {XK_minus, VK_OEM_MINUS},   {XK_period, VK_OEM_PERIOD}, {XK_slash, VK_OEM_2},
    {XK_grave, VK_OEM_3},       {XK_bracketleft, VK_OEM_4}, {XK_backslash, VK_OEM_5},
    {XK_bracketright, VK_OEM_6}, {XK_apostrophe, VK_OEM_7},
};

// Keypad keys that type: their characters.
constexpr struct {
    xcb_keysym_t sym;
    char ch;
} kTyping[] = {
    {XK_Return, '\r'}, {XK_KP_Enter, '\r'}, {XK_Tab, '\t'},      {XK_ISO_Left_Tab, '\t'}, {XK_BackSpace, 0x08},
    {XK_Escape, 0x1B}, {XK_KP_Multiply, '*'}, {XK_KP_Add, '+'},  {XK_KP_Subtract, '-'},   {XK_KP_Decimal, '.'},
    {XK_KP_Divide, '/'},
};

// The Windows-1252 byte of a Unicode character; 0 for none.
int byte_of(uint32_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<int>(u);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] && kCp1252High[i] == u) return 0x80 + i;
    return 0;
}

}  // namespace

UINT vk_of_keysym(xcb_keysym_t sym) {
    if (sym >= XK_a && sym <= XK_z) return static_cast<UINT>('A' + (sym - XK_a));
    if (sym >= XK_A && sym <= XK_Z) return static_cast<UINT>(sym);
    if (sym >= XK_0 && sym <= XK_9) return static_cast<UINT>(sym);
    if (sym >= XK_KP_0 && sym <= XK_KP_9) return static_cast<UINT>(VK_NUMPAD0 + (sym - XK_KP_0));
    if (sym >= XK_F1 && sym <= XK_F12) return static_cast<UINT>(VK_F1 + (sym - XK_F1));
    for (const KeyRow& r : kKeys)
        if (r.sym == sym) return r.vk;
    return 0;
}

int char_of_keysym(xcb_keysym_t sym) {
    for (const auto& t : kTyping)
        if (t.sym == sym) return static_cast<unsigned char>(t.ch);
    if (sym >= XK_KP_0 && sym <= XK_KP_9) return static_cast<int>('0' + (sym - XK_KP_0));
    if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF)) return static_cast<int>(sym);
    // Unicode keysyms carry their character under 0x01000000.
    if ((sym & 0xFF000000u) == 0x01000000u) return byte_of(sym & 0x00FFFFFFu);
    if (sym == XK_EuroSign) return 0x80;
    return 0;
}

}  // namespace plat::x11
