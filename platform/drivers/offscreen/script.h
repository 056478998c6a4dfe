// script.h: the offscreen desktop's input script, parsed into lines.
//
// One action a line; a `#` that begins a word outside double quotes starts
// a comment.  A line is `ACTION ARGS`, `at start: ACTION ARGS` or
// `at OPERATION N: ACTION ARGS`.  Parsing checks everything that can be
// checked before the run (operation names, numbers and their ranges,
// escapes, the length of format names, the size of the script), so that a
// script that parses only meets the program's state when it runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver_calls.h"
#include "windows.h"

namespace plat::offscreen {

enum class Action : uint8_t {
    Close,
    Invalidate,
    Minimize,
    Restore,
    Resize,
    MouseDown,
    MouseMove,
    MouseUp,
    RightDown,
    RightUp,
    MiddleDown,
    MiddleUp,
    KeyDown,
    KeyUp,
    Key,
    ClipboardEmpty,
    ClipboardText,
    ClipboardAdd,
    ClipboardHold,
    ClipboardRelease,
    Fail,
    Screenshot,
};

// When a line runs.
enum class When : uint8_t {
    Wait,   // the program next waits with an empty queue
    Start,  // before WinMain
    Call,   // just before the program's call number `call` of `op` does its work
};

struct Line {
    uint64_t number = 0;   // line number in the file, from 1
    std::string source;    // the line without its comment, for messages
    When when = When::Wait;
    Op op{};               // When::Call
    uint64_t call = 0;     // When::Call, from 1
    Action action = Action::Close;
    int nargs = 0;         // invalidate (0 or 4), resize, mouse-*, right-*, middle-*: the numbers;
    int args[4] = {};      // key-down, key-up, key: the virtual-key codes
    UINT format = 0;           // clipboard-add: a number, or 0 with format_name
    std::string format_name;   // clipboard-add name:NAME
    std::string data;          // clipboard-text/-add bytes (no NUL added), screenshot file
    Op fail_op{};              // fail
    uint32_t fail_count = 0;
};

struct Script {
    std::string name;  // the file as messages name it
    std::vector<Line> lines;
};

// The largest script read: a larger one is refused before it is read whole.
constexpr size_t kMaxScriptBytes = size_t{64} << 20;

// Parses a script; false with "NAME:LINE: reason" in err.
bool parse_script(std::string_view text, const std::string& name, Script* out, std::string* err);

// The message refusing a script of more than kMaxScriptBytes.
std::string too_large(const std::string& name);

// The action's name as a script spells it.
const char* action_name(Action a);

// Whether the action is another program's use of the clipboard, which a
// script plays only where the desktop's clipboard is nobody else's.
bool clipboard_action(Action a);

}  // namespace plat::offscreen
