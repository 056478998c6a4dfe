// keyboard.cpp: keys as the original's keyboard driver gave them.  A key
// goes down or up by its virtual-key code; the core keeps which keys are
// down and makes each key message's lParam (repeat count, scan code,
// extended, context, previous state and transition bits) and the
// character TranslateMessage turns a key-down into.
#include "core.h"
#include "input.h"
#include "names.h"
#include "trace.h"

namespace plat {

namespace {

// A key of the 101-key keyboard: its names in the script, its virtual-key
// code, its scan code (set 1) and whether it is one of the extended keys.
struct Key {
    const char* name;
    UINT vk;
    uint8_t scan;
    bool extended;
    char plain, shifted;  // what it types on the US layout; 0 for nothing
};

constexpr Key kKeys[] = {
    {"backspace", VK_BACK, 0x0E, false, 0x08, 0x08},
    {"tab", VK_TAB, 0x0F, false, '\t', '\t'},
    {"return", VK_RETURN, 0x1C, false, '\r', '\r'},
    {"enter", VK_RETURN, 0x1C, false, '\r', '\r'},
    {"shift", VK_SHIFT, 0x2A, false, 0, 0},
    {"control", VK_CONTROL, 0x1D, false, 0, 0},
    {"ctrl", VK_CONTROL, 0x1D, false, 0, 0},
    {"alt", VK_MENU, 0x38, false, 0, 0},
    {"capslock", VK_CAPITAL, 0x3A, false, 0, 0},
    {"escape", VK_ESCAPE, 0x01, false, 0x1B, 0x1B},
    {"esc", VK_ESCAPE, 0x01, false, 0x1B, 0x1B},
    {"space", VK_SPACE, 0x39, false, ' ', ' '},
    {"pageup", VK_PRIOR, 0x49, true, 0, 0},
    {"pagedown", VK_NEXT, 0x51, true, 0, 0},
    {"end", VK_END, 0x4F, true, 0, 0},
    {"home", VK_HOME, 0x47, true, 0, 0},
    {"left", VK_LEFT, 0x4B, true, 0, 0},
    {"up", VK_UP, 0x48, true, 0, 0},
    {"right", VK_RIGHT, 0x4D, true, 0, 0},
    {"down", VK_DOWN, 0x50, true, 0, 0},
    {"insert", VK_INSERT, 0x52, true, 0, 0},
    {"delete", VK_DELETE, 0x53, true, 0, 0},
    {"0", '0', 0x0B, false, '0', ')'},
    {"1", '1', 0x02, false, '1', '!'},
    {"2", '2', 0x03, false, '2', '@'},
    {"3", '3', 0x04, false, '3', '#'},
    {"4", '4', 0x05, false, '4', '$'},
    {"5", '5', 0x06, false, '5', '%'},
    {"6", '6', 0x07, false, '6', '^'},
    {"7", '7', 0x08, false, '7', '&'},
    {"8", '8', 0x09, false, '8', '*'},
    {"9", '9', 0x0A, false, '9', '('},
    {"a", 'A', 0x1E, false, 'a', 'A'},
    {"b", 'B', 0x30, false, 'b', 'B'},
    {"c", 'C', 0x2E, false, 'c', 'C'},
    {"d", 'D', 0x20, false, 'd', 'D'},
    {"e", 'E', 0x12, false, 'e', 'E'},
    {"f", 'F', 0x21, false, 'f', 'F'},
    {"g", 'G', 0x22, false, 'g', 'G'},
    {"h", 'H', 0x23, false, 'h', 'H'},
    {"i", 'I', 0x17, false, 'i', 'I'},
    {"j", 'J', 0x24, false, 'j', 'J'},
    {"k", 'K', 0x25, false, 'k', 'K'},
    {"l", 'L', 0x26, false, 'l', 'L'},
    {"m", 'M', 0x32, false, 'm', 'M'},
    {"n", 'N', 0x31, false, 'n', 'N'},
    {"o", 'O', 0x18, false, 'o', 'O'},
    {"p", 'P', 0x19, false, 'p', 'P'},
    {"q", 'Q', 0x10, false, 'q', 'Q'},
    {"r", 'R', 0x13, false, 'r', 'R'},
    {"s", 'S', 0x1F, false, 's', 'S'},
    {"t", 'T', 0x14, false, 't', 'T'},
    {"u", 'U', 0x16, false, 'u', 'U'},
    {"v", 'V', 0x2F, false, 'v', 'V'},
    {"w", 'W', 0x11, false, 'w', 'W'},
    {"x", 'X', 0x2D, false, 'x', 'X'},
    {"y", 'Y', 0x15, false, 'y', 'Y'},
    {"z", 'Z', 0x2C, false, 'z', 'Z'},
    {"numpad0", VK_NUMPAD0, 0x52, false, '0', '0'},
    {"numpad1", VK_NUMPAD0 + 1, 0x4F, false, '1', '1'},
    {"numpad2", VK_NUMPAD0 + 2, 0x50, false, '2', '2'},
    {"numpad3", VK_NUMPAD0 + 3, 0x51, false, '3', '3'},
    {"numpad4", VK_NUMPAD0 + 4, 0x4B, false, '4', '4'},
    {"numpad5", VK_NUMPAD0 + 5, 0x4C, false, '5', '5'},
    {"numpad6", VK_NUMPAD0 + 6, 0x4D, false, '6', '6'},
    {"numpad7", VK_NUMPAD0 + 7, 0x47, false, '7', '7'},
    {"numpad8", VK_NUMPAD0 + 8, 0x48, false, '8', '8'},
    {"numpad9", VK_NUMPAD0 + 9, 0x49, false, '9', '9'},
    {"multiply", VK_MULTIPLY, 0x37, false, '*', '*'},
    {"add", VK_ADD, 0x4E, false, '+', '+'},
    {"subtract", VK_SUBTRACT, 0x4A, false, '-', '-'},
    {"decimal", VK_DECIMAL, 0x53, false, '.', '.'},
    {"divide", VK_DIVIDE, 0x35, true, '/', '/'},
    {"f1", VK_F1, 0x3B, false, 0, 0},
    {"f2", VK_F1 + 1, 0x3C, false, 0, 0},
    {"f3", VK_F1 + 2, 0x3D, false, 0, 0},
    {"f4", VK_F4, 0x3E, false, 0, 0},
    {"f5", VK_F1 + 4, 0x3F, false, 0, 0},
    {"f6", VK_F1 + 5, 0x40, false, 0, 0},
    {"f7", VK_F1 + 6, 0x41, false, 0, 0},
    {"f8", VK_F1 + 7, 0x42, false, 0, 0},
    {"f9", VK_F1 + 8, 0x43, false, 0, 0},
    {"f10", VK_F10, 0x44, false, 0, 0},
    {"f11", VK_F1 + 10, 0x57, false, 0, 0},
    {"f12", VK_F1 + 11, 0x58, false, 0, 0},
    {"numlock", VK_NUMLOCK, 0x45, false, 0, 0},
    {"scrolllock", VK_SCROLL, 0x46, false, 0, 0},
    {"semicolon", VK_OEM_1, 0x27, false, ';', ':'},
    {"equal", VK_OEM_PLUS, 0x0D, false, '=', '+'},
    {"comma", VK_OEM_COMMA, 0x33, false, ',', '<'},
    {"minus", VK_OEM_MINUS, 0x0C, false, '-', '_'},
    {"period", VK_OEM_PERIOD, 0x34, false, '.', '>'},
    {"slash", VK_OEM_2, 0x35, false, '/', '?'},
    {"grave", VK_OEM_3, 0x29, false, '`', '~'},
    {"bracketleft", VK_OEM_4, 0x1A, false, '[', '{'},
    {"backslash", VK_OEM_5, 0x2B, false, '\\', '|'},
    {"bracketright", VK_OEM_6, 0x1B, false, ']', '}'},
    {"apostrophe", VK_OEM_7, 0x28, false, '\'', '"'},
};

const Key* key_of(UINT vk) {
    for (const Key& k : kKeys)
        if (k.vk == vk) return &k;
    return nullptr;
}

// lParam's bits above the scan code.
constexpr uint32_t kExtended = 1u << 24, kContext = 1u << 29, kPrevious = 1u << 30, kTransition = 1u << 31;

// What the key types now, on the US layout: Shift (and Caps Lock for the
// letters) the shifted character, Control a letter's control code.
int us_char(const Keyboard& kb, const Key& k) {
    if (!k.plain) return 0;
    bool letter = k.vk >= 'A' && k.vk <= 'Z';
    if (kb.down[VK_CONTROL]) return letter ? static_cast<int>(k.vk - 'A' + 1) : 0;
    bool shifted = kb.down[VK_SHIFT] != (letter && kb.caps_lock);
    return static_cast<unsigned char>(shifted ? k.shifted : k.plain);
}

}  // namespace

namespace input {

UINT key_named(std::string_view name) {
    for (const Key& k : kKeys)
        if (name.size() == std::string_view(k.name).size() && same_name(name, k.name)) return k.vk;
    return 0;
}

void key(HWND hwnd, UINT vk, bool down, int ch) {
    const Key* k = key_of(vk);
    if (!window_get(hwnd) || !k) return;
    Keyboard& kb = desk().queue.keyboard;
    bool was_down = kb.down[vk];
    kb.down[vk] = down;
    if (vk == VK_CAPITAL && down && !was_down) kb.caps_lock = !kb.caps_lock;
    // Alt makes the system keys, unless Control is down with it; F10 is one on its own.
    bool alt = kb.down[VK_MENU];
    bool sys = (vk == VK_MENU || alt || vk == VK_F10) && !kb.down[VK_CONTROL];
    uint32_t lp = 1u | static_cast<uint32_t>(k->scan) << 16;
    if (k->extended) lp |= kExtended;
    if (alt) lp |= kContext;
    if (was_down) lp |= kPrevious;
    if (!down) lp |= kPrevious | kTransition;
    if (down) kb.chars[vk] = static_cast<uint8_t>(ch == kUsLayout ? us_char(kb, *k) : ch);
    UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    if (trace::g_on) trace::input(trace::Input{"key", hwnd, {static_cast<int>(vk)}, 1, msg, vk, static_cast<LPARAM>(lp), nullptr});
    post_input(hwnd, msg, static_cast<WPARAM>(vk), static_cast<LPARAM>(lp));
}

}  // namespace input

WPARAM modifier_keys() {
    const Keyboard& kb = desk().queue.keyboard;
    return static_cast<WPARAM>((kb.down[VK_SHIFT] ? MK_SHIFT : 0) | (kb.down[VK_CONTROL] ? MK_CONTROL : 0));
}

BOOL translate_message(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    uint8_t ch = desk().queue.keyboard.chars[msg->wParam & 0xFF];
    if (!ch) return FALSE;
    // Posted, so that it is the next message the program takes.
    return post_message(msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, ch, msg->lParam);
}

}  // namespace plat
